// The AVX-512 kernel: one whole 16-byte line from one VBMI byte permute. The
// address, hex digits and text column are gathered into one register, then
// permuted into place and written with two stores instead of nine.
#if defined(__x86_64__) || defined(__i386__)

#include <array>

#include "kernel/color.h"
#include "kernel/escape.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/x86.h"

#define KLIMP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,gfni,popcnt,bmi,bmi2")))

namespace klimp::kernel::avx512 {
namespace {

struct LineIndex {
  std::array<std::uint8_t, 128> at{};
};

// Where each byte of a 16-byte line comes from in the gathered register:
// 0-7 address digits, 8 blank, 9 line feed, 16-47 hex digit pairs, 48-63 text.
constexpr LineIndex make_line_index() {
  LineIndex x;
  for (int i = 0; i < 8; ++i) x.at[std::size_t(i)] = std::uint8_t(i);
  x.at[8] = 8;
  for (int i = 0; i < 16; ++i) {
    x.at[cells_at + std::size_t(3 * i)] = std::uint8_t(16 + 2 * i);
    x.at[cells_at + std::size_t(3 * i + 1)] = std::uint8_t(17 + 2 * i);
    x.at[cells_at + std::size_t(3 * i + 2)] = 8;
  }
  for (int i = 0; i < 16; ++i) x.at[text_16 + std::size_t(i)] = std::uint8_t(48 + i);
  x.at[line_16 - 1] = 9;
  for (std::size_t i = line_16; i < x.at.size(); ++i) x.at[i] = 8;
  return x;
}

constexpr LineIndex line_index = make_line_index();

// The high and the low hex digit of each byte.
struct HexDigits {
  __m128i hi, lo;
};

KLIMP_AVX512 inline HexDigits hex_digits(__m128i x) {
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  return {_mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4)),
          _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4))};
}

// A line gathered for line_index but for its text column: the address, the
// blank and the line feed, the hex digit pairs.
KLIMP_AVX512 inline __m512i gathered_line(__m128i x, std::uint32_t address) {
  const __m128i specials = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ' ', '\n', 0, 0, 0, 0, 0, 0);
  const HexDigits d = hex_digits(x);
  __m512i src = _mm512_zextsi128_si512(_mm_or_si128(_mm_cvtsi64_si128(std::int64_t(hex8(address))), specials));
  src = _mm512_inserti32x4(src, _mm_unpacklo_epi8(d.hi, d.lo), 1);
  return _mm512_inserti32x4(src, _mm_unpackhi_epi8(d.hi, d.lo), 2);
}

// Bytes in a range, or in either of two.
KLIMP_AVX512 inline std::uint64_t in_range(__m512i x, sjis::ByteRange r) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(char(r.first))), _mm512_set1_epi8(char(r.size())));
}

KLIMP_AVX512 inline std::uint64_t in_ranges(__m512i x, const sjis::ByteRange (&r)[2]) {
  return in_range(x, r[0]) | in_range(x, r[1]);
}

KLIMP_AVX512 inline unsigned lead_bytes(__m128i x) {
  unsigned lead = 0;
  for (const sjis::ByteRange r : sjis::lead_ranges) {
    lead |= _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(char(r.first))), _mm_set1_epi8(char(r.size())));
  }
  return lead;
}

template <bool Sjis, bool Ascii = false>
KLIMP_AVX512 char* lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  static_assert(!(Sjis && Ascii));
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
  const __m512i second = _mm512_loadu_si512(line_index.at.data() + 64);
  const __m128i ctrl_max = _mm_set1_epi8(0x1f);
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __mmask16 shown = Ascii ? _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x5f))
                                  : _mm_cmpgt_epu8_mask(x, ctrl_max);
    __m128i text = _mm_mask_blend_epi8(shown, _mm_set1_epi8('.'), x);
    if constexpr (Sjis) {
      // A lead byte that ends a run of odd length on the last position is cut.
      const bool cut = x86::cut_from_mask(x86::lead_mask16(x), data, 16);
      text = _mm_mask_mov_epi8(text, __mmask16(unsigned(cut) << 15), _mm_set1_epi8(' '));
    }
    const __m512i src = _mm512_inserti32x4(gathered_line(x, address), text, 3);
    const __mmask64 all = ~__mmask64(0);
    _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(all, first, src));
    _mm512_mask_storeu_epi8(o + 64, __mmask64(0x3ff), _mm512_maskz_permutexvar_epi8(all, second, src));
    o += line_16;
  }
  return o;
}

// Four registers of sixteen bytes' characters (four each) from registers of
// one character of each of 64 bytes: 4i and 4i + 2 from the first of a
// pair, 4i + 1 and 4i + 3 from the second (64 on).
struct Interleave {
  std::array<std::uint8_t, 256> at{};
};

constexpr Interleave make_interleave() {
  Interleave x;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 16; ++i) {
      const auto from = std::uint8_t(16 * j + i);
      x.at[std::size_t(64 * j + 4 * i)] = x.at[std::size_t(64 * j + 4 * i + 2)] = from;
      x.at[std::size_t(64 * j + 4 * i + 1)] = x.at[std::size_t(64 * j + 4 * i + 3)] = std::uint8_t(64 + from);
    }
  }
  return x;
}

constexpr Interleave interleave = make_interleave();

// --- the UTF-8 text column of Shift-JIS ----------------------------------------
//
// A line's sixteen text entries as four bytes each, zero where unused: the
// pairs' characters looked up in one loop over the table indices of the
// lead bytes that may start one, in order (a quarter of random bytes are
// lead bytes; a gather of all sixteen costs more), then spread to their
// lines' lead bytes; the characters of the bytes alone computed for four
// lines at once; the pairs' starts found from the runs of possible starts
// at once; the bytes after the pairs' starts dropped; then the zeros
// compressed away.

