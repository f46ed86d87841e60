#include "format.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "settings.h"

#if defined(__x86_64__) || defined(__i386__)
#define KLIMP_X86 1
#include <immintrin.h>
#else
#define KLIMP_X86 0
#endif

namespace klimp {
namespace {

// --- lookup tables -----------------------------------------------------

constexpr char digits[] = "0123456789abcdef";

struct Tables {
  std::array<std::uint16_t, 256> hex2{};   // two hex digits
  std::array<std::uint32_t, 256> cell{};   // "hl  ": stored 4, advanced 3
  std::array<std::uint64_t, 256> c_elem{}; // "0xhl,": stored 8, advanced 5
  std::array<std::uint64_t, 256> a_elem{}; // "hlH," or "0hlH,"
  std::array<std::uint8_t, 256> a_len{};   // its length, comma included
  std::array<char, 256> text{};            // text column: '.' below 0x20
  std::array<std::uint8_t, 256> lead{};    // Shift-JIS lead byte
  // All of a one-byte line after its address: " hl t\n", padded to 8.
  std::array<std::uint64_t, 256> one_plain{};
  std::array<std::uint64_t, 256> one_sjis{};  // a lead byte is cut: a blank
};

// Characters packed so that storing the integer writes them in order.
template <typename T, std::size_t N>
constexpr T pack(const char (&s)[N]) {
  T v = 0;
  for (std::size_t i = 0; i + 1 < N && i < sizeof(T); ++i) {
    const std::size_t at = std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i;
    v = T(v | (T(std::uint8_t(s[i])) << (8 * at)));
  }
  return v;
}

constexpr Tables make_tables() {
  Tables t;
  for (int b = 0; b < 256; ++b) {
    const char hi = digits[b >> 4], lo = digits[b & 15];
    const char pair[] = {hi, lo, 0};
    t.hex2[b] = pack<std::uint16_t>(pair);
    const char cell[] = {hi, lo, ' ', ' ', 0};
    t.cell[b] = pack<std::uint32_t>(cell);
    const char c[] = {'0', 'x', hi, lo, ',', 0};
    t.c_elem[b] = pack<std::uint64_t>(c);
    if (b < 0xa0) {
      const char a[] = {hi, lo, 'H', ',', 0};
      t.a_elem[b] = pack<std::uint64_t>(a);
      t.a_len[b] = 4;
    } else {
      const char a[] = {'0', hi, lo, 'H', ',', 0};
      t.a_elem[b] = pack<std::uint64_t>(a);
      t.a_len[b] = 5;
    }
    t.text[b] = b < 0x20 ? '.' : char(b);
    t.lead[b] = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
    const char one[] = {' ', hi, lo, ' ', t.text[b], '\n', ' ', ' ', 0};
    t.one_plain[b] = pack<std::uint64_t>(one);
    const char one_cut[] = {' ', hi, lo, ' ', t.lead[b] ? ' ' : t.text[b], '\n', ' ', ' ', 0};
    t.one_sjis[b] = pack<std::uint64_t>(one_cut);
  }
  return t;
}

constexpr Tables tab = make_tables();

// --- output buffer -----------------------------------------------------

constexpr std::size_t block_bytes = std::size_t(1) << 20;
constexpr std::size_t store_slack = 16;  // wide stores run a little past the text

struct Output {
  std::unique_ptr<char[]> owned;
  std::size_t owned_size = 0;
  char* buf = nullptr;
  char* cursor = nullptr;
  char* flush_mark = nullptr;  // past this, the next line may not fit
  int fd = 1;
  bool failed = false;
  bool live = false;  // a terminal: every line goes out as soon as it is made
};
Output out;

// What the 32-bit edition falls back to when the heap has no room for the
// big buffer: its lines are short, so a small one serves, only slower.
alignas(64) char small_buffer[16384];

std::size_t max_line_bytes() {
  // The longest line any mode writes: "\tDEFB\t" and five bytes a value, or
  // a 16-digit address, four bytes a value and the line end.
  return 32 + 5 * std::size_t(line_length());
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

inline void make_room() {
  if (out.cursor > out.flush_mark) out_flush();
}

template <typename T>
inline void store(char* o, T v) {
  std::memcpy(o, &v, sizeof v);
}

// Lowercase hex, at least min_digits, zero-filled.
char* put_hex(char* o, std::uint64_t v, int min_digits) {
  int n = 1;
  while (n < 16 && (v >> (4 * n)) != 0) ++n;
  if (n < min_digits) n = min_digits;
  for (int i = n - 1; i >= 0; --i) *o++ = digits[(v >> (4 * i)) & 15];
  return o;
}

// Four hex digits for every 16-bit value, so an address takes two loads.
// Static storage: there is nothing to allocate, and so nothing to fail.
std::uint32_t hex4[65536];

void make_hex4() {
  if (hex4[1] != 0) return;
  for (std::uint32_t v = 0; v < 65536; ++v) {
    const char four[] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15], 0};
    hex4[v] = pack<std::uint32_t>(four);
  }
}

// Eight hex digits of a 32-bit value, most significant first, as the bytes
// of one integer.
inline std::uint64_t hex8(std::uint32_t v) {
  const std::uint64_t high = hex4[v >> 16], low = hex4[v & 0xffff];
  return std::endian::native == std::endian::little ? high | (low << 32) : (high << 32) | low;
}

inline char* put_address(char* o, std::uint64_t a) {
  if (a <= 0xffffffffu) {
    store(o, hex8(std::uint32_t(a)));
    o += 8;
  } else {
    o = put_hex(o, a, 8);
  }
  *o++ = ' ';
  return o;
}

inline char* put_text(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

// --- the hex-and-text line ----------------------------------------------

// A lead byte on the last position is shown as a blank when it starts a
// character, that is when it ends a run of lead bytes of odd length: every
// other byte of the text column is the byte itself, or '.' below 0x20.
inline bool last_is_cut_lead(const std::uint8_t* line, int n) {
  int run = 0;
  while (run < n && tab.lead[line[n - 1 - run]]) ++run;
  return (run & 1) != 0;
}

// Hex cells of line[from..n), then blank cells up to w, starting at o.
inline void hex_cells(char* o, const std::uint8_t* line, int from, int n, int w) {
  for (int i = from; i < n; ++i) store(o + 3 * i, tab.cell[line[i]]);
  for (int i = n; i < w; ++i) store(o + 3 * i, std::uint32_t(0x20202020));
}

// Text column entries line[from..n), then blanks up to w, starting at t.
template <bool Sjis>
inline void text_entries(char* t, const std::uint8_t* line, int from, int n, int w) {
  for (int i = from; i < n; ++i) t[i] = tab.text[line[i]];
  if (Sjis && tab.lead[line[n - 1]] && last_is_cut_lead(line, n)) t[n - 1] = ' ';
  for (int i = n; i < w; ++i) t[i] = ' ';
}

template <bool Sjis>
inline char* hex_text_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  o = put_address(o, address);
  char* const t = o + 3 * w;
  hex_cells(o, line, 0, n, w);  // a cell's store runs one byte into the next
  text_entries<Sjis>(t, line, 0, n, w);
  t[w] = '\n';
  return t + w + 1;
}

template <bool Sjis>
inline char* hex_text_line_any(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  if (n == edition::fixed_width && w == edition::fixed_width) {
    return hex_text_line<Sjis>(o, line, edition::fixed_width, edition::fixed_width, address);
  }
  return hex_text_line<Sjis>(o, line, n, w, address);
}

#if KLIMP_X86
// Sixteen bytes at a time with SSSE3: the hex digits by table shuffle, spread
// into "hl " cells by three more shuffles, and the text column by compare.
#define KLIMP_SSSE3 __attribute__((target("ssse3")))

KLIMP_SSSE3 inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KLIMP_SSSE3 inline void hex16(char* o, __m128i x) {
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i hi = _mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4));
  const __m128i lo = _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4));
  const __m128i p0 = _mm_unpacklo_epi8(hi, lo);  // h0 l0 .. h7 l7
  const __m128i p1 = _mm_unpackhi_epi8(hi, lo);  // h8 l8 .. h15 l15
  constexpr char Z = char(0x80);                 // shuffle gives 0: a blank goes there
  const __m128i out0 = _mm_shuffle_epi8(p0, _mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10));
  const __m128i out1 = _mm_or_si128(
      _mm_shuffle_epi8(p0, _mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
      _mm_shuffle_epi8(p1, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5)));
  const __m128i out2 = _mm_shuffle_epi8(p1, _mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z));
  const __m128i blank0 = _mm_setr_epi8(0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0);
  const __m128i blank1 = _mm_setr_epi8(0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0);
  const __m128i blank2 = _mm_setr_epi8(32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(out0, blank0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_or_si128(out1, blank1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_or_si128(out2, blank2));
}

KLIMP_SSSE3 inline void text16(char* t, __m128i x) {
  const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1f)), _mm_set1_epi8(0x1f));
  const __m128i shown = _mm_or_si128(_mm_and_si128(below, _mm_set1_epi8('.')), _mm_andnot_si128(below, x));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), shown);
}

