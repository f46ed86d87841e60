// End to end: --reverse. Every dump this program writes reads back into
// exactly its bytes; so do the dumps of xxd and hexdump; and what is not a
// dump is refused at its line, after the bytes of the lines before it.
#include <random>

#include "program.h"
#include "reference.h"

namespace {

class Reverse : public Files {};

// dump_args | k - reverse_args, with the second program's output captured.
Result pipeline(const std::string& k, const std::vector<std::string>& dump_args,
                const std::vector<std::string>& reverse_args, const Options& o = {}) {
  int p[2];
  if (pipe2(p, O_CLOEXEC) != 0) std::abort();
  const int err = memfd_create("dump-err", MFD_CLOEXEC);
  const pid_t first = spawn(k, dump_args, {}, -1, p[1], err);
  close(p[1]);
  std::vector<std::string> args = {"-"};
  args.insert(args.end(), reverse_args.begin(), reverse_args.end());
  const int out = o.stdout_path.empty() ? memfd_create("stdout", MFD_CLOEXEC) : open(o.stdout_path.c_str(), O_RDWR | O_CLOEXEC);
  const int err2 = memfd_create("stderr", MFD_CLOEXEC);
  const pid_t second = spawn(k, args, o, p[0], out, err2);
  close(p[0]);
  Result r;
  const int first_status = wait_status(first);
  r.status = wait_status(second);
  if (first_status != 0) r.status = 100 + first_status;
  r.out = o.stdout_path.empty() ? slurp(out) : (close(out), "");
  r.err = slurp(err) + slurp(err2);
  return r;
}

// Bytes biased to lead bytes and controls, with runs of equal lines.
std::string biased(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) {
    switch (rng() % 5) {
      case 0: s[i] = char(0x81 + rng() % 31); break;
      case 1: s[i] = char(rng() % 0x20); break;
      case 2: s[i] = char(0x7f + rng() % 0x81); break;
      case 3: s[i] = char(0xa1 + rng() % 0x3f); break;
      default: s[i] = char(rng()); break;
    }
  }
  // A run of zeros somewhere, for --squeeze.
  if (n > 200) std::fill(s.begin() + std::ptrdiff_t(n / 4), s.begin() + std::ptrdiff_t(n / 4 + 120), '\0');
  return s;
}

// The sweep in shards that ctest runs side by side: each walks every case
// with the same random choices and runs its own share of them.
constexpr int slice_shards = 6;
class ReverseSlices : public Files, public testing::WithParamInterface<int> {};

TEST_P(ReverseSlices, EveryDumpReadsBackIntoItsSlice) {
  std::mt19937 rng(4242);
  const std::vector<std::size_t> sizes = {0, 1, 17, 257, 1000, 2 + rng() % 3000};
  const std::vector<std::pair<std::string, int>> programs = {{k32, 16}, {k16, 1},  {k16, 2},  {k16, 7},
                                                             {k16, 16}, {k16, 40}, {k16, 257}};
  const char* texts[] = {"--text=raw", "--text=utf8", "--text=ascii"};
  int runs = 0;
  for (std::size_t size : sizes) {
    const std::string data = biased(rng, size);
    const std::string path = file("rt" + std::to_string(size), data);
    const std::size_t s = size / 3, e = size / 2 + 5;
    struct Range {
      std::vector<std::string> args;
      std::size_t from, to;
    };
    const std::vector<Range> ranges = {
        {{}, 0, size},
        {{"/S", std::to_string(s)}, std::min(s, size), size},
        {{"/S", std::to_string(s), "/E", std::to_string(e)}, std::min(s, size), std::min(e + 1, size)},
        {{"/B"}, std::min<std::size_t>(7, size), size},
        {{"/B", "/S2", "/E9"}, std::min<std::size_t>(9, size), std::min<std::size_t>(17, size)},
    };
    for (const auto& [k, w] : programs) {
      for (const auto& r : ranges) {
        for (const std::string mode : {"/D", "/C", "/A", "/M", "/C --string", "/C --name", "/C --name --string",
                                       "--asm=gas --name", "--asm=ca65", "--asm=sdas --name", "/M --asm=motorola"}) {
          std::vector<std::string> args = {path};
          for (std::size_t at = 0, sp; at < mode.size(); at = sp + 1) {
            sp = std::min(mode.find(' ', at), mode.size());
            args.push_back(mode.substr(at, sp - at));
          }
          args.insert(args.end(), r.args.begin(), r.args.end());
          if (k == k16) args.push_back("/W" + std::to_string(w));
          if (k == k16 && rng() % 2) args.push_back("/K");
          if (mode == "/D") {
            args.push_back(texts[rng() % 3]);
            if (rng() % 2) args.push_back("--color=always");
            if (rng() % 2) args.push_back("--squeeze");
          }
          const int n = runs++;
          if (n % sweep_step() != 0) continue;
          const bool at_addresses = rng() % 4 == 0;
          if (n / sweep_step() % slice_shards != GetParam()) continue;
          const std::string slice = data.substr(r.from, std::max(r.from, r.to) - r.from);
          ASSERT_EQ(pipeline(k, args, {"--reverse"}), ok(slice)) << testing::PrintToString(args);
          // At its addresses: the bytes before the start read as zeros.
          if (at_addresses) {
            const std::string placed = slice.empty() ? "" : std::string(r.from, '\0') + slice;
            ASSERT_EQ(pipeline(k, args, {"--reverse", "--at-addresses"}), ok(placed))
                << testing::PrintToString(args);
          }
        }
      }
    }
  }
  EXPECT_EQ(runs, 6 * 7 * 5 * 11);
}
INSTANTIATE_TEST_SUITE_P(Shards, ReverseSlices, testing::Range(0, slice_shards));

