#include "reverse/xxd_lines.h"

#include <algorithm>

#include "reverse/line_text.h"

namespace klimp {

bool xxd_shaped(std::string_view t) {
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  return digits >= 8 && sub(t, digits).rfind(": ", 0) == 0;
}

bool plain_shaped(std::string_view t) {
  std::size_t run = 0, digits = 0;
  for (char c : t) {
    if (is_blank(c)) {
      if (run % 2 != 0) return false;
      run = 0;
      continue;
    }
    if (hex_value(c) < 0) return false;
    ++run;
    ++digits;
  }
  return digits > 0;
}

// Address and ": ", then groups of hex digits with a blank between them, up
// to two blanks before the text column, which shows a character for each
// byte and starts in the same column on every line.
void XxdLines::line(std::string_view t, Lines& out) {
  if (!peer_.start(t, out, cells_)) return;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0 || sub(t, digits, 2) != ": ") return out.fail("no address and ': ' at the start of the line");
  std::size_t n = 0, i = digits + 2;
  while (i < t.size()) {
    if (t[i] == ' ') {
      if (i + 1 >= t.size() || t[i + 1] == ' ') break;  // the text column follows
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < t.size() && hex_value(t[i + run]) >= 0) ++run;
    if (i + run < t.size() && t[i + run] != ' ') return out.fail("not a pair of hex digits");
    if (run % 2 != 0) return out.fail("a byte's two hex digits cut apart");
    for (std::size_t k = 0; k < run; k += 2) cells_.data[n++] = std::uint8_t(hex_pair(t.data() + i + k));
    i += run;
  }
  const std::string_view after = sub(t, std::min(i, t.size()));
  const bool bare = all_blank(after);
  if (!bare) {
    if (trim(after).size() > n) return out.fail("more text after the hex digits than the line has bytes");
    // Where the hex digits end and the text column begins, after ": ".
    const std::size_t hex_end = i - digits - 2, text_at = i + after.find_first_not_of(' ') - digits - 2;
    if (text_column_ == 0) {
      text_column_ = text_at;
    } else if (hex_end + 2 > text_column_) {
      return out.fail("the text column is not where the lines before have it");
    }
  }
  peer_.data(out, cells_.data, n, address, bare);
}

void PlainLines::text(std::string_view t, Lines& out) {
  if (!cells_.reserve(t.size() / 2 + 1)) {
    out.add(DumpLine::no_memory);
    return;
  }
  std::size_t n = 0;
  for (char c : t) {
    if (is_blank(c)) {
      if (half_ >= 0) return out.fail("a byte's two hex digits split by a blank");
      continue;
    }
    const int v = hex_value(c);
    if (v < 0) return out.fail("not a hex digit");
    if (half_ < 0) {
      half_ = v;
    } else {
      cells_.data[n++] = std::uint8_t(half_ * 16 + v);
      half_ = -1;
    }
  }
  if (n > 0) out.add_data(cells_.data, n);
}

}  // namespace klimp
