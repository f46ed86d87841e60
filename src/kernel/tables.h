// Lookup tables of the formats: hex digits, cells and elements as whole
// stores, the text column's bytes and the Shift-JIS lead bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "text/sjis.h"

namespace klimp {

inline constexpr char digits[] = "0123456789abcdef";

// Characters packed so that storing the integer writes them in order, on
// either byte order.
template <typename T, std::size_t N>
constexpr T pack(const char (&s)[N]) {
  T v = 0;
  for (std::size_t i = 0; i + 1 < N && i < sizeof(T); ++i) {
    const std::size_t at = std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i;
    v = T(v | (T(std::uint8_t(s[i])) << (8 * at)));
  }
  return v;
}

struct Tables {
  std::array<std::uint32_t, 256> cell{};    // "hl  ": stored 4, advanced 3
  std::array<char, 256> text{};             // text column: '.' below 0x20
  std::array<char, 256> ascii{};            // ASCII text column: '.' below 0x20 and from 0x7f up
  std::array<std::uint8_t, 256> lead{};     // Shift-JIS lead byte
  // All of a one-byte line after its address: " hl t\n", padded to 8.
  std::array<std::uint64_t, 256> one_plain{};
  std::array<std::uint64_t, 256> one_sjis{};  // a lead byte is cut: a blank
};

constexpr Tables make_tables() {
  Tables t;
  for (int b = 0; b < 256; ++b) {
    const char hi = digits[b >> 4], lo = digits[b & 15];
    const char cell[] = {hi, lo, ' ', ' ', 0};
    t.cell[b] = pack<std::uint32_t>(cell);
    t.text[b] = b < 0x20 ? '.' : char(b);
    t.ascii[b] = b < 0x20 || b >= 0x7f ? '.' : char(b);
    t.lead[b] = sjis::lead_index(std::uint8_t(b)) >= 0;
    const char one[] = {' ', hi, lo, ' ', t.text[b], '\n', ' ', ' ', 0};
    t.one_plain[b] = pack<std::uint64_t>(one);
    const char one_cut[] = {' ', hi, lo, ' ', t.lead[b] ? ' ' : t.text[b], '\n', ' ', ' ', 0};
    t.one_sjis[b] = pack<std::uint64_t>(one_cut);
  }
  return t;
}

inline constexpr Tables tab = make_tables();

// Each byte as source lines write it, a comma after it, packed for an
// eight-byte store, and its length: in the order of kernel::Number, "0x4b,",
// "4bH," (with a 0 before a digit a to f) and "$4b,".
struct Numbers {
  std::array<std::uint64_t, 256> text{};
  std::array<std::uint8_t, 256> len{};
};

constexpr Numbers make_numbers(const char* prefix, char suffix, int zero_from) {
  Numbers t;
  for (int b = 0; b < 256; ++b) {
    char e[9] = {};
    int n = 0;
    for (const char* p = prefix; *p != 0; ++p) e[n++] = *p;
    if (b >= zero_from) e[n++] = '0';
    e[n++] = digits[b >> 4];
    e[n++] = digits[b & 15];
    if (suffix != 0) e[n++] = suffix;
    e[n++] = ',';
    t.text[std::size_t(b)] = pack<std::uint64_t>(e);
    t.len[std::size_t(b)] = std::uint8_t(n);
  }
  return t;
}

inline constexpr Numbers numbers[] = {make_numbers("0x", 0, 256), make_numbers("", 'H', 0xa0),
                                      make_numbers("$", 0, 256)};

// Four hex digits for every 16-bit value, so that an address takes two
// loads: constant data of the program, built by the compiler, so nothing
// fills it at start and only the pages a dump reads are ever touched.
constexpr std::array<std::uint32_t, 65536> make_hex4() {
  std::array<std::uint32_t, 65536> t{};
  for (std::uint32_t v = 0; v < 65536; ++v) {
    const char four[] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15], 0};
    t[v] = pack<std::uint32_t>(four);
  }
  return t;
}
extern const std::array<std::uint32_t, 65536> hex4;

// Eight hex digits of a 32-bit value, most significant first, as the bytes
// of one integer.
inline std::uint64_t hex8(std::uint32_t v) {
  const std::uint64_t high = hex4[v >> 16], low = hex4[v & 0xffff];
  return std::endian::native == std::endian::little ? high | (low << 32) : (high << 32) | low;
}

template <typename T>
inline void store(char* o, T v) {
  std::memcpy(o, &v, sizeof v);
}

// Lowercase hex, at least min_digits, zero-filled.
char* put_hex(char* o, std::uint64_t v, int min_digits);

// An address field: eight digits below 4 GiB, more from there on, and a blank.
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

}  // namespace klimp