TEST_F(Reverse, AtAddressesPatchesAFileInPlace) {
  const std::string data = letters(100);
  const std::string path = file("orig", data);
  // Dump a slice, change two cells, and write it back over a copy.
  for (const auto& k : {k16, k32}) {
    std::string dump = run(k, {path, "/S20h", "/E3fh"}).out;
    ASSERT_EQ(dump.substr(9, 3), "47 ");  // the byte at 0x20
    dump.replace(9, 2, "7a");
    dump.replace(74 + 9 + 3 * 15, 2, "7a");
    const std::string edited = file("edited", dump);
    const std::string target = file("target", data);
    Options o = to_file(target);
    EXPECT_EQ(run(k, {edited, "--reverse", "--at-addresses"}, o), ok(""));
    std::string want = data;
    want[0x20] = 'z';
    want[0x3f] = 'z';
    const int fd = open(target.c_str(), O_RDONLY);
    EXPECT_EQ(slurp(fd), want);
  }
}

TEST_F(Reverse, GapsAndAddressesGoingBack) {
  // Lines out of order: at their addresses in a file; through a pipe, a gap
  // is zeros and an address behind what was written is an error.
  const std::string lines = reference::dump("ABCD", 16, 0, true, 0x10) + reference::dump("wxyz", 16, 0, true, 0x4);
  const std::string path = file("jumps", lines);
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {path, "--reverse"}), ok("ABCDwxyz"));
    const std::string target = file("jt", "");
    EXPECT_EQ(run(k, {path, "--reverse", "--at-addresses"}, to_file(target)), ok(""));
    const int fd = open(target.c_str(), O_RDONLY);
    EXPECT_EQ(slurp(fd), std::string(4, '\0') + "wxyz" + std::string(8, '\0') + "ABCD");
    const std::string name = k == k16 ? "klimp" : "klimp32";
    Options pipe_out;
    pipe_out.stdout_pipe = true;
    EXPECT_EQ(run(k, {path, "--reverse", "--at-addresses"}, pipe_out),
              fails(name + ": " + path +
                        ":2: the address lies before bytes already written, and the output cannot seek (read as a hex dump)\n",
                    std::string(16, '\0') + "ABCD"));
    EXPECT_EQ(run(k, {path, "--reverse"}, pipe_out), ok("ABCDwxyz"));
  }
}

// The peers' dumps of a file, made by the peers here.
TEST_F(Reverse, PeerDumps) {
  std::mt19937 rng(99);
  std::string data = biased(rng, 1000) + std::string(200, '\0') + "tail";
  const std::string path = file("peer", data);
  struct Peer {
    std::string tool, command;
  };
  const std::vector<Peer> peers = {
      {"xxd", "xxd"}, {"xxd", "xxd -c 7 -g 3"}, {"xxd", "xxd -a"}, {"xxd", "xxd -p"}, {"xxd", "xxd -i"},
      {"hexdump", "hexdump -C"}};
  int missing = 0;
  for (const auto& p : peers) {
    if (run("/bin/sh", {"-c", "command -v " + p.tool}).status != 0) {
      ++missing;
      continue;
    }
    const Result made = run("/bin/sh", {"-c", p.command + " \"$0\"", path});
    ASSERT_EQ(made.status, 0) << p.command;
    const std::string dump = file("peer.dump", made.out);
    for (const auto& k : {k16, k32}) EXPECT_EQ(run(k, {dump, "--reverse"}), ok(data)) << p.command;
  }
  if (missing > 0) GTEST_SKIP() << missing << " of the peers' commands are not installed";
}

TEST_F(Reverse, EachKindOfError) {
  struct Case {
    std::string name, dump, bytes_before, why;
    int line;
    std::string kind = "a hex dump";
    std::vector<std::string> extra = {};
  };
  const std::string good = reference::dump(letters(32), 16, 0, true, 0);
  const std::vector<Case> cases = {
      {"hex line", good + "what is this\n", letters(32), "no address at the start of the line", 3},
      {"hex cells", good + "00000020 \n", letters(32), "no hex cell after the address", 3},
      {"star first", "*\n" + good, "", "'*' with no line before it to repeat", 1},
      {"star last", good + "*\n", letters(32), "'*' with no address after it", 3},
      {"star back", good + "*\n" + reference::dump("x", 16, 0, true, 0x10), letters(32),
       "the address after '*' lies before the line it repeats", 4},
      {"xxd", "00000000: 4142 4344  ABCD\n00000004: 45zz  E.\n", "ABCD", "not a pair of hex digits", 2, "an xxd dump"},
      {"plain", "41424344\n4546 4x\n", "ABCD", "not a hex digit", 2, "plain hex"},
      {"c element", "/* 0x0 */\n= {\n\t0x41,0x42,\n\t0x43,q,\n};\n", "AB", "not an element: a number or a character constant", 4,
       "a C initializer"},
      {"c open", "/* 0x0 */\n= {\n\t0x41,0x42,\n", "AB",
       "the dump ends in the middle of a byte, a comment or an initializer", 3, "a C initializer"},
      {"c wide", "= {\n\t0x41,0x100,\n};\n", "", "not a byte: more than two hex digits, or none", 2, "a C initializer"},
      {"asm directive", "; 0H\n\tDEFB\t41H,42H\n\tDW\t1234H\n", "AB", "not a data line: DB, DEFB, .byte, .db or dc.b", 3,
       "an assembler listing"},
      {"asm number", "; 0H\n\tDB\t41H,42H\n\tDB\t43H,4x4H\n", "AB", "not a byte: hex digits and H", 3,
       "an assembler listing"},
      {"not a dump", "hello, world\n", "", "not a dump of a kind this program reads", 1, ""},
      {"forced format", good, "", "no address and ': ' at the start of the line", 1, "an xxd dump", {"--reverse=xxd"}},
      {"too long", "00000000 41 " + std::string(2 << 20, ' '), "", "line too long", 1, ""},
  };
  for (const auto& c : cases) {
    const std::string path = file("bad", c.dump);
    for (const auto& [k, name] : {std::pair{k16, "klimp"}, std::pair{k32, "klimp32"}}) {
      std::vector<std::string> args = {path};
      args.insert(args.end(), c.extra.begin(), c.extra.end());
      if (c.extra.empty()) args.push_back("--reverse");
      const std::string read_as = c.kind.empty() ? "" : " (read as " + c.kind + ")";
      EXPECT_EQ(run(k, args), fails(std::string(name) + ": " + path + ":" + std::to_string(c.line) + ": " + c.why +
                                        read_as + "\n",
                                    c.bytes_before))
          << c.name;
    }
  }
}

