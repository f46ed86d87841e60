#include "reverse/view_lines.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "reverse/line_text.h"

namespace klimp {
namespace {

int digit_in(char c, int base) {
  const int v = hex_value(c);
  return v >= 0 && v < base ? v : -1;
}

int base_of(AddressBase b) { return b == AddressBase::hex ? 16 : b == AddressBase::decimal ? 10 : 8; }

// The digits of an address in that base at the start of t, its fewest or
// more without a 0 before them, and its value; 0 when there is none.
std::size_t address_of(std::string_view t, AddressBase base, std::uint64_t& value) {
  const int b = base_of(base);
  const std::size_t fewest = std::size_t(kernel::address_digits(base));
  std::size_t n = 0;
  value = 0;
  for (int v; n < t.size() && (v = digit_in(t[n], b)) >= 0; ++n) {
    if (value > (UINT64_MAX - std::uint64_t(v)) / std::uint64_t(b)) return 0;
    value = value * std::uint64_t(b) + std::uint64_t(v);
  }
  return n < fewest || (n > fewest && t[0] == '0') ? 0 : n;
}

// An unsigned number in a base, no greater than top: false when it is not.
bool number(std::string_view t, int base, std::uint64_t top, std::uint64_t& v) {
  v = 0;
  if (t.empty()) return false;
  for (char c : t) {
    const int d = digit_in(c, base);
    if (d < 0 || v > (top - std::uint64_t(d)) / std::uint64_t(base)) return false;
    v = v * std::uint64_t(base) + std::uint64_t(d);
  }
  return true;
}

// Whether t is a decimal as the floats' cells write one: digits with a
// point among them or not, then an exponent or not.
bool decimal_text(std::string_view t) {
  std::size_t i = 0, digits = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
  if (i < t.size() && t[i] == '.') {
    for (++i; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) ++digits;
  }
  if (digits == 0) return false;
  if (i < t.size() && t[i] == 'e') {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    const std::size_t from = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    if (i == from) return false;
  }
  return i == t.size();
}

// A float's cell: its bits, or false. A decimal reads as strtod rounds it,
// and the program's own text always back to the bits that wrote it, even
// where the library's strtod rounds one way off.
bool float_bits(std::string_view t, int size, std::uint64_t& bits) {
  const bool negative = !t.empty() && t[0] == '-';
  std::string_view u = negative ? sub(t, 1) : t;
  const int m = size == 4 ? 23 : 52, e = size == 4 ? 8 : 11;
  const std::uint64_t sign = negative ? std::uint64_t(1) << (8 * size - 1) : 0;
  const std::uint64_t all = ((std::uint64_t(1) << e) - 1) << m, quiet = std::uint64_t(1) << (m - 1);
  if (u == "inf") {
    bits = sign | all;
    return true;
  }
  const bool signalling = u.rfind("snan", 0) == 0;
  if (signalling || u.rfind("nan", 0) == 0) {
    u.remove_prefix(signalling ? 4 : 3);
    std::uint64_t payload = 0;
    if (!u.empty() && (u.size() < 5 || sub(u, 0, 3) != "(0x" || u.back() != ')' ||
                       !number(sub(u, 3, u.size() - 4), 16, quiet - 1, payload) || payload == 0)) {
      return false;
    }
    if (signalling && payload == 0) return false;
    bits = sign | all | (signalling ? 0 : quiet) | payload;
    return true;
  }
  if (!decimal_text(u) || t.size() > 40) return false;
  char text[48];
  std::memcpy(text, t.data(), t.size());
  text[t.size()] = '\0';
  if (size == 4) {
    const float f = std::strtof(text, nullptr);
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    bits = b;
  } else {
    const double d = std::strtod(text, nullptr);
    std::memcpy(&bits, &d, 8);
  }
  char back[32];
  auto writes_it = [&](std::uint64_t b) { return std::string_view(back, std::size_t(kernel::float_text(back, b, size) - back)) == t; };
  if (writes_it(bits)) return true;
  for (const std::uint64_t step : {1, 2}) {
    for (const std::uint64_t b : {bits + step, bits - step}) {
      if ((b & all) != all && (b & sign) == (bits & sign) && writes_it(b)) {
        bits = b;
        return true;
      }
    }
  }
  return true;
}

// The byte of the two hex digits at p.
std::uint8_t pair_at(const char* p) { return std::uint8_t(hex_value(p[0]) * 16 + hex_value(p[1])); }

bool all_hex(std::string_view t) {
  for (char c : t) {
    if (hex_value(c) < 0) return false;
  }
  return true;
}

// Whether a text column shows the bytes of words of size in the other order
// and not in the file's: its printable characters but '.' stand in that
// order among the bytes of one reading and not of the other. So a column of
// any kind tells, whose characters of more than one byte (UTF-8, a pair of
// Shift-JIS) take no printable ASCII and show no byte of their own.
bool shows_swapped(const std::uint8_t* b, std::size_t n, std::size_t size, std::string_view text) {
  if (size < 2) return false;
  const std::size_t whole = n / size * size;
  auto shown = [](std::uint8_t c) { return c > ' ' && c < 0x7f && c != '.'; };
  auto in_order = [&](bool swapped) {
    std::size_t j = 0;
    for (const char ch : text) {
      const auto c = std::uint8_t(ch);
      if (!shown(c)) continue;
      auto at = [&](std::size_t k) { return swapped && k < whole ? b[k / size * size + size - 1 - k % size] : b[k]; };
      while (j < n && at(j) != c) ++j;
      if (j == n) return false;
      ++j;
    }
    return true;
  };
  return in_order(true) && !in_order(false);
}

}  // namespace

bool words_shaped(std::string_view t) {
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits < 8 || !written_address(digits, t[0]) || digits >= t.size() || t[digits] != ' ') return false;
  const std::string_view r = sub(t, digits + 1);
  std::size_t n = 0;
  while (n < r.size() && hex_value(r[n]) >= 0) ++n;
  return (n == 4 || n == 8 || n == 16 || n == 32) && (n == r.size() || r[n] == ' ');
}

