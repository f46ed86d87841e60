#include "kernel/scalar.h"

#include <array>
#include <cstring>

#include "kernel/kernel.h"

namespace klimp::kernel::scalar {
namespace {

template <bool Sjis>
inline char* line_of(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  o = put_address(o, address);
  char* const t = o + 3 * w;
  hex_cells(o, line, 0, n, w);
  text_entries<Sjis>(t, line, 0, n, w);
  t[w] = '\n';
  return t + w + 1;
}

// A one-byte line is two stores: the address, then all the rest.
template <bool Sjis>
char* one_byte_lines(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  const auto& rest = Sjis ? tab.one_sjis : tab.one_plain;
  for (std::size_t k = 0; k < count; ++k, ++address, o += 14) {
    store(o, hex8(address));
    store(o + 8, rest[data[k]]);
  }
  return o;
}

// Fixed is the width when it is known at compile time, else 0.
template <bool Sjis, int Fixed>
char* lines_of(char* o, const std::uint8_t* data, std::size_t count, int runtime_w, std::uint64_t address) {
  const int w = Fixed ? Fixed : runtime_w;
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint64_t(w)) {
    o = line_of<Sjis>(o, data, w, w, address);
  }
  return o;
}

template <bool Sjis>
char* lines_by_width(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address) {
  const bool below_4gib = address + std::uint64_t(w) * count <= 0x100000000ull;
  if (w == 1 && below_4gib) return one_byte_lines<Sjis>(o, data, count, std::uint32_t(address));
  if (w == 1) return lines_of<Sjis, 1>(o, data, count, w, address);
  if (w == 16) return lines_of<Sjis, 16>(o, data, count, w, address);
  return lines_of<Sjis, 0>(o, data, count, w, address);
}

// The value of a hex digit, or 0x80 and more for any other byte.
constexpr std::array<std::uint8_t, 256> make_nibbles() {
  std::array<std::uint8_t, 256> v{};
  for (auto& x : v) x = 0xf0;
  for (int c = '0'; c <= '9'; ++c) v[std::size_t(c)] = std::uint8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) v[std::size_t(c)] = std::uint8_t(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) v[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
  return v;
}
constexpr std::array<std::uint8_t, 256> nibbles = make_nibbles();

// A byte in the string literal: as itself, a short escape, or octal in as
// few digits as the byte after it allows.
struct Escape {
  std::uint32_t text;    // packed for a four-byte store
  std::uint32_t octal3;  // "\ooo" before an octal digit; the same as text where no octal is written
  std::uint32_t len;
  std::uint32_t len3;
};

constexpr std::array<Escape, 256> make_escapes() {
  std::array<Escape, 256> e{};
  for (int b = 0; b < 256; ++b) {
    char t[5] = {};
    int n = 0;
    bool octal = false;
    if (b == '\\' || b == '"') {
      t[n++] = '\\';
      t[n++] = char(b);
    } else if (b >= 0x20 && b < 0x7f) {
      t[n++] = char(b);
    } else if (b >= 7 && b <= 13) {
      t[n++] = '\\';
      t[n++] = "abtnvfr"[b - 7];
    } else {
      t[n++] = '\\';
      if (b >= 64) t[n++] = char('0' + (b >> 6));
      if (b >= 8) t[n++] = char('0' + ((b >> 3) & 7));
      t[n++] = char('0' + (b & 7));
      octal = true;
    }
    Escape& x = e[std::size_t(b)];
    x.text = pack<std::uint32_t>(t);
    x.len = std::uint32_t(n);
    const char three[5] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7)), 0};
    x.octal3 = octal ? pack<std::uint32_t>(three) : x.text;
    x.len3 = octal ? 4 : x.len;
  }
  return e;
}
constexpr std::array<Escape, 256> escapes = make_escapes();

struct Piece {
  std::uint32_t text, len;
};

// Byte b between a '?' or not (question) and next (256: none), without a
// branch on the bytes.
inline Piece piece(unsigned b, unsigned next, bool question) {
  const Escape& e = escapes[b];
  // Selects of values already loaded, which the compilers make conditional
  // moves (the masks of and and or became vector code that cost 2.5x).
  const bool three = next - '0' < 8u;
  const bool escaped_question = b == '?' && question;
  const std::uint32_t text = three ? e.octal3 : e.text;
  const std::uint32_t len = three ? e.len3 : e.len;
  return {escaped_question ? pack<std::uint32_t>("\\?") : text, escaped_question ? 2u : len};
}

}  // namespace

std::size_t unhex16(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                    std::size_t max_lines) {
  std::size_t lines = 0;
  for (; lines < max_lines && size >= 74; ++lines, text += 74, size -= 74, address += 16, out += 16) {
    if (address > 0xffffffefu || text[8] != ' ' || text[73] != '\n') break;
    const std::uint64_t want = hex8(address);
    if (std::memcmp(text, &want, 8) != 0 || std::memchr(text + 57, '\n', 16) != nullptr) break;
    unsigned bad = 0;
    for (int i = 0; i < 16; ++i) {
      const char* c = text + 9 + 3 * i;
      const unsigned hi = nibbles[std::uint8_t(c[0])], lo = nibbles[std::uint8_t(c[1])];
      bad |= hi | lo | unsigned(c[2] != ' ') << 7;
      out[i] = std::uint8_t(hi << 4 | lo);
    }
    if (bad & 0x80) break;
  }
  return lines;
}

char* hex_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, bool sjis) {
  if (n == 16 && w == 16) {
    return sjis ? line_of<true>(out, line, 16, 16, address) : line_of<false>(out, line, 16, 16, address);
  }
  return sjis ? line_of<true>(out, line, n, w, address) : line_of<false>(out, line, n, w, address);
}

char* hex_lines(char* out, const std::uint8_t* data, std::size_t count, int width, std::uint64_t address,
                bool sjis) {
  return sjis ? lines_by_width<true>(out, data, count, width, address)
              : lines_by_width<false>(out, data, count, width, address);
}

namespace {

// A group of n bytes; with N, n is N and the byte after the group is
// p[N], so that the loops unroll.
template <std::size_t N>
inline char* group(char* o, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s) {
  if constexpr (N > 0) n = N;
  // The pieces first, then where the line ends, then the pieces straight
  // into place: a wide copy of narrow stores just made would wait for
  // every one of them to reach the cache.
  Piece pieces[16] = {};
  unsigned len = 0;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned after = N > 0 || i + 1 < n ? p[i + 1] : next;
    pieces[i] = piece(p[i], after, i == 0 ? s.question : p[i - 1] == '?');
    len += pieces[i].len;
  }
  s.question = p[n - 1] == '?';
  if (s.column + int(len) > literal_last_column) {
    store(o, pack<std::uint32_t>("\"\n\t\""));
    o += 4;
    s.column = 2;
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < n; ++i) {
    store(o, pieces[i].text);  // what is past the piece is written over next
    o += pieces[i].len;
  }
  s.column += int(len);
  return o;
}

}  // namespace

char* literal_group(char* o, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s) {
  return group<0>(o, p, n, next, s);
}

char* literal(char* o, const std::uint8_t* p, std::size_t groups, Literal& s) {
  for (std::size_t g = 0; g < groups; ++g, p += 16) o = group<16>(o, p, 16, 0, s);
  return o;
}

}  // namespace klimp::kernel::scalar