TEST_F(Reverse, WhatADumpMayHoldAroundItsData) {
  // Blank lines, comments after ';', declarations around an initializer,
  // CRLF line ends, upper-case digits.
  const std::vector<std::pair<std::string, std::string>> dumps = {
      {"\n00000000 41 42 43                                        ABC             \n\n", "ABC"},
      {"; 10H\r\n\r\n\tDEFB\t41H,0c1H ; two\r\n\tdb\t0C1H,42h\r\n", "A\xc1\xc1" "B"},
      {"static const unsigned char t[] = { /* 0x10 */\n  0x41, 0X42,\n  0x4F }; // done\nint n = 3;\n", "ABO"},
      {"00000000: 4142 4344  ABCD\n", "ABCD"},
      {"00000000  41 42 43 44 45 46 47 48  49 4a                    |ABCDEFGHIJ|\n0000000a\n", "ABCDEFGHIJ"},
      {"4142\n43\n44 45\n", "ABCDE"},
  };
  for (const auto& [dump, bytes] : dumps) {
    const std::string path = file("around", dump);
    for (const auto& k : {k16, k32}) EXPECT_EQ(run(k, {path, "--reverse"}), ok(bytes)) << dump;
  }
}

// Every dump, mangled as users and their editors do (the text column cut at
// any column, trailing blanks taken off, cells edited beside the old text
// column, dumps of two ranges one after the other), reads back into exactly
// its bytes, or stops with an error at the line it cannot read, after the
// bytes of the lines before it: never other bytes with status 0.
TEST_F(Reverse, MangledDumpsGiveTheirBytesOrAnErrorAtTheirLine) {
  std::mt19937 rng(2718);
  auto data_of_kind = [&](int kind, std::size_t n) {
    std::string s;
    static const std::string texts[] = {"αβγδεζηθ", "абвгдежз", "中文中文ABCD", "±±±±ABCDEFGH", "café ", "\x82\xa0\x83\xbf"};
    while (s.size() < n) {
      switch (kind) {
        case 0: s += char(rng()); break;
        case 1: s += biased(rng, 1); break;
        case 2: {  // text that looks like hex cells
          static const char hex[] = "0123456789abcdef";
          s += hex[rng() % 16];
          s += hex[rng() % 16];
          s += rng() % 4 ? " " : "";
          break;
        }
        case 3: s += texts[rng() % 6]; break;
        default: s += rng() % 8 ? ' ' : char(rng()); break;
      }
    }
    s.resize(n);
    return s;
  };
  struct Program {
    std::string k;
    int width;
  };
  const std::vector<Program> programs = {{k32, 16}, {k16, 16}, {k16, 1}, {k16, 2}, {k16, 5}, {k16, 40}};
  const char* texts[] = {"--text=raw", "--text=utf8", "--text=ascii"};
  enum Mangle { none, strip, cut, edit, cut_strip_edit, mangles };
  int runs = 0, errors = 0;
  for (int round = 0; round < 60; round += sweep_step()) {
    const Program& p = programs[std::size_t(round) % programs.size()];
    const int w = p.width;
    const std::size_t size = 1 + rng() % 200;
    const std::string data = data_of_kind(int(rng() % 5), size);
    const std::string path = file("mangled", data);
    const int mode = rng() % 3 ? 0 : int(1 + rng() % 3);
    std::vector<std::string> style;
    if (mode == 0) style.push_back(texts[rng() % 3]);
    if (mode == 0 && rng() % 4 == 0) style.push_back("--color=always");
    if (mode == 0 && rng() % 3 == 0) style.push_back("--encoding=utf8");
    if (p.k == k16) {
      style.push_back("/W" + std::to_string(w));
      if (rng() % 2) style.push_back("/K");
    }
    // One range, or two after each other.
    struct Part {
      std::size_t from, to;
    };
    std::vector<Part> parts = {{0, size}};
    if (rng() % 3 == 0 && size > 4) {
      const std::size_t cut_at = 1 + rng() % (size - 2);
      parts = {{0, cut_at}, {cut_at + rng() % (size - cut_at), size}};
    }
    for (int mangle = none; mangle < mangles; ++mangle) {
      // The dump's lines, and how many bytes each stands for.
      std::vector<std::string> lines;
      std::vector<std::size_t> counts;
      std::string expected;
      for (const Part& part : parts) {
        std::vector<std::string> args = {path, mode == 0 ? "/D" : mode == 1 ? "/C" : mode == 2 ? "/A" : "/M",
                                         "/S" + std::to_string(part.from), "/E" + std::to_string(part.to - 1)};
        args.insert(args.end(), style.begin(), style.end());
        const Result made = run(p.k, args);
        ASSERT_EQ(made.status, 0);
        std::istringstream in(made.out);
        std::vector<std::string> these;
        for (std::string l; std::getline(in, l);) these.push_back(l);
        const std::size_t header = mode == 1 ? 2 : mode >= 2 ? 1 : 0;
        for (std::size_t i = 0; i < these.size(); ++i) {
          const bool holds = i >= header && !(mode == 1 && i + 1 == these.size());
          const std::size_t begin = part.from + (i - header) * std::size_t(w);
          counts.push_back(holds ? std::min<std::size_t>(w, part.to - begin) : 0);
          lines.push_back(these[i]);
        }
        expected += data.substr(part.from, part.to - part.from);
      }
      // Mangle it.
      for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string& l = lines[i];
        const bool do_edit = (mangle == edit || mangle == cut_strip_edit) && counts[i] > 0 && rng() % 2;
        if (do_edit && l.find('\x1b') == std::string::npos) {
          const std::size_t cell = rng() % counts[i];
          const int b = int(rng() % 256);
          static const char hex[] = "0123456789abcdef";
          std::size_t pos = std::string::npos;
          if (mode == 0) {
            pos = l.find(' ') + 1 + 3 * cell;
          } else if (mode == 1) {
            pos = 1 + 5 * cell + 2;
          } else {
            // The cell-th number after the tab.
            pos = l.rfind('\t') + 1;
            for (std::size_t c = 0; c < cell; ++c) pos = l.find(',', pos) + 1;
            if (l[pos] == '0' && l.find('H', pos) - pos == 3) {
              l.erase(pos, 1);  // the leading 0 of "0a0H"
            }
            if (b >= 0xa0) l.insert(pos, "0");
            if (b >= 0xa0) ++pos;
          }
          l[pos] = hex[b >> 4];
          l[pos + 1] = hex[b & 15];
          const std::size_t part_begin = [&] {
            std::size_t before = 0, k = 0;
            for (; k < i; ++k) before += counts[k];
            return before;
          }();
          expected[part_begin + cell] = char(b);
        }
        if ((mangle == cut || mangle == cut_strip_edit) && mode == 0 && l.find('\x1b') == std::string::npos) {
          const std::size_t text_at = l.find(' ') + 1 + 3 * std::size_t(w);
          if (text_at < l.size()) l.resize(text_at + rng() % (l.size() - text_at + 1));
        }
        if (mangle == strip || mangle == cut_strip_edit) l.erase(l.find_last_not_of(' ') + 1);
      }
      std::string dump;
      for (const auto& l : lines) dump += l + "\n";
      const Result back = run(p.k, {"-", "--reverse"}, piped(dump));
      ++runs;
      if (back.status == 0) {
        ASSERT_EQ(back.out, expected) << dump;
        ASSERT_EQ(back.err, "");
        continue;
      }
      ++errors;
      // Blanks taken off leave a short line of blanks like one cut short:
      // that matters only before the gap between two ranges.
      ASSERT_TRUE(mangle != none && (mangle != strip || parts.size() == 2)) << back.err << dump;
      const std::string name = p.k == k16 ? "klimp: -:" : "klimp32: -:";
      ASSERT_EQ(back.err.rfind(name, 0), 0u) << back.err;
      const std::size_t line = std::stoul(back.err.substr(name.size()));
      std::size_t before = 0, before_previous = 0;
      for (std::size_t i = 0; i + 1 < line && i < counts.size(); ++i) {
        before_previous = before;
        before += counts[i];
      }
      ASSERT_EQ(back.status, 1);
      ASSERT_EQ(expected.compare(0, back.out.size(), back.out), 0) << back.err << dump;
      ASSERT_TRUE(back.out.size() <= before && back.out.size() >= before_previous) << back.err << dump;
    }
  }
  std::printf("%d runs, %d stopped at an error\n", runs, errors);
}

