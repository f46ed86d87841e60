// A plain writer: BYTES bytes of text to standard output in write()s of
// BLOCK bytes (default 1 MiB) from one buffer, and nothing else; a pipe is
// widened to PIPE bytes first when given (0: left alone), as klimp does; the
// first write is of FIRST bytes when given, as klimp's is of its small first
// buffer. The floor that a dump of as many bytes to the same sink can be
// held against.
//   plain_writer BYTES [BLOCK [PIPE [FIRST]]]
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: plain_writer BYTES [BLOCK [PIPE [FIRST]]]\n", stderr);
    return 2;
  }
  unsigned long long left = std::strtoull(argv[1], nullptr, 10);
  const std::size_t block = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::size_t(1) << 20;
  if (argc > 3 && std::atoi(argv[3]) > 0) (void)fcntl(1, F_SETPIPE_SZ, std::atoi(argv[3]));
  std::size_t next = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : block;
  if (next == 0 || next > block) next = block;
  std::vector<char> buf(block);
  for (std::size_t i = 0; i < block; ++i) buf[i] = i % 74 == 73 ? '\n' : char('0' + i % 10);
  while (left > 0) {
    std::size_t n = left < next ? std::size_t(left) : next;
    next = block;
    const char* p = buf.data();
    while (n > 0) {
      const ssize_t w = write(1, p, n);
      if (w <= 0) return 1;
      p += w;
      n -= std::size_t(w);
      left -= std::size_t(w);
    }
  }
  return 0;
}
