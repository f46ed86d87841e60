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

TEST_F(Reverse, EveryDumpReadsBackIntoItsSlice) {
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
          if (runs++ % sweep_step() != 0) continue;
          const std::string slice = data.substr(r.from, std::max(r.from, r.to) - r.from);
          ASSERT_EQ(pipeline(k, args, {"--reverse"}), ok(slice)) << testing::PrintToString(args);
          // At its addresses: the bytes before the start read as zeros.
          if (rng() % 4 == 0) {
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
      {"c element", "/* 0x0 */\n= {\n\t0x41,0x42,\n\t0x43,q,\n};\n", "AB", "not an element 0x..", 4,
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
  // CRLF line ends, upper-case digits, numbers without their leading 0.
  const std::vector<std::pair<std::string, std::string>> dumps = {
      {"\n00000000 41 42 43                                        ABC             \n\n", "ABC"},
      {"; 10H\r\n\r\n\tDEFB\t41H,0c1H ; two\r\n\tdb\tc1H,42h\r\n", "A\xc1\xc1" "B"},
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
  // od's octal addresses and its odd digit groups are no dump this reads.
  const std::string od = file("od", "0000000 41 42 43\n0000003\n");
  EXPECT_EQ(run(k32, {od, "--reverse"}), fails("klimp32: " + od + ":1: not a dump of a kind this program reads\n"));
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