// What users met: each read back into exactly its bytes, or refused at its
// line with nothing of that line written.
TEST_F(Reverse, DumpsThatWereMisread) {
  std::string cut56;  // "klimp32 f | cut -c1-56": no text column, and no blank after the last cell
  for (std::size_t at = 0, nl; (nl = reference::dump(letters(40), 16, 0, true, 0).find('\n', at)) != std::string::npos;
       at = nl + 1) {
    cut56 += reference::dump(letters(40), 16, 0, true, 0).substr(at, std::min<std::size_t>(56, nl - at)) + "\n";
  }
  std::string blanks = reference::dump(std::string(16, ' ') + "x", 16, 0, true, 0);
  std::string first = blanks.substr(0, blanks.find('\n'));
  first.erase(first.find_last_not_of(' ') + 1);  // a blank text column, and the cell's blank, gone
  blanks = first + blanks.substr(blanks.find('\n'));
  std::string long_plain;
  std::mt19937 rng(5);
  std::string long_bytes(3 << 19, '\0');
  for (char& c : long_bytes) {
    c = char(rng());
    long_plain += reference::fmt("%02llx", std::uint8_t(c));
  }
  struct Case {
    std::string name, dump, bytes;
  };
  const std::vector<Case> cases = {
      {"cut -c1-56", cut56, letters(40)},
      {"three cells", "00000000 41 42 43\n", "ABC"},
      {"cells that read as text", "00000000 34 33 20 34 34\n", "43 44"},
      {"one cell", "00000000 41\n", "A"},
      {"blank text column, trailing blanks off", blanks, std::string(16, ' ') + "x"},
      {"spaced plain hex", "de ad be ef\n", "\xde\xad\xbe\xef"},
      {"xxd -i of standard input", "  0x41, 0x42, 0x43\n", "ABC"},
      {"/C without its header", "\t0x41,0x42,\n};\n", "AB"},
      {"a label on the first line", "data:\tDB\t41H\n", "A"},
      {"xxd -p -c 0", long_plain + "\n", long_bytes},
  };
  for (const auto& c : cases) {
    const std::string path = file("misread", c.dump);
    for (const auto& k : {k16, k32}) EXPECT_EQ(run(k, {path, "--reverse"}), ok(c.bytes)) << c.name;
  }
  // A raw text column of UTF-8, and of Shift-JIS on wide lines: the text's
  // columns are not its bytes.
  for (const std::string text : {"αβγδεζηθ", "абвгдежз", "中文中文ABCD", "±±±±ABCDEFGH"}) {
    EXPECT_EQ(run(k32, {file("utf8", reference::dump(text, 16, 0, true, 0)), "--reverse"}), ok(text)) << text;
  }
  std::string sjis;
  for (int i = 0; i < 9000; ++i) sjis += char(0x81 + rng() % 31), sjis += char(0x40 + rng() % 0xbc);
  const std::string wide = run(k16, {file("sjis", sjis), "/W4096", "/K"}).out;
  EXPECT_EQ(run(k16, {file("sjis.dump", wide), "--reverse"}), ok(sjis));
  // od's octal addresses and its closing address.
  EXPECT_EQ(run(k32, {file("od", "0000000 41 42 43\n0000003\n"), "--reverse"}), ok("ABC"));
}

