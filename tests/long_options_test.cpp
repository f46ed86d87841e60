// End to end: the long options, and standard input as "-". Every option word
// of the short kind keeps its meaning; files and pipes see the raw dump
// unless a long option asks for more.
#include <sys/stat.h>

#include "program.h"
#include "reference.h"

namespace {

class LongOptions : public Files {};

// --help's lines come from the tables of options, whose own tests check
// them; here, how it is asked for and where it goes.
TEST_F(LongOptions, HelpAndVersion) {
  const std::string f = file("f", "abc");
  for (const auto& [k, sixteen] : {std::pair{k16, true}, std::pair{k32, false}}) {
    const Result help = run(k, {"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.substr(0, help.out.find('\n') + 1),
              std::string("Usage: ") + (sixteen ? "klimp" : "klimp32") + " FILE [OPTIONS...]\n");
    EXPECT_EQ(help.out.substr(help.out.size() - 57), "parentheses and a leading sign. Values wrap modulo 2^32.\n");
    EXPECT_EQ(run(k, {f, "/C", "--help"}), help);
    EXPECT_EQ(run(k, {f, "--skip=1", "/S2", "--help"}), help);
    EXPECT_EQ(run(k, {"--version"}), ok(sixteen ? "klimp (16-bit edition) 1.2.0\n" : "klimp32 (32-bit edition) 1.2.0\n"));
    // A word taken as the value of /S stays that value.
    EXPECT_EQ(run(k, {f, "/S", "--help"}), fails(""));
    EXPECT_EQ(run(k, {"--help"}, to_file("/dev/full")), fails("Can't write output.\n"));
  }
}

TEST_F(LongOptions, StandardInputAsDash) {
  const std::string data = letters(40);
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {"-"}, piped(data)), ok(reference::dump(data, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {"-", "/S5", "/E20", "/C"}, piped(data)), ok(reference::dump(data.substr(5, 16), 16, 1, true, 5)));
    EXPECT_EQ(run(k, {"-", "/S100", "/A"}, piped(data)), ok("; 64H\n"));
  }
}

// A long option that means nothing is refused, with the nearest one named;
// the short words that mean nothing are still passed over.
TEST_F(LongOptions, UnknownLongOptionsAreRefused) {
  const std::string data = letters(20);
  const std::string f = file("f", data);
  const std::string missing = dir_ + "/missing";
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {f, "--revrse"}), fails(name + ": unknown option '--revrse' (did you mean --reverse?)\n"));
    EXPECT_EQ(run(k, {missing, "--squeze"}), fails(name + ": unknown option '--squeze' (did you mean --squeeze?)\n"));
    EXPECT_EQ(run(k, {f, "--x=1"}), fails(name + ": unknown option '--x' (did you mean --text?)\n"));
    EXPECT_EQ(run(k, {f, "/Q", "-z", "--", "word"}), ok(reference::dump(data, 16, 0, true, 0)));
    // --colour is --color.
    EXPECT_EQ(run(k, {f, "--colour=always"}), run(k, {f, "--color=always"}));
    // A word too long for the line is cut, and the line still ends.
    const std::string x(5000, 'x');
    for (const std::string& word : {"--" + x, "--text=" + x, "--name=-" + x}) {
      const Result r = run(k, {f, "/C", word});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err.size(), 4096u) << word.substr(0, 8);
      EXPECT_EQ(r.err.substr(r.err.size() - 8), "xxxx...\n") << word.substr(0, 8);
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << word.substr(0, 8);
    }
  }
}