// Bit i set when byte i is a lead byte: 0x81-0x9f or 0xe0-0xfc.
KLIMP_SSSE3 inline unsigned lead_mask16(__m128i x) {
  // Signed compares after moving each range to start at -128.
  const __m128i a = _mm_sub_epi8(x, _mm_set1_epi8(char(0x81 - 0x80)));
  const __m128i b = _mm_sub_epi8(x, _mm_set1_epi8(char(0xe0 - 0x80)));
  const __m128i in_a = _mm_cmplt_epi8(a, _mm_set1_epi8(char(-128 + 0x9f - 0x81 + 1)));
  const __m128i in_b = _mm_cmplt_epi8(b, _mm_set1_epi8(char(-128 + 0xfc - 0xe0 + 1)));
  return unsigned(_mm_movemask_epi8(_mm_or_si128(in_a, in_b)));
}

// Full lines of w bytes, w at least 16; Fixed is w when known at compile time.
template <bool Sjis, int Fixed>
KLIMP_SSSE3 void hex_lines_ssse3(const std::uint8_t* data, std::size_t count, int runtime_w,
                                 std::uint64_t address) {
  const int w = Fixed ? Fixed : runtime_w;
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint64_t(w)) {
    make_room();
    char* o = put_address(out.cursor, address);
    char* const t = o + 3 * w;
    // The hex column first: a scalar cell's store runs into the text column.
    for (int c = 0; c < chunks; ++c) hex16(o + 48 * c, load16(data + 16 * c));
    hex_cells(o, data, 16 * chunks, w, w);
    for (int c = 0; c < chunks; ++c) text16(t + 16 * c, load16(data + 16 * c));
    if (16 * chunks == w) {
      if constexpr (Sjis) {
        // The run of lead bytes that ends the line, from the last chunk's mask.
        const unsigned mask = lead_mask16(load16(data + w - 16));
        const int run = __builtin_clz(~(mask << 16));
        const bool cut = run < 16 ? (run & 1) != 0 : last_is_cut_lead(data, w);
        t[w - 1] = cut ? ' ' : t[w - 1];
      }
    } else {
      text_entries<Sjis>(t, data, 16 * chunks, w, w);
    }
    t[w] = '\n';
    out.cursor = t + w + 1;
  }
}

