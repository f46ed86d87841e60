// End to end: the views of the bytes (--type, --group, --endian, --width,
// --upper, --origin, --address, --text=none, --plain). Each type's cells
// read back as numbers are the file's words; where od shows the same view,
// its cells are ours; the options' refusals, exact.
#include <cmath>
#include <cstring>
#include <random>
#include <sstream>

#include "program.h"
#include "reference.h"
#include "views.h"

namespace {

class Views : public Files {};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The bits a cell's text stands for, read by the C library: a float's by
// strtod or its NaN's rules, every other type's by strtoull in its base.
bool cell_bits(const std::string& t, char kind, int size, unsigned long long& bits) {
  char* end = nullptr;
  switch (kind) {
    case 'x': bits = std::strtoull(t.c_str(), &end, 16); return *end == '\0' && t.size() == std::size_t(2 * size);
    case 'o': bits = std::strtoull(t.c_str(), &end, 8); return *end == '\0';
    case 'u': bits = std::strtoull(t.c_str(), &end, 10); return *end == '\0';
    case 'b': bits = std::strtoull(t.c_str(), &end, 2); return *end == '\0' && t.size() == 8;
    case 'd': {
      const long long v = std::strtoll(t.c_str(), &end, 10);
      bits = (unsigned long long)v & (size == 8 ? ~0ull : (1ull << (8 * size)) - 1);
      return *end == '\0';
    }
    default: break;
  }
  const int m = size == 4 ? 23 : 52;
  const bool negative = t[0] == '-';
  const std::string u = negative ? t.substr(1) : t;
  const unsigned long long sign = negative ? 1ull << (8 * size - 1) : 0, all = size == 4 ? 0xff : 0x7ff;
  if (u == "inf" || u.rfind("nan", 0) == 0 || u.rfind("snan", 0) == 0) {
    unsigned long long payload = 0;
    const std::size_t open = u.find('(');
    if (open != std::string::npos) payload = std::strtoull(u.c_str() + open + 1, nullptr, 16);
    const unsigned long long quiet = u[0] == 'n' ? 1ull << (m - 1) : 0;
    bits = sign | all << m | (u == "inf" ? 0 : quiet | payload);
    return u == "inf" || (u[0] == 's') == (payload != 0 && !quiet) || u[0] == 'n';
  }
  if (size == 4) {
    const float f = std::strtof(t.c_str(), &end);
    std::uint32_t b;
    std::memcpy(&b, &f, 4);
    bits = b;
  } else {
    const double d = std::strtod(t.c_str(), &end);
    std::memcpy(&bits, &d, 8);
  }
  return *end == '\0';
}

// Each type in both byte orders, at two widths: the cells read back as
// numbers are the file's words, the addresses (in decimal) their offsets,
// a word cut short by the end shows the bytes it has.
TEST_F(Views, EachTypeIsTheFilesWords) {
  const std::string data = sample(1000, 17);  // not a whole number of words of 8: the last is cut
  const std::string f = file("words", data);
  for (const Type& t : types) {
    for (const std::string endian : {"big", "little"}) {
      if (t.size == 1 && endian == "little") continue;
      for (int w : {16, 8 * t.size}) {
        std::vector<std::string> args = {f, "--type=" + t.name, "--address=dec", "--text=none",
                                         "--width=" + std::to_string(w)};
        if (t.size > 1) args.push_back("--endian=" + endian);
        const Result r = run(k32, args);
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::size_t at = 0;
        for (std::string line; std::getline(lines, line);) {
          const auto cells = words_of(line);
          ASSERT_FALSE(cells.empty());
          EXPECT_EQ(cells[0], reference::fmt("%010llu", at)) << t.name;
          for (std::size_t k = 1; k < cells.size(); ++k, at += std::size_t(t.size)) {
            const std::size_t have = std::min<std::size_t>(std::size_t(t.size), data.size() - at);
            unsigned long long want = 0;
            for (std::size_t i = 0; i < have; ++i) {
              const unsigned long long b = std::uint8_t(data[at + i]);
              want |= b << (8 * (endian == "big" ? have - 1 - i : i));
            }
            unsigned long long got = 0;
            if (have < std::size_t(t.size) && t.kind != 'x') {
              ASSERT_EQ(cells[k].substr(0, 2), "0x") << t.name << " at " << at;
              got = std::strtoull(cells[k].c_str() + 2, nullptr, 16);
            } else if (have < std::size_t(t.size)) {
              got = std::strtoull(cells[k].c_str(), nullptr, 16);
            } else {
              ASSERT_TRUE(cell_bits(cells[k], t.kind, t.size, got)) << t.name << ": '" << cells[k] << "'";
            }
            ASSERT_EQ(got, want) << t.name << " " << endian << " at " << at << ": '" << cells[k] << "'";
          }
        }
        EXPECT_EQ(at, (data.size() + std::size_t(t.size) - 1) / std::size_t(t.size) * std::size_t(t.size)) << t.name;
      }
    }
  }
}

// Where od shows the same view (its words in little-endian order, as on
// this processor, or in big with --endian), its cells are ours: the same
// text for hex, octal and decimal, the same values for floats.
TEST_F(Views, CellsAsOdShowsThem) {
  if (run("/bin/sh", {"-c", "od --endian=big /dev/null"}).status != 0) GTEST_SKIP() << "no od with --endian here";
  const std::string data = sample(4096, 23);
  const std::string f = file("od", data);
  for (const Type& t : types) {
    if (t.kind == 'b') continue;  // od has no bits
    for (const std::string endian : {"big", "little"}) {
      const Result od = run("/bin/sh", {"-c", "od -An -v -w16 -t " + t.name + " --endian=" + endian + " " + f});
      ASSERT_EQ(od.status, 0) << od.err;
      const Result ours = run(k32, {f, "--type=" + t.name, "--endian=" + endian, "--address=none", "--text=none"},
                              {});
      const Result ours_single = t.size == 1 ? run(k32, {f, "--type=" + t.name, "--address=none", "--text=none"}) : ours;
      const auto want = words_of(od.out), got = words_of(t.size == 1 ? ours_single.out : ours.out);
      ASSERT_EQ(got.size(), want.size()) << t.name;
      for (std::size_t i = 0; i < got.size(); ++i) {
        if (t.kind != 'f') {
          ASSERT_EQ(got[i], want[i]) << t.name << " " << endian << " cell " << i;
          continue;
        }
        const double a = std::strtod(got[i].c_str(), nullptr), b = std::strtod(want[i].c_str(), nullptr);
        const bool nan = got[i].find("nan") != std::string::npos;
        if (nan || std::isnan(b)) {
          EXPECT_EQ(nan, std::isnan(b)) << t.name << " cell " << i << ": " << got[i] << " " << want[i];
        } else if (a != b) {
          EXPECT_LE(std::fabs(a - b), std::fabs(b) * (t.size == 4 ? 1e-6 : 1e-15)) << got[i] << " " << want[i];
        }
      }
      if (t.size == 1) break;
    }
  }
}

TEST_F(Views, LinesOfEachView) {
  const std::string f = file("abc", "ABCDEFGHIJKLMNOPQRSTUVWXYZ\x82\xa0" "01");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--group=4", "/E15"}, "00000000 41424344 45464748 494a4b4c 4d4e4f50 ABCDEFGHIJKLMNOP\n"},
      {{"--group=4", "--endian=little", "/S16"},
       "00000010 54535251 58575655 a0825a59     3130 QRSTUVWXYZ\x82\xa0" "01  \n"},
      {{"--type=u2", "/S24"}, "00000018 22874 33440 12337" + std::string(31, ' ') + "YZ\x82\xa0" "01          \n"},
      {{"--type=d1", "--width=4", "--address=oct", "/S26", "--text=none"}, "00000000032 -126  -96   48   49\n"},
      {{"--type=o4", "--width=8", "/E7"}, "00000000 10120441504 10521443510 ABCDEFGH\n"},
      {{"--type=f4", "--text=none", "/S26"}, "0000001a  -2.3537548e-37\n"},
      {{"--type=f8", "/S25", "--address=none"},
       "            0x5a82a03031" + std::string(26, ' ') + "Z\x82\xa0" "01           \n"},
      {{"--type=b1", "/E1"}, "00000000 01000001 01000010 " + std::string(14 * 9, ' ') + "AB              \n"},
      {{"--upper", "/S26", "--origin=0xAB00"}, "0000AB1A 82 A0 30 31                                     \x82\xa0" "01            \n"},
      {{"--plain", "--width=10", "--upper", "/E14"}, "4142434445464748494A\n4B4C4D4E4F\n"},
      {{"--address=dec", "--width=13", "/E25"},
       "0000000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d ABCDEFGHIJKLM\n"
       "0000000013 4e 4f 50 51 52 53 54 55 56 57 58 59 5a NOPQRSTUVWXYZ\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {f};
    args.insert(args.end(), c.args.begin(), c.args.end());
    EXPECT_EQ(run(k32, args), ok(c.out)) << testing::PrintToString(c.args);
    EXPECT_EQ(run(k16, args), ok(c.out)) << testing::PrintToString(c.args);
  }
  // A squeezed run, in a view.
  const std::string zeros = file("zeros", std::string(64, '\0') + "A");
  EXPECT_EQ(run(k32, {zeros, "--squeeze", "--type=u4", "--text=none"}),
            ok("00000000          0          0          0          0\n*\n00000040       0x41\n"));
  // The text column of klimp's /W, and the address of --origin in every format.
  EXPECT_EQ(run(k16, {f, "/W6", "/K", "--group=2", "/S24"}),
            ok("00000018 595a 82a0 3031 YZ\x82\xa0" "01\n"));
  EXPECT_EQ(run(k32, {f, "/C", "--origin=0x4000", "/E1"}), ok("/* 0x4000 */\n= {\n\t0x41,0x42,\n};\n"));
  EXPECT_EQ(run(k32, {f, "/A", "--origin=100h", "/S2", "/E2"}), ok("; 102H\n\tDEFB\t43H\n"));
}

// --origin=bsave: the load address of the BSAVE header, from a file or a
// pipe; a file without one is refused.
// --origin with a range whose addresses would pass 64 bits: refused before
// anything is written, or where the range has no end (a device), stopped
// with a message at the last address.
TEST_F(Views, AddressesStayWithinSixtyFourBits) {
  const std::string f = file("short", letters(10));
  const std::string past = ": --origin: the addresses of the range would pass 64 bits\n";
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {f, "/C", "--skip=0xffffffffffffffff", "--origin=16"}), fails(name + past));
  }
  SKIP_REST_UNDER_EMULATOR("Windows has no /dev/zero");
  const std::vector<std::string> near = {"/dev/zero", "--skip=0x7fffffffffffff00", "--origin=0x7fffffffffffffff",
                                         "--text=none", "--squeeze"};
  const std::string last = "fffffffffffffeff 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n*\nffffffffffffffff 00\n";
  auto with = [&](const std::string& option) {
    std::vector<std::string> args = near;
    if (!option.empty()) args.push_back(option);
    return args;
  };
  Options limited;
  limited.cpu_seconds = 2;
  EXPECT_EQ(run(k32, with("--length=0x102"), limited), fails("klimp32" + past));
  EXPECT_EQ(run(k32, with("--length=0x101"), limited), ok(last));
  EXPECT_EQ(run(k32, with(""), limited),
            fails("klimp32: --origin: the addresses pass 64 bits: the dump stops at ffffffffffffffff\n", last));
}

