// Where a run writes: standard output, or the file --output names, opened so
// that it is never the file being read, and truncated only once that is
// known and only where the run asks for it.
#pragma once

namespace klimp {

// What becomes of a file at path that already holds bytes: truncated now
// (a dump), kept as it is (a patch updates it; a replacement is truncated by
// the caller once it knows the dump good), or refused with a message.
enum class Existing { replace, keep, refuse };

// The descriptor to write to: standard output when path is null, else the
// file at path, created if need be; never the input, the file called
// input_name. -1 after the message that names it. From then on a write past
// the file size limit fails instead of killing the program.
int open_output(const char* path, Existing existing, int input_fd, const char* input_name);

// The message for a write that failed: "Can't write output.", or with
// --output the file's name.
void report_write_failure(const char* path);

}  // namespace klimp
