// What the program asks of the operating system, behind one interface:
// system_posix.cpp serves Linux and the other POSIX systems, system_windows.cpp
// serves Windows. Descriptors are small integers on both, names are UTF-8,
// offsets and sizes 64-bit, and the bytes go in and out unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// printf's checks of a format; on MinGW of the printf the program links,
// MinGW's own (C99's formats), which __MINGW_PRINTF_FORMAT names.
#ifdef __MINGW_PRINTF_FORMAT
#define KLIMP_PRINTF_LIKE(f, a) __attribute__((format(__MINGW_PRINTF_FORMAT, f, a)))
#else
#define KLIMP_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#endif

namespace klimp::sys {

constexpr int standard_input = 0;
constexpr int standard_output = 1;

// The program's entry: readies the standard descriptors and hands run the
// command line, its words in UTF-8, and returns run's status.
int start(int argc, char** argv, int (*run)(int argc, char** argv));

// Opens name for reading; -1 when it cannot be opened.
int open_read(const char* name);
// Opens name for writing, created if need be and not truncated; -1 on failure.
int open_write(const char* name);
// Closes fd; false when a late error of its writes comes back.
bool close(int fd);
// Opens name only to ask what it is (status, same_file): nothing is read,
// and nothing waits for a writer. -1 when nothing is there.
int open_to_ask(const char* name);

// A new file written in the place of the one at a name, which takes that
// name in one step once it is complete: the name never shows a part of it,
// and a run that fails or is stopped leaves the file there as it was.
struct Replacement {
  int fd = -1;             // the new file, for reading and writing
  char* name = nullptr;    // the new file's own name, while it has one
  char* target = nullptr;  // the name it takes: the one given, or the file a link there leads to
};
enum class Made { made, in_place, failed };
// Makes the new file in the folder of the file at path, with that file's
// permissions and owner where it can, or else those a new file gets.
// in_place: path names no file that another can take the place of (a
// device, or a link into /proc), or a file that can be written in a folder
// that may take no new file, and is written as it is; failed: the file
// cannot be written, or there is none and its folder takes no new file.
Made open_replacement(const char* path, Replacement& r);
// Closes the new file and gives it the target's name; false, and the new
// file gone, when either fails.
bool put_in_place(Replacement& r);
// Closes the new file and removes it.
void discard(Replacement& r);

// Reads up to n bytes: how many, 0 at the end, -1 on failure. A read that a
// signal interrupts is made again, and an input left non-blocking by whoever
// opened it is waited for.
std::ptrdiff_t read(int fd, void* buf, std::size_t n);
// Reads up to n bytes at offset, without moving fd: how many, -1 on failure.
std::ptrdiff_t read_at(int fd, void* buf, std::size_t n, std::int64_t offset);
// Writes all n bytes, as often as it takes: 0, or the error that stopped it.
// An output left non-blocking by whoever opened it is waited for.
int write_all(int fd, const char* p, std::size_t n);
// Writes all n bytes at offset, without moving fd: 0, or the error.
int write_all_at(int fd, const void* p, std::size_t n, std::int64_t offset);

// The full name of the file name names, from the root (on Windows, with
// its drive, and / between the folders), from the heap (std::free it); null
// when it has none or there is no room.
char* full_path(const char* name);

// Where temporary files go: $TMPDIR (on Windows, %TMP%), else the system's.
const char* temporary_directory();
// A new file there, for reading and writing, that no other program can open
// and that is gone once it is closed; -1 when none can be made.
int open_temporary();

enum class Kind { regular, directory, pipe, device, block, other };
struct Status {
  Kind kind = Kind::other;
  std::uint64_t size = 0;  // of a regular file
};
bool status(int fd, Status& s);
// Whether a and b are the same file.
bool same_file(int a, int b);
// Cuts the file to nothing, where it stands.
bool truncate(int fd);
// Makes the file bytes long, where it stands: what it gains reads as zeros
// and takes no room where the file system can hold holes.
bool set_size(int fd, std::uint64_t bytes);
// Whether writes go to the end of the file whatever its offset.
bool appending(int fd);

enum class From { start, here, end, hole, data };
// Moves fd to offset counted from the start, from where it stands or from its
// end; or to the hole or the data at or after offset (the end when there is
// none). The new offset, or -1 where that cannot be done or told.
std::int64_t seek(int fd, std::int64_t offset, From from);

// Offsets below this one a regular file can hold bytes at, for this process.
std::uint64_t largest_file();

// Writes a message on standard error, in one write: into files and pipes
// as its bytes, and on Windows at a console as its characters (its UTF-8
// as UTF-16), as the text of standard output goes there.
void message(std::string_view text);
// The same, made of printf's format and arguments.
void message(const char* format, ...) KLIMP_PRINTF_LIKE(1, 2);

// Whether fd is a terminal (on Windows, a console).
bool is_terminal(int fd);
// Whether the terminal at fd shows any UTF-8 text the program writes,
// whatever the locale says: so it is on Windows, where the program writes
// it to the console as UTF-16.
bool terminal_shows_utf8(int fd);
// Whether the terminal at fd acts on the escape sequences of colours; on
// Windows it is asked to, where the console can.
bool terminal_colors(int fd);

// From now on a write past the file size limit (ulimit -f) fails, and gets
// the program's message, instead of ending the program by a signal.
void fail_writes_past_file_limit();
// From now on the signals that end the program from outside (Ctrl-C, and on
// POSIX systems SIGTERM and SIGHUP, each unless it is ignored) write reset
// to fd before it ends as they do by default. reset must stay valid until
// the program ends.
void end_color_on_signal(int fd, std::string_view reset);

// A pipe at fd holds this many bytes, where the system allows; else as it was.
void widen_pipe(int fd, int bytes);

// A monotonic clock, in nanoseconds.
std::uint64_t now_ns();

}  // namespace klimp::sys