TEST_F(LongOptions, RefusedValuesBeforeTheFileIsOpened) {
  const std::string missing = dir_ + "/missing";
  struct Case {
    std::string word, message;
  };
  const std::vector<Case> cases = {
      {"--color=sometimes", ": --color: 'sometimes' is not one of auto, always, never\n"},
      {"--text=latin1", ": --text: 'latin1' is not one of raw, UTF-8, US-ASCII, none\n"},
      {"--text", ": --text needs a value: raw, UTF-8, US-ASCII, none\n"},
      {"--squeeze=yes", ": --squeeze takes no value\n"},
      {"--reverse=ods", ": --reverse: 'ods' is not one of hex, c, asm, xxd, xxd-e, xxd-b, plain, hexdump, od, hexyl\n"},
      {"--at-addresses=1", ": --at-addresses takes no value\n"},
      {"--encoding=latin1", ": --encoding: 'latin1' is not one of Shift_JIS, UTF-8, US-ASCII, raw, auto\n"},
      {"--skip=12q", ": --skip: '12q' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be\n"},
      {"--length=17T0", ": --length: '17T0' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be\n"},
      {"--skip=20000000000000000h", ": --skip: '20000000000000000h' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be\n"},
      {"--length", ": --length needs a value: a count of bytes\n"},
      {"--output", ": --output needs a value: the file to write\n"},
  };
  for (const auto& [k, name] : {std::pair{k16, "klimp"}, std::pair{k32, "klimp32"}}) {
    for (const auto& c : cases) EXPECT_EQ(run(k, {missing, c.word}), fails(name + c.message)) << c.word;
  }
}

// An option that would do nothing is refused, naming it, before the file
// is opened: what shapes a dump when a dump is read back, and a patch
// without one. The letters keep their meaning for a dump, and those the
// 32-bit edition ignores stay ignored.
TEST_F(LongOptions, OptionsThatWouldDoNothingAreRefused) {
  const std::string missing = dir_ + "/missing";
  const std::string dump = file("dump", reference::dump(letters(20), 16, 0, true, 0));
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    std::vector<std::vector<std::string>> with_reverse = {
        {"/S0"}, {"/E", "5"}, {"/B"}, {"-c"}, {"/A"}, {"-m"}, {"--name"}, {"--name=x", "--string"}, {"--squeeze"},
        {"--color"}, {"--text=raw"}, {"--encoding=utf8"}, {"--string"}, {"--align=4"}, {"--asm=gas"}};
    if (k == k16) with_reverse.insert(with_reverse.end(), {{"/W8"}, {"/K"}});
    for (const auto& words : with_reverse) {
      std::vector<std::string> args = {missing, "--reverse"};
      args.insert(args.end(), words.begin(), words.end());
      std::string option = words[0].substr(0, words[0].find('='));
      if (option[0] == '/' || option[1] != '-') option = std::string("/") + char(std::toupper(option[1]));
      EXPECT_EQ(run(k, args), fails(name + ": " + option + " is for dumps, not --reverse\n"))
          << testing::PrintToString(args);
    }
    EXPECT_EQ(run(k, {missing, "/C", "--at-addresses"}), fails(name + ": --at-addresses is for --reverse\n"));
    // Where they mean something they are taken.
    EXPECT_EQ(run(k, {dump, "--reverse", "--at-addresses"}), ok(letters(20)));
    EXPECT_EQ(run(k, {dump, "/S0", "/E", "3", "/C"}), ok(reference::dump("0000", 16, 1, true, 0)));
  }
  EXPECT_EQ(run(k32, {dump, "--reverse", "/W8", "/K", "/Q"}), ok(letters(20)));
}

// Lines that show each text column's rules: a character on positions 14
// and 15; a lead byte cut by the line end; then its lone trail byte,
// half-width katakana, one-column characters, 0x9b before a control byte,
// bytes that start no character, and a kanji.
const std::string sjis_lines = std::string("aaaaaaaaaaaaaa\x82\xa0") + "bbbbbbbbbbbbbbb\x82" +
                               "\xa0\xb1\xb2\x83\xbf\x84\x40\x9b\x0a\x7f\x80\xfd\x41\x88\x9f\x41";
const std::string hex_part = "00000000 61 61 61 61 61 61 61 61 61 61 61 61 61 61 82 a0 |"
                             "00000010 62 62 62 62 62 62 62 62 62 62 62 62 62 62 62 82 |"
                             "00000020 a0 b1 b2 83 bf 84 40 9b 0a 7f 80 fd 41 88 9f 41 ";

std::string with_columns(const std::string& a, const std::string& b, const std::string& c) {
  std::string hex = hex_part;
  const std::size_t l1 = hex.find('|'), l2 = hex.find('|', l1 + 1);
  return hex.substr(0, l1) + a + "\n" + hex.substr(l1 + 1, l2 - l1 - 1) + b + "\n" + hex.substr(l2 + 1) + c + "\n";
}