TEST_F(Views, OriginFromTheBsaveHeader) {
  const std::string image = std::string("\xfe\x00\xc0\x03\xc0\x00\xc0\x3e\x41\xc9\x00", 11);
  const std::string f = file("image.bin", image);
  const std::string want = "0000c000 3e 41 c9 00                                     >A\xc9.            \n";
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {f, "/B", "--origin=bsave"}), ok(want));
    EXPECT_EQ(run(k, {"-", "/B", "--origin=bsave"}, piped(image)), ok(want));
    EXPECT_EQ(run(k, {"-", "/B", "--origin=bsave", "/S2", "/A"}, piped(image)), ok("; c002H\n\tDEFB\t0c9H,00H\n"));
    EXPECT_EQ(run(k, {"-", "/B", "--origin=bsave", "--skip=-1"}, piped(image)),
              ok("0000c003 00                                              .               \n"));
    // A load address below the header's 7 bytes.
    const std::string low = std::string("\xfe\x03\x00\x06\x00\x00\x00\x3e\x41", 9);
    EXPECT_EQ(run(k, {file("low.bin", low), "/B", "--origin=bsave", "/C"}), ok("/* 0x3 */\n= {\n\t0x3e,0x41,\n};\n"));
  }
  const std::string plain = file("plain.bin", "abcdefgh");
  EXPECT_EQ(run(k32, {plain, "/B", "--origin=bsave"}), fails("klimp32: --origin=bsave: " + plain + " has no BSAVE header\n"));
  EXPECT_EQ(run(k32, {"-", "/B", "--origin=bsave"}, piped("\xfe\x00")),
            fails("klimp32: --origin=bsave: - has no BSAVE header\n"));
}

