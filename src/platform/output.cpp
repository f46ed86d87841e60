#include "platform/output.h"

#include <cstdio>

#include "base/edition.h"
#include "platform/system.h"

namespace klimp {

namespace {

// Whether writing to out would grow, write over or read back the input in:
// the same file, and not a character device such as /dev/null or a terminal,
// which may well be read and written at once. Standard output is held to what
// cat holds it to: a regular file that holds bytes.
bool same_file(int in, int out, bool standard_output) {
  sys::Status info;
  if (!sys::same_file(in, out) || !sys::status(out, info)) return false;
  return standard_output ? info.kind == sys::Kind::regular && info.size > 0 : info.kind != sys::Kind::device;
}

}  // namespace

int open_output(const char* path, Existing existing, int input_fd, const char* input_name) {
  sys::fail_writes_past_file_limit();
  if (path == nullptr) {
    // Appended to, or written over, the file being read would grow without
    // end.
    if (same_file(input_fd, sys::standard_output, true)) {
      std::fprintf(stderr, "%s: %s: input file is output file\n", edition::program_name.data(), input_name);
      return -1;
    }
    return sys::standard_output;
  }
  const int fd = sys::open_write(path);
  if (fd < 0) {
    report_write_failure(path);
    return -1;
  }
  if (same_file(input_fd, fd, false)) {
    (void)sys::close(fd);
    std::fprintf(stderr, "%s: --output: %s is the file being read\n", edition::program_name.data(), path);
    return -1;
  }
  sys::Status out;
  const bool holds_bytes = sys::status(fd, out) && out.kind == sys::Kind::regular && out.size > 0;
  if (holds_bytes && existing == Existing::refuse) {
    (void)sys::close(fd);
    std::fprintf(stderr, "%s: --output: %s holds bytes; --at-addresses patches it, --replace writes it anew\n",
                 edition::program_name.data(), path);
    return -1;
  }
  // An empty file is left alone: on ext4, truncating even an empty file
  // makes its close start writing back everything written after.
  if (holds_bytes && existing == Existing::replace && !sys::truncate(fd)) {
    (void)sys::close(fd);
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