void ViewLines::set(const kernel::Layout& layout, int width, bool learn_size) {
  layout_ = layout;
  width_ = width;
  learn_size_ = learn_size;
  learned_ = learn_size;
}

// A word's cell (without the blanks of its slot): its bytes in the file's
// order, n of them, or false and why. A hex word's digits stand where the
// whole word has them; a word cut short, the last of the dump, shows the
// bytes it has.
bool ViewLines::cell(std::string_view slot, bool last_word, std::uint8_t* b, std::size_t& n, std::string_view& why) {
  const kernel::Layout& l = layout_;
  const std::size_t size = std::size_t(l.size);
  const std::size_t first = slot.find_first_not_of(' '), end = slot.find_last_not_of(' ') + 1;
  const std::string_view t = sub(slot, first, end - first);
  why = "not a cell of the view: is it the dump's --type, --width and --address?";
  if (t.find(' ') != std::string_view::npos) return false;
  const bool hex = l.kind == CellKind::hex;
  const bool cut = hex ? t.size() < 2 * size : t.rfind("0x", 0) == 0;
  const std::string_view digits = hex || !cut ? t : sub(t, 2);
  if (!hex && end != std::size_t(l.cell)) {
    why = "the last cell is cut short";
    return false;
  }
  if (cut) {
    // A word cut short: its bytes' digits, left-aligned in the file's
    // order, right-aligned (and so written the last first) in the other.
    const bool placed = hex ? (l.little ? end == std::size_t(l.cell) : first == 0) : true;
    if (!all_hex(digits) || digits.empty() || digits.size() % 2 != 0 || digits.size() >= 2 * size || !placed) {
      return false;
    }
    if (!last_word) {
      why = "a word cut short before the end of the line's words";
      return false;
    }
    n = digits.size() / 2;
    for (std::size_t i = 0; i < n; ++i) b[i] = pair_at(digits.data() + 2 * (l.little ? n - 1 - i : i));
    return true;
  }
  n = size;
  if (hex) {
    if (!all_hex(t)) return false;
    for (std::size_t i = 0; i < n; ++i) b[i] = pair_at(t.data() + 2 * (l.little ? n - 1 - i : i));
    return true;
  }
  const std::uint64_t top = size == 8 ? UINT64_MAX : (std::uint64_t(1) << (8 * size)) - 1;
  std::uint64_t v = 0;
  switch (l.kind) {
    case CellKind::octal:
      if (!number(t, 8, top, v)) return false;
      break;
    case CellKind::unsigned_decimal:
      if (!number(t, 10, top, v)) return false;
      break;
    case CellKind::bits:
      if (!number(t, 2, top, v)) return false;
      break;
    case CellKind::signed_decimal: {
      const bool negative = t[0] == '-';
      const std::uint64_t half = std::uint64_t(1) << (8 * size - 1);
      if (!number(negative ? sub(t, 1) : t, 10, negative ? half : half - 1, v)) return false;
      if (negative) v = (0 - v) & top;
      break;
    }
    case CellKind::floating:
      if (!float_bits(t, int(size), v)) return false;
      break;
    case CellKind::hex: break;
  }
  for (std::size_t i = 0; i < n; ++i) b[i] = std::uint8_t(v >> (8 * (l.little ? i : n - 1 - i)));
  return true;
}

