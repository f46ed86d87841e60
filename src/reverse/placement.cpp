#include "reverse/placement.h"

#include <algorithm>

#include "platform/system.h"

namespace klimp {
namespace {

constexpr std::size_t repeat_block = std::size_t(64) << 10;

// The offsets a regular file may take bytes at: below this.
std::uint64_t file_limit(int fd) {
  const std::uint64_t limit = std::uint64_t(INT64_MAX);
  sys::Status info;
  if (sys::status(fd, info) && info.kind == sys::Kind::regular) return std::min(limit, sys::largest_file());
  return limit;
}

}  // namespace

Placement::Placement(Sink& sink, int fd, bool each_at_address, bool writes)
    : out(sink), at_addresses(each_at_address), writing(writes), seekable(sink.seekable()), limit(file_limit(fd)) {}

const char* Placement::move_to(std::uint64_t address, std::uint64_t size) {
  if (!at_addresses) return nullptr;
  if (size > limit || address > limit - size) return beyond;
  if (!(started && address == pos)) {
    if (seekable) {
      if (!(writing ? out.seek(address) : out.reaches(address))) return out.failed() ? "" : beyond;
    } else if (address < pos) {
      return "the address lies before bytes already written, and the output cannot seek";
    } else if (writing) {
      out.zeros(address - pos);
    }
    pos = address;
  }
  // The file system's own limit, asked of the seek: twice as far as
  // needed, so that a long patch asks only now and then.
  const std::uint64_t end = address + size;
  if (seekable && end > reach) {
    const std::uint64_t further = end > limit / 2 ? limit : std::max<std::uint64_t>(2 * end, std::uint64_t(1) << 20);
    if (out.reaches(further)) {
      reach = further;
    } else if (out.reaches(end)) {
      reach = end;
    } else {
      return out.failed() ? "" : beyond;
    }
  }
  return nullptr;
}

void Placement::put(const std::uint8_t* bytes, std::size_t n) {
  if (writing) out.put(reinterpret_cast<const char*>(bytes), n);
  advance(n);
}

void Placement::advance(std::uint64_t n) {
  next += n;
  pos += n;
  started = true;
}

bool Placement::repeat(const Buffer& line, std::uint64_t n, Buffer& scratch) {
  if (writing) {
    scratch.clear();
    while (scratch.size < repeat_block && scratch.size < n) {
      if (!scratch.append(line.data, line.size)) return false;
    }
    for (std::uint64_t left = n; left > 0 && !out.failed();) {
      const std::size_t k = std::size_t(std::min<std::uint64_t>(left, scratch.size));
      out.put(scratch.chars(), k);
      left -= k;
    }
  }
  next += n;
  pos += n;
  return true;
}

}  // namespace klimp
