/*
 * Hands out the input's blocks in order, read on demand or by a thread that fills two slots.
 * Thread and caller each step through slots 0, 1, 0, 1 on their own: free_ counts slots to fill,
 * filled_ slots to take, and these waits keep them off the same slot.
 */
#include "platform/read_ahead.h"

#include <cerrno>

namespace klimp {
namespace {

// A signal can interrupt the wait before anything is taken, so it is retried.
void take(sem_t& s) {
  while (sem_wait(&s) != 0 && errno == EINTR) {
  }
}

}  // namespace

ReadAhead::ReadAhead(Input& in, std::uint8_t* block, std::size_t size, bool ahead)
    : in_(in), own_(block), size_(size) {
  // Fewer, larger blocks: each costs the thread a wake-up.
  if (!ahead || !blocks_.reserve(2 * ahead_block)) return;
  size_ = ahead_block;
  if (sem_init(&free_, 0, 2) != 0) return;
  if (sem_init(&filled_, 0, 0) != 0) {
    sem_destroy(&free_);
    return;
  }
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, std::size_t(64) << 10);  // it only calls read()
  threaded_ = pthread_create(&thread, &attr, &ReadAhead::reader, this) == 0;
  pthread_attr_destroy(&attr);
  if (!threaded_) {
    sem_destroy(&free_);
    sem_destroy(&filled_);
    size_ = size;
    return;
  }
  thread_ = thread;
}

ReadAhead::~ReadAhead() {
  if (!threaded_) return;
  stop_ = true;  // read by the thread after it takes a free block
  sem_post(&free_);
  sem_post(&free_);
  // A read under way must return first; the thread uses the semaphores and blocks until then.
  pthread_join(thread_, nullptr);
  sem_destroy(&free_);
  sem_destroy(&filled_);
}

void* ReadAhead::reader(void* self) {
  auto& r = *static_cast<ReadAhead*>(self);
  for (int k = 0;; k ^= 1) {
    take(r.free_);
    if (r.stop_) return nullptr;
    r.read_[k] = r.in_.some(r.blocks_.data + std::size_t(k) * r.size_, r.size_, r.got_[k]);
    const bool last = r.read_[k] != Input::Read::ok;
    // Posted for an end or error too, or next() would wait forever.
    sem_post(&r.filled_);
    if (last) return nullptr;
  }
}

Input::Read ReadAhead::next(const std::uint8_t*& data, std::size_t& got) {
  if (!threaded_) {

    data = own_;
    return in_.some(own_, size_, got);
  }
  // The thread has exited and posts no more, so the final result is repeated.
  if (ended_) {
    got = 0;
    return last_;
  }
  // Nothing is held at the first call; a post then would let an unread slot be overwritten.
  if (holding_) sem_post(&free_);  // the block handed out last is free again
  take(filled_);
  holding_ = true;
  const int k = next_;
  next_ ^= 1;
  data = blocks_.data + std::size_t(k) * size_;
  got = got_[k];
  if (read_[k] != Input::Read::ok) ended_ = true, last_ = read_[k];
  return read_[k];
}

}  // namespace klimp
