// Parts of text that never throw: a part that starts past the end is empty.
// The programs are built without exceptions, and std::string_view's own
// substr and compare would call into the C++ runtime to throw one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace klimp {

// The part of t from at on, at most n long.
inline std::string_view sub(std::string_view t, std::size_t at, std::size_t n = std::string_view::npos) {
  at = std::min(at, t.size());
  return std::string_view(t.data() + at, std::min(n, t.size() - at));
}

// Whether t holds s at at.
inline bool holds_at(std::string_view t, std::size_t at, std::string_view s) { return sub(t, at, s.size()) == s; }

}  // namespace klimp
