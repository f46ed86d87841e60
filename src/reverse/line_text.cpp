/*
 * Stateless helpers that measure and slice one line of text. The trimming functions return views
 * into their argument, while without_colour copies into the caller's scratch only when the line
 * holds an escape, so its result points into one or the other.
 */
#include "reverse/line_text.h"

#include "text/unicode.h"

namespace klimp {

bool all_blank(std::string_view t) {
  for (char c : t) {
    if (!is_blank(c)) return false;
  }
  return true;
}

std::string_view trim_right(std::string_view t) {
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return t;
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  return trim_right(t);
}

std::size_t hex_number(std::string_view t, std::uint64_t& value) {
  std::size_t n = 0;
  value = 0;
  while (n < t.size() && hex_value(t[n]) >= 0) {
    // A seventeenth digit would push the top four bits out of value, so the whole run is refused;
    // value keeps the first sixteen digits, so the count decides.
    if (n == 16) return 0;
    value = value * 16 + std::uint64_t(hex_value(t[n]));
    ++n;
  }
  return n;
}

std::size_t columns(std::string_view t) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
  std::size_t cols = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (p[i] < 0x80) {
      ++cols;
      ++i;
      continue;
    }
    const unicode::Sequence s = unicode::sequence_at(p + i, t.size() - i);
    if (s.cut) break;
    // A length of 0 still advances one byte, or the loop would never end.
    cols += s.length > 0 ? std::size_t(s.width) : 1;
    i += s.length > 0 ? std::size_t(s.length) : 1;
  }
  return cols;
}

bool any_high(std::string_view t) {
  for (char c : t) {
    if (std::uint8_t(c) >= 0x80) return true;
  }
  return false;
}

bool without_colour(std::string_view t, Buffer& scratch, std::string_view& out) {
  out = t;
  if (t.find('\x1b') == std::string_view::npos) return true;
  scratch.clear();
  // Output never outgrows the input, so this covers each write below.
  if (!scratch.reserve(t.size())) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\x1b' && (i + 1 == t.size() || t[i + 1] == '[')) {
      std::size_t j = i + 2;
      while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == ';')) ++j;
      // For a lone ESC at the end, j is already size + 1, hence >=.
      if (j >= t.size()) break;  // cut in the middle of the escape
      if (t[j] == 'm') {
        i = j;
        continue;
      }
    }
    // Other sequences stay whole: ESC [ 2 K is copied unchanged.
    scratch.data[scratch.size++] = std::uint8_t(t[i]);
  }
  out = std::string_view(scratch.chars(), scratch.size);
  return true;
}

}  // namespace klimp
