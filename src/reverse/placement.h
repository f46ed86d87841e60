// Where the bytes of a dump read back go: one after the other, or (with
// --at-addresses) each line at the offset it names, by seeking the output
// where it can and by zeros (forward only) where it cannot. Into a file, a
// long run of zeros past what it holds becomes a hole. A placement that only
// checks asks the same of the output and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"
#include "platform/sink.h"

namespace klimp {

// Why a line cannot go where it names.
inline constexpr const char* beyond = "the address lies beyond what the output can hold";

struct Placement {
  Placement(Sink& out, int fd, bool at_addresses, bool writing);

  // Makes the output ready for size bytes at address: null, or why not
  // ("" after a failed write).
  const char* move_to(std::uint64_t address, std::uint64_t size);
  // n bytes where the output stands.
  void put(const std::uint8_t* bytes, std::size_t n);
  // n bytes that the caller has put into the output itself.
  void advance(std::uint64_t n);
  // n bytes of copies of line, after move_to(next, n); false without memory
  // for them, in scratch.
  bool repeat(const Buffer& line, std::uint64_t n, Buffer& scratch);
  // Writes out what is buffered, and makes the file as long as a hole at
  // its end asks. False when that fails.
  bool finish();

  Sink& out;
  const bool at_addresses;
  const bool writing;
  const bool seekable;
  const std::uint64_t limit;  // a regular file takes no byte at or past this
  bool started = false;
  std::uint64_t next = 0;   // the address of the next byte
  std::uint64_t pos = 0;    // where the output stands, with at_addresses
  std::uint64_t reach = 0;  // a seekable output is known to take bytes below this

 private:
  void wrote_up_to_pos();

  const int fd_;
  std::uint64_t origin_ = 0;  // the file's offset where pos is 0, one after the other
  std::uint64_t high_;        // past this the file holds nothing yet: zeros need no writing
  std::uint64_t hole_end_ = 0;
};

}  // namespace klimp
