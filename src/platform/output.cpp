#include "platform/output.h"

#include <cstring>

#include "base/edition.h"
#include "platform/depfile.h"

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

// What is at path: -1 for nothing, else a descriptor only to ask it.
struct Asked {
  explicit Asked(const char* path) : fd(sys::open_to_ask(path)) {}
  Asked(const Asked&) = delete;
  Asked& operator=(const Asked&) = delete;
  ~Asked() {
    if (fd >= 0) (void)sys::close(fd);
  }
  bool holds_bytes() const {
    sys::Status s;
    return fd >= 0 && sys::status(fd, s) && s.kind == sys::Kind::regular && s.size > 0;
  }
  const int fd;
};

// Whether the file at fd holds exactly what the file at path holds.
bool holds_the_same(int fd, const char* path) {
  const int old = sys::open_read(path);
  if (old < 0) return false;
  sys::Status a, b;
  bool same = sys::status(fd, a) && sys::status(old, b) && a.kind == sys::Kind::regular &&
              b.kind == sys::Kind::regular && a.size == b.size;
  constexpr std::size_t block = std::size_t(64) << 10;
  Buffer mine, theirs;
  same = same && mine.reserve(block) && theirs.reserve(block);
  for (std::uint64_t at = 0; same && at < a.size;) {
    const std::size_t n = std::size_t(a.size - at < block ? a.size - at : block);
    const std::ptrdiff_t got = sys::read_at(fd, mine.data, n, std::int64_t(at));
    same = got > 0 && sys::read_at(old, theirs.data, std::size_t(got), std::int64_t(at)) == got &&
           std::memcmp(mine.data, theirs.data, std::size_t(got)) == 0;
    at += std::uint64_t(got > 0 ? got : 0);
  }
  (void)sys::close(old);
  return same;
}

// Opens path for out: a new file in its place where it is written anew, or
// the file itself; option names it in the messages.
bool open_file(Output& out, const char* path, Existing existing, int input_fd, const char* option) {
  out.path = path;
  {
    const Asked there(path);
    if (there.fd >= 0 && same_file(input_fd, there.fd, false)) {
      sys::message("%s: %s: %s is the file being read\n", edition::program_name.data(), option, path);
      return false;
    }
    if (existing == Existing::refuse && there.holds_bytes()) {
      sys::message("%s: %s: %s holds bytes; --at-addresses patches it, --replace writes it anew\n",
                   edition::program_name.data(), option, path);
      return false;
    }
    // A name of standard output itself (/dev/stdout) is standard output as
    // the shell left it: appended to where it is, not replaced.
    if (there.fd >= 0 && sys::same_file(there.fd, sys::standard_output)) {
      out.fd = sys::standard_output;
      return true;
    }
  }
  if (existing != Existing::keep) {
    switch (sys::open_replacement(path, out.replacement)) {
      case sys::Made::made: out.fd = out.replacement.fd; return true;
      case sys::Made::failed: report_write_failure(path); return false;
      case sys::Made::in_place: break;
    }
  }
  out.fd = sys::open_write(path);
  if (out.fd < 0) {
    report_write_failure(path);
    return false;
  }
  // Between the question and the opening another may have come.
  if (same_file(input_fd, out.fd, false)) {
    sys::message("%s: %s: %s is the file being read\n", edition::program_name.data(), option, path);
    return false;
  }
  // A file written anew that cannot be replaced is truncated, though not
  // an empty one: on ext4, truncating even an empty file makes its close
  // start writing back everything written after.
  sys::Status s;
  if (existing == Existing::replace && sys::status(out.fd, s) && s.kind == sys::Kind::regular && s.size > 0 &&
      !sys::truncate(out.fd)) {
    report_write_failure(path);
    return false;
  }
  return true;
}

// Writes text to the file at path, through a new file that takes its
// place unless it holds text already.
bool write_whole(const char* path, const Buffer& text) {
  Output file;
  if (!open_file(file, path, Existing::replace, -1, "--depfile")) return false;
  const bool written = sys::write_all(file.fd, text.chars(), text.size) == 0;
  if (!written) report_write_failure(path);
  return close_output(file, written) && written;
}

}  // namespace

Output::~Output() {
  if (replacement.fd >= 0) {
    sys::discard(replacement);
  } else if (fd >= 0 && fd != sys::standard_output) {
    (void)sys::close(fd);
  }
}

bool open_output(Output& out, const Settings& settings, Existing existing, int input_fd, const char* input_name) {
  sys::fail_writes_past_file_limit();
  if (settings.depfile != nullptr && settings.output != nullptr) {
    for (const char* name : {settings.output, input_name}) {
      if (std::strcmp(name, "-") != 0 && !depfile_name_readable(name)) {
        sys::message("%s: --depfile: make and ninja cannot both read the name '%s'\n",
                     edition::program_name.data(), name);
        return false;
      }
    }
    const Asked depfile(settings.depfile), output(settings.output);
    const bool is_output = std::strcmp(settings.depfile, settings.output) == 0 ||
                           (depfile.fd >= 0 && output.fd >= 0 && sys::same_file(depfile.fd, output.fd));
    if (is_output || (depfile.fd >= 0 && sys::same_file(depfile.fd, input_fd))) {
      sys::message("%s: --depfile: %s is the %s\n", edition::program_name.data(), settings.depfile,
                   is_output ? "--output file" : "file being read");
      return false;
    }
    if (!depfile_text(out.depfile_text, settings.output, input_name)) {
      sys::message("No enough memory.\n");
      return false;
    }
    out.depfile = settings.depfile;
  }
  if (settings.output != nullptr) return open_file(out, settings.output, existing, input_fd, "--output");
  // Appended to, or written over, the file being read would grow without
  // end.
  if (same_file(input_fd, sys::standard_output, true)) {
    sys::message("%s: %s: input file is output file\n", edition::program_name.data(), input_name);
    return false;
  }
  out.fd = sys::standard_output;
  return true;
}

bool output_is_read(const Settings& settings, int input_fd, const char* input_name) {
  if (settings.output != nullptr) {
    const Asked there(settings.output);
    if (there.fd < 0 || !same_file(input_fd, there.fd, false)) return false;
    sys::message("%s: --output: %s is the file being read\n", edition::program_name.data(), settings.output);
    return true;
  }
  if (!same_file(input_fd, sys::standard_output, true)) return false;
  sys::message("%s: %s: input file is output file\n", edition::program_name.data(), input_name);
  return true;
}

bool close_output(Output& out, bool succeeded) {
  if (out.fd == sys::standard_output || out.fd < 0) {
    out.fd = -1;
  } else if (out.replacement.fd < 0) {
    // The file closed without a late error.
    const bool closed = sys::close(out.fd);
    out.fd = -1;
    if (succeeded && !closed) {
      report_write_failure(out.path);
      return false;
    }
  } else if (!succeeded || holds_the_same(out.replacement.fd, out.replacement.target)) {
    sys::discard(out.replacement);
    out.fd = -1;
  } else {
    out.fd = -1;
    if (!sys::put_in_place(out.replacement)) {
      report_write_failure(out.path);
      return false;
    }
  }
  return succeeded && (out.depfile == nullptr || write_whole(out.depfile, out.depfile_text));
}

void report_write_failure(const char* path) {
  if (path == nullptr) {
    sys::message("Can't write output.\n");
  } else {
    sys::message("Can't write %s .\n", path);
  }
}

}  // namespace klimp
