// The lines of a comparison: each a line of the dump in the view asked for,
// after a mark of one character, as diff -u marks its lines: ' ' the same in
// both files, '-' the first file's, '+' the second's; '^' under the cells
// that differ where there is no colour, '@' where a part begins and what
// it holds, "---" and "+++" the names. Read back, the ' ' and '+' lines are
// the second file's bytes at their addresses, and the rest is passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "base/settings.h"
#include "dump/format.h"
#include "platform/sink.h"

namespace klimp::diff {

struct Printer {
  // Lines in the view of settings (the terminal's defaults settled), to out.
  Printer(const Settings& settings, Sink& out);
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;
  // False when there is no memory for the lines.
  bool ready() const { return ready_; }

  // A line of text as it is, with its line feed.
  void text(std::string_view t) { out_.put(t.data(), t.size()); }
  // The n bytes of a line shown at address after the mark; changed: a flag
  // for each byte whose cell is marked, or null.
  void line(char mark, const std::uint8_t* bytes, int n, std::uint64_t address, const bool* changed);
  // Without colour: the marks under the cells of the last line's changed
  // bytes, as a line of its own.
  void marks(const bool* changed, int n);

 private:
  std::size_t cell_at(int byte) const;
  std::size_t cell_chars() const;

  Settings settings_;
  bool color_;
  Sink& out_;
  Sink scratch_;  // one line at a time, never written out
  char* scratch_start_ = nullptr;
  Format* format_ = nullptr;
  alignas(Format) unsigned char format_room_[sizeof(Format)];
  std::size_t lead_ = 0;  // where the cells of the last line begin
  Buffer marks_;
  bool ready_ = false;

 public:
  ~Printer();
};

}  // namespace klimp::diff
