#include "reverse/hexdump_lines.h"

#include <algorithm>

#include "reverse/line_text.h"

namespace klimp {

bool hexdump_shaped(std::string_view t, bool first) {
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  const std::string_view rest = sub(t, digits);
  return digits >= 8 && written_address(digits, t[0]) &&
         ((rest.empty() && !first) || (rest.rfind("  ", 0) == 0 && cell_at(rest, 2)));
}

// The cells, and a text column between bars of a character for each;
// an address alone ends the dump where its bytes end.
void HexdumpLines::line(std::string_view t, Lines& out) {
  if (!peer_.start(t, out, cells_)) return;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0) return out.fail("no address at the start of the line");
  if (!written_address(digits, t[0])) return out.fail("no address of eight hex digits at the start of the line");
  if (all_blank(sub(t, digits))) {
    if (lines_ && !peer_.star && address != end_) {
      return out.fail("the closing address is not where the bytes end: is a line cut short?");
    }
    DumpLine& d = out.add(DumpLine::end);
    d.has_address = true;
    d.address = address;
    return;
  }
  std::size_t n = 0, i = digits;
  while (i < t.size() && t[i] != '|') {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    // Sixteen cells, two blanks after the address and one more after the
    // eighth: the text column's bar comes after the 50 columns they take.
    if (n == 16 || i >= digits + 50) return out.fail("a cell where the text column begins");
    std::size_t run = 0;
    while (i + run < t.size() && hex_value(t[i + run]) >= 0) ++run;
    if (run == 1 && i + 1 == t.size()) return out.fail("a byte's two hex digits cut apart");
    if (run != 2 || (i + 2 < t.size() && t[i + 2] != ' ')) return out.fail("not a pair of hex digits");
    cells_.data[n++] = std::uint8_t(hex_pair(t.data() + i));
    i += 2;
  }
  if (i < t.size()) {
    std::string_view text = sub(t, i + 1);
    const bool closed = !text.empty() && text.back() == '|';
    if (closed) text.remove_suffix(1);
    if (closed ? text.size() != n : text.size() > n) {
      return out.fail("the text column does not hold one character for each cell");
    }
  }
  peer_.data(out, cells_.data, n, address, i >= t.size());
  lines_ = true;
  peer_.star = false;
  end_ = address + n;
}

// "AAAAAAAA  hl hl hl hl hl hl hl hl  hl hl hl hl hl hl hl hl  |", the
// text column, "|".
const kernel::UnhexLayout* HexdumpLines::layout() {
  if (!lines_) return nullptr;
  if (layout_ok_ < 0) {
    layout_ok_ = kernel::make_layout(
        layout_, "AAAAAAAA  hl hl hl hl hl hl hl hl  hl hl hl hl hl hl hl hl  |", '|');
  }
  return layout_ok_ > 0 ? &layout_ : nullptr;
}

void HexdumpLines::took(std::uint64_t end) {
  peer_.width = std::max(peer_.width, 16);
  peer_.star = false;
  end_ = end;
}

}  // namespace klimp