// Patching a file in place: each line at its address, each header's
// address counting, and an address the file cannot hold refused at its line.
TEST_F(Reverse, PatchesInPlace) {
  struct Case {
    std::string name, patch, before, after, err;
  };
  const std::string abc = letters(26);
  const std::vector<Case> cases = {
      {"one cell", "00000014 7a\n", abc, abc.substr(0, 20) + "z" + abc.substr(21), ""},
      {"two cells", "00000014 7a 7a\n", abc, abc.substr(0, 20) + "zz" + abc.substr(22), ""},
      {"the largest address", "ffffffffffffffff 58 \n", abc, abc,
       ":1: the address lies beyond what the output can hold (read as a hex dump)\n"},
      {"listings one after the other", "; 0H\n\tDB\t41H\n; 10H\n\tDB\t42H\n", "", "A" + std::string(15, '\0') + "B", ""},
      {"initializers one after the other", "/* 0x0 */\n= {\n\t0x41,\n};\n/* 0x10 */\n= {\n\t0x42,\n};\n", "",
       "A" + std::string(15, '\0') + "B", ""},
  };
  for (const auto& c : cases) {
    for (const auto& [k, name] : {std::pair{k16, "klimp"}, std::pair{k32, "klimp32"}}) {
      const std::string patch = file("patch", c.patch), target = file("target", c.before);
      const Result r = run(k, {patch, "--reverse", "--at-addresses"}, to_file(target));
      EXPECT_EQ(r, c.err.empty() ? ok("") : fails(std::string(name) + ": " + patch + c.err)) << c.name;
      EXPECT_EQ(slurp(open(target.c_str(), O_RDONLY)), c.after) << c.name;
    }
  }
  // Past the file size limit: the line, not a write error.
  SKIP_REST_UNDER_EMULATOR("Windows has no file size limit");
  const std::string patch = file("patch", "00000000 41\n00200000 42\n"), target = file("target", "");
  Options limited = to_file(target);
  limited.file_size = 1 << 20;
  EXPECT_EQ(run(k32, {patch, "--reverse", "--at-addresses"}, limited),
            fails("klimp32: " + patch + ":2: the address lies beyond what the output can hold (read as a hex dump)\n"));
  EXPECT_EQ(slurp(open(target.c_str(), O_RDONLY)), "A");
}

}  // namespace

namespace {

// The dump with text put in place of the first `from` on line n (from 1).
std::string on_line(const std::string& dump, int n, const std::string& from, const std::string& to) {
  std::size_t at = 0;
  for (int i = 1; i < n; ++i) at = dump.find('\n', at) + 1;
  const std::size_t found = dump.find(from, at);
  if (found == std::string::npos || found > dump.find('\n', at)) std::abort();  // the case is written wrong
  return dump.substr(0, found) + to + dump.substr(found + from.size());
}

// The dump with line n (0: every line) cut after its first columns bytes.
std::string cut_lines(const std::string& dump, int n, std::size_t columns) {
  std::string out;
  int i = 1;
  for (std::size_t at = 0, nl; (nl = dump.find('\n', at)) != std::string::npos; at = nl + 1, ++i) {
    const std::string line = dump.substr(at, nl - at);
    out += (n == 0 || n == i ? line.substr(0, std::min(columns, line.size())) : line) + "\n";
  }
  return out;
}

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

}  // namespace