// Two 16-byte lines at a time with AVX2: one line in each 128-bit lane, where
// the shuffles of the SSSE3 path work unchanged.
#define KLIMP_AVX2 __attribute__((target("avx2")))

KLIMP_AVX2 inline void store_lanes(char* first, char* second, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
}

KLIMP_AVX2 inline __m256i lanes(__m128i v) { return _mm256_broadcastsi128_si256(v); }

template <bool Sjis>
KLIMP_AVX2 void hex_pairs_avx2(const std::uint8_t* data, std::size_t pairs, std::uint64_t address) {
  constexpr char Z = char(0x80);
  const __m256i digit_table = lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)));
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  const __m256i to0 = lanes(_mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10));
  const __m256i to1a = lanes(_mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z));
  const __m256i to1b = lanes(_mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5));
  const __m256i to2 = lanes(_mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z));
  const __m256i blank0 = lanes(_mm_setr_epi8(0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0));
  const __m256i blank1 = lanes(_mm_setr_epi8(0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0));
  const __m256i blank2 = lanes(_mm_setr_epi8(32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32));
  const __m256i ctrl_max = _mm256_set1_epi8(0x1f);
  const __m256i dot = _mm256_set1_epi8('.');
  constexpr int line_bytes = 9 + 4 * 16 + 1;
  for (std::size_t k = 0; k < pairs; ++k, data += 32, address += 32) {
    make_room();
    char* const a = out.cursor;
    char* const b = a + line_bytes;
    put_address(a, address);
    put_address(b, address + 16);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i hi = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
    const __m256i lo = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(x, low4));
    const __m256i p0 = _mm256_unpacklo_epi8(hi, lo);
    const __m256i p1 = _mm256_unpackhi_epi8(hi, lo);
    const __m256i out0 = _mm256_or_si256(_mm256_shuffle_epi8(p0, to0), blank0);
    const __m256i out1 = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(p0, to1a), _mm256_shuffle_epi8(p1, to1b)), blank1);
    const __m256i out2 = _mm256_or_si256(_mm256_shuffle_epi8(p1, to2), blank2);
    store_lanes(a + 9, b + 9, out0);
    store_lanes(a + 25, b + 25, out1);
    store_lanes(a + 41, b + 41, out2);
    const __m256i below = _mm256_cmpeq_epi8(_mm256_max_epu8(x, ctrl_max), ctrl_max);
    store_lanes(a + 57, b + 57, _mm256_blendv_epi8(x, dot, below));
    if constexpr (Sjis) {
      const __m256i in_a = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 0x9f - 0x81 + 1)),
                                             _mm256_sub_epi8(x, _mm256_set1_epi8(char(0x81 - 0x80))));
      const __m256i in_b = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 0xfc - 0xe0 + 1)),
                                             _mm256_sub_epi8(x, _mm256_set1_epi8(char(0xe0 - 0x80))));
      const unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_or_si256(in_a, in_b)));
      const int run_a = __builtin_clz(~(mask << 16));
      const int run_b = __builtin_clz(~(mask & 0xffff0000u));
      const bool cut_a = run_a < 16 ? (run_a & 1) != 0 : last_is_cut_lead(data, 16);
      const bool cut_b = run_b < 16 ? (run_b & 1) != 0 : last_is_cut_lead(data + 16, 16);
      a[72] = cut_a ? ' ' : a[72];
      b[72] = cut_b ? ' ' : b[72];
    }
    a[73] = '\n';
    b[73] = '\n';
    out.cursor = b + line_bytes;
  }
}

