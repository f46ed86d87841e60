// The dumps of hexdump -C read back: address, two blanks, sixteen cells
// with one more blank after the eighth, the text column between bars; an
// address alone where the bytes end.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks at its end taken off) starts as a hexdump -C line
// does; an address alone ends such a dump, and never begins one (first).
bool hexdump_shaped(std::string_view t, bool first);

struct HexdumpLines {
  void line(std::string_view t, Lines& out);

 private:
  PeerLines peer_;
  Buffer cells_;
  bool lines_ = false;     // a data line came
  std::uint64_t end_ = 0;  // where the last one's bytes end
};

}  // namespace klimp
