#include "reverse/hex_lines.h"

#include <algorithm>

#include "dump/style.h"
#include "kernel/kernel.h"
#include "reverse/line_text.h"
#include "text/encoding.h"

namespace klimp {
namespace {

// The k-th of the text columns this program writes (without colour): each
// encoding's raw and UTF-8 columns where they are its own, then the ASCII
// column, the same in every encoding. False past the last.
bool style_at(int k, LineStyle& s) {
  s.color = false;
  for (const text::EncodingRow& e : text::encodings()) {
    for (const TextColumn c : {TextColumn::raw, TextColumn::utf8}) {
      if (text::shown_column(e, c) != c || k-- > 0) continue;
      s.encoding = &e;
      s.text = c;
      return true;
    }
  }
  s.encoding = &text::encoding(Encoding::raw);
  s.text = TextColumn::ascii;
  return k == 0;
}

int style_count() {
  LineStyle s;
  int n = 0;
  while (style_at(n, s)) ++n;
  return n;
}

// The widest line whose text column is worth rendering.
constexpr std::size_t widest_rendered = 32767;

}  // namespace

bool hex_shaped(std::string_view t) {
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  const std::string_view rest = sub(t, digits);
  return digits >= 8 && written_address(digits, t[0]) && !rest.empty() && rest[0] == ' ' && cell_at(rest, 1);
}

void HexLines::line(std::string_view raw, Lines& out) {
  if (all_blank(raw)) return;
  std::string_view t;
  if (!without_colour(raw, scratch_, t)) {
    out.add(DumpLine::no_memory);
    return;
  }
  if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
  const std::size_t untrimmed = t.size();
  t = trim_right(t);
  const std::size_t trimmed = t.size();
  if (trim(t) == "*") {
    if (held_.pending >= 0) {
      held_.line[held_.pending].star = true;
      held_.line[held_.pending].star_number = out.number;
    } else {
      out.add(DumpLine::repeat);
    }
    return;
  }
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  std::string_view why;
  if (digits == 0 || (digits < t.size() && t[digits] != ' ')) {
    why = "no address at the start of the line";
  } else if (!written_address(digits, t[0])) {
    why = "no address of eight hex digits at the start of the line";
  }
  if (digits == t.size()) t = std::string_view();  // an address alone
  const std::string_view r = t.empty() ? t : sub(t, digits + 1);
  std::size_t cells = 0;
  while (why.empty() && cell_at(r, 3 * cells)) ++cells;
  if (why.empty() && cells == 0) why = "no hex cell after the address";
  if (!why.empty()) {
    held_.release(false, width_, out);
    return out.fail(why);
  }
  if (held_.pending >= 0) held_.by_address(address, width_, out);
  if (out.ends_in_error()) return;

  const std::string_view rest = sub(r, std::min(r.size(), 3 * cells));
  Shape shape;
  shape.cells = cells;
  shape.rest_empty = rest.empty();
  // Its terminal columns, which a line as wide as the dump never needs.
  const bool high = any_high(rest);
  shape.rest_cols = high && std::size_t(width_) != cells ? columns(rest) : rest.size();
  shape.lead_blanks = std::min(rest.find_first_not_of(' '), rest.size());
  // Nothing at all after the cells, not even the blanks of padding.
  shape.bare = rest.empty() && untrimmed <= digits + 1 + 3 * cells;
  // The narrowest text column the line can have: its bytes, or its
  // terminal columns when it holds UTF-8; and the blanks at its end.
  trailing_ = untrimmed - trimmed;
  std::size_t shown = r.size();
  if (high) shown = std::min(shown, 3 * cells + shape.rest_cols);
  shown += trailing_;
  const std::size_t low = std::max<std::size_t>(1, (shown + 3) / 4);
  HeldLine& h = held_.next();
  if (!cells_.reserve(cells + 1) || !h.bytes.reserve(cells + 1)) {
    held_.release(false, width_, out);
    out.add(DumpLine::no_memory);
    return;
  }
  for (std::size_t i = 0; i < cells; ++i) cells_.data[i] = std::uint8_t(hex_pair(r.data() + 3 * i));
  h.bytes.assign(cells_.data, cells);
  h.number = out.number;
  h.address = address;
  h.shape = shape;
  h.star = false;
  h.count = 0;

  // The readings the line's shape and the width allow, widest first.
  bool shaped = false, too_many = false;
  auto keep = [&](std::size_t n, int text, int w) {
    shaped = true;
    if (width_ > 0 && !fits_width(n, shape, std::size_t(width_))) return;
    if (h.count == HeldLine::readings_most) too_many = true;
    if (h.count < HeldLine::readings_most) h.readings[h.count++] = Reading{n, text, w};
  };
  if (rest.size() == 1 && hex_value(rest[0]) >= 0) keep(cells + 1, 0, 0);
  // All the cells, where nothing could hide more of them: a line as wide as
  // the dump, or text no wider than the line's text column. Once the dump
  // has shown its width, it allows one reading at most, whatever the text
  // column says: that is not rendered.
  if (rest.empty() || std::size_t(width_) == cells || shape.rest_cols - 3 * (shape.lead_blanks / 3) <= cells) {
    int w = 0;
    const int text = width_ > 0 ? 0 : evidence(cells, true, rest, &w);
    keep(cells, text, w);
  }
  for (std::size_t n = cells; n-- > low;) {
    int w = 0;
    const std::string_view text = sub(r, 3 * n);
    const int e = (width_ > 0 && n != std::size_t(width_)) || !quick_match(n, text) ? -1 : evidence(n, false, text, &w);
    if (e > 0) keep(n, e, w);
  }

  // Taken now: the one reading the width allows, or the one reading, whose
  // text column renders its bytes; else it waits for the next address.
  std::string_view refusal;
  if (h.count == 0) {
    refusal = shaped && width_ > 0 ? not_width : too_wide;
  } else if (too_many) {
    refusal = cannot_tell;
  } else if (h.count == 1 && (width_ > 0 || h.readings[0].text > 0)) {
    HeldLines::learn(h, 0, false, width_);
    held_.flush_waiting(width_, out);
    return HeldLines::emit(h, 0, {}, width_, out);
  } else {
    held_.hold();
    return;
  }
  held_.flush_waiting(width_, out);
  out.fail(refusal);
}

// What the text column says of n of the line's cells (all: every cell, so
// that blank slots may come first): 3 or 2 it renders them all (2 with the
// blanks the line ends with), 1 as far as it goes (the line's width in
// *w), 0 there is none, -1 it shows other bytes.
int HexLines::evidence(std::size_t n, bool all, std::string_view text, int* w) {
  if (n > widest_rendered) return 0;
  if (text.empty()) {
    // Blanks alone after the blank of the last cell: the blank slots and
    // the text column of a line of width (blanks + 3n) / 4, if its bytes
    // show as blanks.
    const std::size_t blanks = trailing_ - 1, width = (blanks + 3 * n) / 4;
    if (!all || trailing_ < 2 || (blanks + 3 * n) % 4 != 0 || width < n || width > widest_rendered ||
        !render_.reserve(longest_styled_line(int(width))) || !all_blank(text_column(cells_.data, n, width, style_hint_))) {
      return 0;
    }
    *w = int(width);
    return 2;
  }
  if (all && text[0] == ' ') {
    // A full line whose text column begins with a blank, or a short one:
    // blank slots, then the text column of a wider line.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    int best = 0;
    for (std::size_t width = n; width <= n + first / 3 && width <= widest_rendered && best < 3; ++width) {
      const int e = renders(cells_.data, n, width, sub(text, 3 * (width - n)));
      if (e > best) {
        best = e;
        *w = int(width);
      }
    }
    return best > 0 ? best : -1;
  }
  const int e = renders(cells_.data, n, n, text);
  *w = int(n);
  return e > 0 ? e : -1;
}

// A first look at whether the text column after n cells could show the
// line's first bytes: printable ASCII shows as itself in every column.
bool HexLines::quick_match(std::size_t n, std::string_view text) const {
  const std::size_t k = std::min<std::size_t>(text.size(), 4);
  for (std::size_t i = 0; i < k && i < n; ++i) {
    const std::uint8_t b = cells_.data[i];
    if (b >= 0x20 && b < 0x7f && char(b) != text[i]) return false;
    if (b >= 0x7f) return true;  // columns differ from here on
  }
  return true;
}

// The text column of n bytes in a line of width w in the style s, made in
// render_ (room for the line reserved).
std::string_view HexLines::text_column(const std::uint8_t* bytes, std::size_t n, std::size_t w, int s) {
  LineStyle style;
  style_at(s, style);
  char* const o = reinterpret_cast<char*>(render_.data);
  const char* const end = styled_line(o, bytes, int(n), int(w), 0, style);
  const std::size_t at = kernel::text_at(int(w));
  return std::string_view(o + at, std::size_t(end - o) - at - 1);  // without the line feed
}

// Whether text is the text column of n bytes in a line of width w, in one
// of the columns this program writes: 3 all of it, 2 all of it with the
// blanks the line ends with (the last bytes' own, or a cell's), 1 as far as
// it goes, 0 not.
int HexLines::renders(const std::uint8_t* bytes, std::size_t n, std::size_t w, std::string_view text) {
  if (n == 0 || n > w || w > widest_rendered) return 0;
  if (!render_.reserve(longest_styled_line(int(w)))) return 0;
  int best = 0, best_style = 0;
  const int styles = style_count();
  for (int k = 0; k < styles && best < 3; ++k) {
    const int s = (style_hint_ + k) % styles;
    const std::string_view column = text_column(bytes, n, w, s);
    if (sub(column, 0, text.size()) != text) continue;
    const std::size_t own = column.size() - (w - n);  // without a short line's padding
    const int e = own <= text.size() ? 3 : own <= text.size() + trailing_ ? 2 : 1;
    if (e > best) {
      best = e;
      best_style = s;
    }
  }
  if (best > 0) style_hint_ = best_style;
  return best;
}

}  // namespace klimp
