/*
 * Turns each compared line into dump text by running the formatter into a private scratch sink,
 * then copies that text after its mark to the real output. line() leaves in lead_ the column where
 * the cells begin, and marks() measures from it, so marks() must follow the line() it belongs to.
 * The constructor can stop early, so ready() has to hold before line() is called.
 */
#include "diff/print.h"

#include <algorithm>
#include <new>

#include "kernel/view.h"
#include "platform/system.h"

namespace klimp::diff {
namespace {

// The marked cells in colour: reverse video in the colour of the mark.
constexpr std::string_view removed_color = "\x1b[1;7;31m", added_color = "\x1b[1;7;32m", reset = "\x1b[0m";

// Colour escapes in the scratch text would shift the columns that cell_at() computes.
Settings plain_lines(Settings s) {
  s.color = Color::never;
  s.squeeze = false;
  return s;
}

}  // namespace

Printer::Printer(const Settings& settings, Sink& out)
    : settings_(plain_lines(settings)), color_(settings.color == Color::always), out_(out) {
  const std::size_t longest = longest_line(settings_);
  // Big enough to leave the sink's small shared buffer to the real output.
  if (!scratch_.open(sys::standard_output, std::max<std::size_t>(longest, 8192)) || !marks_.reserve(longest + 2)) {
    return;
  }
  scratch_start_ = scratch_.room();
  // Built in place only once scratch_ is open; after an early return format_ stays null, which
  // tells the destructor there is nothing to destroy.
  format_ = new (format_room_) Format{settings_, scratch_};
  ready_ = format_->ready();
}

Printer::~Printer() {
  if (format_) format_->~Format();
  if (scratch_start_) scratch_.cursor = scratch_start_;  // nothing of it goes out
}

std::size_t Printer::cell_chars() const {
  return format_->view ? std::size_t(format_->layout.cell) : 2;
}

// With two-byte cells of 4 characters and lead_ 9, byte 5 lies in cell 2, at 9 + 2 * 5 = 19.
std::size_t Printer::cell_at(int byte) const {
  const Format& f = *format_;
  if (f.view && f.layout.bare) return std::size_t(2 * byte);
  const std::size_t size = f.view ? std::size_t(f.layout.size) : 1;
  return lead_ + std::size_t(byte) / size * (cell_chars() + 1);
}

void Printer::line(char mark, const std::uint8_t* bytes, int n, std::uint64_t address, const bool* changed) {
  char* const start = scratch_start_;
  disp(*format_, bytes, n, address);
  const std::string_view t(start, std::size_t(scratch_.cursor - start));
  scratch_.cursor = start;
  const bool addressed = !(format_->view && (format_->layout.bare || format_->layout.address == AddressBase::none));
  lead_ = addressed ? t.find(' ') + 1 : 0;
  out_.put(&mark, 1);
  if (!color_ || changed == nullptr) return out_.put(t.data(), t.size());
  // Each run of marked cells in colour.
  const std::string_view color = mark == '-' ? removed_color : added_color;
  const std::size_t size = format_->view && !format_->layout.bare ? std::size_t(format_->layout.size) : 1;
  std::size_t at = 0;
  // A cell is coloured when any of its bytes changed. With two-byte cells and n = 5 the last pass
  // looks at byte 4 alone.
  for (int i = 0; i < n; i += int(size)) {
    bool marked = false;
    for (std::size_t j = 0; j < size && i + int(j) < n; ++j) marked = marked || changed[i + int(j)];
    if (!marked) continue;
    const std::size_t from = cell_at(i), to = from + cell_chars();
    out_.put(t.data() + at, from - at);
    out_.put(color.data(), color.size());
    out_.put(t.data() + from, to - from);
    out_.put(reset.data(), reset.size());
    at = to;
  }
  out_.put(t.data() + at, t.size() - at);
}

void Printer::marks(const bool* changed, int n) {
  if (color_) return;
  char* const m = marks_.chars_mut();
  std::size_t end = 1;
  m[0] = '^';
  for (int i = 0; i < n; ++i) {
    if (!changed[i]) continue;
    const std::size_t from = 1 + cell_at(i), to = from + cell_chars();
    // Spaces fill only the gap since the last marked cell, so a second changed byte in the same
    // cell adds none. The 1 in from allows for the mark character before the text.
    for (std::size_t k = end; k < from; ++k) m[k] = ' ';
    for (std::size_t k = from; k < to; ++k) m[k] = '^';
    end = std::max(end, to);
  }
  m[end] = '\n';
  out_.put(m, end + 1);
}

}  // namespace klimp::diff
