// Shift-JIS characters as UTF-8 for the text column, from the table that
// tools/make-sjis-table generates: what each byte pair, and each byte alone,
// becomes in the columns it holds.
#pragma once

#include <array>
#include <cstdint>

namespace klimp::sjis {

// The bytes from first to last, inclusive.
struct ByteRange {
  unsigned first, last;
  constexpr unsigned size() const { return last - first + 1; }
  constexpr bool holds(unsigned b) const { return b - first < size(); }
};

// The bytes that lead a pair, and those that may follow one: the one
// definition the tables, the encodings and every kernel are made from.
inline constexpr ByteRange lead_ranges[2] = {{0x81, 0x9f}, {0xe0, 0xfc}};
inline constexpr ByteRange trail_ranges[2] = {{0x40, 0x7e}, {0x80, 0xfc}};

// The bytes shown alone as half-width katakana (U+FF61 on).
inline constexpr ByteRange katakana_range = {0xa1, 0xdf};

// The rows of the pair table are the lead bytes in order: a lead byte of
// the second range less this is its row.
constexpr unsigned second_lead_row_offset = lead_ranges[1].first - lead_ranges[0].size();

// 0-59 for a lead byte, -1 for any other byte.
constexpr int lead_index(std::uint8_t b) {
  return lead_ranges[0].holds(b)   ? int(b - lead_ranges[0].first)
         : lead_ranges[1].holds(b) ? int(b - second_lead_row_offset)
                                   : -1;
}

// 0-187 for a byte that may follow a lead byte, -1 for any other byte.
constexpr int trail_index(unsigned b) {
  return trail_ranges[0].holds(b)   ? int(b - trail_ranges[0].first)
         : trail_ranges[1].holds(b) ? int(b - trail_ranges[1].first + trail_ranges[0].size())
                                    : -1;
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
