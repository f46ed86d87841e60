// The portable hex-and-text line, from the lookup tables: any width, any
// address, a short last line too. The vector kernels use its pieces for the
// bytes their registers do not cover.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kernel/tables.h"
#include "kernel/kernel.h"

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

// One line of n bytes (1 <= n <= w) in a line of width w, at any address;
// returns the end of what it wrote.
char* hex_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, bool sjis);

// Full lines, as kernel::HexLines, but at any address and any width.
char* hex_lines(char* out, const std::uint8_t* data, std::size_t count, int width, std::uint64_t address,
                bool sjis);

// 16-byte lines read back, as kernel::UnhexLines.
std::size_t unhex16(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                    std::size_t max_lines);

// A group of n bytes (1 to 16) into an open string literal, as
// kernel::Literal lays them out; next is the byte after them (256: none).
char* literal_group(char* out, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s);

// Whole groups, as kernel::LiteralGroups.
char* literal(char* out, const std::uint8_t* p, std::size_t groups, Literal& s);

}  // namespace klimp::kernel::scalar
