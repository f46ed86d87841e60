// Squeezing mode 0: a run of full lines, each equal to the line before it,
// is written as one line "*". The state lives in the Format of a dump.
#pragma once

#include <cstddef>
#include <cstdint>
#include "base/buffer.h"

namespace klimp {

struct Squeeze {
  Squeeze() = default;
  Squeeze(const Squeeze&) = delete;  // last may point into it
  Squeeze& operator=(const Squeeze&) = delete;

  // Prepares for lines of width bytes; false when there is no memory.
  bool open(int width);
  // Keeps a copy of line, the last full line seen, shown at address.
  void remember(const std::uint8_t* line, std::uint64_t address);

  bool on = false;
  bool in_run = false;  // "*" written, and lines skipped since
  const std::uint8_t* last = nullptr;  // the copy, or null before the first line
  std::uint64_t last_address = 0;

 private:
  int width_ = 0;
  std::uint8_t fixed_[16] = {};  // lines of up to 16 bytes need no heap
  Buffer owned_;
  std::uint8_t* copy_ = nullptr;
};

// How many of the count lines of width bytes at data, from the first on,
// equal the line at before (all of them then equal each other).
std::size_t lines_equal_to(const std::uint8_t* data, std::size_t count, int width, const std::uint8_t* before);

// How many of the count lines at data, from the first on, differ from the
// line before them; the first line counts as differing. At least 1.
std::size_t lines_each_new(const std::uint8_t* data, std::size_t count, int width);

}  // namespace klimp
