// An input read a block ahead by a thread of its own, so that the system's
// copy of the next block overlaps the work on this one: a dump read back
// costs the larger of the two, not their sum. Only for a regular file,
// whose reads never wait for another program; any other input, or where no
// thread can be had, is read in place.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/buffer.h"
#include "platform/input.h"

namespace klimp {

struct ReadAhead {
  static constexpr std::size_t ahead_block = std::size_t(1) << 20;
  // Reads in with blocks of size bytes; ahead: by a thread where it can.
  ReadAhead(Input& in, std::uint8_t* block, std::size_t size, bool ahead);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();

  // The next block and what its read returned; data stays valid until the
  // next call.
  Input::Read next(const std::uint8_t*& data, std::size_t& got);

 private:
  static void* reader(void* self);

  Input& in_;
  std::uint8_t* own_;  // the caller's block, read into in place
  std::size_t size_;
  bool threaded_ = false;
  Buffer blocks_;  // two blocks, filled in turn by the thread
  std::size_t got_[2] = {};
  Input::Read read_[2] = {};
  pthread_t thread_{};
  sem_t free_, filled_;
  std::atomic<bool> stop_{false};  // the caller stops taking blocks: the thread ends
  int next_ = 0;                   // the block the caller takes next
  bool holding_ = false;           // the caller has a block
  bool ended_ = false;             // the thread has read its last block
  Input::Read last_ = Input::Read::end;
};

}  // namespace klimp
