#include "reverse/xxd_lines.h"

#include <algorithm>
#include <cstring>

#include "reverse/line_text.h"

namespace klimp {
namespace {

// What xxd's text column shows for a byte.
char shown(std::uint8_t b) { return b >= 0x20 && b <= 0x7e ? char(b) : '.'; }

// Whether the text after the cells shows the line's bytes. skip: the
// blanks before the text column, where the lines before show where it
// stands; 0 where they do not, and the blanks before it may be its own
// first characters. A byte 0x20 at the end shows as a blank taken off.
bool renders(const std::uint8_t* bytes, std::size_t n, std::string_view after, std::size_t skip) {
  std::size_t lead = 0, end = n;
  while (end > 0 && bytes[end - 1] == 0x20) --end;
  std::string_view text = trim_right(after);
  if (skip == 0) {
    while (lead < end && bytes[lead] == 0x20) ++lead;
    text = trim(text);
  } else {
    if (!all_blank(sub(after, 0, skip))) return false;
    text = sub(text, std::min(skip, text.size()));
  }
  if (text.size() != end - lead) return false;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] != shown(bytes[lead + k])) return false;
  }
  return true;
}

std::size_t digit_run(std::string_view t, std::size_t i) {
  std::size_t run = 0;
  while (i + run < t.size() && hex_value(t[i + run]) >= 0) ++run;
  return run;
}

constexpr std::string_view cannot_tell_kind =
    "cannot tell xxd's lines from those of xxd -e or xxd -b: no text column shows which; name the kind by "
    "--reverse=xxd, --reverse=xxd-e or --reverse=xxd-b";

}  // namespace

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

bool od_words_shaped(std::string_view t) {
  if (t.empty() || !is_blank(t[0])) return false;
  for (std::size_t i = 0; i < t.size();) {
    std::size_t blanks = 0, digits = 0;
    while (i < t.size() && is_blank(t[i])) ++blanks, ++i;
    while (i < t.size() && !is_blank(t[i])) ++digits, ++i;
    if (digits > 2 || (digits > 0 && blanks > 1)) return true;
  }
  return false;
}

struct XxdLines::Parsed {
  std::uint64_t address = 0;
  std::size_t n = 0;
  std::size_t digits = 0;   // of the address
  std::size_t hex_end = 0;  // after the last group
  int first_group = 0;      // the digits of the line's first group
  std::string_view after;   // what follows the groups
  bool bare = true;
  std::string_view why;
  bool cut = false;  // xxd -e: a line cut in its last group
  std::size_t skip = 0;  // the blanks before the text column, where known
};

// Address and ": ", then groups with a blank between them, up to the two
// blanks before the text column. In the file's order a group's digit pairs
// are its bytes; xxd -e writes each group's bytes the other way round, and
// the last group of a dump at the right of its place; xxd -b writes each
// byte as eight binary digits.
bool XxdLines::parse(std::string_view t, XxdKind kind, Buffer& bytes, Parsed& p, std::size_t before) const {
  const std::size_t digits = hex_number(t, p.address);
  p.digits = digits;
  std::memcpy(digits_, t.data(), std::min<std::size_t>(digits, sizeof digits_));
  if (digits == 0 || sub(t, digits, 2) != ": ") {
    p.why = "no address and ': ' at the start of the line";
    return false;
  }
  const std::size_t start = digits + 2;
  std::size_t n = 0, i = start;
  std::uint8_t* const cells = bytes.data;
  while (i < t.size()) {
    if (t[i] == ' ') {
      if (i > start && i + 1 < t.size() && t[i + 1] != ' ') {
        ++i;
        continue;
      }
      // The text column follows; or, in xxd -e, the dump's last group at
      // the right of its place.
      if (kind == XxdKind::little) {
        const std::size_t slot = i > start ? i + 1 : i;
        std::size_t j = i;
        while (j < t.size() && t[j] == ' ') ++j;
        const std::size_t run = digit_run(t, j);
        const std::size_t place = group_ > 0 ? std::size_t(group_) : p.first_group > 0 ? std::size_t(p.first_group) : j + run - slot;
        if (run > 0 && run % 2 == 0 && run < place && j + run - slot == place && (j + run == t.size() || t[j + run] == ' ')) {
          for (std::size_t k = run; k > 0; k -= 2) cells[n++] = std::uint8_t(hex_pair(t.data() + j + k - 2));
          i = j + run;
        }
      }
      break;
    }
    const std::size_t run = digit_run(t, i);
    if (i + run < t.size() && t[i + run] != ' ') {
      p.why = kind == XxdKind::bits ? "not a group of binary digits" : "not a pair of hex digits";
      return false;
    }
    if (p.first_group == 0) p.first_group = int(run);
    if (kind == XxdKind::bits) {
      for (std::size_t k = 0; k < run; ++k) {
        if (t[i + k] != '0' && t[i + k] != '1') {
          p.why = "not a binary digit";
          return false;
        }
      }
      if (run % 8 != 0) {
        p.why = "a byte's eight binary digits cut apart";
        return false;
      }
      for (std::size_t k = 0; k < run; k += 8) {
        unsigned v = 0;
        for (std::size_t b = 0; b < 8; ++b) v = v * 2 + unsigned(t[i + k + b] - '0');
        cells[n++] = std::uint8_t(v);
      }
    } else {
      if (run % 2 != 0) {
        p.why = "a byte's two hex digits cut apart";
        return false;
      }
      if (kind == XxdKind::little) {
        const std::size_t place = group_ > 0 ? std::size_t(group_) : std::size_t(p.first_group);
        if (run != place) {
          p.cut = run < place && all_blank(sub(t, i + run));
          p.why = "not a whole group: xxd -e writes the last one at the right of its place";
          return false;
        }
        for (std::size_t k = run; k > 0; k -= 2) cells[n++] = std::uint8_t(hex_pair(t.data() + i + k - 2));
      } else {
        for (std::size_t k = 0; k < run; k += 2) cells[n++] = std::uint8_t(hex_pair(t.data() + i + k));
      }
    }
    i += run;
  }
  p.n = n;
  p.hex_end = i;
  p.after = sub(t, std::min(i, t.size()));
  p.bare = all_blank(p.after);
  // A line after the first is no wider than the full lines, whose text
  // column stands two blanks after their cells.
  const std::size_t cells_end = i - start;
  p.skip = before == 0 ? 0 : std::max(before, cells_end) + 2 - cells_end;
  if (!p.bare && trim(p.after).size() > n) {
    p.why = "more text after the hex digits than the line has bytes";
    return false;
  }
  // In the file's order cells may be edited beside the old text column;
  // the other kinds' text column shows their bytes.
  if (kind != XxdKind::file_order && !p.bare && !renders(cells, n, p.after, p.skip)) {
    p.why = "the text column does not show the bytes of the cells";
    return false;
  }
  return true;
}