// Where up to four lines' lead bytes may start a pair (before a byte that
// may be a trail byte, not last in the line), and where the line's end cuts
// one (last in the line).
struct LeadBytes {
  std::uint64_t may, cut;
};

// Words of a table index from the compressed rows (high bytes) and trail
// bytes (low ones): the first 32 (half 0) or the next 32 (half 1).
struct IndexWords {
  std::array<std::uint8_t, 128> at{};
};

constexpr IndexWords make_index_words() {
  IndexWords x;
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 32; ++i) {
      x.at[std::size_t(64 * half + 2 * i)] = std::uint8_t(32 * half + i);           // the trail byte
      x.at[std::size_t(64 * half + 2 * i + 1)] = std::uint8_t(64 + 32 * half + i);  // the row
    }
  }
  return x;
}

constexpr IndexWords index_words = make_index_words();

// The pair table's indices of the lead bytes that may start a pair,
// appended to at in order; 64 indices' room is written.
KLIMP_AVX512 inline LeadBytes lead_indices(const std::uint8_t* data, std::size_t lines, std::uint16_t* at) {
  const std::uint64_t bytes = ~0ull >> (64 - 16 * lines);
  const __m512i x = _mm512_maskz_loadu_epi8(bytes, data);
  const __m512i next = _mm512_maskz_loadu_epi8(bytes >> 1, data + 1);
  const std::uint64_t lead = in_ranges(x, sjis::lead_ranges);
  const std::uint64_t trail = in_ranges(next, sjis::trail_ranges);
  const std::uint64_t may = lead & trail & 0x7fff7fff7fff7fffull;
  // The row, 0-30 from 0x81 and 31-59 from 0xe0, with the trail byte under
  // it; only the possible starts, compressed before they are widened.
  const auto& r = sjis::lead_ranges;
  __m512i row = _mm512_sub_epi8(x, _mm512_set1_epi8(char(r[0].first)));
  row = _mm512_mask_sub_epi8(row, _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(char(r[1].first))), row,
                             _mm512_set1_epi8(char(sjis::second_lead_row_offset - r[0].first)));
  const __m512i rows = _mm512_maskz_compress_epi8(may, row);
  const __m512i trails = _mm512_maskz_compress_epi8(may, next);
  _mm512_storeu_si512(at, _mm512_permutex2var_epi8(trails, _mm512_loadu_si512(index_words.at.data()), rows));
  _mm512_storeu_si512(at + 32, _mm512_permutex2var_epi8(trails, _mm512_loadu_si512(index_words.at.data() + 64), rows));
  return {may, lead & 0x8000800080008000ull};
}

// Which qwords of the four lines' heads a line takes.
alignas(64) constexpr std::uint64_t head_lanes[4][8] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};

// Which 128-bit lanes of the two registers of digit pairs a line takes, the
// bytes 0-7 to lane 1 and 8-15 to lane 2.
alignas(64) constexpr std::uint64_t digit_lanes[4][8] = {{0, 0, 0, 1, 8, 9, 0, 0},
                                                          {0, 0, 2, 3, 10, 11, 0, 0},
                                                          {0, 0, 4, 5, 12, 13, 0, 0},
                                                          {0, 0, 6, 7, 14, 15, 0, 0}};

