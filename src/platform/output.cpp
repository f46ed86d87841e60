#include "platform/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/edition.h"

namespace klimp {

namespace {

// Whether the two descriptors are one file. For standard output only a
// regular file counts: a device such as /dev/null or a terminal may well be
// read and written at once.
bool same_file(int a, int b, bool regular_only) {
  struct stat x {}, y {};
  return ::fstat(a, &x) == 0 && ::fstat(b, &y) == 0 && x.st_dev == y.st_dev && x.st_ino == y.st_ino &&
         (!regular_only || S_ISREG(x.st_mode));
}

}  // namespace

int open_output(const char* path, Existing existing, int input_fd, const char* input_name) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG and
  // gets the program's message, instead of killing it.
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (path == nullptr) {
    // Appended to, or written over, the file being read would grow without
    // end.
    if (same_file(input_fd, STDOUT_FILENO, true)) {
      std::fprintf(stderr, "%s: %s: input file is output file\n", edition::program_name.data(), input_name);
      return -1;
    }
    return STDOUT_FILENO;
  }
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    report_write_failure(path);
    return -1;
  }
  if (same_file(input_fd, fd, false)) {
    ::close(fd);
    std::fprintf(stderr, "%s: --output: %s is the file being read\n", edition::program_name.data(), path);
    return -1;
  }
  struct stat out {};
  const bool holds_bytes = ::fstat(fd, &out) == 0 && S_ISREG(out.st_mode) && out.st_size > 0;
  if (holds_bytes && existing == Existing::refuse) {
    ::close(fd);
    std::fprintf(stderr, "%s: --output: %s holds bytes; --at-addresses patches it, --replace writes it anew\n",
                 edition::program_name.data(), path);
    return -1;
  }
  // An empty file is left alone: on ext4, truncating even an empty file
  // makes its close start writing back everything written after.
  if (holds_bytes && existing == Existing::replace && ::ftruncate(fd, 0) != 0) {
    ::close(fd);
    report_write_failure(path);
    return -1;
  }
  return fd;
}

void report_write_failure(const char* path) {
  if (path == nullptr) {
    std::fputs("Can't write output.\n", stderr);
  } else {
    std::fprintf(stderr, "Can't write %s .\n", path);
  }
}

}  // namespace klimp
