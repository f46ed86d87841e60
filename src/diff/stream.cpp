/*
 * Holds a sliding window of the range in one buffer: reach() drops bytes from the front and reads
 * more at the back, and at() turns a range offset into a pointer. Such pointers go stale when
 * reach() moves the bytes.
 */
#include "diff/stream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace klimp::diff {
namespace {
constexpr std::size_t read_bytes = std::size_t(1) << 20;
}

bool Stream::open(const char* file, std::uint64_t first, std::uint64_t length, std::size_t behind,
                  std::size_t ahead) {
  name = file;
  ahead_ = ahead;
  cap_ = behind + ahead + read_bytes;
  if (!buf_.reserve(cap_)) {
    std::fputs("No enough memory.\n", stderr);
    return false;
  }
  if (!in_.open(file)) {
    std::fprintf(stderr, "Can't open %s .\n", file);
    return false;
  }
  left_ = length;
  // The window's buffer serves as scratch space here; len_ stays 0, so offset 0 is the range's
  // first byte.
  if (first > 0 && in_.skip_to(first, buf_.data, cap_) == Input::Read::error) {
    std::fprintf(stderr, "Can't read %s .\n", file);
    return false;
  }
  return true;
}

// Keep may lie at most behind bytes before offset, or the buffer can fill before ahead bytes are
// held.
bool Stream::reach(std::uint64_t offset, std::uint64_t keep) {
  if (ended_ || held_end() >= offset + ahead_) return true;
  keep = std::min(keep, offset);
  if (keep > base_) {
    const std::size_t drop = std::size_t(std::min<std::uint64_t>(keep - base_, len_));
    std::memmove(buf_.data, buf_.data + drop, len_ - drop);
    len_ -= drop;
    base_ += drop;
  }
  while (!ended_ && len_ < cap_) {
    std::size_t got = 0;
    const std::size_t want = std::size_t(std::min<std::uint64_t>(left_, cap_ - len_));
    const Input::Read r = want == 0 ? Input::Read::end : in_.some(buf_.data + len_, want, got);
    if (r == Input::Read::error) {
      std::fprintf(stderr, "Can't read %s .\n", name);
      return false;
    }
    if (r == Input::Read::end) {
      ended_ = true;
      break;
    }
    len_ += got;
    left_ -= got;
    // Stopping half a block past the need lets the next calls return without reading.
    if (held_end() >= offset + ahead_ + read_bytes / 2) break;
  }
  return true;
}

}  // namespace klimp::diff