TEST_F(LongOptions, TextColumnEncodings) {
  const std::string f = file("sjis", sjis_lines);
  const std::string raw = with_columns("aaaaaaaaaaaaaa\x82\xa0", "bbbbbbbbbbbbbbb ",
                                       "\xa0\xb1\xb2\x83\xbf\x84\x40\x9b.\x7f\x80\xfd\x41\x88\x9f\x41");
  const std::string utf8 = with_columns("aaaaaaaaaaaaaa\xe3\x81\x82", "bbbbbbbbbbbbbbb ",
                                        ".\xef\xbd\xb1\xef\xbd\xb2\xce\xb1 \xd0\x90 .....A\xe4\xba\x9c" "A");
  const std::string ascii = with_columns("aaaaaaaaaaaaaa..", "bbbbbbbbbbbbbbb.", "......@.....A..A");
  for (const auto& [k, extra] : {std::pair{k32, "/D"}, std::pair{k16, "/K"}}) {
    EXPECT_EQ(run(k, {f, extra}), ok(raw));
    EXPECT_EQ(run(k, {f, extra, "--text=raw"}), ok(raw));
    EXPECT_EQ(run(k, {f, extra, "--text=utf8"}), ok(utf8));
    EXPECT_EQ(run(k, {f, extra, "--text=ascii"}), ok(ascii));
    // The source-text modes have no text column.
    EXPECT_EQ(run(k, {f, extra, "--text=utf8", "/C"}), ok(reference::dump(sjis_lines, 16, 1, true, 0)));
  }
  // The plain column of klimp: every byte from 0x7f up is a dot in UTF-8 too.
  const std::string plain = with_columns("aaaaaaaaaaaaaa..", "bbbbbbbbbbbbbbb.", "......@.....A..A");
  EXPECT_EQ(run(k16, {f, "--text=utf8"}), ok(plain));
  // Narrow lines: every lead byte is cut.
  EXPECT_EQ(run(k16, {f, "/W1", "/K", "/S0eh", "/E10h", "--text=utf8"}),
            ok("0000000e 82  \n0000000f a0 .\n00000010 62 b\n"));
}

TEST_F(LongOptions, ColourByByteClass) {
  const std::string f = file("classes", std::string("\x00\x41\x20\x09\x7f\x80\x82\x41\x00\x00", 10));
  const std::string line =
      "00000000 \x1b[90m00 \x1b[36m41 20 \x1b[32m09 7f \x1b[33m80 82 41 \x1b[90m00 00 " + std::string(18, ' ') +
      ".\x1b[36mA \x1b[32m.\x7f\x1b[33m\x80\x82" "A\x1b[90m.." + std::string(6, ' ') + "\x1b[0m\n";
  for (const auto& k : {k16, k32}) {
    const std::string extra = k == k16 ? "/K" : "/D";
    EXPECT_EQ(run(k, {f, extra, "--color=always"}), ok(line));
    EXPECT_EQ(run(k, {f, extra, "--color"}), ok(reference::dump(std::string("\x00\x41\x20\x09\x7f\x80\x82\x41\x00\x00", 10), 16, 0, true, 0)));
    EXPECT_EQ(run(k, {f, extra, "--color=always", "--color=never"}),
              ok(reference::dump(std::string("\x00\x41\x20\x09\x7f\x80\x82\x41\x00\x00", 10), 16, 0, true, 0)));
    // Never in the source-text modes.
    EXPECT_EQ(run(k, {f, "--color=always", "/A"}), ok("; 0H\n\tDEFB\t00H,41H,20H,09H,7fH,80H,82H,41H,00H,00H\n"));
    // NO_COLOR gives way to "always".
    Options o;
    o.env.push_back("NO_COLOR=1");
    EXPECT_EQ(run(k, {f, extra, "--color=always"}, o), ok(line));
  }
}