// Single-character and cut edits to the dumps of this program, xxd and
// hexdump -C: each reads back into exactly the bytes the edited dump shows,
// or is refused at its line with the bytes of the lines before it. The width
// of the lines before, the next line's address, a text column that agrees
// with its cells and hexdump's closing address settle where a line's cells
// end; what none of them settles is refused.
TEST_F(Reverse, EditedDumpsGiveTheirBytesOrStopAtTheirLine) {
  const std::string t48 = letters(26) + "0123456789abcdefghijkl";
  // Its second line's raw text column starts with a character at once: € 😀 abcdefg Å.
  const std::string u8 = "Prices in euro: \xe2\x82\xac\xf0\x9f\x98\x80" "abcdefg\xc3\x85" "0123456789abcdef";
  const std::string six = repeated("6a jklmnopqrstuv", 5);
  std::mt19937 rng(34);
  std::string r100(100, '\0');
  for (char& c : r100) c = char(rng());
  auto ours = [&](const std::string& data, const std::vector<std::string>& style = {}) {
    std::vector<std::string> args = {file("edited.bin", data)};
    args.insert(args.end(), style.begin(), style.end());
    return run(k32, args).out;
  };
  auto peer = [&](const std::string& command, const std::string& data) {
    return run("/bin/sh", {"-c", command + " \"$0\"", file("peer.bin", data)}).out;
  };
  const std::string d48 = ours(t48), du8 = ours(u8, {"--text=raw"}), cut56 = cut_lines(ours(r100), 0, 56);
  const bool peers = run("/bin/sh", {"-c", "command -v xxd && command -v hexdump"}).status == 0;
  const std::string x48 = peers ? peer("xxd", t48) : "", h26 = peers ? peer("hexdump -C", letters(26)) : "";
  const std::string wide = "more text after the cells than the line has bytes";
  const std::string width = "the cells do not fill a line as wide as the lines before";
  const std::string address = "no address of eight hex digits at the start of the line";
  struct Case {
    std::string name, dump, bytes;  // the bytes read back, or those before the refusal
    int line = 0;                   // the line refused; 0: none
    std::string why = {}, kind = "a hex dump";
  };
  std::vector<Case> cases = {
      {"double blank", on_line(d48, 2, "55 56", "55  56"), letters(16), 2, wide},
      {"removed separator", on_line(d48, 2, "55 56", "5556"), letters(16), 2, wide},
      {"one-digit cell", on_line(d48, 2, "55 56", "55 6"), letters(16), 2, wide},
      {"joined address", on_line(d48, 2, "00000010 51", "0000001051"), letters(16), 2, address},
      {"inserted address digit", on_line(d48, 2, "00000010", "000000010"), letters(16), 2, address},
      {"cut mid-cell", cut_lines(d48, 2, 22), letters(16), 2, "the last cell is cut short"},
      {"every line cut mid-cell", cut_lines(ours(six), 0, 20), "", 1,
       "cannot tell where the hex cells end and the text column begins"},
      {"every line cut after its cells", cut56, r100},
      {"cells typed onto a cut line", on_line(cut56, 2, "\n", " 41 42\n"), r100.substr(0, 16), 2,
       "the next line's address does not follow from this line's cells"},
      {"cells typed onto the cut last line", on_line(cut_lines(cut56, 7, 20), 7, "\n", " 41 42\n"), r100 + "AB"},
      {"UTF-8 text column joined to the cells", on_line(du8, 2, "85 \xe2", "85\xe2"), u8.substr(0, 16), 2, width},
      {"UTF-8 one-digit cell", on_line(du8, 2, "f0 9f", "f0 9"), u8.substr(0, 16), 2, wide},
      {"UTF-8 digit joined to the last cell", on_line(du8, 2, "85 ", "852 "), u8.substr(0, 16), 2, width},
      {"UTF-8 joined address", on_line(du8, 2, "00000010 e2", "00000010e2"), u8.substr(0, 16), 2, address},
      {"UTF-8 text column edited", on_line(du8, 2, "abc", "xyz"), u8},
      {"UTF-8 cell edited", on_line(du8, 2, "61 62", "78 62"), u8.substr(0, 23) + "x" + u8.substr(24)},
  };
  if (peers) {
    const std::vector<Case> more = {
        {"xxd double blank", on_line(x48, 2, "5354 5556", "5354  5556"), letters(16), 2,
         "more text after the hex digits than the line has bytes", "an xxd dump"},
        {"xxd removed separator", on_line(x48, 2, "5354 5556", "53545556"), t48},
        {"xxd one-digit cell", on_line(x48, 2, "5556", "556"), letters(16), 2, "a byte's two hex digits cut apart",
         "an xxd dump"},
        {"xxd joined address", on_line(x48, 2, ": ", ":"), letters(16), 2,
         "no address and ': ' at the start of the line", "an xxd dump"},
        {"xxd cut mid-cell", cut_lines(x48, 2, 13), letters(16), 2, "a byte's two hex digits cut apart", "an xxd dump"},
        {"xxd typed cells", on_line(x48, 2, "3435  ", "3435 3637  "), letters(16), 2,
         "the text column is not where the lines before have it", "an xxd dump"},
        {"hexdump double blank", on_line(h26, 1, "41 42", "41  42"), letters(26)},
        {"hexdump removed separator", on_line(h26, 2, "51 52", "5152"), letters(16), 2, "not a pair of hex digits",
         "a hexdump -C dump"},
        {"hexdump one-digit cell", on_line(h26, 2, "51 52", "51 2"), letters(16), 2, "not a pair of hex digits",
         "a hexdump -C dump"},
        {"hexdump joined address", on_line(h26, 2, "00000010  51", "0000001051"), letters(16), 2, address,
         "a hexdump -C dump"},
        {"hexdump cut mid-cell", cut_lines(h26, 2, 20), letters(16), 2, "a byte's two hex digits cut apart",
         "a hexdump -C dump"},
        {"hexdump cut before the end address", cut_lines(h26, 2, 22), letters(20), 3,
         "the closing address is not where the bytes end: is a line cut short?", "a hexdump -C dump"},
        {"hexdump typed cells", on_line(h26, 2, "59 5a ", "59 5a 5b "), letters(16), 2,
         "the text column does not hold one character for each cell", "a hexdump -C dump"},
    };
    cases.insert(cases.end(), more.begin(), more.end());
  }
  for (const auto& c : cases) {
    const Result r = run(k32, {"-", "--reverse"}, piped(c.dump));
    if (c.line == 0) {
      EXPECT_EQ(r, ok(c.bytes)) << c.name << "\n" << c.dump;
    } else {
      EXPECT_EQ(r, fails("klimp32: -:" + std::to_string(c.line) + ": " + c.why + " (read as " + c.kind + ")\n", c.bytes))
          << c.name << "\n" << c.dump;
    }
  }
  if (!peers) GTEST_SKIP() << "xxd or hexdump is not installed";
}

