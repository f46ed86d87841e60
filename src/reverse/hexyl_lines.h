// The dumps of hexyl read back: with its Unicode or ASCII border or none,
// coloured or not, squeezed ("*", and an address alone where a squeezed
// dump ends). A line is the address, two panels of eight cells, and two of
// eight characters, in fixed columns.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (colour and blanks at its end taken off) is one of
// hexyl's: a border line, or the address and a cell within borders or
// after a blank.
bool hexyl_shaped(std::string_view t);

struct HexylLines {
  void line(std::string_view raw, Lines& out);

 private:
  PeerLines peer_;
  Buffer scratch_, line_, cells_;
  bool lines_ = false;     // a data line came
  std::uint64_t end_ = 0;  // where the last one's bytes end
};

}  // namespace klimp