// Up to four lines from their text entries, four bytes each, zero where
// unused. The bytes alone are computed for all four lines at once, as three
// planes of a character's bytes: printable ASCII as itself, half-width
// katakana as U+FF61-U+FF9F (EF BD A1 - EF BD BF, EF BE 80 - EF BE 9F),
// else '.'; so are the hex digits and the pairs' starts.
KLIMP_AVX512 inline char* utf8_block(char* o, const std::uint8_t* data, std::size_t lines, std::uint32_t address,
                                     LeadBytes lead, const std::uint32_t*& chars) {
  const __m512i x = _mm512_maskz_loadu_epi8(~0ull >> (64 - 16 * lines), data);
  const std::uint64_t printable = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(0x20)), _mm512_set1_epi8(0x5f));
  const std::uint64_t katakana = in_range(x, sjis::katakana_range);
  const std::uint64_t upper = _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(char(0xc0)));
  __m512i p0 = _mm512_mask_mov_epi8(_mm512_set1_epi8('.'), printable, x);
  p0 = _mm512_mask_mov_epi8(p0, katakana, _mm512_set1_epi8(char(0xef)));
  p0 = _mm512_mask_mov_epi8(p0, lead.cut, _mm512_set1_epi8(' '));
  const __m512i p1 =
      _mm512_maskz_mov_epi8(katakana, _mm512_mask_blend_epi8(upper, _mm512_set1_epi8(char(0xbd)), _mm512_set1_epi8(char(0xbe))));
  const __m512i p2 = _mm512_maskz_mov_epi8(katakana, _mm512_mask_sub_epi8(x, upper, x, _mm512_set1_epi8(0x40)));
  // The digit pairs of bytes 0-7 of each line in one register, 8-15 in the other.
  // The zero-masking forms: GCC 12's plain ones warn of an undefined source.
  const __m512i digit_table =
      _mm512_maskz_broadcast_i32x4(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)));
  const __m512i low4 = _mm512_set1_epi8(0x0f);
  const __m512i hi = _mm512_shuffle_epi8(digit_table, _mm512_and_si512(_mm512_srli_epi16(x, 4), low4));
  const __m512i lo = _mm512_shuffle_epi8(digit_table, _mm512_and_si512(x, low4));
  const __m512i pairs_lo = _mm512_unpacklo_epi8(hi, lo), pairs_hi = _mm512_unpackhi_epi8(hi, lo);
  // The four lines' heads for line_index, in pairs of qwords as
  // gathered_line has them: the address's digits (its nibbles from the top,
  // by multishift), then the blank and the line feed.
  const __m512i at =
      _mm512_add_epi64(_mm512_set1_epi64(std::int64_t(address)), _mm512_setr_epi64(0, 0, 16, 0, 32, 0, 48, 0));
  const __m512i shifts = _mm512_set1_epi64(0x0004080c1014181cll);  // 28, 24, ... 0: the nibbles from the top
  const __m512i nibbles = _mm512_and_si512(_mm512_maskz_multishift_epi64_epi8(~__mmask64(0), shifts, at), low4);
  const __m512i heads =
      _mm512_mask_shuffle_epi8(_mm512_set1_epi64(0x0a20), 0x00ff00ff00ff00ffull, digit_table, nibbles);
  // Which possible starts are characters, from the looked-up entries in
  // order, deposited on the lead bytes: no wait on the entries' expansion.
  std::uint64_t found = 0;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m512i entries = _mm512_loadu_si512(chars + 16 * j);
    found |= std::uint64_t(_mm512_test_epi32_mask(entries, entries)) << (16 * j);
  }
  const std::uint64_t starts = x86::pair_starts(_pdep_u64(found, lead.may));
  __m512i pair[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const auto in_line = __mmask16(lead.may >> (16 * j));
    pair[j] = _mm512_maskz_expandloadu_epi32(in_line, chars);
    chars += _mm_popcnt_u32(in_line);
  }
  const std::uint64_t dropped = ~(starts << 1);  // a pair's second byte is in its first
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
#pragma GCC unroll 4
  for (std::size_t j = 0; j < 4 && j < lines; ++j) {
    const __m512i index = _mm512_loadu_si512(interleave.at.data() + 64 * j);
    __m512i text = _mm512_maskz_permutex2var_epi8(0x3333333333333333ull, p0, index, p1);
    text = _mm512_mask_permutexvar_epi8(text, 0x4444444444444444ull, index, p2);
    text = _mm512_mask_mov_epi32(text, __mmask16(starts >> (16 * j)), pair[j]);
    text = _mm512_maskz_mov_epi32(__mmask16(dropped >> (16 * j)), text);
    // The line feed in the last entry's fourth byte, which no character uses.
    text = _mm512_mask_mov_epi8(text, 1ull << 63, _mm512_set1_epi8('\n'));
    __m512i src = _mm512_permutex2var_epi64(pairs_lo, _mm512_load_si512(digit_lanes[j]), pairs_hi);
    src = _mm512_mask_permutexvar_epi64(src, 3, _mm512_load_si512(head_lanes[j]), heads);
    _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(~__mmask64(0), first, src));
    const std::uint64_t kept = _mm512_test_epi8_mask(text, text);
    _mm512_storeu_si512(o + text_16, _mm512_maskz_compress_epi8(kept, text));  // after the address and cells
    o += text_16 + _mm_popcnt_u64(kept);
  }
  return o;
}

KLIMP_AVX512 char* utf8_lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address,
                                const std::uint32_t* pair) {
  // The characters of a batch's possible pairs first, in order, in one loop
  // whose end is missed once a batch: the lines' stores do not wait on the
  // table's loads. Batches of 32 lines, not 16: a line's wide load of the
  // entries waits while the narrow stores that wrote them are still queued,
  // and with twice as many between them it mostly does not (the kernel
  // alone in 0.9x the time on Zen 5).
  constexpr std::size_t batch = 32;
  std::uint16_t indices[16 * batch + 32];
  std::uint32_t chars[16 * batch + 64] = {};  // a block's 64 entries are read
  LeadBytes lead[batch / 4];
  while (count > 0) {
    const std::size_t n = std::min(count, batch);
    unsigned found = 0;
    for (std::size_t k = 0; k < n; k += 4) {
      lead[k / 4] = lead_indices(data + 16 * k, std::min<std::size_t>(n - k, 4), indices + found);
      found += unsigned(_mm_popcnt_u64(lead[k / 4].may));
    }
#pragma GCC unroll 4
    for (unsigned i = 0; i < found; ++i) chars[i] = pair[indices[i]];
    const std::uint32_t* next = chars;
    for (std::size_t k = 0; k < n; k += 4, data += 64, address += 64) {
      o = utf8_block(o, data, std::min<std::size_t>(n - k, 4), address, lead[k / 4], next);
    }
    count -= n;
  }
  return o;
}

