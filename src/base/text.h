// Parts of text that never throw, and how near two words are: a part that
// starts past the end is empty.
// The programs are built without exceptions, and std::string_view's own
// substr and compare would call into the C++ runtime to throw one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace klimp {

// The part of t from at on, at most n long.
inline std::string_view sub(std::string_view t, std::size_t at, std::size_t n = std::string_view::npos) {
  at = std::min(at, t.size());
  return std::string_view(t.data() + at, std::min(n, t.size() - at));
}

// Whether t holds s at at.
inline bool holds_at(std::string_view t, std::size_t at, std::string_view s) { return sub(t, at, s.size()) == s; }

// The edit distance between two short words, for the nearest of some known
// names; a word of 64 characters or more is as far as can be.
inline std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::size_t row[64];
  if (b.size() >= std::size(row)) return static_cast<std::size_t>(-1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// How many characters a and b share at their start.
inline std::size_t common_prefix(std::string_view a, std::string_view b) {
  std::size_t n = 0;
  while (n < a.size() && n < b.size() && a[n] == b[n]) ++n;
  return n;
}

}  // namespace klimp
