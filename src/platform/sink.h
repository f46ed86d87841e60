// The output sink: a large buffer that the formats fill and that goes out
// in big writes to a file or a pipe, or at once to a terminal. Where it can,
// a thread of its own writes one buffer while the formats fill the other,
// so that a dump costs the larger of formatting and writing, not their sum.
#pragma once

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace klimp {

struct Sink {
  Sink() = default;
  Sink(const Sink&) = delete;
  Sink& operator=(const Sink&) = delete;
  ~Sink();

  // Takes a buffer for lines of at most longest_line bytes, written to fd.
  // Returns false when there is no memory for it. Without room on the heap,
  // a small static buffer serves lines that fit it; without room for a
  // second buffer or a thread, it writes from the one buffer itself.
  bool open(int fd, std::size_t longest_line);

  // Where the next lines go: two of the longest lines fit there, and bytes
  // more before the mark. What is buffered goes out first when less is
  // left, so that a kernel need not be called for a few lines.
  char* room(std::size_t bytes = 0) {
    if (cursor + bytes > mark_) flush();
    return cursor;
  }
  // How many lines of line_bytes each fit from room() on (at least one).
  std::size_t fits(std::size_t line_bytes) const {
    return std::size_t(mark_ - cursor) / line_bytes + 1;
  }

  // Hands what is buffered to be written. Returns false once any write has
  // failed; from then on output is discarded.
  bool flush();
  // Writes out what is buffered and waits until it is written. Returns false
  // when any write has failed.
  bool finish();
  // Appends n bytes, through the buffer; nothing once a write has failed.
  void put(const char* p, std::size_t n);
  // Appends n zero bytes; nothing once a write has failed.
  void zeros(std::uint64_t n);
  // Whether the output can move to an offset: a file, not a pipe, and not
  // opened for appending.
  bool seekable() const;
  // Writes out what is buffered and moves the output to offset. Returns
  // false when that fails; the output cannot hold a byte at an offset the
  // seek refuses.
  bool seek(std::uint64_t offset);
  // Whether the output could be moved to offset, asked without moving it:
  // what is buffered is written first. False also when a write failed.
  bool reaches(std::uint64_t offset);
  bool failed() const { return failed_.load(std::memory_order_acquire); }
  // The error of the write that failed.
  int error() const { return error_; }
  // Whether output is a terminal, where lines should go out as they come.
  bool live() const { return live_; }

  char* cursor = nullptr;  // the end of what is buffered

 private:
  void write_out(const char* p, std::size_t n);
  bool grow();
  void hand_over(bool everything);
  void start_writer();
  void wait_written();
  void choose_writer();
  static void* writer(void* self);

  static constexpr int buffers = 4;
  char* owned_[buffers] = {};  // from the heap
  int current_ = 0;
  std::size_t size_ = 0;  // of each big buffer
  std::size_t block_bytes_ = 0;  // what goes out in one write
  std::size_t longest_ = 0;
  bool grow_ = false;     // in the small buffer, and the big one not yet tried
  bool regular_ = false;  // the output is a file
  char* buf_ = nullptr;   // the one being filled
  char* mark_ = nullptr;  // past this, the next line may not fit
  char* end_ = nullptr;   // where the room for the longest line ends
  int fd_ = 1;
  std::atomic<bool> failed_{false};
  int error_ = 0;
  bool live_ = false;

  // The writer thread: it takes the buffers in turn, each when `ready_` is
  // posted with its length in jobs_, and posts `done_` when it has written
  // one. A buffer is filled again only after those after it: by then it has
  // left the writer's own cache, and filling it costs no more than a write
  // to memory.
  bool thread_wanted_ = false;  // a file: the writer starts at the first full buffer
  bool threaded_ = false;
  pthread_t thread_{};
  sem_t ready_{}, done_{};
  std::size_t jobs_[buffers] = {};
  bool stop_ = false;

  // Whether the thread pays depends on the machine: where the cores share
  // little cache, every byte the writer reads costs the formatter a miss,
  // and writing from this thread is faster. So the two ways take turns in
  // short trials now and then, each timed over the same number of buffers,
  // and the faster one writes until the next trial.
  bool direct_ = false;            // the writer exists but this thread writes
  std::uint64_t handed_ = 0;       // buffers handed over since the writer started
  std::uint64_t trial_start_ = 0;  // ns, when the current trial window began
  std::uint64_t spent_[2] = {};    // ns in this round's windows: direct, threaded
};

}  // namespace klimp
