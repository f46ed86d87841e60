// Bytes kept for later in bounded memory: in memory up to a limit, beyond
// it in a temporary file that no other program can open and that goes when
// the program ends. Standard input is kept so while a patch is checked
// before it is written, and the last bytes of an input of unknown size.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"

namespace klimp {

struct Spool {
  Spool() = default;
  Spool(const Spool&) = delete;
  Spool& operator=(const Spool&) = delete;
  ~Spool();

  // Writes n bytes at offset at, which is at most size(). False when there
  // is no room for them, in memory or in the temporary file.
  bool write(std::uint64_t at, const std::uint8_t* p, std::size_t n);
  // Reads n bytes at offset at; the n bytes lie below size().
  bool read(std::uint64_t at, std::uint8_t* p, std::size_t n) const;
  std::uint64_t size() const { return size_; }

 private:
  bool spill();

  Buffer memory_;
  int fd_ = -1;  // the temporary file, once memory is not enough
  std::uint64_t size_ = 0;
};

}  // namespace klimp
