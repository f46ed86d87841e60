// The hex lines whose reading waits: one pending the next line's address,
// and an earlier one waiting for the width a later line shows. A line's
// readings, what its text column says of each, and how the width of the
// dump, the next address and the end of the dump settle them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// A reading of a hex line: n of its cells are its bytes (one more than the
// cells: the last is cut short), and what its text column says of them: 3
// it renders them all, 2 with the blanks the line ends with, 1 as far as it
// goes, at width; 0 nothing; -1 other bytes.
struct Reading {
  std::size_t n = 0;
  int text = 0;
  int width = 0;
};

// What follows a hex line's cells.
struct Shape {
  std::size_t cells = 0;
  bool rest_empty = true;       // nothing but blanks
  std::size_t rest_cols = 0;    // terminal columns
  std::size_t lead_blanks = 0;
  bool bare = true;             // not even a blank
};

// Whether a dump of width w has a line of n of the cells: a full line
// holds w and its text column; a short one fewer, then a blank slot for
// each missing cell before its text column; one cut short, fewer than w.
bool fits_width(std::size_t n, const Shape& s, std::size_t w);

constexpr std::string_view too_wide = "more text after the cells than the line has bytes";
constexpr std::string_view not_width = "the cells do not fill a line as wide as the lines before";
constexpr std::string_view cut_short = "the last cell is cut short";
constexpr std::string_view cannot_tell = "cannot tell where the hex cells end and the text column begins";

struct HeldLine {
  static constexpr int readings_most = 8;
  std::size_t number = 0, star_number = 0;
  bool star = false;  // a "*" came after it
  std::uint64_t address = 0;
  Shape shape;
  Reading readings[readings_most];
  int count = 0;
  Buffer bytes;
};

// The held lines, and the dump's width (0: not yet shown), which they learn
// from and are settled by.
struct HeldLines {
  HeldLine line[2];
  int pending = -1, waiting = -1;  // indexes into line; -1: none

  // The slot for the line being read.
  HeldLine& next() { return line[waiting == 0 ? 1 : 0]; }
  // The line read is pending.
  void hold() { pending = waiting == 0 ? 1 : 0; }
  // The next line's address is known: the pending line is taken, refused
  // or made to wait.
  void by_address(std::uint64_t next_address, int& width, Lines& out);
  // The line waiting, decided as it stands.
  void flush_waiting(int& width, Lines& out);
  // Every held line decided as it stands: where the dump ends (at_end), or
  // before a line that cannot be read.
  void release(bool at_end, int& width, Lines& out);
  // A line as its reading (-1: refused, why), and the "*" after it.
  static void emit(const HeldLine& h, int reading, std::string_view why, int width, Lines& out);
  // The width the reading's text column renders at is the dump's; so is
  // that of a line with a text column that the next address follows.
  static void learn(const HeldLine& h, int reading, bool by_step, int& width);
};

}  // namespace klimp
