// The system interface on Linux and the other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/system.h"

namespace klimp::sys {

// A standard descriptor left closed (>&-) is taken by /dev/null, opened the
// other way round, so that no file the program opens becomes it: the input
// taken for standard output, or messages written into --output. Its reads or
// writes still fail as they would have.
int start(int argc, char** argv, int (*run)(int, char**)) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      (void)::dup2(held, fd);
      (void)::close(held);
    }
  }
  return run(argc, argv);
}

int open_read(const char* name) { return ::open(name, O_RDONLY | O_CLOEXEC); }

int open_write(const char* name) { return ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666); }

bool close(int fd) { return ::close(fd) == 0; }

std::ptrdiff_t read(int fd, void* buf, std::size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r >= 0) return r;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd waiting{fd, POLLIN, 0};
      if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (errno != EINTR) return -1;
  }
}

std::ptrdiff_t read_at(int fd, void* buf, std::size_t n, std::int64_t offset) {
  for (;;) {
    const ssize_t r = ::pread(fd, buf, n, off_t(offset));
    if (r >= 0 || errno != EINTR) return r < 0 ? -1 : r;
  }
}

int write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd waiting{fd, POLLOUT, 0};
        if (::poll(&waiting, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return errno;
    }
    p += w;
    n -= std::size_t(w);
  }
  return 0;
}

int write_all_at(int fd, const void* p, std::size_t n, std::int64_t offset) {
  const auto* from = static_cast<const char*>(p);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd, from, n, off_t(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w < 0 ? errno : EIO;
    from += w;
    offset += w;
    n -= std::size_t(w);
  }
  return 0;
}

const char* temporary_directory() {
  const char* dir = std::getenv("TMPDIR");
  return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

int open_temporary() {
  const char* dir = temporary_directory();
#ifdef O_TMPFILE
  const int fd = ::open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // Named, where the file system cannot make one without a name, and the
  // name removed at once.
  constexpr char pattern[] = "/klimp-XXXXXX";
  const std::size_t n = std::strlen(dir);
  char* name = static_cast<char*>(std::malloc(n + sizeof pattern));
  if (name == nullptr) return -1;
  std::memcpy(name, dir, n);
  std::memcpy(name + n, pattern, sizeof pattern);
  const int named = ::mkostemp(name, O_CLOEXEC);
  if (named >= 0) ::unlink(name);
  std::free(name);
  return named;
}

bool status(int fd, Status& s) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return false;
  s.size = 0;
  if (S_ISREG(info.st_mode)) {
    s.kind = Kind::regular;
    s.size = std::uint64_t(std::max<off_t>(info.st_size, 0));
  } else if (S_ISDIR(info.st_mode)) {
    s.kind = Kind::directory;
  } else if (S_ISFIFO(info.st_mode)) {
    s.kind = Kind::pipe;
  } else if (S_ISCHR(info.st_mode)) {
    s.kind = Kind::device;
  } else if (S_ISBLK(info.st_mode)) {
    s.kind = Kind::block;
  } else {
    s.kind = Kind::other;
  }
  return true;
}

bool same_file(int a, int b) {
  struct stat x {}, y {};
  return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino;
}

bool truncate(int fd) { return ::ftruncate(fd, 0) == 0; }

bool set_size(int fd, std::uint64_t bytes) {
  return bytes <= std::uint64_t(INT64_MAX) && ::ftruncate(fd, off_t(bytes)) == 0;
}

bool appending(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 || (flags & O_APPEND) != 0;
}

std::int64_t seek(int fd, std::int64_t offset, From from) {
  int whence = SEEK_SET;
  switch (from) {
    case From::start: whence = SEEK_SET; break;
    case From::here: whence = SEEK_CUR; break;
    case From::end: whence = SEEK_END; break;
#if defined(SEEK_HOLE) && defined(SEEK_DATA)
    case From::hole: whence = SEEK_HOLE; break;
    case From::data: whence = SEEK_DATA; break;
#else
    case From::hole:
    case From::data: return -1;
#endif
  }
  errno = 0;
  const off_t at = ::lseek(fd, off_t(offset), whence);
  // No data after offset: a hole to the end.
  if (at < 0 && errno == ENXIO && (from == From::hole || from == From::data)) {
    const off_t end = ::lseek(fd, 0, SEEK_END);
    return end < 0 ? -1 : std::max<std::int64_t>(end, offset);
  }
  return at;
}

std::uint64_t largest_file() {
  rlimit r{};
  if (::getrlimit(RLIMIT_FSIZE, &r) == 0 && r.rlim_cur != RLIM_INFINITY) return r.rlim_cur;
  return std::uint64_t(INT64_MAX);
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

bool terminal_shows_utf8(int) { return false; }

bool terminal_colors(int) { return true; }

void fail_writes_past_file_limit() {
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
}

namespace {

constexpr int ending[] = {SIGINT, SIGTERM, SIGHUP};

// Set before the handlers are, and only read by them.
int color_fd = -1;
const char* reset_text = nullptr;
std::size_t reset_size = 0;

// Only what is safe in a handler: poll, write, sigaction and raise. The
// signal is blocked while the handler runs, so the raised one ends the
// program with its default action as soon as the handler returns. A
// terminal that takes nothing now (stopped by Ctrl-S) gets no reset: the
// program ends all the same, as it would without colour.
void end_color(int sig) {
  const int saved = errno;
  for (std::size_t done = 0; done < reset_size;) {
    pollfd room{color_fd, POLLOUT, 0};
    if (::poll(&room, 1, 100) != 1 || (room.revents & POLLOUT) == 0) break;
    const ssize_t w = ::write(color_fd, reset_text + done, reset_size - done);
    if (w > 0) {
      done += std::size_t(w);
    } else if (!(w < 0 && errno == EINTR)) {
      break;
    }
  }
  struct sigaction by_default {};
  by_default.sa_handler = SIG_DFL;
  sigemptyset(&by_default.sa_mask);
  (void)::sigaction(sig, &by_default, nullptr);
  (void)::raise(sig);
  errno = saved;
}

}  // namespace

void end_color_on_signal(int fd, std::string_view reset) {
  color_fd = fd;
  reset_text = reset.data();
  reset_size = reset.size();
  struct sigaction handler {};
  handler.sa_handler = end_color;
  sigemptyset(&handler.sa_mask);
  for (const int sig : ending) sigaddset(&handler.sa_mask, sig);  // one reset, then the end
  for (const int sig : ending) {
    struct sigaction before {};
    // A signal ignored from the start (nohup, a background job) stays so.
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    (void)::sigaction(sig, &handler, nullptr);
  }
}

void widen_pipe([[maybe_unused]] int fd, [[maybe_unused]] int bytes) {
#ifdef F_SETPIPE_SZ
  // Refused is fine.
  (void)::fcntl(fd, F_SETPIPE_SZ, bytes);
#endif
}

std::uint64_t now_ns() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return std::uint64_t(t.tv_sec) * 1000000000u + std::uint64_t(t.tv_nsec);
}

}  // namespace klimp::sys
