// The assembler listings read back (DEFB, DB, .byte, .db, dc.b), each
// directive's numbers as the assemblers of its rows in the source formats
// read them.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether the code of a line is a data directive of one of the listings.
bool is_data_directive(std::string_view code);
// Whether a line (blanks around it taken off) can be one of a listing.
bool listing_shaped(std::string_view s);

struct ListingLines {
  void line(std::string_view t, Lines& out);

 private:
  Buffer cells_;
  // A header's address waits for the first byte after it.
  bool has_header_ = false;
  std::uint64_t header_address_ = 0;
};

}  // namespace klimp
