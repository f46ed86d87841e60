// Mode-0 lines in another dress than the raw one: the text column as UTF-8
// or ASCII, and colour by byte class. The layout of the line stays: one hex
// cell and one text column position per byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/settings.h"
#include "text/encoding.h"

namespace klimp {

// The escape that ends a colour: the last of every coloured line.
inline constexpr char color_reset[] = "\x1b[0m";

struct LineStyle {
  TextColumn text = TextColumn::raw;  // raw, utf8 or ascii
  const text::EncodingRow* encoding = &text::encoding(Encoding::sjis);
  bool color = false;  // escape sequences by byte class

  // Whether lines come out as the kernels write them.
  bool plain() const { return text == TextColumn::raw && !color && encoding->raw_kernels; }
};

// One line of n bytes (1 <= n <= w) in a line of width w, shown at address;
// returns the end of what it wrote, at most longest_styled_line(w) bytes.
char* styled_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address,
                  const LineStyle& style);

// An upper bound of the bytes a styled line of width w takes.
std::size_t longest_styled_line(int w);

// count full lines of width w with the UTF-8 column of an encoding of pairs
// and no colour, the first at address (below 4 GiB with all of them), from
// data; the same as styled_line gives, without a branch on the bytes.
char* utf8_pair_lines(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint32_t address,
                      const text::EncodingRow& encoding);

// Whether no byte from 0x7f up is among the n bytes: such a line reads the
// same in the UTF-8 and ASCII columns as in the raw one. Inline: it is asked
// of every line.
inline bool below_0x7f(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes + i, 8);
    any |= x | (x + 0x0101010101010101ull);  // 0x7f + 1 sets the top bit; 0xff is caught by x
  }
  for (; i < n; ++i) any |= std::uint64_t(bytes[i] >= 0x7f) << 7;
  return (any & 0x8080808080808080ull) == 0;
}

}  // namespace klimp
