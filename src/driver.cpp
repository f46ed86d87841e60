#include "driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "edition.h"
#include "eval.h"
#include "format.h"
#include "settings.h"
#include "stop.h"

namespace klimp {

RunSettings settings;

namespace {

constexpr std::size_t read_block = std::size_t(256) << 10;
// The 32-bit edition's read block when the heap has no room for the big one.
std::uint8_t small_block[4096];
constexpr std::uint32_t bsave_header = 7;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Decimal, with an optional sign, wrapped to 16 bits; text after the digits
// is ignored.
[[maybe_unused]] std::int16_t width_value(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::uint16_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = std::uint16_t(v * 10u + unsigned(*text - '0'));
  if (negative) v = std::uint16_t(0u - v);
  return std::int16_t(v);
}

void evaluate_or_stop(char* text, std::uint32_t& target) {
  if (text == nullptr || eval(text, target) != 0) stop_process(1);
}

// The input file, closed when the run ends whichever way.
struct Input {
  int fd = -1;
  ~Input() {
    if (fd >= 0) ::close(fd);
  }
};

enum class Read { ok, end, error };

// Reads up to n bytes; Read::end only at the end of the input.
Read read_some(int fd, std::uint8_t* buf, std::size_t n, std::size_t& got) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, n);
    if (r > 0) {
      got = std::size_t(r);
      return Read::ok;
    }
    if (r == 0) return Read::end;
    if (errno != EINTR) return Read::error;
  }
}

// Moves the input to offset; an input that cannot seek (a pipe) is read up
// to it instead, so the bytes shown are those at the addresses shown.
Read position(int fd, std::uint64_t offset, std::uint8_t* buf, std::size_t bufsize) {
  if (offset == 0) return Read::ok;
  if (::lseek(fd, off_t(offset), SEEK_SET) >= 0) return Read::ok;
  while (offset > 0) {
    std::size_t got = 0;
    const Read r = read_some(fd, buf, std::size_t(std::min<std::uint64_t>(offset, bufsize)), got);
    if (r != Read::ok) return r;
    offset -= got;
  }
  return Read::ok;
}

}  // namespace

void usage() {
  std::string text = "Usage:\n";
  text += edition::usage_name;
  text +=
      " File_name [Options...]\n"
      "Options:\n"
      "/C C format Output\n"
      "/A Assembler format output 1(DEFB)\n"
      "/M Assembler format output 2(DB)\n"
      "/B Skip MSX-BASIC's Bsave file header\n"
      "/S Start address\n"
      "/E End address\n";
  text += edition::usage_extra;
  (void)std::fwrite(text.data(), 1, text.size(), stderr);  // in one write: stderr is unbuffered
}

void option(int argc, char** argv) {
  for (int i = 2; i < argc; ++i) {
    char* word = argv[i];
    if (word[0] != '/' && word[0] != '-') continue;
    const char letter = upper(word[1]);
    const bool takes_value =
        letter == 'S' || letter == 'E' || (edition::has_width_option && letter == 'W');
    char* value = nullptr;
    if (takes_value) {
      if (word[2] != '\0') {
        value = word + 2;
      } else if (i + 1 < argc) {
        value = argv[++i];
      }
    }
    switch (letter) {
      case 'C': settings.mode = mode_c; break;
      case 'A': settings.mode = mode_defb; break;
      case 'M': settings.mode = mode_db; break;
      case 'B': settings.bsave = 1; break;
      case 'S': evaluate_or_stop(value, settings.addr); break;
      case 'E':
        settings.ef = 1;
        evaluate_or_stop(value, settings.end_addr);
        break;
      case 'W':
        if constexpr (edition::has_width_option) {
          settings.width = value ? width_value(value) : 0;
          if (settings.width < 1) {
            std::fputs("Illegal width.\n", stderr);
            stop_process(1);
          }
        }
        break;
      case 'K':
        if constexpr (edition::has_kanji_option) settings.kanji_mode = 1;
        break;
      default:
        break;
    }
  }
}

int run(int argc, char** argv) {
  settings = RunSettings{};
  settings.mode = mode_hex;
  settings.width = edition::fixed_width;
  if (argc < 2) {
    usage();
    return 1;
  }
  option(argc, argv);

  // Everything the dump needs is had before the file is opened.
  const int w = line_length();
  std::uint8_t fixed_line[edition::fixed_width];
  std::unique_ptr<std::uint8_t[]> owned_line;
  if constexpr (edition::has_width_option) owned_line.reset(new (std::nothrow) std::uint8_t[std::size_t(w)]);
  std::uint8_t* const line = edition::has_width_option ? owned_line.get() : fixed_line;
  std::unique_ptr<std::uint8_t[]> owned_block(new (std::nothrow) std::uint8_t[read_block]);
  std::uint8_t* block = owned_block.get();
  std::size_t block_size = read_block;
  if (!block && edition::small_memory_fallback) {
    block = small_block;
    block_size = sizeof small_block;
  }
  if (!line || !block || !out_open(STDOUT_FILENO)) {
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }

  const char* name = argv[1];
  Input in;
  in.fd = ::open(name, O_RDONLY | O_CLOEXEC);
  struct stat info {};
  if (in.fd < 0 || (::fstat(in.fd, &info) == 0 && S_ISDIR(info.st_mode))) {
    std::fprintf(stderr, "Can't open %s .\n", name);
    return 1;
  }

  if (settings.bsave) {
    settings.addr += bsave_header;
    settings.end_addr += bsave_header;
  }
  if (settings.ef && settings.end_addr < settings.addr) {
    std::fputs("Illegal address specification.\n", stderr);
    return 1;
  }

  auto read_failed = [&] {
    if (!out_flush()) {
      std::fputs("Can't write output.\n", stderr);
    } else {
      std::fprintf(stderr, "Can't read %s .\n", name);
    }
    return 1;
  };

  // The header first: an input read up to the start may fail on the way.
  settings.disp_addr = settings.addr;
  start();
  if (position(in.fd, settings.addr, block, block_size) == Read::error) return read_failed();

  // With an end address nothing past it is read.
  std::uint64_t remaining = settings.ef ? std::uint64_t(settings.end_addr) - settings.addr + 1
                                        : std::numeric_limits<std::uint64_t>::max();
  const std::size_t width = std::size_t(w);
  std::size_t count = 0;  // bytes held in line
  while (remaining > 0 && !out_failed()) {
    std::size_t got = 0;
    const Read r = read_some(in.fd, block, std::size_t(std::min<std::uint64_t>(remaining, block_size)), got);
    if (r == Read::end) break;
    if (r == Read::error) {
      if (count > 0) disp(line, int(count));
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
      disp(line, w);
      settings.disp_addr += width;
      count = 0;
    }
    const std::size_t full = got / width;
    disp_lines(p, full);
    p += full * width;
    count = got - full * width;
    std::memcpy(line, p, count);
    if (out_live()) out_flush();
  }
  if (count > 0) disp(line, int(count));
  end();
  if (!out_flush()) {
    std::fputs("Can't write output.\n", stderr);
    return 1;
  }
  return 0;
}

}  // namespace klimp
