// Decimal digits in a register: eight at a time by multiplying by
// reciprocals, for the views' decimal cells and addresses.
#pragma once

#include <bit>
#include <cstdint>

namespace klimp::kernel {

// Decimal cells are built in registers, in little-endian order (a
// register's lowest byte the first character), and stored in memory order:
// storing characters one by one and loading them as words would wait on
// every store.
inline std::uint64_t in_memory_order(std::uint64_t x) {
  if constexpr (std::endian::native == std::endian::big) return __builtin_bswap64(x);
  return x;
}

constexpr std::uint64_t blanks8 = 0x2020202020202020ull;
constexpr std::uint64_t zeros8 = 0x3030303030303030ull;

// The first n bytes of eight (n clamped to 0..8).
inline std::uint64_t first_bytes(int n) {
  return n <= 0 ? 0 : n >= 8 ? ~std::uint64_t(0) : (std::uint64_t(1) << (8 * n)) - 1;
}

// Eight decimal digits of n < 10^8, the first in the lowest byte, by
// multiplying by reciprocals in each half and each quarter at once.
inline std::uint64_t digits8(std::uint32_t n) {
  const std::uint64_t x = std::uint64_t(n / 10000) | std::uint64_t(n % 10000) << 32;
  const std::uint64_t hundreds = (x * 10486 >> 20) & 0x0000007f0000007full;
  const std::uint64_t pairs = ((x - hundreds * 100) << 16) + hundreds;
  const std::uint64_t tens = (pairs * 103 >> 10) & 0x000f000f000f000full;
  return (tens + ((pairs - tens * 10) << 8)) | zeros8;
}

// The decimal digits of v: the count of the powers of ten up to it.
inline int digits_in(std::uint64_t v) {
  static constexpr std::uint64_t powers[20] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull, 1000000ull,
                                               10000000ull, 100000000ull, 1000000000ull, 10000000000ull,
                                               100000000000ull, 1000000000000ull, 10000000000000ull,
                                               100000000000000ull, 1000000000000000ull, 10000000000000000ull,
                                               100000000000000000ull, 1000000000000000000ull,
                                               10000000000000000000ull};
  const int t = (64 - std::countl_zero(v | 1)) * 1233 >> 12;  // about log10(v)
  return t + (v >= powers[t]) + (v == 0);
}

}  // namespace klimp::kernel
