// Where a run writes: standard output, or the file --output names, opened so
// that it is never the file being read. A file written anew is a new one
// beside it that takes its name only when the run succeeds, and only when
// it holds other bytes; a file updated in place is opened as it is. The
// dependency file --depfile names is written once the output is.
#pragma once

#include "base/buffer.h"
#include "base/settings.h"
#include "platform/system.h"

namespace klimp {

// What becomes of a file at path that already holds bytes: written anew (a
// dump), kept as it is (a patch updates it; a replacement is truncated by
// the caller once it knows the dump good), or refused with a message (a
// dump read back without either: a new or empty file is written anew).
enum class Existing { replace, keep, refuse };

struct Output {
  Output() = default;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  ~Output();  // a new file not put in place is removed

  int fd = -1;                  // where the run writes
  const char* path = nullptr;   // --output FILE; null: standard output
  sys::Replacement replacement;  // the new file at fd that takes FILE's place
  const char* depfile = nullptr;
  Buffer depfile_text;          // its lines, made before anything is written
};

// Opens the output of a run that reads input_name, at input_fd: standard
// output, or settings.output; and checks settings.depfile. False after the
// message that says why not. From then on a write past the file size limit
// fails instead of killing the program.
bool open_output(Output& out, const Settings& settings, Existing existing, int input_fd, const char* input_name);

// Whether the output that open_output would open (settings.output, or
// standard output) is a second file a run reads, at input_fd, which it would
// write over or grow: true after the message that says so.
bool output_is_read(const Settings& settings, int input_fd, const char* input_name);

// Ends the output: after a run that succeeded the new file takes FILE's
// place, unless FILE holds the same bytes (left as it is, and its time),
// and the dependency file is written; after one that failed the new file is
// removed. False after the write failure's message.
bool close_output(Output& out, bool succeeded);

// The message for a write that failed: "Can't write output.", or with
// --output the file's name.
void report_write_failure(const char* path);

}  // namespace klimp
