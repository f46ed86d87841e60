// The input file of a run: opened by name, or standard input for "-", and
// read in blocks that a signal cannot cut short.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klimp {

struct Input {
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input();

  // Opens name ("-": standard input, which is only borrowed). Returns false
  // when it cannot be opened or is a directory.
  bool open(const char* name);

  enum class Read { ok, end, error };
  // Reads up to n bytes into buf; Read::end only at the end of the input.
  Read some(std::uint8_t* buf, std::size_t n, std::size_t& got);
  // Moves to offset; an input that cannot seek (a pipe) is read up to it
  // instead, through buf.
  Read skip_to(std::uint64_t offset, std::uint8_t* buf, std::size_t bufsize);

 private:
  int fd_ = -1;
  bool owned_ = true;
};

}  // namespace klimp
