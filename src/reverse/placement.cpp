#include "reverse/placement.h"

#include <algorithm>

#include "platform/system.h"

namespace klimp {
namespace {

constexpr std::size_t repeat_block = std::size_t(64) << 10;
// Shorter runs of zeros are written: a seek costs the buffer's flush.
constexpr std::uint64_t least_hole = std::uint64_t(64) << 10;

// The offsets a regular file may take bytes at: below this.
std::uint64_t file_limit(int fd) {
  const std::uint64_t limit = std::uint64_t(INT64_MAX);
  sys::Status info;
  if (sys::status(fd, info) && info.kind == sys::Kind::regular) return std::min(limit, sys::largest_file());
  return limit;
}

// What the file holds when the run starts: below that it may hold bytes. A
// disk, or whatever else can seek, holds bytes everywhere.
std::uint64_t held(int fd) {
  sys::Status info;
  return sys::status(fd, info) && info.kind == sys::Kind::regular ? info.size : ~std::uint64_t(0);
}

bool all_zero(const Buffer& line) {
  for (std::size_t i = 0; i < line.size; ++i) {
    if (line.data[i] != 0) return false;
  }
  return true;
}

}  // namespace

Placement::Placement(Sink& sink, int fd, bool each_at_address, bool writes)
    : out(sink),
      at_addresses(each_at_address),
      writing(writes),
      seekable(sink.seekable()),
      limit(file_limit(fd)),
      fd_(fd),
      high_(held(fd)) {
  if (seekable && !at_addresses) origin_ = std::uint64_t(std::max<std::int64_t>(0, sys::seek(fd, 0, sys::From::here)));
}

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
  wrote_up_to_pos();
}

void Placement::wrote_up_to_pos() { high_ = std::max(high_, origin_ + pos); }

bool Placement::repeat(const Buffer& line, std::uint64_t n, Buffer& scratch) {
  // Zeros where the file holds nothing yet are left to a hole: seeked over.
  const std::uint64_t from = origin_ + pos, to = from + n;
  std::uint64_t hole = 0;
  if (writing && seekable && to > high_ && to - std::max(from, high_) >= least_hole && all_zero(line)) {
    hole = to - std::max(from, high_);
  }
  if (writing) {
    scratch.clear();
    while (scratch.size < repeat_block && scratch.size < n) {
      if (!scratch.append(line.data, line.size)) return false;
    }
    auto copies = [&](std::uint64_t bytes) {
      for (std::uint64_t left = bytes; left > 0 && !out.failed();) {
        const std::size_t k = std::size_t(std::min<std::uint64_t>(left, scratch.size));
        out.put(scratch.chars(), k);
        left -= k;
      }
    };
    copies(n - hole);
    // Where the seek is refused, the zeros are written, and so fail as a
    // write past the file's limit does.
    if (hole > 0 && out.seek(to)) {
      hole_end_ = to;
    } else {
      copies(hole);
    }
  }
  next += n;
  pos += n;
  wrote_up_to_pos();
  return true;
}

bool Placement::finish() {
  if (!out.finish()) return false;
  sys::Status info;
  return hole_end_ == 0 || (sys::status(fd_, info) && (info.size >= hole_end_ || sys::set_size(fd_, hole_end_)));
}

}  // namespace klimp
