#include "reverse/reverse.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_parser.h"
#include "base/edition.h"
#include "platform/input.h"
#include "kernel/kernel.h"
#include "kernel/unhex_layout.h"
#include "platform/output.h"
#include "platform/read_ahead.h"
#include "platform/sink.h"
#include "platform/system.h"
#include "reverse/placement.h"

namespace klimp {
namespace {

constexpr std::size_t read_block = std::size_t(64) << 10;
// A line of 32767 bytes in colour takes 557 KiB; only plain hex is longer.
constexpr std::size_t longest_line = std::size_t(1) << 20;

// When the heap has no room for the big read block.
std::uint8_t small_block[4096];

constexpr const char* out_of_memory = "";  // told apart by its address

// What one reading of the dump works with.
struct Run {
  const char* name;
  const Settings& settings;
  Input& in;
  Sink& out;
  int fd;
  std::uint8_t* block;
  std::size_t block_size;
};

// Reads the dump once: writing the bytes it shows, or (not writing) only
// finding whether every line of it can be written. Returns 0, or 1 after
// the message of the first line that cannot.
int read_dump(const Run& run, bool writing) {
  const char* const name = run.name;
  const Settings& settings = run.settings;
  Input& in = run.in;
  Sink& out = run.out;
  std::uint8_t* const block = run.block;
  const std::size_t block_size = run.block_size;
  Buffer carry, last, repeated;
  DumpParser parser(settings.reverse_format, settings.view, settings.line_length(), settings.origin);
  const kernel::UnhexLines unhex = kernel::best().unhex16;
  const kernel::UnhexPeerLines unhex_peer = kernel::best().unhex_peer;
  const kernel::UnhexPlainLines unhex_plain = kernel::best().unhex_plain;
  Placement at(out, run.fd, settings.at_addresses, writing);
  bool pending_repeat = false;
  std::size_t star_line = 0;
  // The data line before: whether it may have lost cells at its end.
  bool before_bare = false;
  std::uint64_t before_end = 0;

  auto stop_writing = [&] {
    (void)out.finish();
    report_write_failure(settings.output);
    return 1;
  };
  auto no_memory = [&] {
    if (!out.finish()) return stop_writing();
    sys::message("No enough memory.\n");
    return 1;
  };
  // PROGRAM: NAME:LINE: what is wrong (read as what).
  auto fail = [&](std::size_t line, std::string_view why) {
    if (!out.finish() || why.empty()) return stop_writing();
    char number[24];
    const int digits = std::snprintf(number, sizeof number, "%zu", line);
    const std::string_view title = parser.title();
    Buffer m;
    const bool built = m.append(edition::program_name.data(), edition::program_name.size()) && m.append(": ", 2) &&
                       m.append(name, std::strlen(name)) && m.append(":", 1) && m.append(number, std::size_t(digits)) &&
                       m.append(": ", 2) && m.append(why.data(), why.size()) &&
                       (title.empty() || (m.append(" (read as ", 10) && m.append(title.data(), title.size()) &&
                                          m.append(")", 1))) &&
                       m.append("\n", 1);
    if (!built) return no_memory();
    sys::message(std::string_view(m.chars(), m.size));
    return 1;
  };
  // Fills the run of a "*" up to address with copies of the line before it.
  auto close_run = [&](std::uint64_t address) -> const char* {
    pending_repeat = false;
    if (address < at.next) return "the address after '*' lies before the line it repeats";
    const std::uint64_t n = address - at.next;
    if (n % last.size != 0) return "the address after '*' is not a whole number of lines after the line it repeats";
    if (const char* why = at.move_to(at.next, n)) return why;
    return at.repeat(last, n, repeated) ? nullptr : out_of_memory;
  };
  auto handle = [&](const Decided& d) -> int {
    for (int i = 0; i < d.count; ++i) {
      const DumpLine& l = d.line[i];
      switch (l.kind) {
        case DumpLine::skip: continue;
        case DumpLine::no_memory: return no_memory();
        case DumpLine::error: return fail(l.number, l.why);
        case DumpLine::repeat:
          if (last.size == 0) return fail(l.number, "'*' with no line before it to repeat");
          pending_repeat = true;
          star_line = l.number;
          continue;
        case DumpLine::end:
          if (pending_repeat) {
            if (const char* why = close_run(l.address)) return why == out_of_memory ? no_memory() : fail(l.number, why);
          }
          continue;
        case DumpLine::data: break;
      }
      if (l.has_address) {
        // One after the other, a line that may have lost its end and is
        // followed by a gap would drop bytes without a word.
        if (!settings.at_addresses && before_bare && !pending_repeat && l.address > before_end) {
          return fail(l.number, "a gap after the line before, which may have lost cells: is its end cut off?");
        }
        if (pending_repeat) {
          if (const char* why = close_run(l.address)) return why == out_of_memory ? no_memory() : fail(l.number, why);
        }
        if (const char* why = at.move_to(l.address, l.size)) return fail(l.number, why);
        at.next = l.address;
      } else if (const char* why = at.move_to(at.started ? at.pos : 0, l.size)) {
        return fail(l.number, why);
      }
      at.put(l.bytes, l.size);
      if (!last.assign(l.bytes, l.size)) return no_memory();
      before_bare = l.bare && l.has_address;
      before_end = l.address + l.size;
      if (out.failed()) return stop_writing();
    }
    return 0;
  };

  bool long_line = false;  // carry holds the latest piece of a line too long to hold
  // A large file read ahead by a thread; a small one is read before a
  // thread would start.
  sys::Status input;
  std::uint64_t left = 0;
  const bool ahead = sys::status(in.fd(), input) && input.kind == sys::Kind::regular && in.size(left) &&
                     left > 4 * ReadAhead::ahead_block;
  ReadAhead blocks(in, block, block_size, ahead);
  for (;;) {
    std::size_t got = 0;
    const std::uint8_t* data = nullptr;
    const Input::Read r = blocks.next(data, got);
    if (r == Input::Read::no_room) {
      sys::message("%s: %s: no room in %s to keep the dump while it is checked\n",
                   edition::program_name.data(), name, sys::temporary_directory());
      return 1;
    }
    if (r == Input::Read::error) {
      if (!out.finish()) return stop_writing();
      sys::message("Can't read %s .\n", name);
      return 1;
    }
    if (r == Input::Read::end) break;
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + got;
    while (p < end) {
      // The lines of a plain 16-byte dump straight from the kernel.
      if (carry.size == 0 && !long_line && parser.bulk16() && at.started && !pending_repeat &&
          at.next <= 0xffffffefu && (!at.at_addresses || at.next == at.pos)) {
        char* const o = out.room();
        std::size_t most = out.fits(16);
        if (at.at_addresses && at.seekable) {
          most = at.reach > at.pos ? std::min<std::uint64_t>(most, (at.reach - at.pos) / 16) : 0;
        }
        const std::size_t n =
            most == 0 ? 0 : unhex(p, std::size_t(end - p), std::uint32_t(at.next), reinterpret_cast<std::uint8_t*>(o), most);
        if (n > 0) {
          if (writing) out.cursor = o + 16 * n;
          if (!last.assign(o + 16 * (n - 1), 16)) return no_memory();
          parser.took(n);
          at.advance(16 * n);
          before_bare = false;
          p += kernel::line_16 * n;
          continue;
        }
      }
      // The full lines of a peer's dump, and plain hex, straight from the
      // kernel too.
      if (carry.size == 0 && !long_line && at.started && !pending_repeat && (!at.at_addresses || at.next == at.pos)) {
        if (const kernel::UnhexLayout* layout = parser.bulk_layout()) {
          const std::size_t w = std::size_t(layout->width);
          char* const o = out.room(w + 16);
          std::size_t most = out.fits(w) - 1;
          if (at.at_addresses && at.seekable) most = at.reach > at.pos ? std::min<std::uint64_t>(most, (at.reach - at.pos) / w) : 0;
          const std::size_t n = most == 0 || at.next > 0xffffffffu - w
                                    ? 0
                                    : unhex_peer(*layout, p, std::size_t(end - p), std::uint32_t(at.next),
                                                 reinterpret_cast<std::uint8_t*>(o), most);
          if (n > 0) {
            if (writing) out.cursor = o + w * n;
            if (!last.assign(o + w * (n - 1), w)) return no_memory();
            at.advance(w * n);
            parser.took_peer(n, at.next);
            before_bare = false;
            p += layout->length * n;
            continue;
          }
        } else if (parser.bulk_plain()) {
          char* const o = out.room(64);
          std::size_t most = std::size_t(out.fits(1) - 1);
          if (at.at_addresses && at.seekable) most = at.reach > at.pos ? std::min<std::uint64_t>(most, at.reach - at.pos) : 0;
          std::size_t taken = 0, written = 0;
          const std::size_t n = unhex_plain(p, std::size_t(end - p), reinterpret_cast<std::uint8_t*>(o), most, taken, written);
          if (n > 0) {
            if (writing) out.cursor = o + written;
            at.advance(written);
            parser.took(n);
            before_bare = false;
            p += taken;
            continue;
          }
        }
      }
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (nl == nullptr) {
        if (!carry.append(p, std::size_t(end - p))) return no_memory();
        if (carry.size > longest_line) {
          if (handle(parser.piece(std::string_view(carry.chars(), carry.size), false)) != 0) return 1;
          carry.clear();
          long_line = true;
        }
        break;
      }
      int status = 0;
      if (carry.size == 0 && !long_line) {
        status = handle(parser.line(std::string_view(p, std::size_t(nl - p))));
      } else {
        if (!carry.append(p, std::size_t(nl - p))) return no_memory();
        const std::string_view text(carry.chars(), carry.size);
        status = handle(long_line ? parser.piece(text, true) : parser.line(text));
        carry.clear();
        long_line = false;
      }
      if (status != 0) return status;
      p = nl + 1;
    }
    if (out.live()) out.flush();
    if (out.failed()) return stop_writing();
  }
  if (carry.size > 0 || long_line) {
    const std::string_view text(carry.chars(), carry.size);
    if (handle(long_line ? parser.piece(text, true) : parser.line(text)) != 0) return 1;
  }
  if (handle(parser.finish()) != 0) return 1;
  if (pending_repeat) return fail(star_line, "'*' with no address after it");
  return at.finish() ? 0 : stop_writing();
}

}  // namespace

int reverse(const char* name, const Settings& settings) {
  Buffer owned_block;
  std::uint8_t* block = owned_block.reserve(read_block) ? owned_block.data : small_block;
  const std::size_t block_size = owned_block.data ? read_block : sizeof small_block;
  Input in;
  if (!in.open(name)) return input_not_opened;
  // A patch updates the file in place; a file that holds bytes is written
  // anew only when --replace asks for it, once the dump is known good; a
  // new or empty one takes the bytes only when the whole dump is read.
  const Existing existing = settings.at_addresses || settings.replace ? Existing::keep : Existing::refuse;
  Output output;
  if (!open_output(output, settings, existing, in.fd(), name)) return 1;
  const int fd = output.fd;
  // Appended to, a file takes every write at its end: a patch would land
  // past it, far from the addresses it names.
  sys::Status target;
  const bool holds_bytes = sys::status(fd, target) && target.kind == sys::Kind::regular && target.size > 0;
  if (settings.at_addresses && holds_bytes && sys::appending(fd)) {
    sys::message("%s: --at-addresses: standard output is appended to (>>), where no line can go to its address; "
                 "patch with 1<> FILE or --output=FILE\n",
                 edition::program_name.data());
    return 1;
  }
  Sink out;
  if (!out.open(fd, 64)) {
    sys::message("No enough memory.\n");
    return 1;
  }
  const Run run{name, settings, in, out, fd, block, block_size};

  // Into a file that holds bytes, nothing is written until the whole dump
  // is known good: it is read once to check it, and then again (from what
  // was kept, where it cannot be read twice) to write it.
  if (holds_bytes) {
    in.keep();
    if (read_dump(run, false) != 0) return 1;
    if (!in.reread()) {
      sys::message("Can't read %s .\n", name);
      return 1;
    }
    if (settings.replace && !sys::truncate(fd)) {
      report_write_failure(settings.output);
      return 1;
    }
  }
  if (read_dump(run, true) != 0) return 1;
  return close_output(output, true) ? 0 : 1;
}

}  // namespace klimp
