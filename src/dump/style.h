// Mode-0 lines in another dress than the raw one: the text column as UTF-8
// or ASCII, and colour by byte class. The layout of the line stays: one hex
// cell and one text column position per byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"
#include "kernel/color.h"
#include "kernel/view.h"
#include "text/encoding.h"

namespace klimp {

// The escape that ends a colour: the last of every coloured line.
inline constexpr auto& color_reset = kernel::color::reset;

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

// The same for a line of a view other than the default one: its address and
// cells as the layout says, then the text column of the style (none where
// the layout has none); at most longest_styled_view_line(layout, w) bytes.
char* styled_view_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address,
                       const LineStyle& style, const kernel::Layout& layout);
std::size_t longest_styled_view_line(const kernel::Layout& layout, int w);

}  // namespace klimp
