// Preloaded into a program under test: fstat() reports KLIMP_STAT_SIZE as
// the size of a regular file past the standard descriptors, whatever it
// holds, as /proc (0) and /sys (4096) do, or as a file that grew or shrank
// once asked; read() on one ends after KLIMP_END_AFTER bytes, as a file cut
// short while it is read. pread() sees the file as it is.
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace {

long long number(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::atoll(text) : -1;
}

}  // namespace

extern "C" int fstat(int fd, struct stat* info) {
  using Fstat = int (*)(int, struct stat*);
  static const Fstat real = reinterpret_cast<Fstat>(dlsym(RTLD_NEXT, "fstat"));
  static const long long size = number("KLIMP_STAT_SIZE");
  const int r = real(fd, info);
  if (r == 0 && fd >= 3 && size >= 0 && S_ISREG(info->st_mode)) info->st_size = off_t(size);
  return r;
}

extern "C" ssize_t read(int fd, void* buf, size_t n) {
  using Read = ssize_t (*)(int, void*, size_t);
  static const Read real = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
  static const long long end = number("KLIMP_END_AFTER");
  static long long seen = 0;
  if (fd < 3 || end < 0) return real(fd, buf, n);
  if (static_cast<long long>(n) > end - seen) n = static_cast<size_t>(end - seen);
  if (n == 0) return 0;
  const ssize_t got = real(fd, buf, n);
  if (got > 0) seen += got;
  return got;
}