TEST_F(LongOptions, Squeeze) {
  const std::string z(16, '\0'), a(16, 'a'), b(16, 'b'), c(16, 'c');
  // Runs at the start, a run of one in the middle, a run at the end.
  const std::string data = z + z + z + a + b + b + c + c + c;
  const std::string f = file("runs", data);
  auto line = [&](const std::string& bytes, unsigned long long at) { return reference::dump(bytes, 16, 0, true, at); };
  const std::string want = line(z, 0) + "*\n" + line(a, 0x30) + line(b, 0x40) + "*\n" + line(c, 0x60) + "*\n" +
                           line(c, 0x80);
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {f, "--squeeze"}), ok(want));
    // A short last line differs from every full one.
    const std::string g = file("short", data + "c");
    EXPECT_EQ(run(k, {g, "--squeeze"}), ok(want.substr(0, want.size() - 74) + line("c", 0x90)));
    // No runs, no stars; other modes are not squeezed.
    EXPECT_EQ(run(k, {f, "--squeeze", "/S30h", "/E5fh"}), ok(line(a + b, 0x30) + "*\n" + line(b, 0x50)));
    EXPECT_EQ(run(k, {f, "--squeeze", "/C"}), ok(reference::dump(data, 16, 1, true, 0)));
  }
  // Other widths, and runs across read blocks.
  const std::string eights = std::string(40, '\0') + "x" + std::string(47, '\0');
  const std::string e = file("eights", eights);
  EXPECT_EQ(run(k16, {e, "/W8", "--squeeze"}),
            ok(reference::dump(eights.substr(0, 8), 8, 0, false, 0) + "*\n" +
               reference::dump(eights.substr(40, 16), 8, 0, false, 40) + "*\n" +
               reference::dump(eights.substr(80, 8), 8, 0, false, 80)));
  const std::string big = file("big", std::string(3 << 20, '\0') + "end");
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {big, "--squeeze"}), ok(line(z, 0) + "*\n" + line("end", 3 << 20)));
  }
}

