// Growable memory that says when there is no more: the run paths never use
// an allocation that throws, so a full heap is the program's own "No enough
// memory." and never an abort.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace klimp {

struct Buffer {
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { std::free(data); }

  // Room for at least n bytes in all; false (and nothing changed) when the
  // heap has none.
  bool reserve(std::size_t n) {
    if (n <= capacity) return true;
    std::size_t want = capacity < 256 ? 256 : capacity;
    while (want < n) want = want > (SIZE_MAX >> 1) ? n : want * 2;
    void* p = std::realloc(data, want);
    if (p == nullptr) return false;
    data = static_cast<std::uint8_t*>(p);
    capacity = want;
    return true;
  }
  bool append(const void* p, std::size_t n) {
    if (n == 0) return true;
    if (!reserve(size + n)) return false;
    std::memcpy(data + size, p, n);
    size += n;
    return true;
  }
  bool assign(const void* p, std::size_t n) {
    size = 0;
    return append(p, n);
  }
  void clear() { size = 0; }
  const char* chars() const { return reinterpret_cast<const char*>(data); }
  char* chars_mut() { return reinterpret_cast<char*>(data); }

  std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t capacity = 0;
};

}  // namespace klimp
