#include "reverse/held_lines.h"

#include <algorithm>
#include <cstdint>

namespace klimp {
namespace {

// Whether a reading leaves the line's end open: no text column after it.
bool open_end(const Reading* readings, int count) {
  for (int i = 0; i < count; ++i) {
    if (readings[i].text == 0) return true;
  }
  return false;
}

// The one reading whose text column says at least level, or -1.
int sole(const Reading* readings, int count, int level) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (readings[i].text < level) continue;
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

// The reading of a held line whose bytes reach the next address, or -1:
// why says when none can.
int reaching(HeldLine& h, std::uint64_t next_address, std::string_view& why) {
  if (next_address <= h.address) return -1;
  const std::uint64_t step = next_address - h.address;
  int found = -1, matches = 0;
  for (int i = 0; i < h.count; ++i) {
    const std::size_t n = h.readings[i].n;
    if (h.star ? step % n == 0 && step / n >= 2 : step == n) {
      found = i;
      ++matches;
    }
  }
  if (matches == 1) return found;
  if (matches > 1) {
    why = cannot_tell;
    return -1;
  }
  // A reading whose text column does not render all its bytes cannot
  // reach past the next line's address: its last cells may as well be a
  // text column whose line was edited.
  int kept = 0;
  for (int i = 0; i < h.count; ++i) {
    if (h.readings[i].n <= step || h.readings[i].text >= 2) h.readings[kept++] = h.readings[i];
  }
  h.count = kept;
  if (kept == 0) why = "the next line's address does not follow from this line's cells";
  return -1;
}

// A held line's reading by the width, when the dump has shown one; else by
// its text column, or as the one reading its shape allows; -1 and why when
// none. Where the dump ends (at_end), a text column that renders all the
// bytes of a reading, without the blanks the line ends with, settles it.
int decide(const HeldLine& h, bool at_end, int width, std::string_view& why) {
  const Reading* const rs = h.readings;
  int take = -1;
  why = cannot_tell;
  if (width > 0) {
    int fits = 0;
    for (int i = 0; i < h.count; ++i) {
      if (fits_width(rs[i].n, h.shape, std::size_t(width))) {
        take = i;
        ++fits;
      }
    }
    if (fits != 1) take = -1;
    if (fits == 0) why = not_width;
  } else {
    // A text column that renders the bytes, where no other reading leaves
    // the line's end open; or the one reading the line allows.
    const bool open = open_end(rs, h.count);
    const int full = sole(rs, h.count, 3), rendered = sole(rs, h.count, 1);
    take = at_end && full >= 0 ? full : rendered >= 0 && !open ? rendered : h.count == 1 ? 0 : -1;
  }
  for (int i = 0; i < h.count && take < 0; ++i) {
    if (rs[i].n > h.shape.cells && why == cannot_tell) why = cut_short;
  }
  return take;
}

}  // namespace

bool fits_width(std::size_t n, const Shape& s, std::size_t w) {
  if (n > s.cells) return n <= w;
  if (n >= w || n < s.cells) return n == w;
  const std::size_t blanks = 3 * (w - n);
  return s.rest_empty || (s.lead_blanks >= blanks && s.rest_cols - blanks <= n);
}

// The one reading whose bytes reach the next address is taken; else the
// line waits for the width a later line shows, one line at a time.
void HeldLines::by_address(std::uint64_t next_address, int& width, Lines& out) {
  HeldLine& p = line[pending];
  std::string_view why;
  const int r = reaching(p, next_address, why);
  if (r < 0 && why.empty()) {
    flush_waiting(width, out);
    waiting = pending;
    pending = -1;
    return;
  }
  if (r >= 0) learn(p, r, true, width);
  flush_waiting(width, out);
  emit(p, r, why, width, out);
  pending = -1;
}

void HeldLines::flush_waiting(int& width, Lines& out) {
  if (waiting < 0) return;
  const HeldLine& h = line[waiting];
  std::string_view why;
  const int r = decide(h, false, width, why);
  if (r >= 0) learn(h, r, false, width);
  emit(h, r, why, width, out);
  waiting = -1;
}

void HeldLines::release(bool at_end, int& width, Lines& out) {
  std::string_view why;
  int r = -1;
  if (pending >= 0) {
    const HeldLine& h = line[pending];
    r = decide(h, at_end, width, why);
    // A reading taken over one that leaves the line's end open shows no width.
    if (r >= 0 && !(at_end && open_end(h.readings, h.count))) learn(h, r, false, width);
  }
  flush_waiting(width, out);
  if (pending >= 0) emit(line[pending], r, why, width, out);
  pending = -1;
}

void HeldLines::learn(const HeldLine& h, int reading, bool by_step, int& width) {
  const Reading& rd = h.readings[reading];
  if (rd.text > 0) width = rd.width;
  if (rd.text < 0 && by_step && !h.star) width = int(std::min<std::size_t>(rd.n, INT32_MAX));
}

void HeldLines::emit(const HeldLine& h, int reading, std::string_view why, int width, Lines& out) {
  const std::size_t saved = out.number;
  out.number = h.number;
  if (reading < 0 || h.readings[reading].n > h.shape.cells) {
    out.fail(reading < 0 ? why : cut_short);
  } else {
    const std::size_t n = h.readings[reading].n;
    DumpLine& d = out.add_data(h.bytes.data, n);
    if (d.kind == DumpLine::data) {
      d.has_address = true;
      d.address = h.address;
      // A line as wide as the others has lost nothing.
      d.bare = n == h.shape.cells && h.shape.bare && (width == 0 || n < std::size_t(width));
      if (h.star) {
        out.number = h.star_number;
        out.add(DumpLine::repeat);
      }
    }
  }
  out.number = saved;
}

}  // namespace klimp