// Random single edits to dumps of every kind (a character put in, taken out
// or changed, a line or every line cut at a column): each reads back into
// the bytes the edited dump shows, or is refused with the bytes of the lines
// before the one refused. The bytes a dump shows are the file's, but for a
// cell's digit changed into another and the cells cut off the last line.
TEST_F(Reverse, RandomEditsGiveTheBytesShownOrARefusal) {
  std::mt19937 rng(3434);
  const bool peers = run("/bin/sh", {"-c", "command -v xxd && command -v hexdump"}).status == 0;
  struct Dumper {
    std::string program;
    std::vector<std::string> args;
    int width;
    // Where cell i of a line stands, from the line's start.
    std::size_t (*cell)(std::size_t i);
  };
  auto cell = [](std::size_t i) { return 9 + 3 * i; };
  const std::vector<Dumper> dumpers = {
      {k32, {"--text=raw"}, 16, cell},         {k32, {"--text=utf8"}, 16, cell},
      {k32, {"--text=ascii"}, 16, cell},       {k16, {"/W5"}, 5, cell},
      {k16, {"/W1", "/K"}, 1, cell},           {k16, {"/W16", "/K"}, 16, cell},
      {"xxd", {}, 16, [](std::size_t i) { return 10 + 2 * i + i / 2; }},
      {"hexdump", {"-Cv"}, 16, [](std::size_t i) { return 10 + 3 * i + (i >= 8 ? 1 : 0); }},
  };
  const std::string six = repeated("6a jklmnopqrstuv", 5);
  const std::string cells = repeated("41 42 zz 4", 7);
  const std::string u8 = repeated("€ 😀 abc … ÄÖÜ 😀😀 ", 3);
  static const char marks[] = " 0123456789abcdefFz\xc3|";
  int runs = 0, refused = 0;
  for (int round = 0; round < 400 / sweep_step(); ++round) {
    const Dumper& d = dumpers[std::size_t(round) % (peers ? dumpers.size() : dumpers.size() - 2)];
    std::string data;
    switch (rng() % 4) {
      case 0: data = six.substr(0, 20 + rng() % 60); break;
      case 1: data = cells.substr(0, 20 + rng() % 50); break;
      case 2: data = u8.substr(rng() % 4, 30 + rng() % 40); break;
      default: data.resize(20 + rng() % 60); for (char& c : data) c = char(rng()); break;
    }
    const bool ours = d.program == k16 || d.program == k32;
    std::vector<std::string> args = d.args;
    args.insert(ours ? args.begin() : args.end(), file("random.bin", data));
    const Result made = run(ours ? d.program : "/usr/bin/" + d.program, args);
    ASSERT_EQ(made.status, 0);
    std::vector<std::string> lines;
    std::istringstream in(made.out);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    const std::size_t data_lines = (data.size() + std::size_t(d.width) - 1) / std::size_t(d.width);
    const std::size_t n = rng() % lines.size();
    std::string& l = lines[n];
    const std::size_t at = rng() % (l.size() + 1);
    const char mark = marks[rng() % (sizeof marks - 1)];
    std::string expected = data;
    // The cells of line n, and whether the edit leaves some of them off the
    // last line or out of one before it.
    const std::size_t first = n * std::size_t(d.width);
    const std::size_t count = n < data_lines ? std::min<std::size_t>(std::size_t(d.width), data.size() - first) : 0;
    bool lost_inside = false;
    auto cut = [&](std::string& line, std::size_t i, std::size_t column) {
      const std::size_t line_first = i * std::size_t(d.width);
      const std::size_t line_count =
          i < data_lines ? std::min<std::size_t>(std::size_t(d.width), data.size() - line_first) : 0;
      std::size_t kept = 0;
      while (kept < line_count && d.cell(kept) + 2 <= column) ++kept;
      if (kept < line_count && i + 1 < data_lines) lost_inside = true;
      if (kept < line_count && i + 1 == data_lines) expected.resize(line_first + kept);
      line.resize(std::min(column, line.size()));
    };
    const std::string before = l;
    switch (rng() % 5) {
      case 0: l.insert(at, 1, mark); break;
      case 1: if (at < l.size()) l.erase(at, 1); break;
      case 2:
        if (at < l.size()) {
          for (std::size_t i = 0; i < count; ++i) {
            const std::size_t digit = d.cell(i);
            const auto value = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
            if ((at == digit || at == digit + 1) && std::isxdigit(std::uint8_t(mark))) {
              const int hi = value(at == digit ? mark : l[digit]), lo = value(at == digit ? l[digit + 1] : mark);
              expected[first + i] = char(hi * 16 + lo);
            }
          }
          l[at] = mark;
        }
        break;
      // Cut after the first cell: before it the lines would be plain hex,
      // or hexdump's closing address.
      case 3: cut(l, n, std::max(at, d.cell(0) + 2)); break;
      default:
        for (std::size_t i = 0; i < lines.size(); ++i) cut(lines[i], i, std::max(at, d.cell(0) + 2));
        break;
    }
    // An edit that leaves the line as it was up to a column, and blanks
    // after it, cuts it there.
    const std::size_t kept = l.find_last_not_of(' ') + 1;
    if (kept > 0 && kept < before.size() && l.compare(0, kept, before, 0, kept) == 0) {
      std::string whole = before;
      cut(whole, n, kept);
    }
    std::string dump;
    for (const auto& line : lines) dump += line + "\n";
    const Result back = run(k32, {"-", "--reverse"}, piped(dump));
    ++runs;
    if (back.status == 0 && !lost_inside) {
      ASSERT_EQ(back, ok(expected)) << dump;
      continue;
    }
    ++refused;
    ASSERT_EQ(back.status, 1) << back.out << dump;
    ASSERT_EQ(back.err.rfind("klimp32: -:", 0), 0u) << back.err << dump;
    ASSERT_EQ(expected.compare(0, back.out.size(), back.out), 0) << back.err << dump;
  }
  std::printf("%d edits, %d refused\n", runs, refused);
  if (!peers) GTEST_SKIP() << "xxd or hexdump is not installed";
}

