// The escape rule of the C string literal, once: each byte's characters,
// from which the portable kernel writes the literal and the vector kernels'
// tables are made at compile time.
#pragma once

#include <array>
#include <cstdint>

#include "kernel/tables.h"
#include "text/sjis.h"

namespace klimp::kernel {

// The classes of bytes the rule tells apart: the vector kernels test for
// them with these constants, and the table below is made from them.
constexpr sjis::ByteRange printable = {0x20, 0x7e};  // as itself, but for the quoted
inline constexpr char quoted[] = {'\\', '"'};         // a '\' before it
constexpr sjis::ByteRange short_escaped = {7, 13};    // '\' and its letter
inline constexpr char short_letters[] = "abtnvfr";
static_assert(sizeof short_letters - 1 == short_escaped.size());
// Every other byte is an octal escape.

constexpr bool is_quoted(unsigned b) { return b == unsigned(quoted[0]) || b == unsigned(quoted[1]); }

// A byte in the string literal: as itself, a short escape, or octal in as
// few digits as the byte after it allows.
struct Escape {
  std::uint32_t text;    // packed for a four-byte store
  std::uint32_t octal3;  // "\ooo" before an octal digit; the same as text where no octal is written
  std::uint32_t len;
  std::uint32_t len3;
  bool octal;            // an octal escape
};

constexpr std::array<Escape, 256> make_escapes() {
  std::array<Escape, 256> e{};
  for (unsigned b = 0; b < 256; ++b) {
    char t[5] = {};
    int n = 0;
    bool octal = false;
    if (is_quoted(b)) {
      t[n++] = '\\';
      t[n++] = char(b);
    } else if (printable.holds(b)) {
      t[n++] = char(b);
    } else if (short_escaped.holds(b)) {
      t[n++] = '\\';
      t[n++] = short_letters[b - short_escaped.first];
    } else {
      t[n++] = '\\';
      if (b >= 64) t[n++] = char('0' + (b >> 6));
      if (b >= 8) t[n++] = char('0' + ((b >> 3) & 7));
      t[n++] = char('0' + (b & 7));
      octal = true;
    }
    Escape& x = e[b];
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


// The vector kernels' tables, made from the escapes at compile time.

// The letter of each byte's short escape, 0 for none, for a shuffle by the
// byte's low four bits (every short escape is below 16).
struct ShortLetters {
  alignas(16) std::array<char, 16> at{};
};

constexpr ShortLetters make_short_letters() {
  static_assert(short_escaped.last < 16);
  ShortLetters x;
  for (unsigned b = 0; b < 16; ++b) {
    const Escape& e = escapes[b];
    if (!e.octal && e.len == 2) x.at[b] = escape_char(e.text, 1);
  }
  return x;
}

inline constexpr ShortLetters short_letter_table = make_short_letters();

}  // namespace klimp::kernel
