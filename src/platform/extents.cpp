// The data and holes of a file from the extents that hold its bytes.
#include "platform/extents.h"

#include <algorithm>

namespace klimp {

std::int64_t data_or_hole(const Extent* extents, std::size_t n, bool complete, std::int64_t offset, std::int64_t size,
                          bool data, std::int64_t& resume) {
  if (offset >= size) return offset;
  std::int64_t at = offset;  // the first byte not known to be data
  for (std::size_t i = 0; i < n; ++i) {
    const Extent& e = extents[i];
    // Only what lies in the file counts: the file system may hold room past its end.
    if (e.start < 0 || e.length <= 0 || e.start >= size) continue;
    const std::int64_t end = e.length >= size - e.start ? size : e.start + e.length;
    if (end <= at) continue;
    if (data) return std::max(e.start, at);
    if (e.start > at) return at;
    at = end;
  }
  if (!complete) {
    resume = at;
    return -1;
  }
  return data ? size : at;
}

}  // namespace klimp
