/*
 * Collects what readers decide about dump lines: decisions fill a fixed list while their data
 * bytes gather in one shared buffer. Settling must follow the last add, since only then do data
 * lines get their pointers. Peer lines pass through start before data, which tracks the width.
 */
#include "reverse/dump_line.h"

#include <algorithm>
#include <cstdint>

#include "reverse/line_text.h"

namespace klimp {

DumpLine& Lines::add(DumpLine::Kind kind) {
  // With all 32 slots taken, the last is overwritten, so a late error still gets in.
  DumpLine& d = decided.line[decided.count < Decided::most ? decided.count++ : Decided::most - 1];
  d = DumpLine{};
  d.kind = kind;
  d.number = number;
  return d;
}

DumpLine& Lines::add_data(const std::uint8_t* data, std::size_t size) {
  const std::size_t at = bytes.size;
  if (!bytes.append(data, size)) return add(DumpLine::no_memory);
  DumpLine& d = add(DumpLine::data);
  d.size = size;
  // An offset, because a later append may move the buffer.
  d.offset = at;
  return d;
}

void Lines::settle(bool& failed) {
  for (int i = 0; i < decided.count; ++i) {
    DumpLine& l = decided.line[i];
    if (l.kind == DumpLine::error || l.kind == DumpLine::no_memory) {
      decided.count = i + 1;
      failed = true;
      return;
    }
    if (l.kind == DumpLine::data) l.bytes = bytes.data + l.offset;
  }
}

bool PeerLines::start(std::string_view& t, Lines& out, Buffer& cells) {
  if (all_blank(t)) return false;
  t = trim_right(t);
  if (trim(t) == "*") {
    out.add(DumpLine::repeat);
    star = true;
    return false;
  }
  if (!cells.reserve(t.size() / 2 + 1)) {
    out.add(DumpLine::no_memory);
    return false;
  }
  return true;
}

void PeerLines::data(Lines& out, const std::uint8_t* bytes, std::size_t n, std::uint64_t address, bool bare) {
  DumpLine& d = out.add_data(bytes, n);
  if (d.kind != DumpLine::data) return;
  d.has_address = true;
  d.address = address;
  if (!bare && n > std::size_t(width)) width = int(std::min<std::size_t>(n, INT32_MAX));
  // At width 16, a bare line of 9 bytes stays bare, one of 16 does not; at width 0 nothing tells,
  // so bare stands.
  d.bare = bare && (width == 0 || n < std::size_t(width));
}

bool HeldText::add(std::string_view line, std::size_t line_number) {
  if (full() || !text.append(line.data(), line.size()) || !text.append("\n", 1)) return false;
  number[count++] = line_number;
  return true;
}

}  // namespace klimp
