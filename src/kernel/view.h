// The views of mode 0 other than the default one (--type, --group,
// --endian, --upper, --address, --text=none, --plain): how their lines are
// laid out, for every kernel and for the dump parser that reads them back.
//
// A line is the address (none with --address=none) and a blank, then a
// cell for each word of size bytes, each followed by a blank, then the text
// column of one position a byte, and the line feed. A hex cell is the
// word's digits, 2 * size of them; the others are right-aligned to the
// widest value of their type (octal zero-filled, as od writes it). A word
// cut short by the end of the dump shows the bytes it has: a hex cell
// their digits where the word would have them, the others "0x" and those
// digits, right-aligned. Without a text column a line ends at its last
// cell; --plain is two hex digits a byte and the line feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/settings.h"

namespace klimp::kernel {

// The text column a view's kernel writes: none, the raw one of single bytes
// or of Shift-JIS (a cut lead byte blank), or the ASCII one.
enum class ViewText : std::uint8_t { none, plain, sjis, ascii };

struct Layout {
  CellKind kind = CellKind::hex;
  int size = 1;  // bytes a word
  bool little = false;
  bool upper = false;
  AddressBase address = AddressBase::hex;
  ViewText text = ViewText::plain;
  bool bare = false;  // --plain
  int cell = 2;       // the characters of a whole cell
};

// The characters of a cell of this kind and size: its widest value.
constexpr int cell_chars(CellKind kind, int size) {
  switch (kind) {
    case CellKind::hex: return 2 * size;
    case CellKind::octal: return size == 1 ? 3 : size == 2 ? 6 : size == 4 ? 11 : 22;
    case CellKind::unsigned_decimal: return size == 1 ? 3 : size == 2 ? 5 : size == 4 ? 10 : 20;
    case CellKind::signed_decimal: return size == 1 ? 4 : size == 2 ? 6 : size == 4 ? 11 : 20;
    case CellKind::floating: return size == 4 ? 15 : 24;
    case CellKind::bits: return 8 * size;
  }
  return 2 * size;
}

// The digits of an address below 4 GiB (more from there on, as the value
// needs), in each base.
constexpr int address_digits(AddressBase base) {
  return base == AddressBase::hex ? 8 : base == AddressBase::decimal ? 10 : base == AddressBase::octal ? 11 : 0;
}

// The layout of a view's lines, their text column the raw one.
constexpr Layout layout_of(const View& v) {
  Layout l;
  l.kind = v.kind;
  l.size = v.size;
  l.little = v.little;
  l.upper = v.upper;
  l.address = v.address;
  l.bare = v.plain;
  l.cell = cell_chars(v.kind, v.size);
  return l;
}

// The longest line of a layout at width w, without colour, with an address
// of any length.
constexpr std::size_t view_line_bytes(const Layout& l, int w) {
  if (l.bare) return 2 * std::size_t(w) + 1;
  return 24 + std::size_t(w / l.size) * std::size_t(l.cell + 1) + std::size_t(w) + 1;
}

// The decimal digits of v.
inline int decimal_digits(std::uint64_t v) {
  int n = 1;
  for (; v >= 10; v /= 10) ++n;
  return n;
}

// The first address after a whose field in the layout's base has a digit
// more than a's; a itself when there is none.
constexpr std::uint64_t longer_field_from(std::uint64_t a, const Layout& l) {
  const unsigned base = l.address == AddressBase::decimal ? 10 : l.address == AddressBase::octal ? 8 : 16;
  if (l.address == AddressBase::none) return a;
  std::uint64_t p = 1;
  for (int digits = 0; digits < address_digits(l.address) || p <= a; ++digits) {
    if (p > UINT64_MAX / base) return a;
    p *= base;
  }
  return p;
}

// The shortest text that reads back to the float of size bytes (4 or 8)
// whose bits are given: std::to_chars's, and for the others "inf", "nan",
// "nan(0xP)" (a quiet NaN's payload P), "snan(0xP)" (a signalling one's),
// each after a '-' when the sign bit is set. At most 24 characters, written
// at out; returns their end.
char* float_text(char* out, std::uint64_t bits, int size);

}  // namespace klimp::kernel