void XxdLines::line(std::string_view t, Lines& out) {
  // A "*" after a line that waits waits too.
  if (held_.count > 0 && trim(t) == "*") return hold(t, out);
  read(t, out);
}

void XxdLines::read(std::string_view t, Lines& out) {
  if (!peer_.start(t, out, cells_)) return;
  if (loose_) {
    // A line follows the first, which waited: the first was a full line,
    // its text column where its cells end, and may tell the kind now.
    loose_ = false;
    retry_.clear();
    bool copied = true;
    held_.each([&](std::string_view h, std::size_t number) { copied = copied && retry_.add(h, number); });
    if (!copied) {
      out.add(DumpLine::no_memory);
      return;
    }
    held_.clear();
    reread(retry_, out);
    if (out.ends_in_error()) return;
  }
  if (!other_.reserve(t.size() + 1)) {
    out.add(DumpLine::no_memory);
    return;
  }
  // The columns of the lines before this one.
  const std::size_t before = hex_columns_;
  Parsed p;
  if (kind_ != XxdKind::unknown) {
    const bool read = parse(t, kind_, cells_, p, before);
    hex_columns_ = std::max(hex_columns_, p.hex_end - p.digits - 2);
    if (!read) return out.fail(p.why);
    return emit(p, out);
  }
  // Each reading: whether it reads, whether its text column leaves it
  // possible, and whether its bytes are those of the file's order.
  static constexpr XxdKind kinds[] = {XxdKind::file_order, XxdKind::little, XxdKind::bits};
  Parsed ps[3];
  bool ok[3], possible[3], same[3] = {true, false, false};
  const bool first = before == 0;
  std::size_t columns = 0;
  for (int k = 0; k < 3; ++k) {
    Buffer& into = k == 0 ? cells_ : other_;
    ok[k] = parse(t, kinds[k], into, ps[k], before);
    if (ok[k]) columns = std::max(columns, ps[k].hex_end - ps[k].digits - 2);
    possible[k] = (ok[k] && (ps[k].bare || renders(into.data, ps[k].n, ps[k].after, ps[k].skip))) || (k == 1 && ps[k].cut);
    if (k > 0) same[k] = ok[0] && ok[k] && ps[k].n == ps[0].n && std::equal(into.data, into.data + ps[k].n, cells_.data);
  }
  int count = 0, only = -1;
  bool agree = true;
  for (int k = 0; k < 3; ++k) {
    if (!possible[k]) continue;
    ++count;
    only = k;
    agree = agree && same[k];
  }
  hex_columns_ = std::max(hex_columns_, columns);
  // A line that tells nothing waits behind the lines that wait.
  const bool waiting = held_.count > 0;
  loose_ = loose_ || (first && !waiting && count != 1 && ok[0]);
  if (count == 0) {
    // Cells edited beside the old text column: the file's order, where
    // the other readings are none.
    if (!ok[0]) {
      // The lines that wait cannot be told before it.
      if (held_.count > 0) out.number = held_.number[0];
      return out.fail(held_.count > 0 ? cannot_tell_kind : ps[0].why);
    }
    if ((ok[1] && !same[1]) || ok[2] || waiting) return hold(t, out);
    return emit(ps[0], out);
  }
  if (count == 1) {
    kind_ = kinds[only];
    release(out);
    if (out.ends_in_error()) return;
    if (!parse(t, kind_, cells_, p, before)) return out.fail(p.why);
    return emit(p, out);
  }
  if (agree && !waiting) {
    // Groups of one byte read alike in either order: the file's.
    if (ps[0].first_group == 2 && !possible[2] && !ps[0].bare) kind_ = XxdKind::file_order;
    return emit(ps[0], out);
  }
  hold(t, out);
}

