/*
 * Writes land in memory until one would end past memory_most or reserve fails; spill then copies
 * what is held to the file. From then on fd_ is non-negative, which sends later reads and writes
 * there.
 */
#include "platform/spool.h"

#include <algorithm>
#include <cstring>

#include "platform/system.h"

namespace klimp {
namespace {

constexpr std::size_t memory_most = std::size_t(16) << 20;

}  // namespace

Spool::~Spool() {
  if (fd_ >= 0) (void)sys::close(fd_);
}

// From memory into the temporary file, with everything held so far.
bool Spool::spill() {
  const int fd = sys::open_temporary();
  if (fd < 0) return false;
  if (sys::write_all_at(fd, memory_.data, memory_.size, 0) != 0) {
    (void)sys::close(fd);
    return false;
  }
  // Set only once the copy is complete, so a failed spill leaves memory_ whole and still readable.
  fd_ = fd;
  std::free(memory_.data);
  memory_.data = nullptr;
  memory_.size = memory_.capacity = 0;
  return true;
}

bool Spool::write(std::uint64_t at, const std::uint8_t* p, std::size_t n) {
  const std::uint64_t end = at + n;
  if (fd_ < 0 && end <= memory_most && memory_.reserve(std::size_t(end))) {
    if (n > 0) std::memcpy(memory_.data + at, p, n);
    // Rewriting 10 bytes at 0 of 100 held keeps the size at 100.
    memory_.size = std::max(memory_.size, std::size_t(end));
  } else if ((fd_ < 0 && !spill()) || sys::write_all_at(fd_, p, n, std::int64_t(at)) != 0) {
    return false;
  }
  size_ = std::max(size_, end);
  return true;
}

bool Spool::read(std::uint64_t at, std::uint8_t* p, std::size_t n) const {
  if (fd_ < 0) {
    if (n > 0) std::memcpy(p, memory_.data + at, n);
    return true;
  }
  for (std::size_t done = 0; done < n;) {
    const std::ptrdiff_t r = sys::read_at(fd_, p + done, n - done, std::int64_t(at + done));
    // Zero means the file ended early; going on would loop forever.
    if (r <= 0) return false;
    done += std::size_t(r);
  }
  return true;
}

}  // namespace klimp
