// End to end: what differs from one system to another on the way in and out:
// file names beyond ASCII, Windows paths (under wine), bytes that a text
// mode would change (CR, LF, 0x1A) through pipes both ways, offsets past
// 4 GiB.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "program.h"
#include "reference.h"

namespace {

class Paths : public Files {};

// The bytes that a text mode would turn: a line feed gets a CR before it,
// a CR LF loses its CR, and 0x1A ends the input.
const std::string text_mode_bytes = std::string("a\nb\r\nc\x1a" "d\r\r\n\x1a\x1a\n") + std::string(1, '\0') + "\xff\n";

TEST_F(Paths, NamesInJapanese) {
  const std::string data = letters(40) + "\x93\xfa\x96\x7b";
  const std::string path = file("日本語のファイル.bin", data);
  const std::string missing = dir_ + "/ない.bin";
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {path}), ok(reference::dump(data, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {missing}), fails("Can't open " + missing + " .\n"));
    // Written to one such name, and read back from it.
    const std::string out = dir_ + "/出力.txt";
    EXPECT_EQ(run(k, {path, "/C", "--output=" + out}), ok(""));
    EXPECT_EQ(run(k, {out, "--reverse"}), ok(data));
    EXPECT_EQ(run(k, {path, "--output=" + dir_ + "/ない/x"}), fails("Can't write " + dir_ + "/ない/x .\n"));
  }
}

// On Windows a path has a drive letter and backslashes; wine's drive Z: is
// the root of the file system.
TEST_F(Paths, WindowsPaths) {
  if (emulator() == nullptr || std::string(emulator()).find("wine") == std::string::npos) {
    GTEST_SKIP() << "Windows paths are for the Windows programs, under wine";
  }
  const std::string data = letters(20);
  file("ファイル.bin", data);
  std::string windows = "Z:" + dir_ + "/ファイル.bin";
  std::replace(windows.begin(), windows.end(), '/', '\\');
  std::string missing = "Z:" + dir_ + "/missing";
  std::replace(missing.begin(), missing.end(), '/', '\\');
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {windows, "/S2", "/E5"}), ok(reference::dump(data.substr(2, 4), 16, 0, true, 2)));
    EXPECT_EQ(run(k, {missing}), fails("Can't open " + missing + " .\n"));
    // A name relative to the working directory, with a backslash.
    Options here;
    here.cwd = dir_ + "/..";
    const std::string relative = dir_.substr(dir_.rfind('/') + 1) + "\\ファイル.bin";
    EXPECT_EQ(run(k, {relative, "/E3"}, here), ok(reference::dump(data.substr(0, 4), 16, 0, true, 0)));
  }
}

// Through pipes on both sides the bytes stay as they are: standard input to
// its end, and --reverse to standard output.
TEST_F(Paths, BinaryStandardInputAndOutput) {
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {"-"}, piped(text_mode_bytes)), ok(reference::dump(text_mode_bytes, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {"-", "/C"}, piped(text_mode_bytes)), ok(reference::dump(text_mode_bytes, 16, 1, true, 0)));
    const std::string dump = run(k, {file("bytes", text_mode_bytes)}).out;
    EXPECT_EQ(run(k, {"-", "--reverse"}, piped(dump)), ok(text_mode_bytes));
    Options into_pipe = piped(dump);
    into_pipe.stdout_pipe = true;
    EXPECT_EQ(run(k, {"-", "--reverse"}, into_pipe), ok(text_mode_bytes));
    // The messages too: nothing but a line feed at their end.
    EXPECT_EQ(run(k, {"-", "--reverse"}, piped("zz\n")).err.back(), '\n');
    EXPECT_EQ(run(k, {"-", "--reverse"}, piped("zz\n")).err.find('\r'), std::string::npos);
  }
}

