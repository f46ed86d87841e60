// The portable kernel, from the lookup tables: every kind of line at any
// width and any address, and a short last line too. The vector kernels use
// its pieces for the bytes their registers do not cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/tables.h"

namespace klimp::kernel::scalar {

// A lead byte on the last position is shown as a blank when it starts a
// character, that is when it ends a run of lead bytes of odd length: every
// other byte of the text column is the byte itself, or '.' below 0x20.
inline bool last_is_cut_lead(const std::uint8_t* line, int n) {
  int run = 0;
  while (run < n && tab.lead[line[n - 1 - run]]) ++run;
  return (run & 1) != 0;
}

// Hex cells of line[from..n), then blank cells up to w, starting at o. A
// cell's store runs one byte into the next, so write the text column after.
inline void hex_cells(char* o, const std::uint8_t* line, int from, int n, int w) {
  for (int i = from; i < n; ++i) store(o + 3 * i, tab.cell[line[i]]);
  for (int i = n; i < w; ++i) store(o + 3 * i, std::uint32_t(0x20202020));
}

// Text column entries line[from..n), then blanks up to w, starting at t.
template <bool Sjis>
inline void text_entries(char* t, const std::uint8_t* line, int from, int n, int w) {
  for (int i = from; i < n; ++i) t[i] = tab.text[line[i]];
  if (Sjis && tab.lead[line[n - 1]] && last_is_cut_lead(line, n)) t[n - 1] = ' ';
  for (int i = n; i < w; ++i) t[i] = ' ';
}

// Whether no byte from 0x7f up is among the n bytes: such a line reads the
// same in the UTF-8 and ASCII columns as in the raw one. Inline: it is asked
// of every line.
inline bool below_0x7f(const std::uint8_t* bytes, std::size_t n) {
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, bytes + i, 8);
    any |= x | (x + 0x0101010101010101ull);  // 0x7f + 1 sets the top bit; 0xff is caught by x
  }
  for (; i < n; ++i) any |= std::uint64_t(bytes[i] >= 0x7f) << 7;
  return (any & 0x8080808080808080ull) == 0;
}

// The text columns of count raw lines of w bytes at first, with address
// fields of field bytes, made the ASCII ones in place.
void ascii_columns(char* first, const std::uint8_t* data, std::size_t count, int w, std::size_t field);

// One line of n bytes (1 <= n <= w) in a line of width w, at any address;
// returns the end of what it wrote.
char* hex_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, bool sjis);

// The same with the raw or (ascii) the ASCII text column, in colour by byte
// class or not; lead: an encoding of pairs' lead bytes (1 for each), null
// for one of single bytes. At most color_line_bytes(w).
char* dressed_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address,
                   const std::uint8_t* lead, bool ascii, bool color);

// Lines with the UTF-8 column of Shift-JIS, as Utf8Lines, every line by
// the pairs' lookups; utf8_lines sends runs of lines of ASCII alone to
// hex_lines.
char* utf8_pairs(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
                 const text::EncodingRow& encoding);

// A group of n bytes (1 to 16) into an open string literal, as
// kernel::Literal lays them out; next is the byte after them (256: none).
char* literal_group(char* out, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s);

// A view's address field with its blank (nothing for --address=none).
char* view_address(char* out, std::uint64_t address, const Layout& layout);
// The cell of a word whose first n bytes (1 <= n <= the layout's size) are
// at p, layout.cell characters; returns its end.
char* view_cell(char* out, const std::uint8_t* p, int n, const Layout& layout);
// A view's text column of n bytes in a line of width w, and its line end
// (nothing for none).
char* view_text(char* out, const std::uint8_t* line, int n, int w, ViewText text);
// Full lines of a view, each cell written by view_cell: the slot's default
// for what scalar::view_lines has no quicker way to write.
char* cell_lines(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
                 const Layout& layout);
// One line of n bytes (1 <= n <= w) of a view, at any address.
char* view_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, const Layout& layout);

}  // namespace klimp::kernel::scalar
