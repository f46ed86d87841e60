#include "sink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "edition.h"

namespace klimp {
namespace {

constexpr std::size_t block_bytes = std::size_t(1) << 20;
constexpr std::size_t store_slack = 64;  // wide stores run a little past the text

// What the 32-bit edition falls back to when the heap has no room for the
// big buffer: its lines are short, so a small one serves, only slower.
alignas(64) char small_buffer[16384];

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

}  // namespace

bool Sink::open(int fd, std::size_t longest_line) {
  // Room for two lines past the mark_: the AVX2 path writes two at once.
  const std::size_t tail = 2 * longest_line + store_slack;
  owned_.reset(new (std::nothrow) char[block_bytes + tail]);
  if (owned_) {
    buf_ = owned_.get();
    mark_ = buf_ + block_bytes;
  } else if (edition::small_memory_fallback && tail < sizeof small_buffer / 2) {
    buf_ = small_buffer;
    mark_ = buf_ + (sizeof small_buffer - tail);
  } else {
    return false;
  }
  end_ = mark_ + longest_line;
  cursor = buf_;
  fd_ = fd;
  failed_ = false;
  live_ = ::isatty(fd) == 1;
#ifdef F_SETPIPE_SZ
  // A wider pipe means fewer wake-ups of the reader; refused is fine.
  if (owned_) (void)::fcntl(fd, F_SETPIPE_SZ, int(block_bytes));
#endif
  return true;
}

bool Sink::flush() {
  const std::size_t n = std::size_t(cursor - buf_);
  if (n > 0 && !failed_ && !write_all(fd_, buf_, n)) failed_ = true;
  cursor = buf_;
  return !failed_;
}

void Sink::put(const char* p, std::size_t n) {
  while (n > 0) {
    if (cursor >= end_) flush();
    const std::size_t k = std::min(n, std::size_t(end_ - cursor));
    std::memcpy(cursor, p, k);
    cursor += k;
    p += k;
    n -= k;
  }
}

void Sink::zeros(std::uint64_t n) {
  while (n > 0) {
    if (cursor >= end_) flush();
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, std::uint64_t(end_ - cursor)));
    std::memset(cursor, 0, k);
    cursor += k;
    n -= k;
  }
}

bool Sink::seekable() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) return false;
  const int flags = ::fcntl(fd_, F_GETFL);
  return flags >= 0 && (flags & O_APPEND) == 0;
}

bool Sink::seek(std::uint64_t offset) {
  if (!flush()) return false;
  if (::lseek(fd_, off_t(offset), SEEK_SET) != off_t(offset)) failed_ = true;
  return !failed_;
}

}  // namespace klimp