void ViewLines::line(std::string_view raw, Lines& out) {
  if (all_blank(raw)) return;
  std::string_view t;
  if (!without_colour(raw, scratch_, t)) {
    out.add(DumpLine::no_memory);
    return;
  }
  t = trim_right(t);
  if (trim(t) == "*") {
    before_ = false;
    out.add(DumpLine::repeat);
    return;
  }
  kernel::Layout& l = layout_;
  const bool addressed = l.address != AddressBase::none;
  std::uint64_t address = 0;
  std::string_view r = t;
  if (addressed) {
    const std::size_t digits = address_of(t, l.address, address);
    if (digits == 0 || (digits < t.size() && t[digits] != ' ')) {
      return out.fail(l.address == AddressBase::hex       ? "no address of eight hex digits at the start of the line"
                      : l.address == AddressBase::decimal ? "no address of ten decimal digits at the start of the line"
                                                          : "no address of eleven octal digits at the start of the line");
    }
    r = sub(t, digits + 1);
  }
  if (learn_size_) {
    std::size_t n = 0;
    while (n < r.size() && hex_value(r[n]) >= 0) ++n;
    if (n != 4 && n != 8 && n != 16 && n != 32) return out.fail("no word of 2, 4, 8 or 16 bytes in hex after the address");
    l.size = int(n / 2);
    l.cell = int(n);
    learn_size_ = false;
  }
  const std::size_t slot = std::size_t(l.cell) + 1, words = std::size_t(width_ / l.size);
  if (!bytes_.reserve(std::size_t(width_) + 16)) {
    out.add(DumpLine::no_memory);
    return;
  }
  std::size_t n = 0, k = 0;
  bool ended = false;  // a blank slot, or a word cut short: no word may follow
  for (; k < words && k * slot < r.size(); ++k) {
    const std::size_t at = k * slot;
    if (at + slot - 1 < r.size() && r[at + slot - 1] != ' ') {
      return out.fail("a cell runs into the next: not a cell of the view, or not its --width");
    }
    const std::string_view s = sub(r, at, slot - 1);
    if (all_blank(s)) {
      ended = true;  // a short line's missing word
      continue;
    }
    if (ended) return out.fail("a cell after the end of a short line's words");
    std::size_t got = 0;
    std::string_view why;
    const bool last_word = k + 1 == words || at + slot >= r.size() || all_blank(sub(r, at + slot, slot - 1));
    if (!cell(s, last_word, bytes_.data + n, got, why)) return out.fail(why);
    n += got;
    ended = got < std::size_t(l.size);
  }
  const std::string_view text = k == words ? sub(r, std::min(r.size(), words * slot)) : std::string_view();
  if (n == 0) return out.fail("no cell after the address");
  if (columns(text) > std::size_t(width_)) return out.fail("more text after the cells than the line has bytes");
  if (learned_ && shows_swapped(bytes_.data, n, std::size_t(l.size), text)) {
    return out.fail("the text column shows each word's bytes the other way round: give the dump's --endian=little");
  }
  if (addressed && before_ && address < before_end_) {
    return out.fail("the address lies inside the line before: give the dump's --type and --width");
  }
  before_ = addressed;
  before_end_ = address + std::min<std::uint64_t>(n, UINT64_MAX - address);
  DumpLine& d = out.add_data(bytes_.data, n);
  if (d.kind != DumpLine::data) return;
  d.has_address = addressed;
  d.address = address;
  // Nothing after its cells: a line that may have lost cells at its end.
  d.bare = n < std::size_t(width_) && k < words;
}

void subtract_origin(Lines& out, std::uint64_t origin) {
  for (int i = 0; i < out.decided.count && origin != 0; ++i) {
    DumpLine& d = out.decided.line[i];
    if (!d.has_address && d.kind != DumpLine::end) continue;
    if (d.address < origin) {
      d.kind = DumpLine::error;
      d.why = "the address lies before --origin";
      out.decided.count = i + 1;
      return;
    }
    d.address -= origin;
  }
}

}  // namespace klimp
