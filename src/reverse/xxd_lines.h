// The dumps of xxd read back: its default lines (address and ": ", groups
// of hex digits, the text column) and plain hex (xxd -p, or any hex digits
// and blanks).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks at its end taken off) starts as an xxd line does,
// or is blank-separated hex digits alone, every group that a blank ends
// holding whole bytes (a group at the end may go on in the next line).
bool xxd_shaped(std::string_view t);
bool plain_shaped(std::string_view t);

struct XxdLines {
  void line(std::string_view t, Lines& out);

 private:
  PeerLines peer_;
  Buffer cells_;
  std::size_t text_column_ = 0;  // where the text column begins, after ": " (0: not yet known)
};

// A byte's two digits may stand on two lines, but never on both sides of
// a blank.
struct PlainLines {
  void text(std::string_view t, Lines& out);
  // Whether the dump ends in the middle of a byte.
  bool unfinished() const { return half_ >= 0; }

 private:
  int half_ = -1;  // the first digit of a byte, from the line before
  Buffer cells_;
};

}  // namespace klimp