TEST_F(Views, RefusedBeforeTheFileIsOpened) {
  const std::string missing = dir_ + "/missing";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--type=x3"}, "--type: 'x3' is not one of x1, x2, x4, x8, o1, o2, o4, o8, u1, u2, u4, u8, d1, d2, d4, d8, f4, f8, b1"},
      {{"--group=3"}, "--group: '3' is not one of 1, 2, 4, 8, 16"},
      {{"--type=u4", "--width=10"}, "--type: words of 4 bytes do not fill lines of 10 bytes; the width must be a multiple of 4"},
      {{"--group=16", "--width=8"}, "--group: words of 16 bytes do not fill lines of 8 bytes; the width must be a multiple of 16"},
      {{"--group=2", "--type=x2"}, "--group cannot be given with --type"},
      {{"--endian=little"}, "--endian is for words of more than one byte, from --type or --group"},
      {{"--endian=middle"}, "--endian: 'middle' is not one of big, little"},
      {{"--width=4097"}, "--width: '4097' is not a width from 1 to 4096"},
      {{"--width=5000"}, "--width: '5000' is not a width from 1 to 4096"},
      {{"--origin=bsave"}, "--origin=bsave needs /B, whose header holds the load address"},
      {{"--reverse", "--origin=bsave"}, "--origin=bsave is for dumps, not --reverse: give the load address, --origin=N"},
      {{"--origin=-1"}, "--origin: '-1' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be"},
      {{"--origin=0x8000000000000000"},
       "--origin: '0x8000000000000000' is past 2^63 - 1 (7fffffffffffffff): the addresses would pass 64 bits"},
      {{"--address=x"}, "--address: 'x' is not one of hex, dec, oct, none"},
      {{"--squeeze", "--address=none"}, "--squeeze cannot be given with --address=none: a run of '*' ends at the next line's address"},
      {{"--address=none", "--origin=5"}, "--origin cannot be given with --address=none, whose lines show no address"},
      {{"--reverse", "--address=none", "--at-addresses"},
       "--at-addresses cannot be given with --address=none, whose lines show no address"},
      {{"--plain", "--type=u2"}, "--type cannot be given with --plain, which writes the bytes alone"},
      {{"--plain", "--origin=5"}, "--origin cannot be given with --plain, which writes the bytes alone"},
      {{"--plain", "--squeeze"}, "--squeeze cannot be given with --plain, which writes the bytes alone"},
      {{"/C", "--type=u2"}, "--type cannot be given with /C, /A, /M or --asm"},
      {{"/A", "--plain"}, "--plain cannot be given with /C, /A, /M or --asm"},
      {{"/C", "--upper"}, "--upper cannot be given with /C, /A, /M or --asm"},
      {{"--asm=gas", "--upper"}, "--upper cannot be given with /C, /A, /M or --asm"},
      {{"--reverse", "--upper"}, "--upper is for dumps, not --reverse"},
      {{"--reverse=od", "--type=u2"}, "--type cannot be given with --reverse=KIND: a view is read back by its own options, not by a kind named"},
      {{"--reverse=hex", "--group=4"}, "--group cannot be given with --reverse=KIND: a view is read back by its own options, not by a kind named"},
      {{"--reverse=c", "--address=dec"}, "--address cannot be given with --reverse=KIND: a view is read back by its own options, not by a kind named"},
      {{"--reverse", "--plain"}, "--plain is for dumps, not --reverse"},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      std::vector<std::string> args = {missing};
      args.insert(args.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(run(k, args), fails(name + ": " + c.message + "\n")) << testing::PrintToString(c.args);
    }
  }
  // klimp reads back /W's lines up to 32767 bytes, and says so.
  EXPECT_EQ(run(k32, {missing, "--width"}), fails("klimp32: --width needs a value: the bytes a line, 1 to 4096\n"));
  EXPECT_EQ(run(k16, {missing, "--width"}),
            fails("klimp: --width needs a value: the bytes a line, 1 to 4096, or to 32767 with --reverse\n"));
  EXPECT_EQ(run(k16, {missing, "--reverse", "--width=40000"}),
            fails("klimp: --width: '40000' is not a width from 1 to 4096, or to 32767 with --reverse\n"));
  EXPECT_EQ(run(k32, {missing, "--reverse", "--width=40000"}), fails("klimp32: --width: '40000' is not a width from 1 to 4096\n"));
  EXPECT_EQ(run(k16, {missing, "/W8", "--width=8"}), fails("klimp: --width cannot be given with /W\n"));
  EXPECT_EQ(run(k16, {missing, "/W6", "--type=u4"}),
            fails("klimp: --type: words of 4 bytes do not fill lines of 6 bytes; the width must be a multiple of 4\n"));
}

}  // namespace

