/*
 * Turns a text dump back into bytes on standard output. Blocks of input are cut into lines, and a
 * line split between blocks is joined in carry. A line goes through take(), which parses it and
 * has Placement write its bytes, while runs of plain 16-byte hex lines are decoded by a kernel
 * directly into the sink's buffer. Both ways must keep at.next, at.pos, last and line_number in
 * step, as either may handle the next line. A "*" stays pending until a later address tells how
 * far it reaches.
 */
#include "undump.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "edition.h"
#include "input.h"
#include "kernel/kernel.h"
#include "reverse.h"
#include "sink.h"

namespace klimp {
namespace {

constexpr std::size_t read_block = std::size_t(64) << 10;
constexpr std::size_t longest_line = std::size_t(1) << 20;  // a line of 32767 bytes in colour takes 557 KiB
constexpr std::size_t chunk = std::size_t(64) << 10;

// When the heap has no room for the big read block.
std::uint8_t small_block[4096];

// Where the bytes go: one after the other, or (at_addresses) each at the
// offset its line names, by seeking the output where it can and by zeros
// (forward only) where it cannot.
struct Placement {
  Sink& out;
  bool at_addresses;
  bool seekable;
  bool started = false;
  std::uint64_t next = 0;  // the address of the next byte
  std::uint64_t pos = 0;   // where the output stands, with at_addresses