// What the lines of one and two bytes share: the text column with a dot
// for each control byte, and the second register of sources, 64-79 the
// high hex digits, 80-95 the low ones, 96 blank, 97 line feed.
KLIMP_AVX512 inline __m128i dotted(__m128i x) {
  return _mm_mask_mov_epi8(x, _mm_cmplt_epu8_mask(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('.'));
}

KLIMP_AVX512 inline __m512i digits_blank_feed(__m128i x) {
  const __m512i blank_and_feed =
      _mm512_inserti32x4(_mm512_setzero_si512(), _mm_setr_epi8(' ', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 2);
  const HexDigits d = hex_digits(x);
  return _mm512_inserti32x4(_mm512_inserti32x4(blank_and_feed, d.hi, 0), d.lo, 1);
}

// --- lines of two bytes ----------------------------------------------------
//
// Eight lines of two bytes (144 bytes of text) from two registers: where the
// eight addresses share all but their last digit (the first even one a
// multiple of 16), that digit comes from a constant and the rest once.

// Sources: 0-6 the address's first seven digits, 8-15 the last digits,
// 16-31 the text column; then 64-79 the high hex digits, 80-95 the low ones,
// 96 blank, 97 line feed.
struct PairIndex {
  std::array<std::uint8_t, 192> at{};
};

constexpr PairIndex make_pair_index() {
  PairIndex x;
  for (int line = 0; line < 8; ++line) {
    std::uint8_t* o = x.at.data() + 18 * line;
    for (int d = 0; d < 7; ++d) o[d] = std::uint8_t(d);
    o[7] = std::uint8_t(8 + line);
    o[8] = 96;
    for (int b = 0; b < 2; ++b) {
      o[9 + 3 * b] = std::uint8_t(64 + 2 * line + b);
      o[10 + 3 * b] = std::uint8_t(80 + 2 * line + b);
      o[11 + 3 * b] = 96;
      o[15 + b] = std::uint8_t(16 + 2 * line + b);
    }
    o[17] = 97;
  }
  return x;
}

constexpr PairIndex pair_index = make_pair_index();

template <bool Sjis>
KLIMP_AVX512 char* lines2(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  // The lines before the first whose address is 0 or 1 modulo 16, and those
  // after the last eight, by the SSSE3 path.
  const std::size_t before = std::min<std::size_t>(count, ((16 - (address & 14)) & 14) / 2);
  o = ssse3::hex(o, data, before, 2, address, Sjis);
  data += 2 * before;
  address += std::uint32_t(2 * before);
  count -= before;
  const __m512i index0 = _mm512_loadu_si512(pair_index.at.data());
  const __m512i index1 = _mm512_loadu_si512(pair_index.at.data() + 64);
  const __m512i index2 = _mm512_loadu_si512(pair_index.at.data() + 128);
  const std::uint64_t last_digits = pack<std::uint64_t>((address & 1) != 0 ? "13579bdf" : "02468ace");
  for (; count >= 8; count -= 8, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i text = dotted(x);
    if constexpr (Sjis) {
      // A lead byte at the end of a line is cut unless the byte before it
      // is a lead byte too.
      const unsigned lead = lead_bytes(x);
      const unsigned cut = lead & ~(lead << 1) & 0xaaaau;
      text = _mm_mask_mov_epi8(text, __mmask16(cut), _mm_set1_epi8(' '));
    }
    const __m128i head = _mm_set_epi64x(std::int64_t(last_digits), std::int64_t(hex8(address)));
    const __m512i a = _mm512_inserti32x4(_mm512_zextsi128_si512(head), text, 1);
    const __m512i b = digits_blank_feed(x);
    _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, index0, b));
    _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(a, index1, b));
    _mm512_mask_storeu_epi8(o + 128, __mmask64(0xffff), _mm512_permutex2var_epi8(a, index2, b));
    o += 144;
  }
  return ssse3::hex(o, data, count, 2, address, Sjis);
}

// --- lines of one byte ----------------------------------------------------
//
// Sixteen lines of one byte (224 bytes of text) from two registers, where the
// sixteen addresses share all but their last digit (the first a multiple of
// 16): that digit comes from a constant and the rest once.

// Sources: 0-6 the address's first seven digits, 16-31 the text column,
// 32-47 the last digits; then 64-79 the high hex digits, 80-95 the low ones,
// 96 blank, 97 line feed.
struct OneIndex {
  std::array<std::uint8_t, 256> at{};
};

constexpr OneIndex make_one_index() {
  OneIndex x;
  for (int line = 0; line < 16; ++line) {
    std::uint8_t* o = x.at.data() + 14 * line;
    for (int d = 0; d < 7; ++d) o[d] = std::uint8_t(d);
    o[7] = std::uint8_t(32 + line);
    o[8] = 96;
    o[9] = std::uint8_t(64 + line);
    o[10] = std::uint8_t(80 + line);
    o[11] = 96;
    o[12] = std::uint8_t(16 + line);
    o[13] = 97;
  }
  return x;
}

constexpr OneIndex one_index = make_one_index();

template <bool Sjis>
KLIMP_AVX512 char* lines1(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  // The lines before the first whose address is a multiple of 16, and those
  // after the last sixteen, by the portable path.
  const std::size_t before = std::min<std::size_t>(count, (16 - (address & 15)) & 15);
  o = scalar::hex_lines(o, data, before, 1, address, Sjis);
  data += before;
  address += std::uint32_t(before);
  count -= before;
  const __m512i index[4] = {
      _mm512_loadu_si512(one_index.at.data()), _mm512_loadu_si512(one_index.at.data() + 64),
      _mm512_loadu_si512(one_index.at.data() + 128), _mm512_loadu_si512(one_index.at.data() + 192)};
  const __m512i last_digits =
      _mm512_inserti32x4(_mm512_setzero_si512(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), 2);
  for (; count >= 16; count -= 16, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i text = dotted(x);
    // A lead byte alone in its line is always cut.
    if constexpr (Sjis) text = _mm_mask_mov_epi8(text, __mmask16(lead_bytes(x)), _mm_set1_epi8(' '));
    const __m512i a = _mm512_inserti32x4(
        _mm512_inserti32x4(last_digits, _mm_cvtsi64_si128(std::int64_t(hex8(address))), 0), text, 1);
    const __m512i b = digits_blank_feed(x);
    _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, index[0], b));
    _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(a, index[1], b));
    _mm512_storeu_si512(o + 128, _mm512_permutex2var_epi8(a, index[2], b));
    _mm512_mask_storeu_epi8(o + 192, __mmask64(0xffffffff), _mm512_permutex2var_epi8(a, index[3], b));
    o += 224;
  }
  return scalar::hex_lines(o, data, count, 1, address, Sjis);
}