// --skip and --length in 64 bits: offsets and sizes past 4 GiB, of a sparse
// file, and from its end.
TEST_F(Paths, SkipPastFourGiB) {
  const std::string path = dir_ + "/sparse5g";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const off_t five_gib = off_t(5) << 30;
  ASSERT_EQ(ftruncate(fd, five_gib + 32), 0);
  ASSERT_EQ(pwrite(fd, "past five GiB, and the end.", 27, five_gib), 27);
  close(fd);
  const std::string tail = std::string("past five GiB, and the end.") + std::string(5, '\0');
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {path, "--skip=5G"}), ok(reference::dump(tail, 16, 0, true, std::uint64_t(five_gib))));
    EXPECT_EQ(run(k, {path, "--skip=0x140000000", "--length=4", "/C"}),
              ok("/* 0x140000000 */\n= {\n\t0x70,0x61,0x73,0x74,\n};\n"));
    EXPECT_EQ(run(k, {path, "--skip=-32", "--length=4", "/A"}), ok("; 140000000H\n\tDEFB\t70H,61H,73H,74H\n"));
    EXPECT_EQ(run(k, {path, "--skip=4194304K", "--length=16", "--squeeze"}),
              ok(reference::dump(std::string(16, '\0'), 16, 0, true, std::uint64_t(1) << 32)));
  }
}

// What a console shows, as wine draws it on a terminal: without its
// escape sequences, carriage returns and blanks (which it draws as moves).
std::string shown(const std::string& drawn) {
  std::string s;
  for (std::size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i] == '\x1b' && i + 1 < drawn.size() && drawn[i + 1] == '[') {
      i += 2;
      while (i < drawn.size() && !(drawn[i] >= '@' && drawn[i] <= '~')) ++i;
    } else if (drawn[i] != '\r' && drawn[i] != ' ') {
      s += drawn[i];
    }
  }
  return s;
}

// At a console the text column is UTF-8, written as UTF-16, and shows as
// the characters (wine draws them on the terminal in the locale's character
// set); colour is on where the console takes escape sequences.
TEST_F(Paths, TextColumnAtAConsole) {
  if (emulator() == nullptr || std::string(emulator()).find("wine") == std::string::npos) {
    GTEST_SKIP() << "the Windows console is for the Windows programs, under wine";
  }
  const std::string data = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67 and ASCII\r\n";
  const std::string f = file("console.txt", data);
  for (const auto& k : {k16, k32}) {
    const std::string utf8 = run(k, {f, "--text=utf8", "--encoding=sjis"}).out;
    EXPECT_EQ(shown(on_terminal(k, {f, "--text=utf8", "--encoding=sjis"}, {"LANG=C.UTF-8"})), shown(utf8));
    EXPECT_EQ(shown(on_terminal(k, {f, "--encoding=sjis"}, {"LANG=C.UTF-8"})), shown(utf8));
    EXPECT_NE(on_terminal(k, {f, "--color"}, {"LANG=C.UTF-8"}).find("\x1b[36m"), std::string::npos);
  }
}

// The messages at a console show as their characters too, whichever way
// the program makes them: the name of a missing file, of a dump with a bad
// line, a refused value; into a pipe they are the bytes of the name.
TEST_F(Paths, MessagesAtAConsole) {
  if (emulator() == nullptr || std::string(emulator()).find("wine") == std::string::npos) {
    GTEST_SKIP() << "the Windows console is for the Windows programs, under wine";
  }
  const std::string missing = dir_ + "/ない.bin", bad = file("壊れた", "zz\n");
  // The console breaks a line at its width.
  auto flat = [](std::string s) {
    s.erase(std::remove(s.begin(), s.end(), '\n'), s.end());
    return s;
  };
  const struct {
    std::vector<std::string> args;
    std::string named;  // in the message
  } cases[] = {{{missing}, missing}, {{bad, "--reverse"}, bad}, {{bad, "--text=日本"}, "日本"}};
  for (const auto& k : {k16, k32}) {
    for (const auto& c : cases) {
      const Result piped = run(k, c.args);
      EXPECT_EQ(piped.status, 1) << c.named;
      EXPECT_NE(piped.err.find(c.named), std::string::npos) << piped.err;
      EXPECT_EQ(flat(shown(on_terminal(k, c.args, {"LANG=C.UTF-8"}, 2))), flat(shown(piped.err))) << c.named;
    }
  }
}

}  // namespace
