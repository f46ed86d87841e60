// The dumps of od read back: an address in octal, decimal or hex (od -A o,
// d, x), then the fields of one type (od -t x1 ... x8, o1 ... o8, u1 ...
// u8, d1 ... d8, od's default o2), each a number in the byte order of the
// machines od runs on (little-endian), and with z a text column between
// '>' and '<'; "*" for lines that repeat, and the address where the bytes
// end.
//
// The lines do not always say how od wrote them: "0000020" is 16 in octal
// and 20 in decimal, and " 101 110" is two bytes in decimal (u1) or in
// octal (o1). Each reading of type and base is kept while the lines allow
// it: the addresses must follow from the bytes of the lines before, and
// the closing address from the last line's, within its last field. Lines
// wait until every reading left gives them the same bytes at the same
// addresses; where the dump never settles that, it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks at its end taken off) starts as od's lines do:
// six or seven digits (more without a 0 first), then a field; or the
// address alone, which ends a dump and never begins one.
bool od_shaped(std::string_view t, bool first);

struct OdLines {
  void line(std::string_view t, Lines& out);
  // Where the dump ends: what still waits, decided or refused.
  void finish(Lines& out);

 private:
  // Where the lines read so far leave the dump.
  struct State {
    bool data = false;         // a data line came
    std::uint64_t start = 0;   // its address
    std::size_t n = 0;         // and bytes
    std::size_t width = 0;     // the bytes of a full line
    bool star = false;         // a "*" after it
    bool short_line = false;   // it was shorter than the width
    bool closed = false;       // the closing address came
  };
  // What a reading makes of a line.
  struct Out {
    DumpLine::Kind kind = DumpLine::skip;
    std::uint64_t address = 0;
    std::size_t offset = 0, size = 0;  // its bytes, in the reading's buffer
  };
  struct Run {
    State state;
    Buffer bytes;
    Out lines[HeldText::most];
    int failed_at = -1;  // the held line it fails at; -1: none
    std::string_view why;
  };
  bool step(int reading, std::string_view t, Run& run, int index, bool at_end);
  // One reading left: each line read once, the data line before it
  // waiting for it.
  void line_of_one(std::string_view t, Lines& out);
  void emit(const Out& o, const Run& run, std::size_t number, Lines& out);
  void simulate(int reading, Run& run, bool at_end, int limit);
  void settle(Lines& out, bool at_end, int limit);

  std::uint64_t readings_ = (std::uint64_t(1) << 48) - 1;  // a bit for each of 16 types and 3 bases still possible
  State state_;
  HeldText held_[2];
  int current_ = 0;  // which of held_ holds the waiting lines
  Run runs_[2];
  // With one reading left: it, and whether its lines[0] waits (line pending_number_).
  int one_ = -1;
  bool pending_ = false;
  std::size_t pending_number_ = 0;
};

}  // namespace klimp
