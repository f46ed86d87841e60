// Preloaded into a program under test: read() on the input (any descriptor
// past the standard three) fails with EIO once KLIMP_FAIL_READ_AFTER bytes
// have been read, as a failing disk or a broken device would.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static const char* const limit_text = std::getenv("KLIMP_FAIL_READ_AFTER");
  static const long long limit = limit_text ? std::atoll(limit_text) : -1;
  static long long seen = 0;
  if (fd < 3 || limit < 0) return real(fd, buf, n);
  if (seen >= limit) {
    errno = EIO;
    return -1;
  }
  if (static_cast<long long>(n) > limit - seen) n = static_cast<size_t>(limit - seen);
  const ssize_t got = real(fd, buf, n);
  if (got > 0) seen += got;
  return got;
}