TEST_F(LongOptions, TerminalDefaultsFollowTheLocaleWherePipesStayRaw) {
  SKIP_REST_UNDER_EMULATOR("a Windows console shows UTF-8 whatever the locale, and wine draws it itself");
  const int probe = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  close(probe);
  const std::string f = file("sjis", sjis_lines);
  const std::string raw = run(k32, {f}).out;
  const std::string utf8 = run(k32, {f, "--text=utf8"}).out;
  ASSERT_NE(raw, utf8);
  // Shift-JIS asked for: without, the terminal reads the file's own encoding.
  for (const auto& [k, extra] : {std::pair{k32, "--encoding=sjis"}, std::pair{k16, "/K"}}) {
    EXPECT_EQ(on_terminal(k, {f, extra}, {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"}), utf8);
    EXPECT_EQ(on_terminal(k, {f, extra}, {"LC_ALL=en_US.utf8"}), utf8);
    // A terminal of another character set gets ASCII; Shift-JIS, the bytes.
    EXPECT_EQ(on_terminal(k, {f, extra}, {"LC_ALL=", "LC_CTYPE=", "LANG=C"}), run(k32, {f, "--text=ascii"}).out);
    EXPECT_EQ(on_terminal(k, {f, extra}, {"LC_ALL=", "LC_CTYPE=", "LANG=ja_JP.SJIS"}), raw);
    EXPECT_EQ(on_terminal(k, {f, extra, "--text=raw"}, {"LANG=C.UTF-8"}), raw);
    Options utf8_env;
    utf8_env.env = {"LC_ALL=", "LC_CTYPE=", "LANG=C.UTF-8"};
    EXPECT_EQ(run(k, {f, extra}, utf8_env), ok(raw));
    // Colour on a terminal: asked for with --color, and NO_COLOR wins over it.
    const std::string coloured = run(k, {f, extra, "--color=always", "--text=utf8"}).out;
    EXPECT_EQ(on_terminal(k, {f, extra, "--color"}, {"LANG=C.UTF-8", "NO_COLOR=", "TERM=xterm"}), coloured);
    EXPECT_EQ(on_terminal(k, {f, extra, "--color"}, {"LANG=C.UTF-8", "NO_COLOR=1"}), utf8);
    EXPECT_EQ(on_terminal(k, {f, extra}, {"LANG=C.UTF-8"}), utf8);  // no colour unless asked for
  }
}

}  // namespace

namespace {

// --skip and --length: a range in 64 bits, in every mode, counted from the
// end of a BSAVE header as /S is, from the end of the file for -N.
TEST_F(LongOptions, SkipAndLength) {
  const std::string data = letters(100);
  const std::string f = file("range", data);
  const std::string missing = dir_ + "/missing";
  auto slice = [&](std::size_t from, std::size_t n, int mode) {
    return reference::dump(data.substr(from, n), 16, mode, true, from);
  };
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const std::vector<Case> cases = {
      {{"--skip=16"}, slice(16, 84, 0)},
      {{"--skip=0x10", "--length=5"}, slice(16, 5, 0)},
      {{"--skip=1ah", "--length=1K"}, slice(26, 74, 0)},
      {{"--skip=-10"}, slice(90, 10, 0)},
      {{"--skip=-1000", "--length=3"}, slice(0, 3, 0)},
      {{"--length=0", "/C"}, "/* 0x0 */\n= {\n};\n"},
      {{"/B", "--skip=0", "--length=16"}, slice(7, 16, 0)},
      {{"/B", "--skip=-5"}, slice(95, 5, 0)},
      {{"--skip=5", "--length=3", "/C"}, slice(5, 3, 1)},
      {{"--skip=200", "/A"}, "; c8H\n"},
      {{"--skip=98", "/M"}, slice(98, 2, 3)},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      std::vector<std::string> args = {f};
      args.insert(args.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(run(k, args), ok(c.out)) << testing::PrintToString(args);
    }
    // Standard input: forward by reading; from the end by keeping the last bytes.
    EXPECT_EQ(run(k, {"-", "--skip=90"}, piped(data)), ok(slice(90, 10, 0)));
    EXPECT_EQ(run(k, {"-", "--skip=-10"}, piped(data)), ok(slice(90, 10, 0)));
    // Not with /S or /E, and not when reading a dump back; all before the file is opened.
    EXPECT_EQ(run(k, {missing, "--skip=1", "/S2"}), fails(name + ": --skip cannot be given with /S or /E\n"));
    EXPECT_EQ(run(k, {missing, "/E2", "--length=1"}), fails(name + ": --length cannot be given with /S or /E\n"));
    EXPECT_EQ(run(k, {missing, "--reverse", "--length=1"}), fails(name + ": --length is for dumps, not --reverse\n"));
  }
}

// Past 4 GiB: the true offsets, with more than eight digits, reached by a
// seek in a sparse file.
TEST_F(LongOptions, RangesPastFourGigabytes) {
  const std::string path = file("sparse", "");
  const int fd = open(path.c_str(), O_WRONLY);
  const std::string tail = letters(20);
  if (ftruncate(fd, (off_t(5) << 30) + 20) != 0 ||
      pwrite(fd, tail.data(), tail.size(), off_t(5) << 30) != ssize_t(tail.size())) {
    close(fd);
    GTEST_SKIP() << "no sparse file of 5 GiB here";
  }
  close(fd);
  const unsigned long long at = 0x13ffffff0ull;
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {path, "--skip=13FFFFFF0h"}),
              ok(reference::dump(std::string(16, '\0'), 16, 0, true, at) + reference::dump(tail, 16, 0, true, at + 16)));
    EXPECT_EQ(run(k, {path, "--skip=-4", "/C"}), ok(reference::dump(tail.substr(16), 16, 1, true, at + 32)));
    EXPECT_EQ(run(k, {path, "--skip=5G", "--length=2", "/A"}), ok("; 140000000H\n\tDEFB\t41H,42H\n"));
  }
}

// A --skip that a file which seeks cannot be moved to: past the end of a
// regular file an empty dump, as any offset past it; in a device without an
// end (/dev/zero beyond 2^63) a message at once, not reading for ever. A
// pipe is read to reach it.
TEST_F(LongOptions, SkipBeyondWhatTheSystemSeeks) {
  SKIP_REST_UNDER_EMULATOR("Windows has no /dev/zero");
  const std::string f = file("short", letters(10));
  Options limited;
  limited.cpu_seconds = 2;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {"/dev/zero", "--skip=18446744073709551600", "--length=40"}, limited),
              fails(name + ": --skip: the system cannot seek /dev/zero to byte 18446744073709551600\n"));
    EXPECT_EQ(run(k, {"/dev/zero", "/B", "--skip=9223372036854775801", "/C"}, limited),
              fails(name + ": --skip: the system cannot seek /dev/zero to byte 9223372036854775808\n"));
    EXPECT_EQ(run(k, {"/dev/zero", "--skip=1T", "--length=2", "/C"}, limited),
              ok("/* 0x10000000000 */\n= {\n\t0x00,0x00,\n};\n"));
    for (const char* skip : {"--skip=18446744073709551600", "--skip=20T", "--skip=9223372036854775807"}) {
      const std::string at = run(k, {"-", skip, "/C"}, piped("")).out;
      EXPECT_EQ(run(k, {f, skip, "/C"}, limited), ok(at)) << skip;
      EXPECT_EQ(run(k, {"-", skip, "/C"}, piped(letters(10))), ok(at)) << skip;
    }
  }
}

