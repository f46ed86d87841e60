#include "reverse/od_lines.h"

#include <algorithm>
#include <cstring>

#include "reverse/line_text.h"

namespace klimp {
namespace {

// od's types: the base of a field's number, its bytes, its columns with the
// blank before it. x and o fields are padded with zeros, u and d with blanks.
struct OdType {
  char base;
  std::size_t size, columns;
};
constexpr OdType types[] = {{'x', 1, 3},  {'x', 2, 5},  {'x', 4, 9},  {'x', 8, 17}, {'o', 1, 4},  {'o', 2, 7},
                            {'o', 4, 12}, {'o', 8, 23}, {'u', 1, 4},  {'u', 2, 6},  {'u', 4, 11}, {'u', 8, 21},
                            {'d', 1, 5},  {'d', 2, 7},  {'d', 4, 12}, {'d', 8, 21}};
constexpr int type_count = 16;
// The address bases, and the fewest digits od writes in each.
constexpr int bases[] = {8, 10, 16};
constexpr std::size_t fewest[] = {7, 7, 6};
constexpr int reading_count = type_count * 3;

constexpr std::string_view cannot_tell =
    "cannot tell how od wrote this line: another type or address base reads it as other bytes";

int digit_in(char c, int base) {
  const int v = hex_value(c);
  return v >= 0 && v < base ? v : -1;
}

// The address in that base: its value, or false.
bool address_in(std::string_view word, int b, std::uint64_t& value) {
  if (word.size() < fewest[b] || word.size() > 22 || (word.size() > fewest[b] && word[0] == '0')) return false;
  value = 0;
  for (char c : word) {
    const int v = digit_in(c, bases[b]);
    if (v < 0 || value > (~std::uint64_t(0) - std::uint64_t(v)) / std::uint64_t(bases[b])) return false;
    value = value * std::uint64_t(bases[b]) + std::uint64_t(v);
  }
  return true;
}

// One field of type t at the start of f (its columns long): its bytes, in
// od's order (little-endian), or false.
bool field(std::string_view f, const OdType& t, std::uint8_t* out) {
  if (f.size() != t.columns || f[0] != ' ') return false;
  std::size_t i = 1;
  if (t.base == 'u' || t.base == 'd') {
    while (i < f.size() && f[i] == ' ') ++i;
  }
  bool negative = false;
  if (t.base == 'd' && i < f.size() && f[i] == '-') negative = true, ++i;
  if (i == f.size()) return false;
  // A leading zero only where od pads with zeros.
  if ((t.base == 'u' || t.base == 'd') && f[i] == '0' && i + 1 < f.size()) return false;
  const int base = t.base == 'x' ? 16 : t.base == 'o' ? 8 : 10;
  std::uint64_t v = 0;
  const unsigned bits = unsigned(8 * t.size);
  for (; i < f.size(); ++i) {
    const int d = digit_in(f[i], base);
    if (d < 0 || v > (~std::uint64_t(0) - std::uint64_t(d)) / std::uint64_t(base)) return false;
    v = v * std::uint64_t(base) + std::uint64_t(d);
  }
  // The number in range.
  const std::uint64_t top = bits == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
  if (t.base == 'd') {
    const std::uint64_t half = std::uint64_t(1) << (bits - 1);
    if (negative ? (v > half || v == 0) : v >= half) return false;
    if (negative) v = (~v + 1) & top;
  } else if (v > top) {
    return false;
  }
  for (std::size_t k = 0; k < t.size; ++k) out[k] = std::uint8_t(v >> (8 * k));
  return true;
}

}  // namespace

bool od_shaped(std::string_view t, bool first) {
  const std::size_t digits = std::min(t.find(' '), t.size());
  const std::string_view word = sub(t, 0, digits);
  for (char c : word) {
    if (hex_value(c) < 0) return false;
  }
  if (digits < 6 || (digits > 7 && t[0] == '0')) return false;
  if (digits == t.size()) return !first || word.find_first_not_of('0') == std::string_view::npos;  // or empty
  // A field: a blank, then a digit, or blanks (a right-aligned number).
  const std::string_view rest = sub(t, digits);
  const std::size_t at = rest.find_first_not_of(' ');
  return at != std::string_view::npos && at <= 20 && (hex_value(rest[at]) >= 0 || rest[at] == '-');
}

// The line t under the reading (a type and an address base), after the
// lines before it; index: its place among the held lines. False, with why,
// when the reading cannot hold it.
bool OdLines::step(int reading, std::string_view t, Run& run, int index, bool at_end) {
  const OdType& type = types[reading / 3];
  const int b = reading % 3;
  State& s = run.state;
  Out& o = run.lines[index];
  o = Out{};
  auto fail = [&](std::string_view why) {
    run.failed_at = index;
    run.why = why;
    return false;
  };
  (void)at_end;
  if (s.closed) return fail("a line after the address that closes od's dump");
  if (trim(t) == "*") {
    if (!s.data || s.star) return fail("'*' with no line before it to repeat");
    s.star = true;
    o.kind = DumpLine::repeat;
    return true;
  }
  const std::size_t digits = std::min(t.find(' '), t.size());
  std::uint64_t address = 0;
  if (!address_in(sub(t, 0, digits), b, address)) return fail("no address as od writes them at the start of the line");
  o.address = address;
  if (digits == t.size()) {
    // The closing address: where the bytes end, inside the last line's
    // last field (od fills that field with zeros), or a whole number of
    // lines on after a "*", which od writes for one line or more.
    if (s.data) {
      const std::uint64_t end = s.start + s.n;
      if (s.star) {
        if (address <= end || (address - s.start) % s.width != 0) {
          return fail("the closing address is not a whole number of lines after the line '*' repeats");
        }
      } else {
        if (address > end || address + type.size <= end) {
          return fail("the closing address is not where the bytes end: is a line cut short?");
        }
        // The last line's bytes end there; the rest of its field is zeros.
        Out* last = nullptr;
        for (int k = index - 1; k >= 0 && last == nullptr; --k) {
          if (run.lines[k].kind == DumpLine::data) last = &run.lines[k];
        }
        const std::size_t cut = std::size_t(end - address);
        if (last != nullptr) {
          for (std::size_t k = last->size - cut; k < last->size; ++k) {
            if (run.bytes.data[last->offset + k] != 0) {
              return fail("the closing address cuts the last field short of bytes that are not zeros");
            }
          }
          last->size -= cut;
        } else if (cut != 0) {
          return fail("the closing address is not where the bytes end: is a line cut short?");
        }
      }
    }
    s.closed = true;
    o.kind = DumpLine::end;
    return true;
  }
  // The fields, then blanks, and with z the text column.
  std::size_t i = digits, n = 0;
  if (!run.bytes.reserve(run.bytes.size + t.size() + 8)) return fail("");
  std::uint8_t* const into = run.bytes.data + run.bytes.size;
  while (i + type.columns <= t.size() && field(sub(t, i, type.columns), type, into + n)) {
    i += type.columns;
    n += type.size;
  }
  if (n == 0) return fail("not one of od's fields");
  std::string_view rest = sub(t, i);
  const std::size_t open = rest.find_first_not_of(' ');
  if (open != std::string_view::npos) {
    if (rest[open] != '>' || open < 2 || rest.back() != '<' || rest.size() - open < 2) {
      return fail("not one of od's fields");
    }
    if (rest.size() - open - 2 != n) return fail("the text column does not hold one character for each byte");
  }
  if (s.data) {
    if (s.short_line) return fail("a line after a short one: is that line cut short?");
    const std::uint64_t end = s.start + s.n;
    if (s.star ? address <= end || (address - s.start) % s.width != 0 : address != end) {
      return fail("the address does not follow from the bytes of the line before");
    }
    if (n > s.width) return fail("a line wider than the lines before");
  }
  if (!s.data) s.width = n;
  s.short_line = n < s.width;
  s.data = true;
  s.star = false;
  s.start = address;
  s.n = n;
  o.kind = DumpLine::data;
  o.offset = run.bytes.size;
  o.size = n;
  run.bytes.size += n;
  return true;
}

void OdLines::simulate(int reading, Run& run, bool at_end, int limit) {
  run.state = state_;
  run.bytes.clear();
  run.failed_at = -1;
  int index = 0;
  bool ok = true;
  held_[current_].each([&](std::string_view t, std::size_t) {
    if (ok && index < limit) ok = step(reading, t, run, index, at_end);
    ++index;
  });
  if (ok && at_end && run.state.data && !run.state.closed && (types[reading / 3].size > 1 || run.state.short_line)) {
    run.failed_at = index - 1;
    run.why = "the dump ends without od's closing address, which says where its bytes end";
  }
}

void OdLines::emit(const Out& o, const Run& run, std::size_t number, Lines& out) {
  const std::size_t now = out.number;
  out.number = number;
  if (o.kind == DumpLine::data) {
    DumpLine& d = out.add_data(run.bytes.data + o.offset, o.size);
    if (d.kind == DumpLine::data) {
      d.has_address = true;
      d.address = o.address;
    }
  } else if (o.kind != DumpLine::skip) {
    DumpLine& d = out.add(o.kind);
    d.has_address = o.kind == DumpLine::end;
    d.address = o.address;
  }
  out.number = now;
}

void OdLines::line_of_one(std::string_view t, Lines& out) {
  Run& run = runs_[0];
  run.state = state_;
  const bool ok = step(one_, trim_right(t), run, 1, false);
  if (pending_) emit(run.lines[0], run, pending_number_, out);
  pending_ = false;
  if (!ok) return run.why.empty() ? (void)out.add(DumpLine::no_memory) : out.fail(run.why);
  state_ = run.state;
  Out& o = run.lines[1];
  if (o.kind != DumpLine::data) {
    emit(o, run, out.number, out);
    run.bytes.clear();
    return;
  }
  // The data line waits, its bytes moved to the front.
  std::memmove(run.bytes.data, run.bytes.data + o.offset, o.size);
  run.bytes.size = o.size;
  o.offset = 0;
  run.lines[0] = o;
  pending_ = true;
  pending_number_ = out.number;
}

void OdLines::line(std::string_view t, Lines& out) {
  if (all_blank(t)) return;
  if (one_ >= 0) return line_of_one(t, out);
  if (!held_[current_].add(trim_right(t), out.number)) {
    if (held_[current_].full()) {
      out.number = held_[current_].number[0];
      return out.fail(cannot_tell);
    }
    out.add(DumpLine::no_memory);
    return;
  }
  settle(out, false, HeldText::most);
}

void OdLines::finish(Lines& out) {
  if (one_ >= 0) {
    if (!pending_) return;
    const State& s = state_;
    if (!s.closed && (types[one_ / 3].size > 1 || s.short_line)) {
      out.number = pending_number_;
      return out.fail("the dump ends without od's closing address, which says where its bytes end");
    }
    emit(runs_[0].lines[0], runs_[0], pending_number_, out);
    pending_ = false;
    return;
  }
  if (held_[current_].count > 0) settle(out, true, HeldText::most);
}

// Each reading still possible runs over the held lines (the first limit
// of them); the lines that every one of them reads alike, and that no later
// line can change, go out.
void OdLines::settle(Lines& out, bool at_end, int limit) {
  HeldText& held = held_[current_];
  int first = -1, latest = -1;
  std::string_view why;
  std::size_t agreed = std::size_t(std::min(limit, held.count));
  std::uint64_t reached = 0;  // the readings that failed at the latest line
  for (int r = 0; r < reading_count; ++r) {
    if (!(readings_ >> r & 1)) continue;
    Run& run = runs_[first < 0 ? 0 : 1];
    simulate(r, run, at_end, limit);
    if (run.failed_at >= 0) {
      if (run.why.empty()) {
        out.add(DumpLine::no_memory);
        return;
      }
      readings_ &= ~(std::uint64_t(1) << r);
      if (run.failed_at > latest) latest = run.failed_at, why = run.why, reached = 0;
      if (run.failed_at == latest) reached |= std::uint64_t(1) << r;
      continue;
    }
    if (first < 0) {
      first = r;
      continue;
    }
    // Where this reading and the first part.
    const Run& a = runs_[0];
    for (std::size_t k = 0; k < agreed; ++k) {
      const Out &x = a.lines[k], &y = run.lines[k];
      if (x.kind != y.kind || x.address != y.address || x.size != y.size ||
          (x.size > 0 && std::memcmp(a.bytes.data + x.offset, run.bytes.data + y.offset, x.size) != 0)) {
        agreed = k;
        break;
      }
    }
  }
  if (first < 0) {
    // No reading holds that line: the lines before it go out as the
    // readings that got furthest read them, and then it is refused.
    const std::size_t number = held.number[std::max(latest, 0)];
    if (latest > 0) {
      readings_ = reached;
      settle(out, false, latest);
      if (out.ends_in_error()) return;
    }
    out.number = number;
    return out.fail(why);
  }
  // A data line waits for the next line with an address, which may end
  // its bytes inside its last field; at the end nothing waits.
  const std::size_t count = std::size_t(std::min(limit, held.count));
  std::size_t go = 0;
  for (std::size_t k = 0; k < count; ++k) {
    const DumpLine::Kind kind = runs_[0].lines[k].kind;
    if (kind != DumpLine::repeat) go = kind == DumpLine::end ? k + 1 : k;
  }
  if (at_end || count < std::size_t(held.count)) go = count;  // the end, or a line refused after them
  if (agreed < go) {
    if (!at_end) {
      go = agreed;
    } else {
      out.number = held.number[agreed];
      return out.fail(cannot_tell);
    }
  }
  // The state after the lines that go, by the first reading.
  Run& run = runs_[1];
  run.state = state_;
  run.bytes.clear();
  int index = 0;
  held.each([&](std::string_view t, std::size_t) {
    if (std::size_t(index) < go) (void)step(first, t, run, index, at_end);
    ++index;
  });
  const State after = run.state;
  for (std::size_t k = 0; k < go; ++k) emit(runs_[0].lines[k], runs_[0], held.number[k], out);
  state_ = after;
  // The lines that still wait move to the other list.
  HeldText& rest = held_[1 - current_];
  rest.clear();
  index = 0;
  held.each([&](std::string_view t, std::size_t number) {
    if (std::size_t(index++) >= go) (void)rest.add(t, number);
  });
  held.clear();
  current_ = 1 - current_;
  // One reading left, and nothing waits but a data line: each line from now
  // on is read once.
  HeldText& left = held_[current_];
  if ((readings_ & (readings_ - 1)) != 0 || left.count > 1 || at_end) return;
  one_ = first;
  if (left.count == 1) {
    Run& one = runs_[0];
    one.state = state_;
    one.bytes.clear();
    bool data = false;
    left.each([&](std::string_view t, std::size_t number) {
      data = step(first, t, one, 0, false) && one.lines[0].kind == DumpLine::data;
      pending_number_ = number;
    });
    if (!data) {  // it waits as held lines do
      one_ = -1;
      return;
    }
    state_ = one.state;
    pending_ = true;
    left.clear();
  }
}

}  // namespace klimp