// One whole 16-byte line from one AVX-512 VBMI byte permute: address, hex
// digits and text column gathered into one register, then permuted into
// place and written with two stores instead of nine.
#define KLIMP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

struct LineIndex {
  std::array<std::uint8_t, 128> at{};
};

// Where each byte of the 74-byte line comes from in the gathered register:
// 0-7 address digits, 8 blank, 9 line feed, 16-47 hex digit pairs, 48-63 text.
constexpr LineIndex make_line_index() {
  LineIndex x;
  for (int i = 0; i < 8; ++i) x.at[std::size_t(i)] = std::uint8_t(i);
  x.at[8] = 8;
  for (int i = 0; i < 16; ++i) {
    x.at[std::size_t(9 + 3 * i)] = std::uint8_t(16 + 2 * i);
    x.at[std::size_t(10 + 3 * i)] = std::uint8_t(17 + 2 * i);
    x.at[std::size_t(11 + 3 * i)] = 8;
  }
  for (int i = 0; i < 16; ++i) x.at[std::size_t(57 + i)] = std::uint8_t(48 + i);
  x.at[73] = 9;
  for (std::size_t i = 74; i < x.at.size(); ++i) x.at[i] = 8;
  return x;
}

constexpr LineIndex line_index = make_line_index();

template <bool Sjis>
KLIMP_AVX512 void hex_lines_avx512(const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
  const __m512i second = _mm512_loadu_si512(line_index.at.data() + 64);
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i specials = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ' ', '\n', 0, 0, 0, 0, 0, 0);
  const __m128i ctrl_max = _mm_set1_epi8(0x1f);
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) {
    make_room();
    char* const o = out.cursor;
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i hi = _mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4));
    const __m128i lo = _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4));
    const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(x, ctrl_max), ctrl_max);
    __m128i text = _mm_blendv_epi8(x, _mm_set1_epi8('.'), below);
    if constexpr (Sjis) {
      // A lead byte that ends a run of odd length on the last position is cut.
      const unsigned mask = lead_mask16(x);
      const int run = __builtin_clz(~(mask << 16));
      const bool cut = run < 16 ? (run & 1) != 0 : last_is_cut_lead(data, 16);
      text = _mm_mask_mov_epi8(text, __mmask16(unsigned(cut) << 15), _mm_set1_epi8(' '));
    }
    const std::uint64_t digits8 = hex8(std::uint32_t(address));
    const __m128i head = _mm_or_si128(_mm_cvtsi64_si128(std::int64_t(digits8)), specials);
    __m512i src = _mm512_zextsi128_si512(head);
    src = _mm512_inserti32x4(src, _mm_unpacklo_epi8(hi, lo), 1);
    src = _mm512_inserti32x4(src, _mm_unpackhi_epi8(hi, lo), 2);
    src = _mm512_inserti32x4(src, text, 3);
    const __mmask64 all = ~__mmask64(0);
    _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(all, first, src));
    _mm512_mask_storeu_epi8(o + 64, __mmask64(0x3ff), _mm512_maskz_permutexvar_epi8(all, second, src));
    out.cursor = o + 74;
  }
}

