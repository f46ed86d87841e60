// What the readers of a dump decide, line by line: the kinds of line, the
// lines one call hands out with the bytes of their data, and what the
// peers' dumps share (their "*" lines, and the width that tells a line that
// may have lost its end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"

namespace klimp {

// What one line of a dump holds.
struct DumpLine {
  enum Kind {
    skip,       // nothing: blank, a comment, a declaration around the data
    data,       // bytes, at address when has_address
    repeat,     // "*": the line before repeats up to the next address
    end,        // an address alone: where the dump ends (hexdump -C)
    error,      // not a line this format allows; why says what is wrong
    no_memory,  // the heap has no room for the line
  } kind = skip;
  std::size_t number = 0;  // the line of the dump, from 1
  bool has_address = false;
  std::uint64_t address = 0;
  const std::uint8_t* bytes = nullptr;  // data: valid until the next call
  std::size_t size = 0;
  // data: nothing follows the cells, neither text column nor padding, so the
  // line may have lost cells at its end (cut short, or blanks taken off).
  bool bare = false;
  std::string_view why;
  std::size_t offset = 0;  // where bytes lies in the parser's memory
};

// What one call decided: up to a few lines, in the dump's order.
struct Decided {
  static constexpr int most = 32;
  DumpLine line[most];
  int count = 0;
};

// The lines a call decides as they are made, with the bytes of their data
// (copied: they may lie in the line being read), each line numbered as
// number says when it is added.
struct Lines {
  Decided decided;
  Buffer bytes;
  std::size_t number = 0;  // the line read last, from 1

  void begin() {
    decided.count = 0;
    bytes.clear();
  }
  DumpLine& add(DumpLine::Kind kind);
  DumpLine& add_data(const std::uint8_t* data, std::size_t size);
  void fail(std::string_view why) { add(DumpLine::error).why = why; }
  bool ends_in_error() const { return decided.count > 0 && decided.line[decided.count - 1].kind == DumpLine::error; }
  // Points each data line at its bytes, and stops the list at its first
  // error (failed then): nothing after one is read.
  void settle(bool& failed);
};

// The peers' lines as far as their addresses, and their data.
struct PeerLines {
  int width = 0;      // the widest line with a text column so far
  bool star = false;  // a "*" came after the last data line
  // False when the line is all there is to it (blank, or "*"), or there is
  // no room for its bytes in cells; t loses its blanks at the end.
  bool start(std::string_view& t, Lines& out, Buffer& cells);
  // bare: no text column. The widest line with one gives the dump's width.
  void data(Lines& out, const std::uint8_t* bytes, std::size_t n, std::uint64_t address, bool bare);
};

// Lines kept as their text while their reader cannot yet tell how to read
// them, each with its number in the dump.
struct HeldText {
  static constexpr int most = 24;  // a call hands out at most Decided::most lines
  Buffer text;                     // the lines, each ended by '\n'
  std::size_t number[most] = {};
  int count = 0;

  bool full() const { return count == most; }
  // False when there is no room for it.
  bool add(std::string_view line, std::size_t line_number);
  void clear() {
    text.clear();
    count = 0;
  }
  // Each held line and its number, in order.
  template <class F>
  void each(F f) const {
    std::string_view rest(text.chars(), text.size);
    for (int k = 0; k < count; ++k) {
      const std::size_t nl = rest.find('\n');
      f(rest.substr(0, nl), number[k]);
      rest.remove_prefix(nl + 1);
    }
  }
};

}  // namespace klimp