// --- coloured lines ----------------------------------------------------
//
// Each byte becomes a piece of eight bytes: an escape of five bytes for its
// class, then its hex cell (or its text column entry); a piece keeps its
// escape only where the class changes. The pieces of eight bytes are then
// closed up by one permute whose index comes from a table of every pattern
// of changes among them.

constexpr int blank_at = 4 * color::escape_len;  // in the source register, after the escapes

struct CloseUp {
  // For each pattern of eight bits: where each output byte comes from among
  // eight pieces of eight bytes, each of which keeps its first `head` bytes
  // only where its bit is set, and its next `tail` bytes always.
  std::array<std::array<std::uint8_t, 64>, 256> at{};
};

constexpr CloseUp make_close_up(int head, int tail) {
  CloseUp t;
  for (int p = 0; p < 256; ++p) {
    int j = 0;
    for (int i = 0; i < 8; ++i) {
      const int from = (p >> i) & 1 ? 0 : head;
      for (int m = from; m < head + tail; ++m) t.at[std::size_t(p)][std::size_t(j++)] = std::uint8_t(8 * i + m);
    }
  }
  return t;
}

constexpr CloseUp close_cells = make_close_up(5, 3);  // an escape, then "hl "
constexpr CloseUp close_text = make_close_up(5, 1);   // an escape, then the text column entry
constexpr CloseUp close_numbers = make_close_up(1, 4);  // '0', then "hlH,"

// The index that makes pieces from a source register: bytes 0-4 the escape
// of the piece's class (5 * class + 0..4, the class added later), then, at 5
// and on, what the mask lays over them.
struct PieceIndex {
  std::array<std::uint8_t, 64> spread{};  // byte 8i + m takes class byte i (of the eight)
  std::array<std::uint8_t, 64> step{};    // 0..4 on the escape bytes
  std::array<std::uint8_t, 64> cells_lo{}, cells_hi{}, text_lo{}, text_hi{};  // the rest, pieces 0-7 and 8-15
};

constexpr PieceIndex make_piece_index() {
  PieceIndex x;
  for (int i = 0; i < 8; ++i) {
    for (int m = 0; m < 8; ++m) {
      const std::size_t at = std::size_t(8 * i + m);
      x.spread[at] = std::uint8_t(i);
      x.step[at] = std::uint8_t(m < 5 ? m : 0);
      // Source: 32 + i the high digit, 48 + i the low digit, or the text entry.
      const std::uint8_t cell_lo[] = {0, 0, 0, 0, 0, std::uint8_t(32 + i), std::uint8_t(48 + i), blank_at};
      const std::uint8_t cell_hi[] = {0, 0, 0, 0, 0, std::uint8_t(40 + i), std::uint8_t(56 + i), blank_at};
      x.cells_lo[at] = cell_lo[m];
      x.cells_hi[at] = cell_hi[m];
      x.text_lo[at] = m == 5 ? std::uint8_t(32 + i) : blank_at;
      x.text_hi[at] = m == 5 ? std::uint8_t(40 + i) : blank_at;
    }
  }
  return x;
}

constexpr PieceIndex piece_index = make_piece_index();

// A byte permute; the zero-masking form keeps GCC from thinking a register
// is read before it is set.
KLIMP_AVX512 inline __m512i permute(__m512i idx, __m512i v) { return _mm512_maskz_permutexvar_epi8(~__mmask64(0), idx, v); }

// Pieces for classes c (bytes 0-7 of c used) from src.
KLIMP_AVX512 inline __m512i pieces(__m512i c5, const std::array<std::uint8_t, 64>& rest, __m512i src) {
  const __m512i spread = _mm512_loadu_si512(piece_index.spread.data());
  const __m512i step = _mm512_loadu_si512(piece_index.step.data());
  const __mmask64 escape_bytes = 0x1f1f1f1f1f1f1f1full;
  __m512i idx = _mm512_add_epi8(permute(spread, c5), step);
  idx = _mm512_mask_blend_epi8(escape_bytes, _mm512_loadu_si512(rest.data()), idx);
  return permute(idx, src);
}

// Writes the pieces of one group of eight, closed up, and moves o on.
KLIMP_AVX512 inline void close_up(char*& o, __m512i p, unsigned bits, const CloseUp& table, int head, int tail) {
  const __m512i idx = _mm512_loadu_si512(table.at[bits].data());
  _mm512_storeu_si512(o, permute(idx, p));
  o += 8 * tail + head * __builtin_popcount(bits);
}