// --output: the dump or the bytes read back into FILE; a patch updates FILE
// in place; FILE is never the input, and its errors name it.
TEST_F(LongOptions, OutputFile) {
  const std::string data = letters(40);
  const std::string f = file("in", data);
  const std::string out = dir_ + "/out";
  auto contents = [](const std::string& p) { return slurp(open(p.c_str(), O_RDONLY)); };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    file("out", std::string(5000, 'x'));  // longer than what goes in: truncated
    unlink((out + ".bin").c_str());  // the bytes read back go into a new file
    EXPECT_EQ(run(k, {f, "/C", "--output=" + out}), ok(""));
    EXPECT_EQ(contents(out), reference::dump(data, 16, 1, true, 0));
    EXPECT_EQ(run(k, {out, "--reverse", "--output=" + out + ".bin"}), ok(""));
    EXPECT_EQ(contents(out + ".bin"), data);
    // A patch of two bytes leaves the rest of the file as it was.
    const std::string patch = file("patch", "00000004 7a 7a\n");
    EXPECT_EQ(run(k, {patch, "--reverse", "--at-addresses", "--output=" + out + ".bin"}), ok(""));
    EXPECT_EQ(contents(out + ".bin"), data.substr(0, 4) + "zz" + data.substr(6));
    // Never the input, whatever the name; the input is untouched.
    EXPECT_EQ(run(k, {f, "--output=" + dir_ + "/./in"}),
              fails(name + ": --output: " + dir_ + "/./in is the file being read\n"));
    EXPECT_EQ(run(k, {f, "--reverse", "--output=" + f}), fails(name + ": --output: " + f + " is the file being read\n"));
    EXPECT_EQ(contents(f), data);
    // Errors name the file.
    EXPECT_EQ(run(k, {f, "--output=" + dir_ + "/no/such/dir"}), fails("Can't write " + dir_ + "/no/such/dir .\n"));
    EXPECT_EQ(run(k, {f, "--output=/dev/full"}), fails("Can't write /dev/full .\n"));
    EXPECT_EQ(run(k, {patch, "--reverse", "--output=/dev/full"}), fails("Can't write /dev/full .\n"));
  }
}

// --output=- is standard output, as the input - is standard input, with
// its refusals; a file named - is ./-.
TEST_F(LongOptions, OutputDashIsStandardOutput) {
  const std::string data = letters(40);
  const std::string f = file("dash-in", data), dump = file("dash-in.dump", reference::dump(data, 16, 0, true, 0));
  const std::string folder = dir_ + "/dash";
  mkdir(folder.c_str(), 0755);
  Options here;
  here.cwd = folder;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {f, "/C", "--output=-"}, here), ok(reference::dump(data, 16, 1, true, 0)));
    EXPECT_EQ(run(k, {"--output", "-", f}, here), ok(reference::dump(data, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {dump, "--reverse", "--output=-"}, here), ok(data));
    EXPECT_NE(access((folder + "/-").c_str(), F_OK), 0);
    // Standard output that is the input, and what needs a file.
    Options onto = to_file(f);
    onto.stdout_flags = O_WRONLY | O_APPEND;
    EXPECT_EQ(run(k, {f, "--output=-"}, onto), fails(name + ": " + f + ": input file is output file\n"));
    EXPECT_EQ(run(k, {f, "--output=-", "--depfile=" + folder + "/d"}, here),
              fails(name + ": --depfile needs --output=FILE\n"));
    EXPECT_EQ(run(k, {dump, "--reverse", "--replace", "--output=-"}, here),
              fails(name + ": --replace is for --reverse with --output=FILE\n"));
    EXPECT_EQ(slurp(open(f.c_str(), O_RDONLY)), data);
    EXPECT_EQ(run(k, {f, "--output=./-"}, here), ok(""));
    EXPECT_EQ(slurp(open((folder + "/-").c_str(), O_RDONLY)), reference::dump(data, 16, 0, true, 0));
    unlink((folder + "/-").c_str());
  }
}