namespace {

class ViewsBack : public Files {};

// Every view read back into the file's bytes, both editions: each type in
// each byte order, at several widths, in every address base, with and
// without a text column, coloured, and with the text column cut off and the
// blanks at the ends of the lines taken off; hex words in the file's order
// told from the lines alone.
TEST_F(ViewsBack, EveryViewReadsBackToTheBytes) {
  const std::string data = sample(1000, 31) + std::string(100, '\0') + sample(37, 5);
  const std::string f = file("bytes", data);
  const std::vector<std::string> bases = {"hex", "dec", "oct", "none"};
  int round = 0;
  for (const Type& t : types) {
    for (const std::string endian : {"big", "little"}) {
      if (t.size == 1 && endian == "little") continue;
      for (int w : {t.size, 16, 5 * t.size, 4096 / t.size * t.size}) {
        if (w % t.size != 0 || (round++ % sweep_step()) != 0) continue;
        const std::string& base = bases[std::size_t(round) % bases.size()];
        std::vector<std::string> view = {"--type=" + t.name, "--address=" + base, "--width=" + std::to_string(w)};
        if (t.size > 1) view.push_back("--endian=" + endian);
        const std::vector<std::vector<std::string>> dresses = {
            {}, {"--text=none"}, {"--color=always", "--text=ascii"}, {"--squeeze", "--upper"}};
        const auto& dress = dresses[std::size_t(round) % dresses.size()];
        if (base == "none" && dress.size() == 2 && dress[0] == "--squeeze") continue;
        const std::string& k = round % 2 ? k16 : k32;
        std::vector<std::string> args = {f};
        args.insert(args.end(), view.begin(), view.end());
        args.insert(args.end(), dress.begin(), dress.end());
        const Result dump = run(k, args);
        ASSERT_EQ(dump.status, 0) << dump.err;
        std::vector<std::string> back = {"-", "--reverse"};
        back.insert(back.end(), view.begin(), view.end());
        EXPECT_EQ(run(k, back, piped(dump.out)), ok(data)) << testing::PrintToString(args);
        // The text column cut off, and the blanks at the ends of the lines.
        std::string cut;
        std::istringstream lines(dump.out);
        for (std::string line; std::getline(lines, line);) {
          const std::size_t columns = line.size() - std::min(line.size(), std::size_t(w));
          std::string kept = dress.empty() ? line.substr(0, columns) : line;
          while (!kept.empty() && kept.back() == ' ') kept.pop_back();
          cut += kept + "\n";
        }
        EXPECT_EQ(run(k, back, piped(cut)), ok(data)) << "cut: " << testing::PrintToString(args);
      }
    }
  }
  for (const std::string group : {"2", "4", "8", "16"}) {
    const Result dump = run(k32, {f, "--group=" + group});
    EXPECT_EQ(run(k32, {"-", "--reverse"}, piped(dump.out)), ok(data)) << group;
    const Result wide = run(k16, {f, "--group=" + group, "/W32"});
    EXPECT_EQ(run(k16, {"-", "--reverse", "--width=32"}, piped(wide.out)), ok(data)) << group;
  }
  EXPECT_EQ(run(k32, {"-", "--reverse"}, piped(run(k32, {f, "--plain", "--width=7", "--upper"}).out)), ok(data));
  // klimp's widest lines, past --width's 4096, read back by their width.
  const Result widest = run(k16, {f, "/W32760", "--type=f8", "--endian=little"});
  EXPECT_EQ(run(k16, {"-", "--reverse", "--type=f8", "--endian=little", "--width=32760"}, piped(widest.out)), ok(data));
}

// --origin: --at-addresses puts each line at its address less the origin,
// in every format; an address below it is refused at its line.
TEST_F(ViewsBack, AtAddressesLessTheOrigin) {
  const std::string data = letters(40);
  const std::string f = file("letters", data);
  for (const std::vector<std::string>& format :
       {std::vector<std::string>{}, {"--type=u4", "--address=dec"}, {"/C"}, {"/A"}, {"--group=8"}}) {
    std::vector<std::string> args = {f, "--origin=0x8000", "/S8"};
    args.insert(args.end(), format.begin(), format.end());
    const Result dump = run(k32, args);
    std::vector<std::string> back = {"-", "--reverse", "--at-addresses", "--origin=0x8000"};
    for (const auto& o : format) {
      if (o[0] == '-') back.push_back(o);
    }
    EXPECT_EQ(run(k32, back, piped(dump.out)), ok(std::string(8, '\0') + data.substr(8)))
        << testing::PrintToString(format);
  }
  const Result dump = run(k32, {f, "--origin=0x100"});
  EXPECT_EQ(run(k32, {"-", "--reverse", "--origin=0x200"}, piped(dump.out)),
            fails("klimp32: -:1: the address lies before --origin (read as a hex dump)\n"));
}

// A view read with other options than its own is refused at the first
// line that shows it, nothing guessed: also where hex words are told from
// the lines, whose text column shows the order of a word's bytes and whose
// addresses the count of a line's bytes.
TEST_F(ViewsBack, AnotherViewIsRefused) {
  const std::string f = file("abc", letters(48) + "\xff\xfe\x80\x01");
  const std::string given = " (read as a dump of the view given)", told = " (read as a dump of hex words)";
  struct Case {
    std::vector<std::string> dump, back;
    std::string message;
    std::string out = {};   // the bytes of the lines before the one refused
    std::string data = {};  // the file's bytes, where not f's
  };
  const std::vector<Case> cases = {
      {{"--type=u2"}, {"--type=u4"}, "-:1: a cell runs into the next: not a cell of the view, or not its --width" + given},
      {{"--type=u2", "--width=8"}, {"--type=u2"}, "-:1: a cell runs into the next: not a cell of the view, or not its --width" + given},
      {{"--type=d2", "/S48"}, {"--type=o2"}, "-:1: not a cell of the view: is it the dump's --type, --width and --address?" + given},
      {{"--type=d2", "--address=dec"}, {"--type=d2"}, "-:1: no address of eight hex digits at the start of the line" + given},
      {{"--type=f4"}, {"--type=u4"}, "-:1: a cell runs into the next: not a cell of the view, or not its --width" + given},
      {{"--type=u2", "--text=none", "/E4"}, {"--type=u2"}, "-:1: the last cell is cut short" + given},
      // The text column of a line read at the width of 16 makes a last word.
      {{"--group=2", "--width=2", "/E3"}, {"--group=2"}, "-:2: the address lies inside the line before: give the dump's --type and --width" + given, "AB\xab"},
      {{"--type=x2", "--endian=little"}, {}, "-:1: the text column shows each word's bytes the other way round: give the dump's --endian=little" + told},
      {{"--group=8", "--endian=little", "--text=ascii"}, {}, "-:1: the text column shows each word's bytes the other way round: give the dump's --endian=little" + told},
      // Shift-JIS in a UTF-8 column: more bytes than the line's.
      {{"--group=4", "--endian=little", "--text=utf8"}, {}, "-:1: the text column shows each word's bytes the other way round: give the dump's --endian=little" + told,
       "", "ABCD\x93\xfa\x96\x7b" "EFGHIJKL"},
      // Bits of four bytes a line look like four hex words of four.
      {{"--type=b1", "--width=4", "/S28h"}, {}, "-:2: the address lies inside the line before: give the dump's --type and --width" + told,
       std::string("\x01\x00\x11\x11\x01\x01\x00\x00\x01\x01\x00\x01\x01\x01\x00\x10", 16)},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {c.data.empty() ? f : file("data", c.data)};
    args.insert(args.end(), c.dump.begin(), c.dump.end());
    std::string dump = run(k32, args).out;
    if (c.message.find("cut short") != std::string::npos) dump.erase(dump.size() - 3, 2);
    std::vector<std::string> back = {"-", "--reverse"};
    back.insert(back.end(), c.back.begin(), c.back.end());
    EXPECT_EQ(run(k32, back, piped(dump)), fails("klimp32: " + c.message + "\n", c.out)) << testing::PrintToString(c.dump);
  }
}

}  // namespace