// Source text read back as its compiler and assemblers read it: string
// literals outside the initializer are no data, and a number is refused
// where the assemblers of its directive would read it otherwise, or not as a
// number. Measured here: GNU as for x86 and m68k and z80asm read a leading 0
// as octal (010 is 8, 08 an error), pasmo, nasm, GNU as for Z80, ca65, sdas
// and GNU as --mri as decimal; cH and D0H are symbols to them all.
TEST_F(Reverse, SourceTextReadAsItsCompilersAndAssemblersRead) {
  struct Case {
    std::string name, dump, bytes, why = {};  // why: the refusal at line 1, or none
  };
  const std::string octal = "a number with a leading 0, octal to some of its assemblers and decimal to others";
  const std::string symbol = "not a byte: hex digits and H, the first a digit";
  const std::vector<Case> cases = {
      {"a literal in an attribute",
       "static const unsigned char a[] __attribute__((section(\".rodata.x\"))) = { 0x01, 0x02 };\n", "\x01\x02"},
      {"a literal after the initializer", "/* 0x0 */\n=\n\t\"AB\"\n;\nconst char *s = \"hello\";\n", "AB"},
      {"an aligned string", "static const unsigned char x[3] __attribute__((aligned(16))) =\n\t\"AB\"\n;\n", "AB"},
      {".byte 010", "\t.byte\t010\n", "", octal},
      {".byte 08", "\t.byte\t0x41,08\n", "", octal},
      {"DEFB 010", "\tDEFB\t007,010\n", "", octal},
      {"DB 010", "\tDB\t010\n", "", octal},
      {"DEFB 007 and 0", "\tDEFB\t007,0,00,255\n", std::string("\x07\x00\x00\xff", 4)},
      {".db 010", "\t.db\t010,0x41\n", "\x0a" "A"},
      {"dc.b 010", "\tdc.b\t010,$41\n", "\x0a" "A"},
      {"cH", "\tDB\tcH\n", "", symbol},
      {"D0H", "\tDEFB\t0D0H,D0H\n", "", symbol},
  };
  for (const auto& c : cases) {
    const std::string path = file("source", c.dump);
    const std::string kind = c.dump.find('"') != std::string::npos ? "a C initializer" : "an assembler listing";
    EXPECT_EQ(run(k32, {path, "--reverse"}),
              c.why.empty() ? ok(c.bytes) : fails("klimp32: " + path + ":1: " + c.why + " (read as " + kind + ")\n"))
        << c.name;
  }
}

// Dumps of some MiB, which a thread reads ahead: read back whole, stopped at
// a line near their end, and read twice into a file that holds bytes.
TEST_F(Reverse, LargeDumpsReadAhead) {
  std::mt19937 rng(4096);
  std::string data(3 << 20, '\0');
  for (char& c : data) c = char(rng());
  const std::string dump = run(k32, {file("large.bin", data)}).out;
  ASSERT_GT(dump.size(), std::size_t(8) << 20);
  const std::string path = file("large.dump", dump);
  EXPECT_EQ(run(k32, {path, "--reverse"}), ok(data));
  // Line 190000 of 196608 made no line of the dump.
  std::size_t at = 0;
  for (int i = 1; i < 190000; ++i) at = dump.find('\n', at) + 1;
  std::string bad = dump;
  bad.replace(at, 8, "zzzzzzzz");
  EXPECT_EQ(run(k32, {file("bad.dump", bad), "--reverse"}),
            fails("klimp32: " + dir_ + "/bad.dump:190000: no address at the start of the line (read as a hex dump)\n",
                  data.substr(0, 16 * 189999)));
  const std::string target = file("large.out", "something");
  EXPECT_EQ(run(k32, {path, "--reverse", "--output=" + target, "--replace"}), ok(""));
  EXPECT_EQ(slurp(open(target.c_str(), O_RDONLY)), data);
  if (run("/bin/sh", {"-c", "command -v xxd"}).status != 0) GTEST_SKIP() << "xxd is not installed";
  const std::string xxd = run("/bin/sh", {"-c", "xxd \"$0\"", dir_ + "/large.bin"}).out;
  EXPECT_EQ(run(k32, {file("large.xxd", xxd), "--reverse"}), ok(data));
}
