// The escape rule of the C string literal, once: each byte's characters,
// from which the portable kernel writes the literal and the vector kernels'
// tables are made at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/tables.h"

namespace klimp::kernel {

// A byte in the string literal: as itself, a short escape, or octal in as
// few digits as the byte after it allows.
struct Escape {
  std::uint32_t text;    // packed for a four-byte store
  std::uint32_t octal3;  // "\ooo" before an octal digit; the same as text where no octal is written
  std::uint32_t len;
  std::uint32_t len3;
  bool octal;            // an octal escape
};

// The letters of the short escapes, of 7 to 13.
inline constexpr char short_escapes[] = "abtnvfr";
constexpr int first_short_escape = 7;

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
    } else if (b >= first_short_escape && b < first_short_escape + 7) {
      t[n++] = '\\';
      t[n++] = short_escapes[b - first_short_escape];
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
    x.octal = octal;
  }
  return e;
}
inline constexpr std::array<Escape, 256> escapes = make_escapes();

// Character i (0-3) of a packed escape, 0 past its end.
constexpr char escape_char(std::uint32_t packed, int i) {
  const int at = std::endian::native == std::endian::little ? i : 3 - i;
  return char(packed >> (8 * at) & 0xff);
}

// Whether a byte after an octal escape is an octal digit, so that the
// escape takes all three digits.
constexpr bool is_octal_digit(unsigned b) { return b - '0' < 8u; }

}  // namespace klimp::kernel
