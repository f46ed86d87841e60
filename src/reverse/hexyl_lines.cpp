#include "reverse/hexyl_lines.h"

#include "reverse/line_text.h"

namespace klimp {
namespace {

// The glyphs of hexyl's borders, in UTF-8.
constexpr std::string_view bar = "\xe2\x94\x82", dotted = "\xe2\x94\x8a";
constexpr std::string_view corners[] = {"\xe2\x94\x8c", "\xe2\x94\x94", "+-"};  // the top and bottom lines

// The line up to its text panels with each border made a blank: a blank,
// the address, a blank, then from two columns on the two panels of cells
// with a blank between them, 53 columns from the address's end. False when
// there is no memory.
bool unbordered(std::string_view t, Buffer& into, std::string_view& head, std::string_view& text) {
  into.clear();
  if (!into.reserve(t.size() + 1)) return false;
  const bool ascii = !t.empty() && t[0] == '|';
  const std::size_t lead = holds_at(t, 0, bar) ? 3 : 1;
  std::uint64_t address = 0;
  const std::size_t panels_at = 1 + hex_number(sub(t, lead), address) + 53;
  std::size_t i = 0;
  while (i < t.size() && into.size < panels_at) {
    char c = t[i];
    if (std::uint8_t(c) == 0xe2 && (holds_at(t, i, bar) || holds_at(t, i, dotted))) {
      i += 3;
      c = ' ';
    } else {
      ++i;
      if (ascii && c == '|') c = ' ';
    }
    into.data[into.size++] = std::uint8_t(c);
  }
  head = std::string_view(into.chars(), into.size);
  text = sub(t, i);
  return true;
}

}  // namespace

bool hexyl_shaped(std::string_view t) {
  for (std::string_view c : corners) {
    if (t.rfind(c, 0) == 0) return true;
  }
  std::size_t at = 1;
  if (t.rfind(bar, 0) == 0) at = 3;
  else if (t.empty() || (t[0] != '|' && t[0] != ' ')) return false;
  if (at > 1 || t[0] == '|') {
    if (holds_at(t, at, "*")) return true;  // a squeezed line
  }
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(sub(t, at), address);
  const std::string_view rest = sub(t, at + digits);
  if (digits < 8 || !written_address(digits, t[at])) return false;
  if (at == 3) return rest.rfind(bar, 0) == 0;
  if (t[0] == '|') return rest.rfind("|", 0) == 0;
  return rest.rfind("  ", 0) == 0 && cell_at(rest, 2);
}

// The cells in their columns, a panel of eight after the address and a
// blank, another after one more blank; a short line's missing cells blank.
// The text panels hold a character for each cell, blanks for the rest.
void HexylLines::line(std::string_view raw, Lines& out) {
  std::string_view t;
  if (!without_colour(raw, scratch_, t)) {
    out.add(DumpLine::no_memory);
    return;
  }
  for (std::string_view c : corners) {
    if (t.rfind(c, 0) == 0) return;
  }
  std::string_view head, text;
  if (!unbordered(trim_right(t), line_, head, text)) {
    out.add(DumpLine::no_memory);
    return;
  }
  if (all_blank(head)) return;
  if (head[0] != ' ') return out.fail("no border or blank before the address");
  if (trim(head) == "*") {
    out.add(DumpLine::repeat);
    peer_.star = true;
    return;
  }
  if (!peer_.start(head, out, cells_)) return;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(sub(head, 1), address);
  if (digits == 0 || !written_address(digits, head[1])) {
    return out.fail("no address of eight hex digits at the start of the line");
  }
  const std::size_t at = 1 + digits;
  if (at < head.size() && head[at] != ' ') return out.fail("no blank or border after the address");
  std::size_t n = 0;
  bool ended = false;  // a blank cell: the line's bytes have ended
  for (std::size_t k = 0; k < 16; ++k) {
    const std::size_t c = at + 2 + 3 * k + (k >= 8 ? 2 : 0);
    const std::string_view cell = sub(head, c, 3);
    if (cell.empty()) break;
    if (all_blank(cell)) {
      ended = true;
      continue;
    }
    if (ended) return out.fail("a cell after a blank one");
    if (cell.size() < 2 || hex_pair(cell.data()) < 0) {
      return out.fail(cell.size() == 1 && hex_value(cell[0]) >= 0 ? "a byte's two hex digits cut apart"
                                                                   : "not a pair of hex digits");
    }
    cells_.data[n++] = std::uint8_t(hex_pair(cell.data()));
  }
  // Blanks everywhere else: a cell out of its column is none of hexyl's.
  std::size_t j = at;
  for (std::size_t k = 0; k <= n && j < head.size(); ++k) {
    const std::size_t c = k < n ? at + 2 + 3 * k + (k >= 8 ? 2 : 0) : head.size();
    for (; j < c && j < head.size(); ++j) {
      if (head[j] != ' ') return out.fail("not a pair of hex digits in its column");
    }
    j = c + 2;
  }
  const std::size_t panels_end = at + 53;
  // The text panels: a character for each cell, then blanks; the border
  // between and after them.
  const bool bare = head.size() < panels_end && text.empty();
  if (!text.empty()) {
    std::size_t cols = 0, k = 0;
    for (std::size_t i = 0; i < text.size() && cols < 18;) {
      const std::size_t before = i;
      ++i;
      while (i < text.size() && (std::uint8_t(text[i]) & 0xc0) == 0x80) ++i;
      const std::string_view ch = sub(text, before, i - before);
      ++cols;
      if (cols == 9 || cols == 18) continue;  // the borders
      if (k >= n && ch != " ") return out.fail("a character in the text panels for a cell that is not there");
      ++k;
    }
  }
  if (lines_ && !peer_.star && n == 0 && address != end_) {
    return out.fail("the closing address is not where the bytes end: is a line cut short?");
  }
  if (n == 0) {
    DumpLine& d = out.add(DumpLine::end);
    d.has_address = true;
    d.address = address;
    return;
  }
  peer_.data(out, cells_.data, n, address, bare);
  lines_ = true;
  peer_.star = false;
  end_ = address + n;
}

}  // namespace klimp
