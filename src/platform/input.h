// The input file of a run: opened by name, or standard input for "-", and
// read in blocks that a signal cannot cut short and that are waited for
// when it was left non-blocking. What cannot be read twice (a pipe) is kept
// in a spool where it must be: to be read again, or for its last bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/spool.h"

namespace klimp {

// What a run returns when its input cannot be opened, before it writes
// anything: the command line says "Can't open NAME ." (and at a terminal
// may add a line) and ends with status 1.
inline constexpr int input_not_opened = 2;

struct Input {
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens name ("-": standard input, which is only borrowed). Returns false
  // when it cannot be opened or is a directory.
  bool open(const char* name);

  // no_room: what is read cannot be kept (see keep and keep_last).
  enum class Read { ok, end, error, no_room };
  // Reads up to n bytes into buf; Read::end only at the end of the input.
  Read some(std::uint8_t* buf, std::size_t n, std::size_t& got);

  // From now on what is read is kept too where the input cannot be read
  // again by seeking back: a pipe, a terminal, /proc's files (whose bytes
  // are made anew at each reading).
  void keep();
  // Goes back to where the input stood when opened: by seeking, or to what
  // was kept. False when it cannot.
  bool reread();
  // Reads the input to its end and keeps its last n bytes, of those at or
  // after offset from; the reads after it give those bytes, the first of
  // them at offset first.
  Read keep_last(std::uint64_t n, std::uint64_t from, std::uint64_t& first, std::uint8_t* buf, std::size_t bufsize);
  // Moves to offset; an input that cannot seek (a pipe) is read up to it
  // instead, through buf, and a file or disk that cannot seek that far ends
  // before it. Offsets count from where the input stood when it was opened:
  // for standard input, where the caller left it.
  Read skip_to(std::uint64_t offset, std::uint8_t* buf, std::size_t bufsize);
  // Whether skip_to cannot reach offset: the input seeks, but not that far,
  // and has no end before it (a device such as /dev/zero past 2^63), where
  // reading to reach it would never end.
  bool beyond_reach(std::uint64_t offset);
  // The bytes from where the input stood on to its end, where it can seek;
  // false for a pipe.
  bool size(std::uint64_t& bytes) const;
  // Whether the input has a byte at offset, read without moving it: the
  // size a file reports may be wrong (those of /proc and /sys are).
  bool has_byte_at(std::uint64_t offset) const;
  // The first n bytes, read without moving where the input can seek; from
  // a pipe they are read (and the offsets of skip_to and keep_last then
  // count from where they end). False when there are fewer.
  bool head(std::uint8_t* buf, std::size_t n, bool& consumed);
  int fd() const { return fd_; }
  // Of a file with holes: where the hole at or after offset begins (its
  // end when there is none), and where the data after offset begins (its
  // end when none follows). False where the file cannot tell.
  bool hole_from(std::uint64_t offset, std::uint64_t& hole) const;
  bool data_from(std::uint64_t offset, std::uint64_t& data) const;
  // Moves to offset, which the next read starts at.
  bool seek(std::uint64_t offset);

 private:
  bool has_end() const;
  bool ask(std::uint64_t offset, bool data, std::uint64_t& answer) const;

  int fd_ = -1;
  bool owned_ = true;
  std::int64_t base_ = 0;  // where the input stood when opened
  // What was kept, and then read from it: the bytes left, from offset at
  // on, round the spool's end back to its start (a ring of the last bytes).
  Spool kept_;
  bool keeping_ = false;
  bool replaying_ = false;
  std::uint64_t replay_at_ = 0, replay_left_ = 0;
};

}  // namespace klimp
