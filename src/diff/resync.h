// Where two files agree again after a change: the bytes each side holds
// from the change on, searched in windows that grow eightfold up to a bound,
// for the nearest place where match bytes agree (or both ends), so that an
// insertion or a deletion is found as such, at a cost in proportion to the
// bytes it passes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"

namespace klimp::diff {

// The bytes agreed on from a place on, and the farthest a change is looked
// past: bytes in either file beyond it make a change of their own.
inline constexpr std::size_t match_bytes = 16;
inline constexpr std::size_t search_window = std::size_t(64) << 10;

// The bytes of one side from the change on; ends: the side has no more.
struct Side {
  const std::uint8_t* p;
  std::size_t n;
  bool ends;
};

// The change: k bytes of the first side stand where the second has l.
struct Change {
  std::size_t k, l;
};

struct Resync {
  // False when there is no memory for the table of the window.
  bool open();
  // The nearest place (the least k + l, in place first) where a and b agree
  // again, given that their first bytes differ (or one side is empty). With
  // none within the window: the window of each (or what it has).
  Change find(Side a, Side b);

 private:
  bool within(Side a, Side b, std::size_t w, Change& best);
  Buffer table_;  // per hash of 8 bytes: 1 + the first place in b, or 0
};

}  // namespace klimp::diff
