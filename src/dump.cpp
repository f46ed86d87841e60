#include "dump.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "edition.h"
#include "format.h"
#include "input.h"
#include "sink.h"

namespace klimp {
namespace {

constexpr std::size_t read_block = std::size_t(64) << 10;
constexpr std::uint32_t bsave_header = 7;

// The read block when the heap has no room for the big one.
std::uint8_t small_block[4096];

// Memory from the heap, given back when the dump ends.
struct Owned {
  explicit Owned(std::size_t n) : p(static_cast<std::uint8_t*>(std::malloc(n))) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { std::free(p); }
  std::uint8_t* p;
};

}  // namespace

int dump(const char* name, const Settings& settings) {
  // Everything the dump needs is had before the file is opened.
  const int w = settings.line_length();
  // A line of up to 16 bytes needs no heap.
  std::uint8_t fixed_line[edition::fixed_width];
  const bool fixed = w <= edition::fixed_width;
  Owned owned_line(fixed ? 0 : std::size_t(w));
  std::uint8_t* const line = fixed ? fixed_line : owned_line.p;
  Owned owned_block(read_block);
  std::uint8_t* block = owned_block.p;
  std::size_t block_size = read_block;
  if (!block) {
    block = small_block;
    block_size = sizeof small_block;
  }
  Sink out;
  const bool have_sink = out.open(STDOUT_FILENO, longest_line(settings));
  Format f{settings, out};
  if (!line || !block || !have_sink || !f.ready()) {
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }

  Input in;
  if (!in.open(name)) {
    std::fprintf(stderr, "Can't open %s .\n", name);
    return 1;
  }

  std::uint32_t addr = settings.addr, end_addr = settings.end_addr;
  if (settings.bsave) {
    addr += bsave_header;
    end_addr += bsave_header;
  }
  if (settings.ef && end_addr < addr) {
    std::fputs("Illegal address specification.\n", stderr);
    return 1;
  }

  auto read_failed = [&] {
    if (!out.finish()) {
      std::fputs("Can't write output.\n", stderr);
    } else {
      std::fprintf(stderr, "Can't read %s .\n", name);
    }
    return 1;
  };

  // The header first: an input read up to the start may fail on the way.
  std::uint64_t disp_addr = addr;
  start(f, disp_addr);
  using Read = Input::Read;
  if (in.skip_to(addr, block, block_size) == Read::error) return read_failed();

  // With an end address nothing past it is read.
  std::uint64_t remaining =
      settings.ef ? std::uint64_t(end_addr) - addr + 1 : std::numeric_limits<std::uint64_t>::max();
  const std::size_t width = std::size_t(w);
  std::size_t count = 0;  // bytes held in line
  while (remaining > 0 && !out.failed()) {
    std::size_t got = 0;
    const Read r = in.some(block, std::size_t(std::min<std::uint64_t>(remaining, block_size)), got);
    if (r == Read::end) break;
    if (r == Read::error) {
      if (count > 0) disp(f, line, int(count), disp_addr);
      return read_failed();
    }
    remaining -= got;
    const std::uint8_t* p = block;
    if (count > 0) {  // finish the line begun in the previous block
      const std::size_t take = std::min(width - count, got);
      std::memcpy(line + count, p, take);
      count += take;
      p += take;
      got -= take;
      if (count < width) continue;  // nothing new to show yet
      disp_lines(f, line, 1, disp_addr);  // a full line: the kernels take it
      disp_addr += width;
      count = 0;
    }
    const std::size_t full = got / width;
    disp_lines(f, p, full, disp_addr);
    disp_addr += full * width;
    p += full * width;
    count = got - full * width;
    std::memcpy(line, p, count);
    if (out.live()) out.flush();
  }
  if (count > 0) disp(f, line, int(count), disp_addr);
  end(f);
  if (!out.finish()) {
    std::fputs("Can't write output.\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace klimp
