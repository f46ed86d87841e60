#include "platform/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "base/edition.h"

namespace klimp {

int open_output(const char* path, bool update, int input_fd) {
  // A write past the file size limit (ulimit -f) then fails with EFBIG and
  // gets the program's message, instead of killing it.
#ifdef SIGXFSZ
  (void)std::signal(SIGXFSZ, SIG_IGN);
#endif
  if (path == nullptr) return STDOUT_FILENO;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    report_write_failure(path);
    return -1;
  }
  struct stat in {}, out {};
  if (::fstat(input_fd, &in) == 0 && ::fstat(fd, &out) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) {
    ::close(fd);
    std::fprintf(stderr, "%s: --output: %s is the file being read\n", edition::program_name.data(), path);
    return -1;
  }
  // An empty file is left alone: on ext4, truncating even an empty file
  // makes its close start writing back everything written after.
  if (!update && S_ISREG(out.st_mode) && out.st_size > 0 && ::ftruncate(fd, 0) != 0) {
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
