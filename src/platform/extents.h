// Where a file's data and holes lie, from the extents that hold its bytes as
// a file system lists them (Windows' allocated ranges), in order, from an
// offset on, perhaps cut short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klimp {

struct Extent {
  std::int64_t start = 0;
  std::int64_t length = 0;
};

// The offset of the data (data) or of the hole at or after offset in a file
// of size bytes whose extents from offset on begin with the n given: the
// size where there is none, but -1 where the list is cut short (complete
// false) before it tells, with resume the offset to list the rest from.
std::int64_t data_or_hole(const Extent* extents, std::size_t n, bool complete, std::int64_t offset, std::int64_t size,
                          bool data, std::int64_t& resume);

}  // namespace klimp
