#include "dump/dump.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/edition.h"
#include "dump/format.h"
#include "dump/style.h"
#include "platform/input.h"
#include "platform/output.h"
#include "platform/sink.h"
#include "platform/system.h"
#include "platform/terminal.h"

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

int dump(const char* name, const Settings& given) {
  // The line buffer is had before the file is opened.
  const int w = given.line_length();
  // A line of up to 16 bytes needs no heap.
  std::uint8_t fixed_line[edition::fixed_width];
  const bool fixed = w <= edition::fixed_width;
  Owned owned_line(fixed ? 0 : std::size_t(w));
  std::uint8_t* const line = fixed ? fixed_line : owned_line.p;
  if (!line) {
    sys::message("No enough memory.\n");
    return 1;
  }
  Owned owned_block(read_block);
  std::uint8_t* block = owned_block.p;
  std::size_t block_size = read_block;
  if (!block) {
    block = small_block;
    block_size = sizeof small_block;
  }

  Input in;
  if (!in.open(name)) return input_not_opened;

  // --origin: the address shown of the file's first byte; bsave: that of
  // the byte after the header is its load address. From a pipe the header
  // is read here, and the offsets after it count on from its end.
  std::uint64_t origin = given.origin, consumed = 0, load = 0;
  if (given.origin_bsave) {
    std::uint8_t head[bsave_header];
    bool read = false;
    if (!in.head(head, bsave_header, read) || head[0] != 0xfe) {
      sys::message("%s: --origin=bsave: %s has no BSAVE header\n", edition::program_name.data(), name);
      return 1;
    }
    load = std::uint64_t(head[1] | head[2] << 8);
    origin = load - bsave_header;  // wraps below 7: the sum with an offset after the header does not
    consumed = read ? bsave_header : 0;
  }

  // The range: /S and /E modulo 2^32, or --skip and --length in 64 bits;
  // with /B both count from the end of the header.
  std::uint64_t first = 0;
  std::uint64_t remaining = std::numeric_limits<std::uint64_t>::max();
  bool kept_tail = false;
  const std::uint64_t header = given.bsave ? bsave_header : 0;
  if (given.has_skip || given.has_length) {
    first = header + std::min(given.skip, std::numeric_limits<std::uint64_t>::max() - header);
    // From the end of a file that tells its size truly, by seeking; else
    // (a pipe, the files of /proc and /sys) the last bytes are kept while
    // it is read to its end.
    std::uint64_t size = 0;
    if (given.skip_from_end && in.size(size) && size > 0 && in.has_byte_at(size - 1)) {
      first = std::max(header, size - std::min(size, given.skip));
    } else if (given.skip_from_end) {
      kept_tail = true;
    }
    if (given.has_length) remaining = given.length;
  } else {
    std::uint32_t addr = given.addr, end_addr = given.end_addr;
    addr += std::uint32_t(header);
    end_addr += std::uint32_t(header);
    if (given.ef && end_addr < addr) {
      sys::message("Illegal address specification.\n");
      return 1;
    }
    first = addr;
    if (given.ef) remaining = std::uint64_t(end_addr) - addr + 1;
  }

  // The last bytes kept before the output is opened: where they cannot be,
  // --output's file is left as it was. A temporary file they fill is as
  // full past the file size limit.
  using Read = Input::Read;
  sys::fail_writes_past_file_limit();
  if (kept_tail) {
    const Read r = in.keep_last(given.skip, header - consumed, first, block, block_size);
    first += consumed;
    if (r == Read::no_room) {
      sys::message("%s: --skip: no room in %s to keep the last bytes of %s\n", edition::program_name.data(),
                   sys::temporary_directory(), name);
      return 1;
    }
    if (r != Read::ok) {
      sys::message("Can't read %s .\n", name);
      return 1;
    }
  }

  // An offset that a device which seeks cannot be moved to would be read
  // to for ever.
  if (!kept_tail && in.beyond_reach(std::max(first, consumed) - consumed)) {
    sys::message("%s: --skip: the system cannot seek %s to byte %llu\n", edition::program_name.data(), name,
                 static_cast<unsigned long long>(first));
    return 1;
  }

  // Every address shown stays within 64 bits: a range that passes them is
  // refused before the output is opened, and one without an end (a device)
  // stops with a message at the last address.
  // The first address shown is from + at, whose sum is the true one.
  bool addresses_end = false;
  const std::uint64_t from = given.origin_bsave ? load : origin;
  if (from != 0) {
    const std::uint64_t at = std::max(first, consumed) - (given.origin_bsave ? bsave_header : 0);
    const bool bounded = given.has_length || given.ef;
    if (at > UINT64_MAX - from || (bounded && remaining > 0 && remaining - 1 > UINT64_MAX - from - at)) {
      sys::message("%s: --origin: the addresses of the range would pass 64 bits\n", edition::program_name.data());
      return 1;
    }
    if (remaining > 0 && remaining - 1 > UINT64_MAX - from - at) {
      remaining = UINT64_MAX - from - at + 1;
      addresses_end = true;
    }
  }

  Output output;
  if (!open_output(output, given, Existing::replace, in.fd(), name)) return 1;
  const int fd = output.fd;
  Settings settings = given;
  settle_terminal_defaults(settings, fd);
  Sink out;
  const bool have_sink = out.open(fd, longest_line(settings));
  Format f{settings, out};
  if (!have_sink || !f.ready()) {
    sys::message("No enough memory.\n");
    return 1;
  }
  if (settings.color == Color::always && out.live()) sys::end_color_on_signal(fd, color_reset);
  // A run that fails leaves --output's file as it was.
  auto write_failed = [&] {
    (void)out.finish();
    (void)close_output(output, false);
    report_write_failure(given.output);
    return 1;
  };
  auto read_failed = [&] {
    if (!out.finish()) return write_failed();
    (void)close_output(output, false);
    sys::message("Can't read %s .\n", name);
    return 1;
  };

  // A declaration says how many bytes it holds where the file has as many
  // as it reports (those of /proc and /sys need not), and then no more are
  // read, so that a file that grows meanwhile keeps to it; else the
  // compiler counts them.
  std::uint64_t size = 0;
  const bool declared = settings.mode == mode_c && settings.named;
  const std::uint64_t holds =
      declared && in.size(size) ? std::min(remaining, size > first ? size - first : 0) : 0;
  const bool sized = holds > 0 && in.has_byte_at(first + holds - 1);
  if (sized) remaining = holds;
  switch (set_source(f, name, sized, holds)) {
    case SourceSet::ok: break;
    case SourceSet::no_memory: sys::message("No enough memory.\n"); return 1;
    case SourceSet::unnamed: {
      const char* option = settings.mode == mode_c ? "--embed" : "--incbin";
      sys::message("%s: %s: no name of %s that the source can hold (its full name has '\"', '\\' or a control "
                   "character): give one, %s=PATH\n",
                   edition::program_name.data(), option, name, option);
      return 1;
    }
  }

  // The header first: an input read up to the start may fail on the way.
  first = std::max(first, consumed);  // a pipe's header is behind it
  std::uint64_t disp_addr = first + origin;
  start(f, disp_addr);
  if (!kept_tail && in.skip_to(first - consumed, block, block_size) == Read::error) return read_failed();

  // With an end nothing past it is read.
  const std::size_t width = std::size_t(w);
  std::size_t count = 0;  // bytes held in line
  // Squeezed, a run of zero lines across a hole of the file is not read:
  // two of its lines go through the format as if read, the rest join the run.
  std::uint64_t pos = first;  // the offset of the next byte read
  std::uint64_t hole = 0;     // where the next hole begins
  bool holes = f.squeeze.on && in.hole_from(pos, hole);
  while (remaining > 0) {
    if (out.failed()) return write_failed();
    if (holes && count == 0 && pos >= hole) {
      std::uint64_t data = 0;
      holes = in.data_from(pos, data);
      const std::uint64_t lines = holes && data > pos ? std::min(data - pos, remaining) / width : 0;
      if (lines >= 3) {
        std::memset(line, 0, width);
        for (int k = 0; k < 2; ++k, disp_addr += width) disp_lines(f, line, 1, disp_addr);
        const std::uint64_t skipped = lines - 2;
        f.squeeze.last_address = disp_addr + (skipped - 1) * width;
        disp_addr += skipped * width;
        pos += lines * width;
        remaining -= lines * width;
        if (!in.seek(pos)) return read_failed();
      }
      holes = holes && in.hole_from(std::max(pos, data), hole);
      if (lines >= 3) continue;
    }
    std::size_t got = 0;
    const Read r = in.some(block, std::size_t(std::min<std::uint64_t>(remaining, block_size)), got);
    if (r == Read::end) break;
    if (r == Read::error) {
      if (count > 0) disp(f, line, int(count), disp_addr);
      return read_failed();
    }
    remaining -= got;
    pos += got;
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
  // A file cut short under the size declared: its bytes cannot be read.
  if (sized && pos - first < holds) return read_failed();
  if (addresses_end && remaining == 0) {
    std::size_t got = 0;
    const Read r = in.some(block, 1, got);
    if (r == Read::error) return read_failed();
    if (got > 0) {
      if (!out.finish()) return write_failed();
      (void)close_output(output, false);
      sys::message("%s: --origin: the addresses pass 64 bits: the dump stops at ffffffffffffffff\n", edition::program_name.data());
      return 1;
    }
  }
  end(f);
  if (!out.finish()) return write_failed();
  return close_output(output, true) ? 0 : 1;
}

}  // namespace klimp
