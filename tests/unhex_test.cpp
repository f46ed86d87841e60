// The kernels that read back a peer's full lines (xxd's at any -c and -g,
// hexdump -C's) and plain hex in bulk, against the dump parser: walking a
// dump as the reverse run does, every line a kernel takes is one the parser
// reads into the same bytes at the same address, the parser is left as if
// it had read them, and every kernel of the build takes the same lines. The
// dumps are well formed, or have one character changed on some lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "kernel/kernel.h"
#include "kernel/unhex_layout.h"
#include "reverse/dump_parser.h"
#include "unhex_walk.h"

namespace {

using klimp::DumpFormat;
using unhex_walk::walk;
using unhex_walk::Walked;

char shown(unsigned char b) { return b >= 0x20 && b <= 0x7e ? char(b) : '.'; }

// xxd's lines of width c in groups of g (-u: upper), and hexdump -C's (c 0).
std::string peer_dump(const std::string& data, int c, int g, bool upper) {
  std::string out;
  char a[32];
  const bool hexdump = c == 0;
  const std::size_t w = hexdump ? 16 : std::size_t(c);
  const std::size_t hex_width = hexdump ? 49 : 2 * w + (w + std::size_t(g) - 1) / std::size_t(g) - 1;
  for (std::size_t at = 0; at < data.size(); at += w) {
    const std::size_t n = std::min(w, data.size() - at);
    std::snprintf(a, sizeof a, hexdump ? "%08zx  " : "%08zx: ", at);
    std::string line = a, hex;
    for (std::size_t i = 0; i < n; ++i) {
      if (hexdump ? i > 0 : i > 0 && i % std::size_t(g) == 0) hex += ' ';
      if (hexdump && i == 8) hex += ' ';
      std::snprintf(a, sizeof a, upper ? "%02X" : "%02x", unsigned(std::uint8_t(data[at + i])));
      hex += a;
    }
    hex.resize(hex_width, ' ');
    line += hex + (hexdump ? "  |" : "  ");
    for (std::size_t i = 0; i < n; ++i) line += shown(std::uint8_t(data[at + i]));
    out += line + (hexdump ? "|\n" : "\n");
  }
  if (hexdump) {
    std::snprintf(a, sizeof a, "%08zx\n", data.size());
    out += a;
  }
  return out;
}

std::string plain_dump(const std::string& data, std::size_t per_line) {
  std::string out;
  char a[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    std::snprintf(a, sizeof a, "%02x", unsigned(std::uint8_t(data[i])));
    out += a;
    if ((i + 1) % per_line == 0 || i + 1 == data.size()) out += '\n';
  }
  return out;
}

// Each changed line gets one character from these in place of one of its own.
std::string mangled(std::string dump, std::mt19937& rng, int lines_changed) {
  static const char marks[] = " 0123456789abcdefABCDEFgx:|.\r*";
  for (int k = 0; k < lines_changed && dump.size() > 1; ++k) {
    const std::size_t at = rng() % (dump.size() - 1);
    if (dump[at] == '\n' || at < dump.find('\n')) continue;  // the first line teaches the layout
    dump[at] = marks[rng() % (sizeof marks - 1)];
  }
  return dump;
}

TEST(Unhex, BulkLinesReadAsTheParserReadsThem) {
  std::mt19937 rng(38);
  struct Layout {
    DumpFormat format;
    int c, g;  // xxd -c and -g; c 0: hexdump -C; g 0: plain hex of c bytes a line
    bool upper = false;
  };
  const std::vector<Layout> layouts = {
      {DumpFormat::xxd, 16, 2},  {DumpFormat::xxd, 16, 1},   {DumpFormat::xxd, 16, 4},  {DumpFormat::xxd, 16, 16},
      {DumpFormat::xxd, 7, 3},   {DumpFormat::xxd, 32, 8},   {DumpFormat::xxd, 1, 1},   {DumpFormat::xxd, 5, 2},
      {DumpFormat::xxd, 256, 1}, {DumpFormat::xxd, 100, 10}, {DumpFormat::xxd, 24, 5},  {DumpFormat::hexdump, 0, 0},
      {DumpFormat::xxd, 16, 2, true}, {DumpFormat::xxd, 10, 16}, {DumpFormat::xxd, 8, 8},
      {DumpFormat::plain, 30, 0}, {DumpFormat::plain, 16, 0}, {DumpFormat::plain, 1, 0}, {DumpFormat::plain, 200, 0}};
  int bulk = 0;
  for (const Layout& l : layouts) {
    for (int round = 0; round < 30; ++round) {
      std::string data(1 + rng() % 3000, '\0');
      for (char& ch : data) ch = rng() % 4 ? char(rng()) : char(0x20 + rng() % 95);
      // Runs of blanks, which a text column shows as blanks.
      if (round % 2 != 0) data.replace(rng() % data.size(), 0, std::string(1 + rng() % 40, ' '));
      const std::string whole =
          l.format == DumpFormat::plain ? plain_dump(data, std::size_t(l.c)) : peer_dump(data, l.c, l.g, l.upper);
      const std::string dump = round % 3 == 0 ? whole : mangled(whole, rng, 1 + int(rng() % 4));
      // As named, and told from the lines.
      for (const DumpFormat format : {l.format, DumpFormat::detect}) {
        const Walked want = walk(dump, format, nullptr);
        if (round % 3 == 0) {
          ASSERT_EQ(want.bytes, data) << "the reference dump of -c " << l.c << " -g " << l.g << " read as "
                                      << int(format) << "\n" << dump;
        }
        for (const klimp::kernel::Kernel& k : klimp::kernel::kernels()) {
          if (!k.supported()) continue;
          const Walked got = walk(dump, format, &k);
          ASSERT_EQ(got.bytes, want.bytes) << k.name << " -c " << l.c << " -g " << l.g << "\n" << dump;
          ASSERT_EQ(got.addresses, want.addresses) << k.name << " -c " << l.c << " -g " << l.g;
          ASSERT_EQ(got.error_line, want.error_line) << k.name << " -c " << l.c << " -g " << l.g << "\n" << dump;
          bulk += int(got.bulk_lines);
        }
      }
    }
  }
  EXPECT_GT(bulk, 10000);  // the kernels took most lines
}

// An xxd dump that every reading refuses at the given line: the kernels'
// bulk lines before it give the parser's bytes at its addresses.
void expect_xxd_refused_at(const std::string& dump, std::size_t line) {
  const Walked want = walk(dump, DumpFormat::xxd, nullptr);
  ASSERT_EQ(want.error_line, line);
  for (const klimp::kernel::Kernel& k : klimp::kernel::kernels()) {
    if (!k.supported()) continue;
    const Walked got = walk(dump, DumpFormat::xxd, &k);
    EXPECT_EQ(got.bytes, want.bytes) << k.name;
    EXPECT_EQ(got.addresses, want.addresses) << k.name;
    EXPECT_EQ(got.error_line, line) << k.name;
  }
}

// xxd -d -c 8 writes "00000008" for its second line, the same in hex: a
// kernel may take that line, and the reader must still refuse the third,
// whose address follows from it only in decimal.
TEST(Unhex, BulkLinesLeaveXxdDecimalAddressesTold) {
  expect_xxd_refused_at(
      "00000000: 1571 e533 ddc9 516b  .q.3..Qk\n"
      "00000008: f80f 2d5b f255 7b9a  ..-[.U{.\n"
      "00000016: 35ad 962f 691c 7889  5../i.x.\n"
      "00000024: 8800 863c 4645 de7b  ...<FE.{\n"
      "00000032: a0af 180c 8b15 9698  ........\n",
      3);
}

// The walk offers a kernel the line at the run's next address, which
// follows the last line's own address: here 0x0a, not the 16 bytes so far.
// The third line's address follows from 0x0a only in decimal.
TEST(Unhex, BulkLinesStartAtTheAddressAfterTheLastLine) {
  expect_xxd_refused_at(
      "00000000: 0102 0304 0506 0708  ........\n"
      "00000002: 1112 1314 1516 1718  ........\n"
      "00000010: 2122 2324 2526 2728  !\"#$%&'(\n"
      "00000018: 3132 3334 3536 3738  12345678\n",
      3);
}

// The first line that is not blank tells a comparison (--diff) by its
// "--- ": a kernel that took a line before it had left a "--- " after it
// read as a comparison's head.
TEST(Unhex, BulkLinesLeaveTheFirstLineToTell) {
  const std::string dump = "\n\n1100\n\n--- \n\n";
  const Walked want = walk(dump, DumpFormat::plain, nullptr);
  ASSERT_EQ(want.error_line, 5u);
  for (const klimp::kernel::Kernel& k : klimp::kernel::kernels()) {
    if (!k.supported()) continue;
    const Walked got = walk(dump, DumpFormat::plain, &k);
    EXPECT_EQ(got.bytes, want.bytes) << k.name;
    EXPECT_EQ(got.error_line, 5u) << k.name;
  }
}

}  // namespace