bool have_avx512 = __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
bool have_avx2 = __builtin_cpu_supports("avx2");
bool have_ssse3 = __builtin_cpu_supports("ssse3");
#endif

// --- the source-text lines ----------------------------------------------

inline char* c_line(char* o, const std::uint8_t* line, int n) {
  *o++ = '\t';
  for (int i = 0; i < n; ++i, o += 5) store(o, tab.c_elem[line[i]]);
  *o++ = '\n';
  return o;
}

inline char* asm_line(char* o, std::string_view head, const std::uint8_t* line, int n) {
  o = put_text(o, head);
  for (int i = 0; i < n; ++i) {
    store(o, tab.a_elem[line[i]]);
    o += tab.a_len[line[i]];
  }
  o[-1] = '\n';  // the last number has no comma
  return o;
}

constexpr std::string_view defb_head = "\tDEFB\t";
constexpr std::string_view db_head = "\tDB\t";

// Formats `count` full lines in one mode, the mode chosen once.
template <typename LineFn>
void each_line(const std::uint8_t* data, std::size_t count, int w, LineFn fn) {
  for (std::size_t k = 0; k < count; ++k, data += w) {
    make_room();
    out.cursor = fn(out.cursor, data);
  }
}

// A one-byte line is two stores: the address, then all the rest.
template <bool Sjis>
void one_byte_lines(const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const auto& rest = Sjis ? tab.one_sjis : tab.one_plain;
  for (std::size_t k = 0; k < count; ++k, ++address) {
    make_room();
    char* const o = out.cursor;
    store(o, hex8(std::uint32_t(address)));
    store(o + 8, rest[data[k]]);
    out.cursor = o + 14;
  }
}

template <bool Sjis, int Fixed>
void hex_lines_scalar(const std::uint8_t* data, std::size_t count, int runtime_w, std::uint64_t address) {
  const int w = Fixed ? Fixed : runtime_w;
  each_line(data, count, w, [&](char* o, const std::uint8_t* l) {
    o = hex_text_line<Sjis>(o, l, w, w, address);
    address += std::uint64_t(w);
    return o;
  });
}

// Full hex-and-text lines by the fastest path that fits: the vector paths
// and the one-byte path write eight-digit addresses, so they stop at 4 GiB.
template <bool Sjis>
void hex_lines(const std::uint8_t* data, std::size_t count, int w, std::uint64_t address) {
  constexpr int f = edition::fixed_width;
  static_assert(f == 16);
  const bool below_4gib = address + std::uint64_t(w) * count <= 0x100000000ull;
#if KLIMP_X86
  if (have_avx512 && w == f && below_4gib) return hex_lines_avx512<Sjis>(data, count, address);
  if (have_avx2 && w == f && below_4gib) {
    const std::size_t pairs = count / 2;
    hex_pairs_avx2<Sjis>(data, pairs, address);
    if (count % 2 != 0) hex_lines_ssse3<Sjis, f>(data + 32 * pairs, 1, w, address + 32 * pairs);
    return;
  }
  if (have_ssse3 && w == f) return hex_lines_ssse3<Sjis, f>(data, count, w, address);
  if (have_ssse3 && w > f) return hex_lines_ssse3<Sjis, 0>(data, count, w, address);
#endif
  if (w == 1 && below_4gib) return one_byte_lines<Sjis>(data, count, address);
  if (w == 1) return hex_lines_scalar<Sjis, 1>(data, count, w, address);
  if (w == f) return hex_lines_scalar<Sjis, f>(data, count, w, address);
  hex_lines_scalar<Sjis, 0>(data, count, w, address);
}

}  // namespace

// --- interface -------------------------------------------------------------

