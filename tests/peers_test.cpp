// End to end: --reverse of the peers' views, made here by od, hexyl and
// xxd: every one reads back into exactly its file's bytes, and where the
// lines do not say how they were written, or say it wrong, the dump is
// refused at its line.
#include <random>

#include "program.h"

namespace {

class Peers : public Files {};

bool installed(const std::string& tool) { return run("/bin/sh", {"-c", "command -v " + tool}).status == 0; }

// What a peer's command writes for the file.
std::string made_by(const std::string& command, const std::string& path) {
  const Result r = run("/bin/sh", {"-c", command + " \"$0\"", path});
  EXPECT_EQ(r.status, 0) << command;
  return r.out;
}

TEST_F(Peers, EveryViewReadsBackIntoItsBytes) {
  std::mt19937 rng(37);
  std::string random(1000, '\0');
  for (char& c : random) c = char(rng());
  random += std::string(200, '\0') + "tail";
  std::string text;
  while (text.size() < 700) text += "The quick brown fox, 0123456789 abcdef!\n\tjumps over the lazy dog.  ";
  // Blanks before the text column's own, and lines that read alike in
  // every kind after one that does not.
  const std::string blanks = std::string(64, ' ') + std::string(40, '*') + std::string(33, '|');
  const std::vector<std::string> files = {random, text, "abc", "x", "", blanks, std::string(999, '\0') + "z", "\x01"};
  const std::vector<std::string> commands = {
      "od", "od -A x -t x1z", "od -A d -t x2", "od -A o -t x4", "od -t u1", "od -t o1", "od -A d -t u1 -w8",
      "od -A x -t x1z -w5", "od -t x2 -w4", "od -A x -t x8", "od -t d1", "od -A d -t d2", "od -t u4 -w12",
      "od -A d -t o2 -w6", "od -v -t x1", "od -A x -t u8 -w24",
      "hexyl", "hexyl --border=ascii", "hexyl --border=none", "hexyl --color=never", "hexyl -v --color=never --border=none",
      "xxd -e", "xxd -e -g 2", "xxd -e -g 8 -c 8", "xxd -e -g 16 -c 32", "xxd -e -c 4", "xxd -b", "xxd -b -c 4 -g 2",
      "xxd -b -c 9", "xxd -g 1", "xxd -g 3 -c 7", "xxd -g 8 -c 24", "xxd -g 16", "xxd -c 1", "xxd -u -g 4",
      "xxd -a -g 4", "xxd -c 256 -g 0", "xxd -c 10 -g 16", "xxd -c 3 -g 4", "xxd -b -c 1", "xxd -p -c 3",
      "xxd -e -c 256", "xxd -b -c 256"};
  int missing = 0, runs = 0, cases = 0;
  for (const std::string& command : commands) {
    if (!installed(command.substr(0, command.find(' ')))) {
      ++missing;
      continue;
    }
    for (std::size_t f = 0; f < files.size(); ++f) {
      // Binary data too short for a text column to tell xxd -e's groups
      // from xxd's: refused, as below.
      if (f == 0 && command.rfind("xxd -e -c 4", 0) == 0) continue;
      // Nor " 120" (x) and " 141 142 143" (abc) of u1 from o1: refused, as below.
      if ((f == 2 || f == 3) && (command == "od -t o1" || command.rfind("od -A d -t u1", 0) == 0 ||
                                 command == "od -t u1")) {
        continue;
      }
      // A blank alone on a line leaves no text column to tell xxd -b's
      // lines by, and 64 of them more than a reader holds.
      if (f == 5 && command == "xxd -b -c 1") continue;
      if (++cases % sweep_step() != 0) continue;
      const std::string dump = file("view.dump", made_by(command, file("view.bin", files[f])));
      for (const auto& k : {k16, k32}) {
        EXPECT_EQ(run(k, {dump, "--reverse"}), ok(files[f])) << command << " of file " << f;
        ++runs;
      }
    }
  }
  EXPECT_GT(runs, 0);
  if (missing > 0) GTEST_SKIP() << missing << " of the peers' commands are not installed";
}

// Named, the kinds read what the lines alone cannot tell.
TEST_F(Peers, NamedKinds) {
  if (!installed("xxd") || !installed("od") || !installed("hexyl")) GTEST_SKIP() << "xxd, od or hexyl is not installed";
  const std::string four = file("four.bin", "\x01\x02\x03\x04");
  const std::string e = file("e.dump", made_by("xxd -e", four)), b = file("b.dump", made_by("xxd -b", four));
  EXPECT_EQ(run(k32, {e, "--reverse=xxd-e"}), ok("\x01\x02\x03\x04"));
  EXPECT_EQ(run(k32, {e, "--reverse=xxd"}), ok("\x04\x03\x02\x01"));
  EXPECT_EQ(run(k32, {b, "--reverse=xxd-b"}), ok("\x01\x02\x03\x04"));
  EXPECT_EQ(run(k32, {file("od.dump", made_by("od -t x1", four)), "--reverse=od"}), ok("\x01\x02\x03\x04"));
  EXPECT_EQ(run(k32, {file("hexyl.dump", made_by("hexyl", four)), "--reverse=hexyl"}), ok("\x01\x02\x03\x04"));
  // od -A n's bytes alone, one a cell, are plain hex in the file's order.
  EXPECT_EQ(run(k32, {file("odn.dump", made_by("od -A n -t x1", four)), "--reverse"}), ok("\x01\x02\x03\x04"));
  EXPECT_EQ(run(k32, {file("odn2.dump", made_by("od -A n -t x2", four)), "--reverse=plain"}), ok("\x02\x01\x04\x03"));
}

// Each refused at its line with the bytes of the lines before it.
TEST_F(Peers, WhatTheLinesDoNotProveIsRefused) {
  if (!installed("xxd") || !installed("od") || !installed("hexyl")) GTEST_SKIP() << "xxd, od or hexyl is not installed";
  const std::string cannot_tell_xxd =
      "cannot tell xxd's lines from those of xxd -e or xxd -b: no text column shows which; name the kind by "
      "--reverse=xxd, --reverse=xxd-e or --reverse=xxd-b";
  const std::string od_words =
      "words after a blank, as od -A n writes them in an order and base its lines do not tell: --reverse=plain reads "
      "them as hex in the file's order";
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  auto dump_of = [&](const std::string& command, const std::string& data) {
    return made_by(command, file("refused.bin", data));
  };
  auto line = [](const std::string& dump, int n, const std::string& from, const std::string& to) {
    std::size_t at = 0;
    for (int i = 1; i < n; ++i) at = dump.find('\n', at) + 1;
    const std::size_t found = dump.find(from, at);
    if (found == std::string::npos || found > dump.find('\n', at)) std::abort();  // the case is written wrong
    return dump.substr(0, found) + to + dump.substr(found + from.size());
  };
  struct Case {
    std::string name, dump, bytes;
    int line;
    std::string why, kind;
  };
  const std::string od16 = dump_of("od -t x1", alphabet), e26 = dump_of("xxd -e", alphabet);
  const std::string hexyl26 = dump_of("hexyl --color=never", alphabet);
  const std::vector<Case> cases = {
      {"xxd -e of bytes that show as dots", dump_of("xxd -e", "\x01\x02\x03\x04"), "", 1, cannot_tell_xxd,
       "an xxd dump"},
      {"xxd -b of blanks, its text column taken off with them", dump_of("xxd -b", "  "), "", 1, cannot_tell_xxd,
       "an xxd dump"},
      // 0000015 is 13 bytes in octal, 15 in decimal, both within the last field.
      {"od's closing address in two bases", dump_of("od -t x4", alphabet.substr(0, 13)), "", 1,
       "cannot tell how od wrote this line: another type or address base reads it as other bytes", "an od dump"},
      {"od line cut short", line(od16, 1, " 50", ""), alphabet.substr(0, 15), 2,
       "the address does not follow from the bytes of the line before", "an od dump"},
      {"od closing address moved", line(od16, 3, "0000032", "0000031"), alphabet, 3,
       "the closing address is not where the bytes end: is a line cut short?", "an od dump"},
      {"od address moved", line(od16, 2, "0000020", "0000021"), alphabet.substr(0, 16), 2,
       "the address does not follow from the bytes of the line before", "an od dump"},
      {"od cell edited", line(od16, 2, " 51", " 5g"), alphabet.substr(0, 16), 2, "not one of od's fields",
       "an od dump"},
      // hexdump's default lines, their addresses in hex: as od's octal the
      // '*' would repeat no line, which od never writes.
      {"hexdump's default lines", "0000000 0000 0000 0000 0000 0000 0000 0000 0000\n*\n0000020 0000 0000 0000\n0000025\n",
       std::string(16, '\0'), 3, "the address does not follow from the bytes of the line before", "an od dump"},
      {"od -A n, words of octal", dump_of("od -A n", alphabet), "", 1, od_words, "plain hex"},
      {"od -A n, little-endian hex words", dump_of("od -A n -t x4", alphabet), "", 1, od_words, "plain hex"},
      {"od -A n, decimal bytes of two digits", dump_of("od -A n -t u1", alphabet), "", 1, od_words, "plain hex"},
      {"hexyl cell edited", line(hexyl26, 3, " 52 ", " 5x "), alphabet.substr(0, 16), 3, "not a pair of hex digits",
       "a hexyl dump"},
      {"hexyl cell moved", line(hexyl26, 3, " 52 53", " 52  53"), alphabet.substr(0, 16), 3,
       "not a pair of hex digits", "a hexyl dump"},
      {"hexyl end moved", line(hexyl26, 3, "59 5a ", "59    "), alphabet.substr(0, 16), 3,
       "a character in the text panels for a cell that is not there", "a hexyl dump"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(k32, {"-", "--reverse"}, piped(c.dump)),
              fails("klimp32: -:" + std::to_string(c.line) + ": " + c.why + " (read as " + c.kind + ")\n", c.bytes))
        << c.name << "\n"
        << c.dump;
  }
}

}  // namespace
