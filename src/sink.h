// The output sink: one large buffer that the formats fill and that goes out
// in big writes to a file or a pipe, or line by line to a terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace klimp {

struct Sink {
  // Takes a buffer for lines of at most longest_line bytes, written to fd.
  // Returns false when there is no memory for it.
  bool open(int fd, std::size_t longest_line);

  // Where the next lines go: two of the longest lines fit there.
  char* room() {
    if (cursor > mark_) flush();
    return cursor;
  }
  // How many lines of line_bytes each fit from room() on (at least one).
  std::size_t fits(std::size_t line_bytes) const {
    return std::size_t(mark_ - cursor) / line_bytes + 1;
  }

  // Writes out what is buffered. Returns false once any write has failed;
  // from then on output is discarded.
  bool flush();
  // Appends n bytes, through the buffer.
  void put(const char* p, std::size_t n);
  // Appends n zero bytes.
  void zeros(std::uint64_t n);
  // Whether the output can move to an offset: a file, not a pipe, and not
  // opened for appending.
  bool seekable() const;
  // Writes out what is buffered and moves the output to offset. Returns
  // false when that fails.
  bool seek(std::uint64_t offset);
  bool failed() const { return failed_; }
  // Whether output is a terminal, where lines should go out as they come.
  bool live() const { return live_; }

  char* cursor = nullptr;  // the end of what is buffered

 private:
  std::unique_ptr<char[]> owned_;
  char* buf_ = nullptr;
  char* mark_ = nullptr;  // past this, the next line may not fit
  char* end_ = nullptr;   // where the room for the longest line ends
  int fd_ = 1;
  bool failed_ = false;
  bool live_ = false;
};

}  // namespace klimp
