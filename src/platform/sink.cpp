#include "platform/sink.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/system.h"

namespace klimp {
namespace {

// Big writes to files; to a device (/dev/null, a terminal) a buffer small
// enough to stay in cache costs least. Into a pipe, a quarter of what it is
// widened to: a writer holds the pipe's lock while it copies, so the reader
// drains one part while the next is copied (writes of the whole pipe took
// 1.1-1.5x the time into cat).
constexpr std::size_t big_block = std::size_t(1) << 20;
constexpr std::size_t device_block = std::size_t(64) << 10;
constexpr int pipe_bytes = 1 << 20;
constexpr std::size_t pipe_block = pipe_bytes / 4;
constexpr std::size_t store_slack = 64;  // wide stores run a little past the text
constexpr std::size_t page = 4096;       // writes into a file in whole pages

// What a dump falls back to when the heap has no room for the big buffer:
// short lines fit a small one, only slower.
alignas(64) char small_buffer[16384];

// The trials of the two ways of writing: after the ring's first round, and
// then once in each round of buffers (a GiB, in case the disk's pace has
// changed), four windows of as many buffers each, direct and threaded by
// turns.
constexpr std::uint64_t trial_window = 8;
constexpr std::uint64_t trial_round = 1024;

void take(sem_t& s) {
  while (sem_wait(&s) != 0 && errno == EINTR) {
  }
}

}  // namespace

Sink::~Sink() {
  if (threaded_) {
    for (int i = 0; i < buffers - 1; ++i) take(done_);
    stop_ = true;
    sem_post(&ready_);
    pthread_join(thread_, nullptr);
    sem_destroy(&ready_);
    sem_destroy(&done_);
  }
  for (char* p : owned_) std::free(p);
}

bool Sink::open(int fd, std::size_t longest_line) {
  // Room for two lines past the mark: the AVX2 path writes two at once.
  const std::size_t tail = 2 * longest_line + store_slack;
  sys::Status info;
  const bool known = sys::status(fd, info);
  block_bytes_ = big_block;
  if (known && info.kind == sys::Kind::device) block_bytes_ = device_block;
  if (known && info.kind == sys::Kind::pipe) block_bytes_ = pipe_block;
  size_ = block_bytes_ + tail;
  longest_ = longest_line;
  fd_ = fd;
  live_ = sys::is_terminal(fd);
  regular_ = known && info.kind == sys::Kind::regular;
  if (tail < sizeof small_buffer / 2) {
    // A small dump never asks for more: the big buffer comes with the
    // first flush of this one.
    buf_ = small_buffer;
    mark_ = buf_ + (sizeof small_buffer - tail);
    grow_ = true;
  } else if (!grow()) {
    return false;
  }
  end_ = mark_ + longest_line;
  cursor = buf_;
  return true;
}

bool Sink::grow() {
  grow_ = false;
  owned_[0] = static_cast<char*>(std::malloc(size_));
  if (owned_[0] == nullptr) return false;
  buf_ = owned_[0];
  mark_ = buf_ + block_bytes_;
  end_ = mark_ + longest_;
  // A wider pipe means fewer wake-ups of the reader.
  sys::widen_pipe(fd_, pipe_bytes);
  // A file is written by a thread of its own, from the big buffer's first
  // flush on: the copy into the page cache then overlaps the formatting. A
  // pipe gains nothing by it (its reader sets the pace, and a third core
  // only moves the bytes once more), nor does /dev/null, and a terminal
  // gets each block at once.
  thread_wanted_ = regular_;
  return true;
}

void Sink::start_writer() {
  bool all = true;
  for (int i = 1; i < buffers && all; ++i) {
    owned_[i] = static_cast<char*>(std::malloc(size_));
    all = owned_[i] != nullptr;
  }
  if (all && sem_init(&ready_, 0, 0) == 0) {
    if (sem_init(&done_, 0, buffers - 1) == 0) {
      pthread_attr_t attr;
      pthread_attr_init(&attr);
      pthread_attr_setstacksize(&attr, std::size_t(64) << 10);  // it only calls write()
      threaded_ = pthread_create(&thread_, &attr, &Sink::writer, this) == 0;
      pthread_attr_destroy(&attr);
      if (!threaded_) sem_destroy(&done_);
    }
    if (!threaded_) sem_destroy(&ready_);
  }
  if (!threaded_) {
    for (int i = 1; i < buffers; ++i) {
      std::free(owned_[i]);
      owned_[i] = nullptr;
    }
  }
}

void Sink::write_out(const char* p, std::size_t n) {
  if (n == 0 || failed()) return;
  if (const int e = sys::write_all(fd_, p, n)) {
    error_ = e;
    failed_.store(true, std::memory_order_release);
  }
}

void* Sink::writer(void* self) {
  Sink& s = *static_cast<Sink*>(self);
  for (int i = 0;; i = (i + 1) % buffers) {
    take(s.ready_);
    if (s.stop_) return nullptr;
    s.write_out(s.owned_[i], s.jobs_[i]);
    sem_post(&s.done_);
  }
}

bool Sink::flush() {
  hand_over(false);
  return !failed();
}

// Hands what is buffered to be written and goes on in a free buffer. Into a
// file only whole pages go, the rest carried to the next buffer, unless
// everything is to go now.
void Sink::hand_over(bool everything) {
  if (thread_wanted_ && buf_ == owned_[0]) {
    thread_wanted_ = false;
    start_writer();
  }
  const std::size_t n = std::size_t(cursor - buf_);
  const std::size_t carry = everything || !regular_ || n < page ? 0 : n % page;
  const std::size_t send = n - carry;
  if (!threaded_ || direct_) {
    write_out(buf_, send);
  } else if (send > 0) {
    jobs_[current_] = send;
    sem_post(&ready_);
    current_ = (current_ + 1) % buffers;
    take(done_);
  }
  if (threaded_ && send > 0 && !everything) choose_writer();
  char* next = threaded_ ? owned_[current_] : buf_;
  char* const from = buf_ + send;
  if (grow_ && !everything) {
    if (grow()) next = buf_;  // the big buffer from now on; else the small one stays
  } else if (next != buf_) {
    mark_ = next + (mark_ - buf_);
    end_ = next + (end_ - buf_);
    buf_ = next;
  }
  std::memmove(next, from, carry);
  cursor = next + carry;
}

// Waits until the writer has written every buffer but the one being filled.
void Sink::wait_written() {
  for (int i = 0; i < buffers - 1; ++i) take(done_);
  for (int i = 0; i < buffers - 1; ++i) sem_post(&done_);
}

// Called after each buffer handed over while the writer exists: times the
// trial windows and, at the end of a round's trial, keeps the faster way.
// A threaded window ends when its last buffer is written, so that the
// writing it left queued counts in its time.
void Sink::choose_writer() {
  const std::uint64_t n = ++handed_;
  if (n < buffers) return;  // the ring's first round: its buffers' first touch
  const std::uint64_t at = (n - buffers) % trial_round;
  if (at % trial_window != 0 || at > 4 * trial_window) return;
  if (!direct_) wait_written();
  const std::uint64_t now = sys::now_ns();
  if (at > 0) spent_[(at / trial_window - 1) % 2] += now - trial_start_;
  if (at < 4 * trial_window) {
    direct_ = at / trial_window % 2 == 0;
    trial_start_ = now;
  } else {
    // The thread must pay for its second core: a tie goes to one thread.
    direct_ = spent_[1] * 20 > spent_[0] * 19;
    spent_[0] = spent_[1] = 0;
  }
}

bool Sink::finish() {
  thread_wanted_ = false;  // the last buffer needs no thread
  hand_over(true);
  if (threaded_) wait_written();
  return !failed();
}

void Sink::put(const char* p, std::size_t n) {
  while (n > 0 && !failed()) {
    if (cursor >= end_) flush();
    const std::size_t k = std::min(n, std::size_t(end_ - cursor));
    std::memcpy(cursor, p, k);
    cursor += k;
    p += k;
    n -= k;
  }
}

void Sink::zeros(std::uint64_t n) {
  while (n > 0 && !failed()) {
    if (cursor >= end_) flush();
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, std::uint64_t(end_ - cursor)));
    std::memset(cursor, 0, k);
    cursor += k;
    n -= k;
  }
}

bool Sink::seekable() const {
  sys::Status info;
  return sys::status(fd_, info) && (info.kind == sys::Kind::regular || info.kind == sys::Kind::block) &&
         !sys::appending(fd_);
}

bool Sink::seek(std::uint64_t offset) {
  if (!finish()) return false;
  // An offset past what an offset holds would come back as another one.
  return offset <= std::uint64_t(INT64_MAX) &&
         sys::seek(fd_, std::int64_t(offset), sys::From::start) == std::int64_t(offset);
}

bool Sink::reaches(std::uint64_t offset) {
  if (!finish()) return false;
  const std::int64_t here = sys::seek(fd_, 0, sys::From::here);
  if (here < 0 || offset > std::uint64_t(INT64_MAX)) return false;
  const bool ok = sys::seek(fd_, std::int64_t(offset), sys::From::start) == std::int64_t(offset);
  return sys::seek(fd_, here, sys::From::start) == here && ok;
}

}  // namespace klimp
