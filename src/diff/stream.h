// One side of a comparison: a file's range read through a window that
// keeps the bytes a comparison may still show behind it and the bytes it
// may search ahead, in memory of a fixed size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"
#include "platform/input.h"

namespace klimp::diff {

struct Stream {
  // Opens name and moves to its range's first byte, with room to keep
  // behind bytes and look ahead bytes. Returns false with a message.
  bool open(const char* name, std::uint64_t first, std::uint64_t length, std::size_t behind, std::size_t ahead);
  // The bytes from offset on (offsets count from the range's start), at
  // least ahead of them unless the range ends first; what lies before
  // keep is let go. False after a read error, with its message.
  bool reach(std::uint64_t offset, std::uint64_t keep);
  const std::uint8_t* at(std::uint64_t offset) const { return buf_.data + (offset - base_); }
  // The offset past the last byte held.
  std::uint64_t held_end() const { return base_ + len_; }
  // Whether the range has no bytes past held_end().
  bool ended() const { return ended_; }
  int fd() const { return in_.fd(); }
  const char* name = nullptr;

 private:
  Input in_;
  Buffer buf_;
  std::size_t cap_ = 0, ahead_ = 0, len_ = 0;
  std::uint64_t base_ = 0, left_ = 0;
  bool ended_ = false;
};

}  // namespace klimp::diff
