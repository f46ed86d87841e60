// The system interface on Linux and the other POSIX systems.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/xattr.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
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

int open_to_ask(const char* name) {
#ifdef O_PATH
  return ::open(name, O_PATH | O_CLOEXEC);
#else
  return ::open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
#endif
}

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

char* full_path(const char* name) { return ::realpath(name, nullptr); }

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

namespace {

// The names of new files that the ending signals remove: those of
// replacements while they have one.
const char* volatile named[2] = {};

void catch_ending_signals();

void name_made(const char* name) {
  for (auto& n : named) {
    if (n == nullptr) {
      n = name;
      break;
    }
  }
  catch_ending_signals();
}

void name_gone(const char* name) {
  for (auto& n : named) {
    if (n == name) n = nullptr;
  }
}

// The file that a name leads to, through links (a link that leads nowhere
// yet too: the file it would make); from the heap.
char* followed(const char* path) {
  char* at = ::strdup(path);
  for (int links = 0; at != nullptr && links < 40; ++links) {
    struct stat info {};
    if (::lstat(at, &info) != 0 || !S_ISLNK(info.st_mode)) return at;
    char to[4096];
    const ssize_t n = ::readlink(at, to, sizeof to - 1);
    if (n <= 0) break;
    to[n] = '\0';
    // A relative link counts from its own folder.
    const char* slash = std::strrchr(at, '/');
    const std::size_t keep = to[0] == '/' || slash == nullptr ? 0 : std::size_t(slash - at + 1);
    char* next = static_cast<char*>(std::malloc(keep + std::size_t(n) + 1));
    if (next != nullptr) {
      std::memcpy(next, at, keep);
      std::memcpy(next + keep, to, std::size_t(n) + 1);
    }
    std::free(at);
    at = next;
  }
  std::free(at);
  return nullptr;
}

// The folder of path, ending in '/': "" for a name without one.
std::size_t folder_length(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? 0 : std::size_t(slash - path + 1);
}

// A name for a new file in the folder of path: .klimp-XXXXXX there, the X's
// still to be made; from the heap.
char* new_name(const char* path) {
  constexpr char pattern[] = ".klimp-XXXXXX";
  const std::size_t n = folder_length(path);
  char* name = static_cast<char*>(std::malloc(n + sizeof pattern));
  if (name != nullptr) {
    std::memcpy(name, path, n);
    std::memcpy(name + n, pattern, sizeof pattern);
  }
  return name;
}

// A file without a name in path's folder, where the system makes one and
// can name it later (through /proc); -1 where not.
int open_unnamed(const char* path) {
#ifdef O_TMPFILE
  if (::access("/proc/self/fd", X_OK) != 0) return -1;
  const std::size_t n = folder_length(path);
  char* folder = static_cast<char*>(std::malloc(n + 2));
  if (folder == nullptr) return -1;
  std::memcpy(folder, n == 0 ? "." : path, n == 0 ? 1 : n);
  folder[n == 0 ? 1 : n] = '\0';
  const int fd = ::open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  std::free(folder);
  return fd;
#else
  (void)path;
  return -1;
#endif
}

// Gives the file at fd, which has none, a new name in the folder of
// r.target.
bool name_unnamed(Replacement& r) {
  char from[40];
  std::snprintf(from, sizeof from, "/proc/self/fd/%d", r.fd);
  static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t seed = now_ns() ^ (std::uint64_t(::getpid()) << 32);
  for (int tries = 0; tries < 100; ++tries) {
    char* name = new_name(r.target);
    if (name == nullptr) return false;
    char* x = name + std::strlen(name) - 6;
    for (int i = 0; i < 6; ++i, seed = seed * 6364136223846793005u + 1442695040888963407u) {
      x[i] = letters[(seed >> 33) % (sizeof letters - 1)];
    }
    r.name = name;
    name_made(name);
    if (::linkat(AT_FDCWD, from, AT_FDCWD, name, AT_SYMLINK_FOLLOW) == 0) return true;
    const bool taken = errno == EEXIST;
    name_gone(name);
    r.name = nullptr;
    std::free(name);
    if (!taken) return false;
  }
  return false;
}

// Gives the file at fd the access list (POSIX ACL) of the file at path,
// where it has one, so that a file put in another's place keeps who may
// read and write it; false where fd cannot take it.
bool same_access_list(const char* path, int fd) {
#ifdef __linux__
  static const char name[] = "system.posix_acl_access";
  char list[4096];
  const ssize_t n = ::getxattr(path, name, list, sizeof list);
  if (n < 0) return errno == ENODATA || errno == ENOTSUP;
  return ::fsetxattr(fd, name, list, std::size_t(n), 0) == 0;
#else
  (void)path;
  (void)fd;
  return true;
#endif
}

void release(Replacement& r) {
  if (r.name != nullptr) name_gone(r.name);
  std::free(r.name);
  std::free(r.target);
  r = Replacement{};
}

}  // namespace

