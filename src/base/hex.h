// Hex digits read: the one decoder of the command line, the expressions,
// the kernels and the dump parser.
#pragma once

#include <array>
#include <cstdint>

namespace klimp {

constexpr std::array<std::int8_t, 256> make_hex_values() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int c = '0'; c <= '9'; ++c) v[std::size_t(c)] = std::int8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) v[std::size_t(c)] = std::int8_t(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) v[std::size_t(c)] = std::int8_t(c - 'A' + 10);
  return v;
}
inline constexpr std::array<std::int8_t, 256> hex_values = make_hex_values();

// The value of a hex digit in either case, 0-15; -1 for any other character.
constexpr int hex_value(char c) { return hex_values[std::uint8_t(c)]; }

}  // namespace klimp
