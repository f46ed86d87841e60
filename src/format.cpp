#include "format.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "settings.h"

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
};

template <std::size_t N>
constexpr std::uint64_t pack(const char (&s)[N]) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i + 1 < N && i < 8; ++i) v |= std::uint64_t(std::uint8_t(s[i])) << (8 * i);
  return v;
}

constexpr Tables make_tables() {
  Tables t;
  for (int b = 0; b < 256; ++b) {
    const char hi = digits[b >> 4], lo = digits[b & 15];
    t.hex2[b] = std::uint16_t(std::uint8_t(hi) | (std::uint8_t(lo) << 8));
    t.cell[b] = std::uint32_t(std::uint8_t(hi)) | (std::uint32_t(std::uint8_t(lo)) << 8) |
                (std::uint32_t(' ') << 16) | (std::uint32_t(' ') << 24);
    const char c[] = {'0', 'x', hi, lo, ',', 0};
    t.c_elem[b] = pack(c);
    if (b < 0xa0) {
      const char a[] = {hi, lo, 'H', ',', 0};
      t.a_elem[b] = pack(a);
      t.a_len[b] = 4;
    } else {
      const char a[] = {'0', hi, lo, 'H', ',', 0};
      t.a_elem[b] = pack(a);
      t.a_len[b] = 5;
    }
    t.text[b] = b < 0x20 ? '.' : char(b);
    t.lead[b] = (b >= 0x81 && b <= 0x9f) || (b >= 0xe0 && b <= 0xfc);
  }
  return t;
}

constexpr Tables tab = make_tables();

// --- output buffer -----------------------------------------------------

constexpr std::size_t block_bytes = std::size_t(1) << 20;
constexpr std::size_t store_slack = 16;  // wide stores run a little past the text

struct Output {
  std::unique_ptr<char[]> buf;
  std::size_t capacity = 0;
  char* cursor = nullptr;
  char* flush_mark = nullptr;  // past this, the next line may not fit
  int fd = 1;
  bool failed = false;
};
Output out;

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

inline char* put_address(char* o, std::uint64_t a) {
  if (a <= 0xffffffffu) {
    store(o, tab.hex2[(a >> 24) & 255]);
    store(o + 2, tab.hex2[(a >> 16) & 255]);
    store(o + 4, tab.hex2[(a >> 8) & 255]);
    store(o + 6, tab.hex2[a & 255]);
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

template <bool Sjis>
inline char* hex_text_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  o = put_address(o, address);
  for (int i = 0; i < n; ++i, o += 3) store(o, tab.cell[line[i]]);
  for (int i = n; i < w; ++i, o += 3) store(o, std::uint32_t(0x20202020));
  for (int i = 0; i < n; ++i) o[i] = tab.text[line[i]];
  if (Sjis && last_is_cut_lead(line, n)) o[n - 1] = ' ';
  o += n;
  for (int i = n; i < w; ++i) *o++ = ' ';
  *o++ = '\n';
  return o;
}

template <bool Sjis>
inline char* hex_text_line_any(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  if (w == edition::fixed_width) return hex_text_line<Sjis>(o, line, n, edition::fixed_width, address);
  return hex_text_line<Sjis>(o, line, n, w, address);
}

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

}  // namespace

// --- interface -------------------------------------------------------------

void out_open(int fd) {
  const std::size_t need = block_bytes + max_line_bytes() + store_slack;
  if (out.capacity < need) {
    out.buf = std::make_unique<char[]>(need);
    out.capacity = need;
  }
  out.cursor = out.buf.get();
  out.flush_mark = out.buf.get() + block_bytes;
  out.fd = fd;
  out.failed = false;
#ifdef F_SETPIPE_SZ
  // A wider pipe means fewer wake-ups of the reader; refused is fine.
  (void)::fcntl(fd, F_SETPIPE_SZ, int(block_bytes));
#endif
}

bool out_flush() {
  const std::size_t n = std::size_t(out.cursor - out.buf.get());
  if (n > 0 && !out.failed && !write_all(out.fd, out.buf.get(), n)) out.failed = true;
  out.cursor = out.buf.get();
  return !out.failed;
}

bool out_failed() { return out.failed; }

int iskanji(std::uint8_t b) { return tab.lead[b]; }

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
    case mode_hex: {
      auto& a = settings.disp_addr;
      if (sjis_text()) {
        each_line(data, count, w, [&](char* o, const std::uint8_t* l) {
          o = hex_text_line_any<true>(o, l, w, w, a);
          a += std::uint64_t(w);
          return o;
        });
      } else {
        each_line(data, count, w, [&](char* o, const std::uint8_t* l) {
          o = hex_text_line_any<false>(o, l, w, w, a);
          a += std::uint64_t(w);
          return o;
        });
      }
      return;
    }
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