Made open_replacement(const char* path, Replacement& r) {
  r = Replacement{};
  r.target = followed(path);
  struct stat given {}, old {};
  const bool exists = ::stat(path, &given) == 0;
  // A link whose file is none that a name leads to (one into /proc, of a
  // pipe or a deleted file) is written as it is.
  if (r.target == nullptr || (exists && !(::lstat(r.target, &old) == 0 && S_ISREG(old.st_mode) &&
                                          old.st_dev == given.st_dev && old.st_ino == given.st_ino))) {
    const bool no_memory = r.target == nullptr && errno == ENOMEM;
    release(r);
    return no_memory ? Made::failed : Made::in_place;
  }
  // A file that cannot be written is not replaced either.
  if (exists && ::faccessat(AT_FDCWD, r.target, W_OK, AT_EACCESS) != 0) {
    release(r);
    return Made::failed;
  }
  r.fd = open_unnamed(r.target);
  if (r.fd < 0) {
    r.name = new_name(r.target);
    r.fd = r.name == nullptr ? -1 : ::mkostemp(r.name, O_CLOEXEC);
    if (r.fd < 0) {
      // A folder that may not take a new file (the user's own file in
      // another's folder) leaves the file, which may be written, to be
      // written as it is.
      const bool refused = r.name != nullptr && (errno == EACCES || errno == EPERM);
      std::free(r.name);
      r.name = nullptr;
      release(r);
      return exists && refused ? Made::in_place : Made::failed;
    }
    name_made(r.name);
  }
  // The old file's owner where the system allows, and its permissions
  // (after the owner, which may clear some); a new file's by the umask.
  mode_t mode = 0;
  if (exists) {
    struct stat made {};
    if (::fstat(r.fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
        ::fchown(r.fd, old.st_uid, old.st_gid) != 0) {
      (void)!::fchown(r.fd, uid_t(-1), old.st_gid);
    }
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  (void)::fchmod(r.fd, mode);
  if (exists && !same_access_list(r.target, r.fd)) {
    (void)::close(r.fd);
    if (r.name != nullptr) (void)::unlink(r.name);
    release(r);
    return Made::in_place;
  }
  return Made::made;
}

bool put_in_place(Replacement& r) {
  // A file without a name is named while it is open, and that name then
  // takes the target's place.
#ifdef __linux__
  // Over an old file ext4 writes the new one's data out in the rename
  // (auto_da_alloc), where a kill may stop it and leave the new name: begun
  // while the file has none, the rename is brief.
  if (r.name == nullptr && ::access(r.target, F_OK) == 0) {
    (void)::sync_file_range(r.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  }
#endif
  bool done = r.name != nullptr || name_unnamed(r);
  done = ::close(r.fd) == 0 && done;
  r.fd = -1;
  done = done && ::rename(r.name, r.target) == 0;
  if (!done && r.name != nullptr) (void)::unlink(r.name);
  release(r);
  return done;
}

void discard(Replacement& r) {
  if (r.fd >= 0) (void)::close(r.fd);
  if (r.name != nullptr) (void)::unlink(r.name);
  release(r);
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

void message(std::string_view text) { (void)std::fwrite(text.data(), 1, text.size(), stderr); }

void message(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  (void)std::vfprintf(stderr, format, arguments);
  va_end(arguments);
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

// Only what is safe in a handler: unlink, poll, write, sigaction and raise.
// The signal is blocked while the handler runs, so the raised one ends the
// program with its default action as soon as the handler returns. A
// terminal that takes nothing now (stopped by Ctrl-S) gets no reset: the
// program ends all the same, as it would without colour.
void on_ending_signal(int sig) {
  const int saved = errno;
  for (const char* name : named) {
    if (name != nullptr) (void)::unlink(name);
  }
  for (std::size_t done = 0; color_fd >= 0 && done < reset_size;) {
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

void catch_ending_signals() {
  static bool caught = false;
  if (caught) return;
  caught = true;
  struct sigaction handler {};
  handler.sa_handler = on_ending_signal;
  sigemptyset(&handler.sa_mask);
  for (const int sig : ending) sigaddset(&handler.sa_mask, sig);  // one handler run, then the end
  for (const int sig : ending) {
    struct sigaction before {};
    // A signal ignored from the start (nohup, a background job) stays so.
    if (::sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    (void)::sigaction(sig, &handler, nullptr);
  }
}

}  // namespace

void end_color_on_signal(int fd, std::string_view reset) {
  reset_text = reset.data();
  reset_size = reset.size();
  color_fd = fd;
  catch_ending_signals();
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
