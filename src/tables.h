// Lookup tables of the formats: hex digits, cells and elements as whole
// stores, the text column's bytes and the Shift-JIS lead bytes.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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
  std::array<std::uint64_t, 256> c_elem{};  // "0xhl,": stored 8, advanced 5
  std::array<std::uint64_t, 256> a_elem{};  // "hlH," or "0hlH,"
  std::array<std::uint8_t, 256> a_len{};    // its length, comma included
  std::array<char, 256> text{};             // text column: '.' below 0x20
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

inline constexpr Tables tab = make_tables();

// Eight hex digits of a 32-bit value, most significant first, as the bytes
// of one integer: the nibbles spread a byte each, then made digits, all in
// registers (no table to fill or to fault in).
inline std::uint64_t hex8(std::uint32_t v) {
  std::uint64_t x = v;
  x = ((x & 0xffff0000u) >> 16) | ((x & 0x0000ffffu) << 32);  // the high half first in memory
  x = ((x & 0x0000ff000000ff00ull) >> 8) | ((x & 0x000000ff000000ffull) << 16);
  x = ((x & 0x00f000f000f000f0ull) >> 4) | ((x & 0x000f000f000f000full) << 8);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  // Nibbles from 10 up step past the digits to 'a'.
  const std::uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
  return x + 0x3030303030303030ull + letters * 0x27;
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