template <bool Sjis, bool Ascii>
KLIMP_AVX512 char* color_lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  __m512i base = _mm512_set1_epi8(' ');
  base = _mm512_mask_loadu_epi8(base, (1u << blank_at) - 1, color::escapes);
  const __m128i none = _mm_set1_epi8(4);
  // The reset and the line feed after it, in the order x86 stores them.
  const std::uint64_t reset = pack<std::uint64_t>(color::reset) | std::uint64_t('\n') << (8 * color::reset_len);
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __mmask16 zero = _mm_cmpeq_epi8_mask(x, _mm_setzero_si128());
    const __mmask16 high = _mm_movepi8_mask(x);
    const __mmask16 printable = _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x5f));
    unsigned trail = 0, cut = 0;
    if constexpr (Sjis) {
      // A run of lead bytes pairs from its start: a lead byte is pending at
      // every other position from there, and the next byte, if 0x20 or
      // more, is its trail byte.
      const unsigned lead = x86::lead_mask16(x);
      const unsigned starts = lead & ~(lead << 1);
      const unsigned even = 0x5555;
      const unsigned even_runs = lead & ~(lead + (starts & even));
      const unsigned pending = (even_runs & even) | (lead & ~even_runs & ~even);
      trail = (pending << 1) & unsigned(_mm_cmpge_epu8_mask(x, _mm_set1_epi8(0x20))) & 0xffff;
      cut = (pending >> 15) & 1;
    }
    __m128i c = _mm_set1_epi8(2);
    c = _mm_mask_mov_epi8(c, printable & ~__mmask16(trail), _mm_set1_epi8(1));
    c = _mm_mask_mov_epi8(c, zero, _mm_setzero_si128());
    c = _mm_mask_mov_epi8(c, high | __mmask16(trail), _mm_set1_epi8(3));
    // Where the class changes: from no colour in the hex column, from the
    // last cell's class in the text column.
    const unsigned hex_changes = _mm_cmpneq_epi8_mask(c, _mm_alignr_epi8(c, none, 15));
    const unsigned text_changes = _mm_cmpneq_epi8_mask(c, _mm_alignr_epi8(c, c, 15));
    const __m512i c5 = _mm512_castsi128_si512(_mm_add_epi8(c, _mm_slli_epi16(c, 2)));  // 5 * class, below 16
    const __m512i c5_hi = _mm512_castsi128_si512(_mm_srli_si128(_mm_add_epi8(c, _mm_slli_epi16(c, 2)), 8));

    store(o, hex8(address));
    o[8] = ' ';
    o += 9;
    const HexDigits d = hex_digits(x);
    __m512i src = _mm512_inserti32x4(base, d.hi, 2);
    src = _mm512_inserti32x4(src, d.lo, 3);
    close_up(o, pieces(c5, piece_index.cells_lo, src), hex_changes & 0xff, close_cells, 5, 3);
    close_up(o, pieces(c5_hi, piece_index.cells_hi, src), hex_changes >> 8, close_cells, 5, 3);

    __m128i text;
    if constexpr (Ascii) {
      text = _mm_mask_mov_epi8(_mm_set1_epi8('.'), printable, x);
    } else {
      const __mmask16 below = _mm_cmplt_epu8_mask(x, _mm_set1_epi8(0x20));
      text = _mm_mask_mov_epi8(x, below, _mm_set1_epi8('.'));
      text = _mm_mask_mov_epi8(text, __mmask16(cut << 15), _mm_set1_epi8(' '));
    }
    src = _mm512_inserti32x4(base, text, 2);
    close_up(o, pieces(c5, piece_index.text_lo, src), text_changes & 0xff, close_text, 5, 1);
    close_up(o, pieces(c5_hi, piece_index.text_hi, src), text_changes >> 8, close_text, 5, 1);
    store(o, reset);
    o += color::reset_len + 1;
  }
  return o;
}

// --- the source-text lines --------------------------------------------------

// A register of the line's hex digits, high ones at 32 and low ones at 48,
// and the characters the source lines need around them.
alignas(16) constexpr char source_specials[16] = {'0', 'x', 'H', ',', '\t', '\n'};  // from 0 on
constexpr int zero_at = 0, x_at = 1, h_at = 2, comma_at = 3, tab_at = 4, newline_at = 5;

KLIMP_AVX512 inline __m512i digits_register(__m128i x) {
  const HexDigits d = hex_digits(x);
  __m512i src = _mm512_zextsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source_specials)));
  src = _mm512_inserti32x4(src, d.hi, 2);
  return _mm512_inserti32x4(src, d.lo, 3);
}

// The C line "\t0xhl,...0xhl,\n" of sixteen bytes: 82 bytes, from where.
struct CIndex {
  std::array<std::uint8_t, 128> at{};
};

constexpr CIndex make_c_index() {
  CIndex x;
  x.at[0] = tab_at;
  for (int i = 0; i < 16; ++i) {
    const std::uint8_t from[] = {zero_at, x_at, std::uint8_t(32 + i), std::uint8_t(48 + i), comma_at};
    for (int m = 0; m < 5; ++m) x.at[std::size_t(1 + 5 * i + m)] = from[m];
  }
  x.at[81] = newline_at;
  return x;
}

constexpr CIndex c_index = make_c_index();

KLIMP_AVX512 char* c_lines16(char* o, const std::uint8_t* data, std::size_t count) {
  const __m512i first = _mm512_loadu_si512(c_index.at.data());
  const __m512i second = _mm512_loadu_si512(c_index.at.data() + 64);
  for (std::size_t k = 0; k < count; ++k, data += 16, o += 82) {
    const __m512i src = digits_register(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)));
    _mm512_storeu_si512(o, permute(first, src));
    _mm512_mask_storeu_epi8(o + 64, __mmask64(0x3ffff), permute(second, src));
  }
  return o;
}

// The numbers of an assembler line as pieces of eight: "0hlH," then three
// bytes that are dropped; the leading '0' is kept from 0xa0 up.
struct NumberIndex {
  std::array<std::uint8_t, 64> lo{}, hi{};  // pieces 0-7 and 8-15
};

constexpr NumberIndex make_number_index() {
  NumberIndex x;
  for (int i = 0; i < 8; ++i) {
    const std::uint8_t lo[] = {zero_at, std::uint8_t(32 + i), std::uint8_t(48 + i), h_at, comma_at, 0, 0, 0};
    const std::uint8_t hi[] = {zero_at, std::uint8_t(40 + i), std::uint8_t(56 + i), h_at, comma_at, 0, 0, 0};
    for (int m = 0; m < 8; ++m) {
      x.lo[std::size_t(8 * i + m)] = lo[m];
      x.hi[std::size_t(8 * i + m)] = hi[m];
    }
  }
  return x;
}

