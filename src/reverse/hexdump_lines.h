// The dumps of hexdump -C read back: address, two blanks, sixteen cells
// with one more blank after the eighth, the text column between bars; an
// address alone where the bytes end.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "kernel/unhex_layout.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks at its end taken off) starts as a hexdump -C line
// does; an address alone ends such a dump, and never begins one (first).
bool hexdump_shaped(std::string_view t, bool first);

struct HexdumpLines {
  void line(std::string_view t, Lines& out);
  // The layout of the dump's full lines, which a kernel may read in bulk
  // as this reader reads them, once a line has come; and after a kernel has
  // read such lines, where their bytes end.
  const kernel::UnhexLayout* layout();
  void took(std::uint64_t end);

 private:
  PeerLines peer_;
  Buffer cells_;
  bool lines_ = false;     // a data line came
  std::uint64_t end_ = 0;  // where the last one's bytes end
  kernel::UnhexLayout layout_;
  int layout_ok_ = -1;  // whether layout_ is made (-1: not yet)
};

}  // namespace klimp