// --encoding=utf8: UTF-8 characters kept whole in every text column, a
// character cut by the line's end as blanks, and whatever a terminal would
// act on (an invalid, overlong or surrogate sequence, a C1 control, a
// bidirectional override) as dots.
TEST_F(LongOptions, Utf8Encoding) {
  const std::string text = "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac!\xc2\x9b\xe2\x80\xae\xed\xa0\x80\xc0\xaf\xf0\x9f\x98\x80"
                           "\xe6\x97";
  const std::string f = file("utf8", text);
  const std::string hex = "00000000 63 61 66 c3 a9 20 e6 97 a5 e6 9c ac 21 c2 9b e2 ";
  const std::string hex2 = "00000010 80 ae ed a0 80 c0 af f0 9f 98 80 e6 97          ";
  struct Case {
    std::string text, first, second;
  };
  const std::vector<Case> cases = {
      // The emoji holds four positions, two of them blanks; the cut one two.
      {"--text=utf8", "caf\xc3\xa9  \xe6\x97\xa5 \xe6\x9c\xac !.. ", ".......\xf0\x9f\x98\x80" + std::string(7, ' ')},
      {"--text=raw", "caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac!.. ", ".......\xf0\x9f\x98\x80" + std::string(5, ' ')},
      {"--text=ascii", "caf.. ......!...", std::string(13, '.') + "   "},
  };
  for (const auto& [k, extra] : {std::pair{k32, "/D"}, std::pair{k16, "/D"}}) {
    for (const auto& c : cases) {
      EXPECT_EQ(run(k, {f, extra, "--encoding=utf8", c.text}), ok(hex + c.first + "\n" + hex2 + c.second + "\n"))
          << c.text;
      // Read back, whatever the column.
      const std::string dump = file("utf8.dump", run(k, {f, extra, "--encoding=utf8", c.text}).out);
      EXPECT_EQ(run(k, {dump, "--reverse"}), ok(text)) << c.text;
    }
    // Shift-JIS stays the default, and --encoding=sjis is it.
    EXPECT_EQ(run(k, {f, "--encoding=sjis", "--text=utf8", k == k16 ? "/D" : "/K"}).out,
              run(k, {f, "--text=utf8", k == k16 ? "/K" : "/D"}).out);
  }
}

// Squeezing a file with holes: the holes are sought past, not read, and
// the dump is the one that reading gives, run marks and addresses included,
// also where a hole begins or ends inside a line.
TEST_F(LongOptions, SqueezeSeeksPastHoles) {
  const std::string path = file("holes", "");
  const int fd = open(path.c_str(), O_WRONLY);
  const off_t size = off_t(64) << 20;
  bool made = ftruncate(fd, size) == 0;
  for (const off_t at : {off_t(5000003), off_t(40) << 20, size - 1}) made = made && pwrite(fd, "xyz", 1, at) == 1;
  close(fd);
  if (!made) GTEST_SKIP() << "no sparse file here";
  const std::string whole = slurp(open(path.c_str(), O_RDONLY));
  for (const auto& [k, args] : {std::pair{k32, std::vector<std::string>{}}, std::pair{k16, std::vector<std::string>{"/W7"}},
                                std::pair{k16, std::vector<std::string>{"/W1", "--skip=3"}},
                                std::pair{k32, std::vector<std::string>{"/S10", "/E5000000"}}}) {
    std::vector<std::string> on_file = {path, "--squeeze"}, on_pipe = {"-", "--squeeze"};
    on_file.insert(on_file.end(), args.begin(), args.end());
    on_pipe.insert(on_pipe.end(), args.begin(), args.end());
    const Result read = run(k, on_pipe, piped(whole));
    ASSERT_EQ(read.status, 0);
    EXPECT_EQ(run(k, on_file), read) << testing::PrintToString(args);
  }
}

}  // namespace
