// The full lines of a peer's dump as a kernel reads them back in bulk:
// xxd's at any -c and -g, hexdump -C's. The reader that knows the dump's
// layout describes a full line once by a pattern, and a kernel reads each
// line that matches it exactly; the reader reads the others.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace klimp::kernel {

struct UnhexLayout {
  static constexpr int widest = 256;       // bytes a line
  static constexpr std::size_t head_most = 3 * widest + 64;
  int width = 0;
  std::size_t length = 0;   // a line's bytes, its line feed the last
  std::size_t text_at = 0;  // where the text column begins
  char close = 0;           // the character after the text column, or 0
  std::uint16_t digit[widest] = {};  // where each byte's first digit stands
  // The line before its text column: each character, and a mask that is 0
  // where it is the address's or a digit.
  alignas(16) std::uint8_t fixed[head_most] = {}, mask[head_most] = {};
  // For each 16 bytes of a line, where its first digit stands, and for
  // each of three 16-byte loads from there the lanes of the high and of
  // the low digits (-1: in another load).
  std::uint16_t chunk_at[widest / 16] = {};
  alignas(16) std::int8_t hi[widest / 16][3][16] = {}, lo[widest / 16][3][16] = {};
};

// The layout of lines that pattern describes up to their text column:
// "AAAAAAAA" the address (eight lowercase digits), "hl" the two digits of
// each byte in the order of the bytes, every other character itself; then
// a text column of a character for each byte (any but a line feed), close
// after it unless 0, and the line feed. False when no kernel reads such
// lines (wider than widest, or digits of 16 bytes spread over more than 48
// columns).
bool make_layout(UnhexLayout& l, std::string_view pattern, char close);

}  // namespace klimp::kernel
