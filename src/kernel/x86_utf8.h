// The x86 kernels' UTF-8 text column: the lookup of the pairs' characters,
// and the tables that close up a line's text entries of four bytes each
// (zero where unused) by shuffles.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "text/sjis.h"

namespace klimp::kernel::x86 {
namespace {

// The characters of the pairs that the lead bytes of may (bit i: data[i],
// the lines one after the other) may start, into chars[i]; returns which
// of them are characters. pair: the table by row and trail byte.
inline std::uint64_t pair_characters(const std::uint8_t* data, std::uint64_t may, const std::uint32_t* pair,
                                     std::uint32_t* chars) {
  std::uint64_t possible = 0;
  for (; may != 0; may &= may - 1) {
    const int i = __builtin_ctzll(may);
    const unsigned b = data[i];
    // No branch: half the lead bytes are of each range.
    constexpr unsigned gap = sjis::second_lead_row_offset - sjis::lead_ranges[0].first;
    const unsigned row = b - sjis::lead_ranges[0].first - unsigned(b >= sjis::lead_ranges[1].first) * gap;
    const std::uint32_t c = pair[row * 256 + data[i + 1]];
    chars[i] = c;
    possible |= std::uint64_t(c != 0) << i;
  }
  return possible;
}

}  // namespace

// The shuffles that close up four entries of 0-4 bytes each, by their
// lengths l0 + 5 l1 + 25 l2 + 125 l3, and how many bytes they keep.
struct CloseUp4 {
  std::array<std::array<std::uint8_t, 16>, 625> shuffle{};
  std::array<std::uint8_t, 625> kept{};
};

constexpr CloseUp4 make_close_up4() {
  CloseUp4 x;
  for (int i = 0; i < 625; ++i) {
    int at = 0;
    for (int e = 0, code = i; e < 4; ++e, code /= 5) {
      for (int b = 0; b < code % 5; ++b) x.shuffle[std::size_t(i)][std::size_t(at++)] = std::uint8_t(4 * e + b);
    }
    for (int b = at; b < 16; ++b) x.shuffle[std::size_t(i)][std::size_t(b)] = 0x80;  // zero
    x.kept[std::size_t(i)] = std::uint8_t(at);
  }
  return x;
}

inline constexpr CloseUp4 close_up4 = make_close_up4();

// The length code l0 + 5 l1 of two entries, from the mask of their nonzero
// bytes (each entry's bytes are a prefix of its four).
struct TwoLengths {
  std::array<std::uint8_t, 256> code{};
};

constexpr TwoLengths make_two_lengths() {
  TwoLengths x;
  for (int m = 0; m < 256; ++m) {
    x.code[std::size_t(m)] = std::uint8_t(std::popcount(unsigned(m & 15)) + 5 * std::popcount(unsigned(m >> 4)));
  }
  return x;
}

inline constexpr TwoLengths two_lengths = make_two_lengths();

// Dword masks of four entries, from four bits.
struct DwordMasks {
  alignas(16) std::array<std::array<std::uint32_t, 4>, 16> at{};
};

constexpr DwordMasks make_dword_masks() {
  DwordMasks x;
  for (int m = 0; m < 16; ++m) {
    for (int e = 0; e < 4; ++e) x.at[std::size_t(m)][std::size_t(e)] = (m >> e & 1) ? ~0u : 0u;
  }
  return x;
}

inline constexpr DwordMasks dword_masks = make_dword_masks();

}  // namespace klimp::kernel::x86