  // Moves to address; a reason on failure.
  const char* move_to(std::uint64_t address) {
    // Before the first put, next is 0 without anything written, so even address 0 goes on to the
    // seek.
    if (!at_addresses || (started && address == next)) return nullptr;
    if (seekable) {
      // An empty reason makes fail() report a write error instead of a fault in the dump.
      if (!out.seek(address)) return "";
    } else if (address < pos) {
      return "the address lies before bytes already written, and the output cannot seek";
    } else {
      // With pos at 0x10 and address 0x20, 16 zeros fill the gap.
      out.zeros(address - pos);
    }
    pos = address;
    return nullptr;
  }
  void put(const std::string& bytes) {
    out.put(bytes.data(), bytes.size());
    next += bytes.size();
    pos += bytes.size();
    started = true;
  }
};

// The last data line repeated to fill n bytes.
void repeat(Placement& at, const std::string& last, std::uint64_t n) {
  // The block holds whole copies of last, so the pattern stays in step from one block to the next:
  // for 16 bytes and n = 100000 it grows to 65536, written once in full and then for 34464 bytes.
  // last must not be empty, or the first loop would never end for n above 0.
  std::string block;
  while (block.size() < chunk && block.size() < n) block += last;
  while (n > 0) {
    const std::size_t k = std::size_t(std::min<std::uint64_t>(n, block.size()));
    at.out.put(block.data(), k);
    n -= k;
  }
}

}  // namespace

int undump(const char* name, const Settings& settings) {
  std::unique_ptr<std::uint8_t[]> owned_block(new (std::nothrow) std::uint8_t[read_block]);
  std::uint8_t* block = owned_block ? owned_block.get() : small_block;
  const std::size_t block_size = owned_block ? read_block : sizeof small_block;
  Sink out;
  if (!out.open(STDOUT_FILENO, chunk)) {
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }
  Input in;
  if (!in.open(name)) {
    std::fprintf(stderr, "Can't open %s .\n", name);
    return 1;
  }

  DumpParser parser(settings.reverse_format);
  const kernel::UnhexLines unhex = kernel::best().unhex16;
  Placement at{out, settings.at_addresses, out.seekable()};
  std::string bytes, last, carry;
  std::size_t line_number = 0, star_line = 0;
  bool pending_repeat = false;
  const std::string program(edition::program_name);

  auto fail = [&](std::size_t line, std::string_view why) {
    // Finishing first lets the bytes decoded before the bad line reach the output; if that fails,
    // the write error is reported instead.
    const bool written = out.finish();
    if (!written || why.empty()) {
      std::fputs("Can't write output.\n", stderr);
    } else {
      std::string m = program + ": " + name + ":" + std::to_string(line) + ": ";
      m += why;
      m += "\n";
      (void)std::fwrite(m.data(), 1, m.size(), stderr);
    }
    return 1;
  };
  // Fills the run of a "*" up to address.
  auto close_run = [&](std::uint64_t address) -> const char* {
    pending_repeat = false;
    if (address < at.next) return "the address after '*' lies before the line it repeats";
    // A 16-byte line at 0x10 leaves next at 0x20, so an address of 0x50 after the "*" gives 0x30
    // bytes, three more copies. An address equal to next gives none.
    const std::uint64_t n = address - at.next;
    repeat(at, last, n);
    at.next += n;
    at.pos += n;
    return nullptr;
  };
  auto take = [&](std::string_view text) -> int {
    ++line_number;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    bytes.clear();
    const DumpLine d = parser.line(text, bytes);
    switch (d.kind) {
      case DumpLine::skip: return 0;
      case DumpLine::error: return fail(line_number, d.why);
      case DumpLine::repeat:
        if (last.empty()) return fail(line_number, "'*' with no line before it to repeat");
        pending_repeat = true;
        // Kept for the message at the end of the input, when line_number may have moved on.
        star_line = line_number;
        return 0;
      case DumpLine::end:
        if (pending_repeat) {
          if (const char* why = close_run(d.address)) return fail(line_number, why);
        }
        return 0;
      case DumpLine::data: break;
    }
    if (d.has_address) {
      if (pending_repeat) {
        if (const char* why = close_run(d.address)) return fail(line_number, why);
      }
      // After close_run() next already equals the address, and this does nothing more.
      if (const char* why = at.move_to(d.address)) return fail(line_number, why);
      // Set even when bytes are written one after the other, since close_run() measures a repeat
      // from it and the kernel is handed it.
      at.next = d.address;
    } else if (!at.started) {
      if (const char* why = at.move_to(0)) return fail(line_number, why);
    }
    at.put(bytes);
    last = bytes;
    if (out.failed()) return fail(line_number, "");
    return 0;
  };

  for (;;) {
    std::size_t got = 0;
    const Input::Read r = in.some(block, block_size, got);
    if (r == Input::Read::error) {
      if (!out.finish()) return fail(0, "");
      std::fprintf(stderr, "Can't read %s .\n", name);
      return 1;
    }
    if (r == Input::Read::end) break;
    const char* p = reinterpret_cast<const char*>(block);
    const char* const end = p + got;
    while (p < end) {
      // The lines of a plain 16-byte dump straight from the kernel.
      if (carry.empty() && parser.format() == DumpFormat::hex && parser.width() == 16 && at.started &&
          !pending_repeat && at.next <= 0xffffffefu) {
        // The conditions above leave to take() the first data line, a line joined from two blocks
        // and the one that ends a "*". The bound on at.next keeps the end of a 16-byte line within
        // 32 bits.
        char* const o = out.room();
        const std::size_t n = unhex(p, std::size_t(end - p), std::uint32_t(at.next),
                                    reinterpret_cast<std::uint8_t*>(o), out.fits(16));
        // With no line decoded, the line at p goes through take() below.
        if (n > 0) {
          out.cursor = o + 16 * n;
          // A "*" may come next, and it repeats the last line decoded here.
          last.assign(o + 16 * (n - 1), 16);
          at.next += 16 * n;
          at.pos += 16 * n;
          line_number += n;
          // Each line decoded is 74 bytes of input and 16 of output: three lines move p by 222 and
          // the cursor by 48.
          p += 74 * n;
          continue;
        }
      }
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)));
      if (nl == nullptr) {
        carry.append(p, end);
        // Bounds what carry can hold when no newline comes. take() has not counted this line yet,
        // hence the + 1.
        if (carry.size() > longest_line) return fail(line_number + 1, "line too long");
        break;
      }
      int status = 0;
      if (carry.empty()) {
        status = take(std::string_view(p, std::size_t(nl - p)));
      } else {
        carry.append(p, nl);
        status = carry.size() > longest_line ? fail(line_number + 1, "line too long") : take(carry);
        // Cleared only after take(), which reads the line in place; an empty carry also lets the
        // kernel go on.
        carry.clear();
      }
      if (status != 0) return status;
      p = nl + 1;
    }
    if (out.live()) out.flush();
  }
  // The last line may lack its newline.
  if (!carry.empty() && take(carry) != 0) return 1;
  if (pending_repeat) return fail(star_line, "'*' with no address after it");
  if (parser.unfinished()) return fail(line_number, "the dump ends in the middle of a byte, a comment or an initializer");
  if (!out.finish()) return fail(0, "");
  return 0;
}

}  // namespace klimp
