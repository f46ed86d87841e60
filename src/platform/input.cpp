/*
 * Reads the program's input from a descriptor, whether it can seek or not, and counts offsets from
 * where that descriptor stood when opened (base_). Bytes come through some(), which reads the
 * descriptor until reread() or keep_last() switches it to replaying from kept_. For input that
 * cannot be sought back, keep() has to come before the first read, or reread() has nothing to
 * replay. Queries about size, holes and single bytes leave the read position where it was.
 */
#include "platform/input.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/system.h"

namespace klimp {

Input::~Input() {
  if (fd_ >= 0 && owned_) (void)sys::close(fd_);
}

bool Input::open(const char* name) {
  if (std::strcmp(name, "-") == 0) {
    fd_ = sys::standard_input;
    owned_ = false;
  } else {
    // Stored before the checks below, so that the destructor closes it even where a directory is
    // refused.
    fd_ = sys::open_read(name);
  }
  sys::Status info;
  if (fd_ < 0 || (sys::status(fd_, info) && info.kind == sys::Kind::directory)) return false;
  // A pipe's failed seek gives a negative offset, taken as 0; base_ is thus never negative, which
  // the overflow checks against INT64_MAX - base_ rely on.
  base_ = std::max<std::int64_t>(0, sys::seek(fd_, 0, sys::From::here));
  return true;
}

Input::Read Input::some(std::uint8_t* buf, std::size_t n, std::size_t& got) {
  if (replaying_) {
    if (replay_left_ == 0) return Read::end;
    // Stops at the end of kept_, since the replay may start in its middle and wrap round to 0 on
    // the next call.
    got = std::size_t(std::min<std::uint64_t>({n, replay_left_, kept_.size() - replay_at_}));
    if (!kept_.read(replay_at_, buf, got)) return Read::error;
    replay_at_ = (replay_at_ + got) % kept_.size();
    replay_left_ -= got;
    return Read::ok;
  }
  const std::ptrdiff_t r = sys::read(fd_, buf, n);
  if (r < 0) return Read::error;
  if (r == 0) return Read::end;
  got = std::size_t(r);
  if (keeping_ && !kept_.write(kept_.size(), buf, got)) return Read::no_room;
  return Read::ok;
}

void Input::keep() {
  sys::Status info;
  const bool file = sys::status(fd_, info) && (info.kind == sys::Kind::regular || info.kind == sys::Kind::block);
  // A file of size 0 is kept as well, as those of /proc tell no size and may still hold bytes.
  keeping_ = !(file && info.size > 0 && sys::seek(fd_, 0, sys::From::here) >= 0);
}

bool Input::reread() {
  if (!keeping_) return seek(0);
  keeping_ = false;
  replaying_ = true;
  replay_at_ = 0;
  replay_left_ = kept_.size();
  return true;
}

// Reads to the end, so keep() must not be in force: some() would append to the same store.
Input::Read Input::keep_last(std::uint64_t n, std::uint64_t from, std::uint64_t& first, std::uint8_t* buf,
                             std::size_t bufsize) {
  std::uint64_t total = 0, kept = 0;  // bytes read, and of them kept (at or after from)
  for (;;) {
    std::size_t got = 0;
    const Read r = some(buf, bufsize, got);
    if (r == Read::end) break;
    if (r != Read::ok) return r;
    // Skips what lies before from: with from 10, total 8 and 5 bytes got, copying starts at
    // buf[2].
    std::size_t i = std::size_t(std::min<std::uint64_t>(got, from > total ? from - total : 0));
    total += got;
    // Into the ring of n bytes, over the oldest.
    while (i < got && n > 0) {
      const std::uint64_t at = kept % n;
      const std::size_t k = std::size_t(std::min<std::uint64_t>(got - i, n - at));
      if (!kept_.write(at, buf + i, k)) return Read::no_room;
      i += k;
      kept += k;
    }
  }
  first = std::max(from, total - std::min(total, n));
  replaying_ = true;
  // Once wrapped, the oldest byte is where the next would go: 6 bytes kept with n = 4 replay from
  // place 2, and first is 2 if from is 0. With n = 0 kept stays 0, so nothing is divided by zero.
  replay_at_ = kept > n ? kept % n : 0;
  // Where from lies past the end, first exceeds total; the min makes this 0 instead of wrapping.
  replay_left_ = total - std::min(total, first);
  return Read::ok;
}

// A file or a disk ends before any offset it cannot seek to.
bool Input::has_end() const {
  sys::Status info;
  return sys::status(fd_, info) && (info.kind == sys::Kind::regular || info.kind == sys::Kind::block);
}

// Tries the seek and puts the position back.
bool Input::beyond_reach(std::uint64_t offset) {
  if (offset == 0 || replaying_) return false;
  const std::int64_t here = sys::seek(fd_, 0, sys::From::here);
  if (here < 0) return false;  // read to reach it
  const bool reached = seek(offset);
  if (sys::seek(fd_, here, sys::From::start) != here) return false;
  return !reached && !has_end();
}

Input::Read Input::skip_to(std::uint64_t offset, std::uint8_t* buf, std::size_t bufsize) {
  if (offset == 0) return Read::ok;
  if (seek(offset)) return Read::ok;
  // Past the end of a file, which is sought where it can be told rather
  // than read through (/proc's files tell none).
  if (has_end() && sys::seek(fd_, 0, sys::From::end) >= 0) return Read::ok;
  while (offset > 0) {
    std::size_t got = 0;
    const Read r = some(buf, std::size_t(std::min<std::uint64_t>(offset, bufsize)), got);
    if (r != Read::ok) return r;
    offset -= got;
  }
  return Read::ok;
}

bool Input::head(std::uint8_t* buf, std::size_t n, bool& consumed) {
  consumed = false;
  if (sys::read_at(fd_, buf, n, base_) == std::ptrdiff_t(n)) return true;
  // That the seek works shows the short read was no pipe's.
  if (seek(0)) return false;  // a file of fewer bytes
  // From here on the bytes are gone from the stream, and only buf has them.
  consumed = true;
  for (std::size_t got = 0; got < n;) {
    std::size_t k = 0;
    if (some(buf + got, n - got, k) != Read::ok) return false;
    got += k;
  }
  return true;
}

bool Input::size(std::uint64_t& bytes) const {
  sys::Status info;
  if (!sys::status(fd_, info)) return false;
  std::int64_t end = -1;
  if (info.kind == sys::Kind::regular) {
    end = std::int64_t(std::min<std::uint64_t>(info.size, INT64_MAX));
  } else if (info.kind == sys::Kind::block) {
    const std::int64_t here = sys::seek(fd_, 0, sys::From::here);
    end = sys::seek(fd_, 0, sys::From::end);
    // A device whose position could not be restored counts as having no known size.
    if (here < 0 || sys::seek(fd_, here, sys::From::start) != here) end = -1;
  }
  if (end < 0) return false;
  bytes = end > base_ ? std::uint64_t(end - base_) : 0;
  return true;
}

bool Input::has_byte_at(std::uint64_t offset) const {
  std::uint8_t byte = 0;
  return offset <= std::uint64_t(INT64_MAX - base_) && sys::read_at(fd_, &byte, 1, base_ + std::int64_t(offset)) == 1;
}

// Where the seek to the hole or the data at offset takes the input, which is
// left where it stood; false where the file cannot tell.
bool Input::ask(std::uint64_t offset, bool data, std::uint64_t& answer) const {
  if (offset > std::uint64_t(INT64_MAX - base_)) return false;
  const std::int64_t here = sys::seek(fd_, 0, sys::From::here);
  const std::int64_t at = sys::seek(fd_, base_ + std::int64_t(offset), data ? sys::From::data : sys::From::hole);
  // Restores the position before judging the answer; at < base_ also catches a failed seek's
  // negative result.
  if (here < 0 || sys::seek(fd_, here, sys::From::start) != here || at < base_) return false;
  answer = std::uint64_t(at - base_);
  return true;
}

bool Input::hole_from(std::uint64_t offset, std::uint64_t& hole) const {
  // In a replay the descriptor's holes say nothing of the bytes handed out.
  return !replaying_ && ask(offset, false, hole);
}
bool Input::data_from(std::uint64_t offset, std::uint64_t& data) const {
  return !replaying_ && ask(offset, true, data);
}

bool Input::seek(std::uint64_t offset) {
  return offset <= std::uint64_t(INT64_MAX - base_) &&
         sys::seek(fd_, base_ + std::int64_t(offset), sys::From::start) >= 0;
}

}  // namespace klimp