constexpr NumberIndex number_index = make_number_index();

KLIMP_AVX512 char* asm_lines16(char* o, const std::uint8_t* data, std::size_t count, bool db) {
  const __m512i lo_index = _mm512_loadu_si512(number_index.lo.data());
  const __m512i hi_index = _mm512_loadu_si512(number_index.hi.data());
  const std::uint64_t head = db ? pack<std::uint64_t>("\tDB\t") : pack<std::uint64_t>("\tDEFB\t");
  const int head_len = db ? 4 : 6;
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const unsigned wide = _mm_cmpge_epu8_mask(x, _mm_set1_epi8(char(0xa0)));  // "0hlH,"
    const __m512i src = digits_register(x);
    store(o, head);
    o += head_len;
    close_up(o, permute(lo_index, src), wide & 0xff, close_numbers, 1, 4);
    close_up(o, permute(hi_index, src), wide >> 8, close_numbers, 1, 4);
    o[-1] = '\n';  // the last number has no comma
  }
  return o;
}

// --- the string literal ----------------------------------------------------
//
// Each byte becomes four characters, of which the ones it does not need are
// zero: '\' or itself, then the escape's letter or the first octal digit,
// then the other two. Made in a transposed order, so that unpacks within
// the lanes interleave them sixteen bytes (a group) to a register, the
// zeros are compressed away.

// The four characters of each byte below 0x80 as it stands alone: after a
// '?' a '?' is escaped, before an octal digit an octal escape takes all
// three digits, and from 0x80 up every byte does. From tables, in vectors:
// comparisons into mask registers were the most of the time before.
struct LiteralTables {
  alignas(64) std::array<char, 128> at[4]{};
  alignas(64) std::array<char, 128> short_octal{};  // 0x80: an octal escape of fewer than three digits
  alignas(64) std::array<char, 128> digit{};        // 0x80: '0' to '7' (the low seven bits)
};

// From the escapes: an octal escape's digits each in the place of its own
// of the three, the others' characters as a prefix.
constexpr LiteralTables make_literal_tables() {
  LiteralTables t;
  for (unsigned v = 0; v < 128; ++v) {
    const Escape& e = kernel::escapes[v];
    for (int k = 0; k < 4; ++k) {
      const bool in_place = !e.octal || k == 0 || k >= 4 - int(e.len - 1);
      t.at[k][v] = in_place ? escape_char(e.octal ? e.octal3 : e.text, k) : 0;
    }
    if (e.octal && e.len < 4) t.short_octal[v] = char(0x80);
    if (is_octal_digit(v)) t.digit[v] = char(0x80);
  }
  return t;
}

constexpr LiteralTables literal_tables = make_literal_tables();

KLIMP_AVX512 inline __m512i set(char c) { return _mm512_set1_epi8(c); }

KLIMP_AVX512 inline __m512i lookup(const std::array<char, 128>& table, __m512i index) {
  return _mm512_permutex2var_epi8(_mm512_load_si512(table.data()), index, _mm512_load_si512(table.data() + 64));
}

// Byte 16k + 4j + i of a block from byte 16j + 4k + i: the in-lane unpacks
// of the four registers of characters then give group j's in order. Its
// neighbours' indices give the byte before each (0 for the first).
struct Transpose {
  std::array<std::uint8_t, 64> at{}, before{};
};

constexpr Transpose make_transpose() {
  Transpose x;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        const auto from = std::uint8_t(16 * j + 4 * k + i);
        x.at[std::size_t(16 * k + 4 * j + i)] = from;
        x.before[std::size_t(16 * k + 4 * j + i)] = std::uint8_t(from == 0 ? 0 : from - 1);
      }
    }
  }
  return x;
}

constexpr Transpose transpose = make_transpose();

