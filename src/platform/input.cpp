#include "platform/input.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace klimp {

Input::~Input() {
  if (fd_ >= 0 && owned_) ::close(fd_);
}

bool Input::open(const char* name) {
  if (std::strcmp(name, "-") == 0) {
    fd_ = STDIN_FILENO;
    owned_ = false;
  } else {
    fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
  }
  struct stat info {};
  if (fd_ < 0 || (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode))) return false;
  base_ = std::max<off_t>(0, ::lseek(fd_, 0, SEEK_CUR));
  return true;
}

Input::Read Input::some(std::uint8_t* buf, std::size_t n, std::size_t& got) {
  for (;;) {
    const ssize_t r = ::read(fd_, buf, n);
    if (r > 0) {
      got = std::size_t(r);
      return Read::ok;
    }
    if (r == 0) return Read::end;
    // An input left non-blocking by whoever opened it is waited for.
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd waiting{fd_, POLLIN, 0};
      if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (errno != EINTR) return Read::error;
  }
}

Input::Read Input::skip_to(std::uint64_t offset, std::uint8_t* buf, std::size_t bufsize) {
  if (offset == 0) return Read::ok;
  if (offset <= std::uint64_t(INT64_MAX - base_) && ::lseek(fd_, base_ + off_t(offset), SEEK_SET) >= 0) {
    return Read::ok;
  }
  while (offset > 0) {
    std::size_t got = 0;
    const Read r = some(buf, std::size_t(std::min<std::uint64_t>(offset, bufsize)), got);
    if (r != Read::ok) return r;
    offset -= got;
  }
  return Read::ok;
}

bool Input::size(std::uint64_t& bytes) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return false;
  off_t end = -1;
  if (S_ISREG(info.st_mode)) {
    end = info.st_size;
  } else if (S_ISBLK(info.st_mode)) {
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    end = ::lseek(fd_, 0, SEEK_END);
    if (here < 0 || ::lseek(fd_, here, SEEK_SET) != here) end = -1;
  }
  if (end < 0) return false;
  bytes = end > base_ ? std::uint64_t(end - base_) : 0;
  return true;
}

bool Input::has_byte_at(std::uint64_t offset) const {
  if (offset > std::uint64_t(INT64_MAX - base_)) return false;
  std::uint8_t byte = 0;
  ssize_t got = 0;
  do {
    got = ::pread(fd_, &byte, 1, base_ + off_t(offset));
  } while (got < 0 && errno == EINTR);
  return got == 1;
}

#if defined(SEEK_HOLE) && defined(SEEK_DATA)
// Where lseek with whence takes offset, the input left where it stood; a
// missing piece of data (ENXIO) is a hole to the end.
bool Input::ask(std::uint64_t offset, int whence, std::uint64_t& answer) const {
  if (offset > std::uint64_t(INT64_MAX - base_)) return false;
  const off_t here = ::lseek(fd_, 0, SEEK_CUR);
  errno = 0;
  off_t at = ::lseek(fd_, base_ + off_t(offset), whence);
  if (at < 0 && errno == ENXIO) at = std::max(::lseek(fd_, 0, SEEK_END), base_ + off_t(offset));
  if (here < 0 || ::lseek(fd_, here, SEEK_SET) != here || at < base_) return false;
  answer = std::uint64_t(at - base_);
  return true;
}

bool Input::hole_from(std::uint64_t offset, std::uint64_t& hole) const { return ask(offset, SEEK_HOLE, hole); }
bool Input::data_from(std::uint64_t offset, std::uint64_t& data) const { return ask(offset, SEEK_DATA, data); }
#else
bool Input::hole_from(std::uint64_t, std::uint64_t&) const { return false; }
bool Input::data_from(std::uint64_t, std::uint64_t&) const { return false; }
#endif

bool Input::seek(std::uint64_t offset) {
  return offset <= std::uint64_t(INT64_MAX - base_) && ::lseek(fd_, base_ + off_t(offset), SEEK_SET) >= 0;
}

}  // namespace klimp
