// Shift-JIS characters as UTF-8 for the text column, from the table that
// tools/make-sjis-table generates: what each byte pair, and each byte alone,
// becomes in the columns it holds.
#pragma once

#include <array>
#include <cstdint>

namespace klimp::sjis {

// 0-59 for a lead byte (0x81-0x9f, 0xe0-0xfc), -1 for any other byte.
constexpr int lead_index(std::uint8_t b) {
  return b >= 0x81 && b <= 0x9f ? b - 0x81 : b >= 0xe0 && b <= 0xfc ? b - 0xe0 + 31 : -1;
}

// Text for a terminal: up to four bytes of UTF-8 (stored as one integer, in
// order), and how many of them count.
struct Utf8 {
  // A lead byte and the byte after it: the character for the two columns
  // they hold, a one-column character followed by a blank; len 0 when the
  // pair is no character.
  std::array<std::uint32_t, 60 * 256> pair{};
  std::array<std::uint8_t, 60 * 256> pair_len{};
  // A byte alone: printable ASCII as itself, half-width katakana (0xa1-0xdf)
  // as its character, anything else as '.'.
  std::array<std::uint32_t, 256> single{};
  std::array<std::uint8_t, 256> single_len{};
};

// The table, made on the first call.
const Utf8& utf8();

}  // namespace klimp::sjis