// Up to four groups: x holds their bytes, next the bytes one further on;
// ends_in_question, whether the last of them is a '?'. room is what the
// line has left before literal_last_column.
KLIMP_AVX512 __attribute__((always_inline)) inline char* literal_block(char* o, __m512i x, __m512i next,
                                                                      bool ends_in_question, int groups, int& room,
                                                                      bool& question) {
  const __m512i order = _mm512_loadu_si512(transpose.at.data());
  // The zero-masking forms: GCC 12's plain ones warn of an undefined source.
  const __m512i b = _mm512_maskz_permutexvar_epi8(~0ull, order, x);
  __m512i before = _mm512_maskz_permutexvar_epi8(~1ull, _mm512_loadu_si512(transpose.before.data()), x);
  before = _mm512_mask_mov_epi8(before, __mmask64(question), set('?'));
  const __m512i after = _mm512_maskz_permutexvar_epi8(~0ull, order, next);
  question = ends_in_question;
  __m512i c0 = lookup(literal_tables.at[0], b);
  __m512i c1 = lookup(literal_tables.at[1], b);
  __m512i c2 = lookup(literal_tables.at[2], b);
  __m512i c3 = lookup(literal_tables.at[3], b);
  // Bit 7: from 0x80 up, or a short octal escape before a digit (the
  // digit's bit 7 clear); ternary logic 0x40 is a & b & ~c.
  const __m512i short_before_digit = _mm512_ternarylogic_epi32(
      lookup(literal_tables.short_octal, b), lookup(literal_tables.digit, after), after, 0x40);
  const __mmask64 three_digits = _mm512_movepi8_mask(_mm512_or_si512(b, short_before_digit));
  // A '?' after a '?': 0x7e is (a ^ c) | (b ^ c), zero only where both are '?'.
  const __m512i not_both = _mm512_ternarylogic_epi32(b, before, set('?'), 0x7e);
  const __mmask64 escaped_question = _mm512_testn_epi8_mask(not_both, not_both);
  // Each octal digit is an affine map of the byte's bits: the matrix's byte
  // 7 - i gives the digit's bit i, and the map's constant adds '0'.
  const __m512i bits_6_7 = _mm512_set1_epi64(0x4080000000000000ll);
  const __m512i bits_3_5 = _mm512_set1_epi64(0x0810200000000000ll);
  const __m512i bits_0_2 = _mm512_set1_epi64(0x0102040000000000ll);
  c0 = _mm512_mask_mov_epi8(c0, three_digits | escaped_question, set('\\'));
  c1 = _mm512_mask_gf2p8affine_epi64_epi8(c1, three_digits, b, bits_6_7, '0');
  c1 = _mm512_mask_mov_epi8(c1, escaped_question, set('?'));
  c2 = _mm512_mask_gf2p8affine_epi64_epi8(c2, three_digits, b, bits_3_5, '0');
  c3 = _mm512_mask_gf2p8affine_epi64_epi8(c3, three_digits, b, bits_0_2, '0');
  const __m512i c01_lo = _mm512_unpacklo_epi8(c0, c1), c01_hi = _mm512_unpackhi_epi8(c0, c1);
  const __m512i c23_lo = _mm512_unpacklo_epi8(c2, c3), c23_hi = _mm512_unpackhi_epi8(c2, c3);
  const __m512i chars[4] = {_mm512_unpacklo_epi16(c01_lo, c23_lo), _mm512_unpackhi_epi16(c01_lo, c23_lo),
                            _mm512_unpacklo_epi16(c01_hi, c23_hi), _mm512_unpackhi_epi16(c01_hi, c23_hi)};
  std::uint64_t kept[4];
  int n[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    kept[j] = _mm512_test_epi8_mask(chars[j], chars[j]);
    n[j] = int(_mm_popcnt_u64(kept[j]));
  }
#pragma GCC unroll 4
  for (int j = 0; j < 4 && j < groups; ++j) {
    o = x86::literal_break(o, n[j], room);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept[j], chars[j]));
    o += n[j];
  }
  return o;
}

KLIMP_AVX512 char* literal_groups(char* o, const std::uint8_t* data, std::size_t groups, Literal& s) {
  // In registers, not in s, which the stores through o might alias.
  int room = literal_last_column - s.column;
  bool question = s.question;
  if (groups >= 4) {
    __m512i x = _mm512_loadu_si512(data), next = _mm512_loadu_si512(data + 1);
    bool ends_in_question = data[63] == '?';
    for (; groups >= 8; groups -= 4, data += 64) {
      // The next block's bytes are loaded before this one's stores, so that
      // those loads never wait to learn where the stores go.
      const __m512i x2 = _mm512_loadu_si512(data + 64), next2 = _mm512_loadu_si512(data + 65);
      const bool ends2 = data[127] == '?';
      o = literal_block(o, x, next, ends_in_question, 4, room, question);
      x = x2;
      next = next2;
      ends_in_question = ends2;
    }
    o = literal_block(o, x, next, ends_in_question, 4, room, question);
    groups -= 4;
    data += 64;
  }
  if (groups > 0) {
    const int count = int(16 * groups);
    const std::uint64_t bytes = ~0ull >> (64 - count);
    o = literal_block(o, _mm512_maskz_loadu_epi8(bytes, data), _mm512_maskz_loadu_epi8(bytes, data + 1),
                      data[count - 1] == '?', int(groups), room, question);
  }
  s.column = literal_last_column - room;
  s.question = question;
  return o;
}

}  // namespace

char* c(char* out, const std::uint8_t* data, std::size_t count, int w) {
  return w == 16 ? c_lines16(out, data, count) : scalar::c_lines(out, data, count, w);
}

char* defb(char* out, const std::uint8_t* data, std::size_t count, int w, bool db) {
  return w == 16 ? asm_lines16(out, data, count, db) : scalar::asm_lines(out, data, count, w, db);
}

char* literal(char* out, const std::uint8_t* data, std::size_t groups, Literal& s) {
  return literal_groups(out, data, groups, s);
}

char* utf8(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address,
           const text::EncodingRow& encoding) {
  if (w != 16) return scalar::utf8_pairs(out, data, count, w, address, encoding);
  return utf8_lines16(out, data, count, std::uint32_t(address), encoding.utf8_text().pair.data());
}

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address, bool sjis) {
  const auto at = std::uint32_t(address);
  switch (w) {
    case 16: return sjis ? lines16<true>(out, data, count, at) : lines16<false>(out, data, count, at);
    case 2: return sjis ? lines2<true>(out, data, count, at) : lines2<false>(out, data, count, at);
    case 1: return sjis ? lines1<true>(out, data, count, at) : lines1<false>(out, data, count, at);
    default: return ssse3::hex(out, data, count, w, address, sjis);
  }
}

char* ascii(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address) {
  if (w == 16) return lines16<false, true>(out, data, count, std::uint32_t(address));
  char* const end = hex(out, data, count, w, address, false);
  scalar::ascii_columns(out, data, count, w);
  return end;
}

char* color(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address, bool sjis,
            bool ascii) {
  if (w != 16) return scalar::color_lines(out, data, count, w, address, sjis, ascii);
  const auto at = std::uint32_t(address);
  if (sjis) {
    return ascii ? color_lines16<true, true>(out, data, count, at) : color_lines16<true, false>(out, data, count, at);
  }
  return ascii ? color_lines16<false, true>(out, data, count, at) : color_lines16<false, false>(out, data, count, at);
}

}  // namespace klimp::kernel::avx512

#endif
