// The text column's encoding read from the bytes themselves (--encoding=auto):
// each line is shown in UTF-8, in Shift-JIS, or as ASCII where its bytes
// are neither. Every line's bytes are counted once, as the one and the
// other encoding reads them; a line is in an encoding where its own bytes
// read as one, and so do those of about 64 bytes of lines before it or
// after it, of the lines read so far, or it goes on a stretch in that
// encoding: a stretch of text is read from its first line to its last, and
// a line of other bytes that happens to read as text is not.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"
#include "base/settings.h"

namespace klimp::text {

// How the bytes of some lines read in UTF-8 and in Shift-JIS: bytes of
// characters of more than one byte (and half-width katakana), and bytes
// from 0x80 up that are none; and the control bytes that text seldom has,
// which show as dots in every encoding, but in a stretch of them tell
// random bytes from Shift-JIS text.
struct Counts {
  std::uint32_t utf8 = 0, utf8_bad = 0;
  std::uint32_t sjis = 0, sjis_bad = 0;
  std::uint32_t controls = 0;
  bool high = false;  // a byte from 0x7f up: a line without one shows alike in every encoding
};

// The encoding of a line with these counts, and these of the lines up to it
// and from it on, after a line in previous: UTF-8, Shift-JIS or ASCII
// (neither).
Encoding encoding_of(const Counts& line, const Counts& before, const Counts& after, Encoding previous);

struct Detector {
  // Prepares for lines of width bytes; false when there is no memory.
  bool open(int width);

  // The next lines to decide: count lines of width bytes at data, the last
  // of them last_size bytes long (a short last line).
  void take(const std::uint8_t* data, std::size_t count, int last_size);
  // How many of those lines, from the next undecided one on, show in one
  // encoding, and which; 0 when all of them are decided.
  std::size_t next_run(Encoding& encoding);

 private:
  void count_line(Counts& c, const std::uint8_t* p, std::size_t n);
  Encoding decide(std::uint64_t line);
  Counts& at(std::uint64_t line) { return reinterpret_cast<Counts*>(ring_.data)[line % ring_size_]; }  // lo_ to hi_

  int width_ = 0;
  std::uint64_t context_ = 1;  // lines on either side of the one decided
  std::uint64_t ring_size_ = 3;
  Buffer ring_;
  // The lines taken: base_ is the first one's number.
  const std::uint8_t* data_ = nullptr;
  std::uint64_t base_ = 0, end_ = 0;
  int last_size_ = 0;
  std::uint64_t next_ = 0;  // the next line to decide
  // The windows: the lines before the one decided, from lo_, and those
  // after it, up to hi_ (excluded), each with that line, and the sums of
  // their counts.
  std::uint64_t lo_ = 0, before_end_ = 0, after_start_ = 0, hi_ = 0;
  Counts before_, after_;
  Encoding run_ = Encoding::ascii;  // the encoding of the last line decided
  // Where the line before left off: the state of UTF-8 (as its shift), its
  // last byte, and whether that is a Shift-JIS lead byte waiting for its
  // trail byte.
  std::uint8_t utf8_state_ = 0;
  std::uint8_t sjis_before_ = 0, sjis_waiting_ = 0;
};

}  // namespace klimp::text
