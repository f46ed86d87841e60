// This program's hex-and-text lines read back, at any width, with any text
// column, coloured or squeezed.
//
// A line is the address, a blank, W slots of three bytes (a cell "hl " for
// each of its n bytes, then blanks for the rest of a short line), and a text
// column of W positions. A line read back may have lost its end anywhere
// (cut, or blanks taken off), and its cells may have been edited beside the
// old text column. So of the C cells at its start, the first n are its
// bytes for one n of these readings:
//   n = C       its cells end where the line does, or a full line's text
//               column follows them, or a short line's blank slots and then
//               its text column;
//   n < C       a full line of width n whose text column begins with
//               something that looks like cells, and renders its bytes;
//   n = C + 1   a last cell cut after its first digit: an error.
// The reading taken is the one the width of the lines before allows; or the
// line's one reading, where its text column renders its bytes; or the one
// whose bytes reach the next line's address; or the one the width a later
// line shows allows (a line waits for it, one at a time); or, where the dump
// ends, the one whose text column renders all its bytes. A reading whose
// text column does not render all its bytes never reaches past the next
// line's address. A line that none of them settles is an error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"
#include "reverse/held_lines.h"

namespace klimp {

// Whether a line (colour taken out, blanks at its end too) starts as a hex
// line does.
bool hex_shaped(std::string_view t);

struct HexLines {
  void line(std::string_view raw, Lines& out);
  // Where the dump ends: what still waits.
  void finish(Lines& out) { held_.release(true, width_, out); }
  // The width of the dump's full lines, once shown (0: not yet).
  int width() const { return width_; }
  // Whether a line waits.
  bool holding() const { return held_.pending >= 0; }

 private:
  int evidence(std::size_t n, bool all, std::string_view text, int* w);
  bool quick_match(std::size_t n, std::string_view text) const;
  int renders(const std::uint8_t* bytes, std::size_t n, std::size_t w, std::string_view text);
  std::string_view text_column(const std::uint8_t* bytes, std::size_t n, std::size_t w, int style);

  int width_ = 0;
  int style_hint_ = 0;        // the text column that rendered the last line
  std::size_t trailing_ = 0;  // the blanks the line being read ends with
  HeldLines held_;
  Buffer scratch_, render_, cells_;
};

}  // namespace klimp