bool out_open(int fd) {
  // Room for two lines past the flush mark: the AVX2 path writes two at once.
  const std::size_t tail = 2 * max_line_bytes() + store_slack;
  const std::size_t need = block_bytes + tail;
  if (out.owned_size < need) {
    out.owned.reset(new (std::nothrow) char[need]);
    out.owned_size = out.owned ? need : 0;
  }
  if (out.owned) {
    out.buf = out.owned.get();
    out.flush_mark = out.buf + block_bytes;
  } else if (edition::small_memory_fallback && tail < sizeof small_buffer / 2) {
    out.buf = small_buffer;
    out.flush_mark = out.buf + (sizeof small_buffer - tail);
  } else {
    return false;
  }
  out.cursor = out.buf;
  out.fd = fd;
  out.failed = false;
  out.live = ::isatty(fd) == 1;
  make_hex4();
#ifdef F_SETPIPE_SZ
  // A wider pipe means fewer wake-ups of the reader; refused is fine.
  if (out.owned) (void)::fcntl(fd, F_SETPIPE_SZ, int(block_bytes));
#endif
  return true;
}

bool out_flush() {
  const std::size_t n = std::size_t(out.cursor - out.buf);
  if (n > 0 && !out.failed && !write_all(out.fd, out.buf, n)) out.failed = true;
  out.cursor = out.buf;
  return !out.failed;
}

bool out_live() { return out.live; }

bool out_failed() { return out.failed; }

int iskanji(std::uint8_t b) { return tab.lead[b]; }

bool simd_available(Simd level) {
#if KLIMP_X86
  switch (level) {
    case Simd::none: return true;
    case Simd::ssse3: return __builtin_cpu_supports("ssse3");
    case Simd::avx2: return __builtin_cpu_supports("avx2");
    case Simd::avx512: return __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  }
  return false;
#else
  return level == Simd::none;
#endif
}

void limit_simd(Simd level) {
#if KLIMP_X86
  have_avx512 = level >= Simd::avx512 && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw");
  have_avx2 = level >= Simd::avx2 && __builtin_cpu_supports("avx2");
  have_ssse3 = level >= Simd::ssse3 && __builtin_cpu_supports("ssse3");
#else
  (void)level;
#endif
}

void n_disp(const std::uint8_t* line, int n) {
  make_room();
  const int w = line_length();
  out.cursor = sjis_text() ? hex_text_line_any<true>(out.cursor, line, n, w, settings.disp_addr)
                           : hex_text_line_any<false>(out.cursor, line, n, w, settings.disp_addr);
}

void c_disp(const std::uint8_t* line, int n) {
  make_room();
  out.cursor = c_line(out.cursor, line, n);
}

void a_disp(const std::uint8_t* line, int n) {
  make_room();
  out.cursor = asm_line(out.cursor, defb_head, line, n);
}

void a2_disp(const std::uint8_t* line, int n) {
  make_room();
  out.cursor = asm_line(out.cursor, db_head, line, n);
}

void disp(const std::uint8_t* line, int n) {
  switch (settings.mode) {
    case mode_hex: n_disp(line, n); break;
    case mode_c: c_disp(line, n); break;
    case mode_defb: a_disp(line, n); break;
    case mode_db: a2_disp(line, n); break;
    default: break;
  }
}

void disp_lines(const std::uint8_t* data, std::size_t count) {
  const int w = line_length();
  switch (settings.mode) {
    case mode_hex:
      sjis_text() ? hex_lines<true>(data, count, w, settings.disp_addr)
                  : hex_lines<false>(data, count, w, settings.disp_addr);
      break;
    case mode_c:
      each_line(data, count, w, [&](char* o, const std::uint8_t* l) { return c_line(o, l, w); });
      break;
    case mode_defb:
      each_line(data, count, w, [&](char* o, const std::uint8_t* l) { return asm_line(o, defb_head, l, w); });
      break;
    case mode_db:
      each_line(data, count, w, [&](char* o, const std::uint8_t* l) { return asm_line(o, db_head, l, w); });
      break;
    default:
      break;
  }
  settings.disp_addr += std::uint64_t(w) * count;
}

void start() {
  make_room();
  char* o = out.cursor;
  switch (settings.mode) {
    case mode_c:
      o = put_text(o, "/* 0x");
      o = put_hex(o, settings.disp_addr, 1);
      o = put_text(o, " */\n= {\n");
      break;
    case mode_defb:
    case mode_db:
      o = put_text(o, "; ");
      o = put_hex(o, settings.disp_addr, 1);
      o = put_text(o, "H\n");
      break;
    default:
      break;
  }
  out.cursor = o;
}

void end() {
  make_room();
  if (settings.mode == mode_c) out.cursor = put_text(out.cursor, "};\n");
}

}  // namespace klimp
