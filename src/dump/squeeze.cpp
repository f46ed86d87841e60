/*
 * Sorts full lines into repeats of the line before them and new ones, comparing bytes only. A copy
 * of the last line carries the comparison into the next block. open must succeed before remember,
 * which writes to the buffer it picked.
 */
#include "dump/squeeze.h"

#include <cstring>

namespace klimp {
namespace {

inline bool same(const std::uint8_t* a, const std::uint8_t* b, int w) {
  if (w == 16) {
    // memcpy lets the lines lie at any alignment.
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + 8, 8);
    return ((a0 ^ b0) | (a1 ^ b1)) == 0;
  }
  return std::memcmp(a, b, std::size_t(w)) == 0;
}

}  // namespace

bool Squeeze::open(int width) {
  width_ = width;
  if (width <= int(sizeof fixed_)) {
    copy_ = fixed_;
  } else {
    copy_ = owned_.reserve(std::size_t(width)) ? owned_.data : nullptr;
  }
  return copy_ != nullptr;
}

void Squeeze::remember(const std::uint8_t* line, std::uint64_t address) {
  std::memcpy(copy_, line, std::size_t(width_));
  last = copy_;
  last_address = address;
}

std::size_t lines_equal_to(const std::uint8_t* data, std::size_t count, int width, const std::uint8_t* before) {
  if (count == 0 || !same(data, before, width)) return 0;
  // Lines that each equal the one before them: the whole stretch at once.
  const std::size_t w = std::size_t(width);
  // Compares the stretch with itself one line on; for count 1 that is zero bytes, so equal.
  if (std::memcmp(data + w, data, (count - 1) * w) == 0) return count;
  std::size_t k = 1;
  while (k < count && same(data + k * w, data, width)) ++k;
  return k;
}

// Needs count of at least 1: the first line counts as new unchecked. Lines A B B give 2, leaving
// the second B to lines_equal_to.
std::size_t lines_each_new(const std::uint8_t* data, std::size_t count, int width) {
  const std::size_t w = std::size_t(width);
  std::size_t k = 1;
  while (k < count && !same(data + k * w, data + (k - 1) * w, width)) ++k;
  return k;
}

}  // namespace klimp