void XxdLines::hold(std::string_view t, Lines& out) {
  if (!held_.add(t, out.number)) {
    if (held_.full()) out.number = held_.number[0];
    out.fail(cannot_tell_kind);
  }
}

// The kind is told: the lines that waited are read as it.
void XxdLines::release(Lines& out) {
  reread(held_, out);
  held_.clear();
}

void XxdLines::reread(const HeldText& lines, Lines& out) {
  lines.each([&](std::string_view h, std::size_t number) {
    if (out.ends_in_error()) return;
    const std::size_t now = out.number;
    out.number = number;
    read(h, out);
    out.number = now;
  });
}

void XxdLines::emit(const Parsed& p, Lines& out) {
  if (!p.bare) {
    // Where the hex digits end and the text column begins, after ": ".
    const std::size_t hex_end = p.hex_end - p.digits - 2;
    const std::size_t text_at = p.hex_end + p.after.find_first_not_of(' ') - p.digits - 2;
    if (text_column_ == 0) {
      text_column_ = text_at;
    } else if (hex_end + 2 > text_column_) {
      return out.fail("the text column is not where the lines before have it");
    }
    if (group_ == 0) group_ = p.first_group;
    width_ = std::max(width_, int(std::min<std::size_t>(p.n, 1 << 20)));
  }
  // xxd -d writes its addresses in decimal: one that follows from the line
  // before only as decimal is no address of these lines.
  std::uint64_t decimal = 0;
  bool is_decimal = p.digits <= 19;
  for (std::size_t k = 0; k < p.digits && is_decimal; ++k) {
    is_decimal = digits_[k] >= '0' && digits_[k] <= '9';
    decimal = decimal * 10 + unsigned(digits_[k] - '0');
  }
  if (lines_ && !peer_.star && p.address != end_ && is_decimal && decimal_lines_ && decimal == decimal_end_) {
    return out.fail("the address follows from the line before in decimal (xxd -d), not in hex");
  }
  decimal_lines_ = is_decimal;
  decimal_end_ = decimal + p.n;
  lines_ = true;
  end_ = p.address + p.n;
  peer_.star = false;
  peer_.data(out, cells_.data, p.n, p.address, p.bare);
}

void XxdLines::finish(Lines& out) {
  if (held_.count == 0) return;
  out.number = held_.number[0];
  out.fail(cannot_tell_kind);
}

// "AAAAAAAA: hlhl hlhl ... hl" and the two blanks before the text column,
// where the lines before have it.
const kernel::UnhexLayout* XxdLines::layout() {
  if (kind_ != XxdKind::file_order || held_.count > 0 || group_ < 2 || width_ <= 0 ||
      width_ > kernel::UnhexLayout::widest) {
    return nullptr;
  }
  if (layout_width_ != width_ || layout_group_ != group_) {
    layout_width_ = width_;
    layout_group_ = group_;
    char pattern[kernel::UnhexLayout::head_most];
    std::size_t n = 0;
    for (const char c : std::string_view("AAAAAAAA: ")) pattern[n++] = c;
    const int group = group_ / 2;
    for (int i = 0; i < width_; ++i) {
      if (i > 0 && i % group == 0) pattern[n++] = ' ';
      pattern[n++] = 'h';
      pattern[n++] = 'l';
    }
    pattern[n++] = ' ';
    pattern[n++] = ' ';
    // The lines' text column where the reader finds it.
    layout_ok_ = n - 10 <= text_column_ && kernel::make_layout(layout_, std::string_view(pattern, n), 0);
  }
  return layout_ok_ ? &layout_ : nullptr;
}

void XxdLines::took(std::uint64_t end) {
  lines_ = true;
  end_ = end;
  peer_.star = false;
  // The last line's eight address digits, as emit() reads them for telling
  // xxd -d's addresses.
  const std::uint64_t last = end - std::uint64_t(layout_width_);
  decimal_lines_ = true;
  decimal_end_ = 0;
  for (int shift = 28; shift >= 0; shift -= 4) {
    const unsigned d = unsigned(last >> shift) & 15;
    decimal_lines_ = decimal_lines_ && d <= 9;
    decimal_end_ = decimal_end_ * 10 + d;
  }
  decimal_end_ += std::uint64_t(layout_width_);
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
