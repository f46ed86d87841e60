// End to end: the text column's encodings by the names iconv and the IANA
// registry give them, and the encoding read from the file itself at a
// terminal.
#include <random>

#include "program.h"
#include "reference.h"

namespace {

class Encodings : public Files {};

// A Shift-JIS pair, a UTF-8 character, half-width katakana and a byte from
// 0x7f up, which every encoding shows in a way of its own.
const std::string mixed = "a\x82\xa0 \xc3\xa9 \xb1\x7f\xff z";

TEST_F(Encodings, UsualNamesInAnyCase) {
  const std::string f = file("mixed", mixed);
  struct Case {
    std::string own;                 // the value the option took first
    std::vector<std::string> names;  // the same, by other names
  };
  const std::vector<Case> encodings = {
      {"sjis", {"Shift_JIS", "shift_jis", "SJIS", "cp932", "CP932", "Windows-31J", "MS_Kanji", "csShiftJIS", "shift-jis"}},
      {"utf8", {"UTF-8", "utf-8", "Utf8", "csUTF8"}},
      {"ascii", {"US-ASCII", "us-ascii", "ANSI_X3.4-1968", "ISO646-US"}},
  };
  const std::vector<Case> columns = {
      {"utf8", {"UTF-8", "utf-8", "UTF8"}}, {"ascii", {"US-ASCII", "ASCII"}}, {"raw", {"RAW"}}};
  for (const auto& k : {k16, k32}) {
    for (const Case& c : encodings) {
      for (const char* text : {"--text=raw", "--text=utf8"}) {
        const Result want = run(k, {f, "--encoding=" + c.own, text});
        ASSERT_EQ(want.status, 0) << c.own;
        for (const std::string& name : c.names) EXPECT_EQ(run(k, {f, "--encoding=" + name, text}), want) << name;
      }
    }
    for (const Case& c : columns) {
      const Result want = run(k, {f, "/K", "--text=" + c.own});
      for (const std::string& name : c.names) EXPECT_EQ(run(k, {f, "/K", "--text=" + name}), want) << name;
    }
    // A column is written in the bytes themselves, UTF-8 or ASCII: not in
    // Shift-JIS, which the terminal column of raw bytes is.
    const std::string program = k == k16 ? "klimp" : "klimp32";
    EXPECT_EQ(run(k, {f, "--text=Shift_JIS"}),
              fails(program + ": --text: 'Shift_JIS' is not one of raw, UTF-8, US-ASCII, none\n"));
    EXPECT_EQ(run(k, {f, "--encoding=EUC-JP"}),
              fails(program + ": --encoding: 'EUC-JP' is not one of Shift_JIS, UTF-8, US-ASCII, raw, auto\n"));
  }
}

// The rows that are no encoding of characters of more than one byte: ASCII
// makes a dot of every byte from 0x7f up in every column; raw keeps each
// byte alone, as klimp's plain column does.
TEST_F(Encodings, AsciiAndRaw) {
  const std::string f = file("mixed", mixed);
  const std::string hex = "00000000 61 82 a0 20 c3 a9 20 b1 7f ff 20 7a             ";
  for (const auto& k : {k16, k32}) {
    for (const char* text : {"--text=raw", "--text=utf8", "--text=ascii"}) {
      EXPECT_EQ(run(k, {f, "--encoding=ascii", text}), ok(hex + "a.. .. ... z    \n")) << text;
    }
    EXPECT_EQ(run(k, {f, "--encoding=raw"}), ok(hex + "a\x82\xa0 \xc3\xa9 \xb1\x7f\xff z    \n"));
    EXPECT_EQ(run(k, {f, "--encoding=raw", "--text=utf8"}), ok(hex + "a.. .. ... z    \n"));
  }
  // The 16-bit edition's own plain column is the raw encoding.
  const std::string cut = file("cut", std::string(15, 'a') + "\x82\xa0");
  EXPECT_EQ(run(k32, {cut, "--encoding=raw"}), run(k16, {cut}));
  EXPECT_NE(run(k32, {cut, "--encoding=raw"}), run(k32, {cut}));
}

// Text of three lines and more in each encoding, and random bytes.
const std::string utf8_text =
    "w\xc3\xb6rld caf\xc3\xa9, na\xc3\xafve \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad"
    "\xe3\x82\xb9\xe3\x83\x88 \xf0\x9f\x98\x80 \xc3\x9c" "bung \xe2\x82\xac 12,50\n";
const std::string sjis_text =
    "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\xb6\xc0\xb6\xc5 and ASCII "
    "\x87\x40\xee\xef\x82\xa0\x82\xa2\x82\xa4\r\n";

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(g() & 0xff);
  return s;
}

// The lines of a dump, each with its line end.
std::vector<std::string> lines_of(const std::string& dump) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < dump.size();) {
    const std::size_t end = std::min(dump.find('\n', at), dump.size() - 1) + 1;
    lines.push_back(dump.substr(at, end - at));
    at = end;
  }
  return lines;
}

// How many characters of the text columns (after the 16 hex cells) are not
// ASCII, in thousandths of them all.
int non_ascii_per_mille(const std::string& dump) {
  std::size_t all = 0, other = 0;
  for (const std::string& line : lines_of(dump)) {
    for (std::size_t i = 9 + 3 * 16; i + 1 < line.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      if ((c & 0xc0) == 0x80) continue;  // a UTF-8 character counts once
      ++all;
      other += c >= 0x80;
    }
  }
  return all == 0 ? 0 : int(1000 * other / all);
}

// --encoding=auto: each stretch of lines shows as the encoding it is in
// would show it, and bytes that are in neither show as ASCII, a dot for
// each byte from 0x7f up; random bytes all but never read as text.
TEST_F(Encodings, AutoReadsEachStretchInItsOwnEncoding) {
  // Five lines of UTF-8, five of random bytes, six of Shift-JIS, five of
  // random bytes.
  const std::string data = utf8_text + std::string(12, ' ') + random_bytes(80, 1) + sjis_text + sjis_text +
                           std::string(6, ' ') + random_bytes(80, 2);
  const std::string f = file("stretches", data);
  for (const auto& k : {k16, k32}) {
    const std::vector<std::string> utf8 = lines_of(run(k, {f, "--encoding=utf8", "--text=utf8"}).out);
    const std::vector<std::string> sjis = lines_of(run(k, {f, "--encoding=sjis", "--text=utf8"}).out);
    const std::vector<std::string> ascii = lines_of(run(k, {f, "--encoding=ascii"}).out);
    ASSERT_EQ(utf8.size(), 21u);
    std::string want;
    for (std::size_t i = 0; i < utf8.size(); ++i) want += i < 5 ? utf8[i] : i >= 10 && i < 16 ? sjis[i] : ascii[i];
    EXPECT_EQ(run(k, {f, "--encoding=auto", "--text=utf8"}), ok(want));
    // The raw column: the characters as their bytes.
    const std::vector<std::string> raw = lines_of(run(k, {f, "--encoding=auto"}).out);
    EXPECT_EQ(raw[2], lines_of(run(k, {f, "--encoding=utf8"}).out)[2]);
    EXPECT_EQ(raw[11], lines_of(run(k, {f, "--encoding=sjis"}).out)[11]);
    // Read back, whatever the column.
    for (const char* text : {"--text=utf8", "--text=raw"}) {
      const std::string dump = file("stretches.dump", run(k, {f, "--encoding=auto", text}).out);
      EXPECT_EQ(run(k, {dump, "--reverse"}), ok(data)) << text;
    }
  }
  const std::string noise = file("noise", random_bytes(1 << 16, 3));
  EXPECT_GT(non_ascii_per_mille(run(k32, {noise, "--text=utf8"}).out), 300);
  EXPECT_LE(non_ascii_per_mille(run(k32, {noise, "--encoding=auto", "--text=utf8"}).out), 10);
}

// At a UTF-8 terminal the text column reads the file in its own encoding,
// unless the command line or KLIMP_ENCODING names one; into files and
// pipes it stays the specified one.
TEST_F(Encodings, TerminalReadsTheFilesOwnEncoding) {
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
  const int probe = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  close(probe);
  const std::vector<std::string> utf8_terminal = {"LANG=C.UTF-8"};
  const std::string u = file("utf8.txt", utf8_text + utf8_text);
  const std::string s = file("sjis.txt", sjis_text + sjis_text);
  const std::string r = file("random", random_bytes(1 << 14, 4));
  for (const auto& k : {k16, k32}) {
    const std::string in_utf8 = run(k, {u, "--encoding=utf8", "--text=utf8"}).out;
    const std::string in_sjis = run(k, {u, "--encoding=sjis", "--text=utf8"}).out;
    ASSERT_NE(in_utf8, in_sjis);
    EXPECT_EQ(on_terminal(k, {u}, utf8_terminal), in_utf8);
    EXPECT_EQ(on_terminal(k, {s}, utf8_terminal), run(k, {s, "--encoding=sjis", "--text=utf8"}).out);
    const std::string noise = on_terminal(k, {r}, utf8_terminal);
    EXPECT_EQ(noise, run(k, {r, "--encoding=auto", "--text=utf8"}).out);
    EXPECT_LE(non_ascii_per_mille(noise), 10);
    // KLIMP_ENCODING sets another default for the terminal, by any name; a
    // name it does not know is passed over; the command line wins.
    EXPECT_EQ(on_terminal(k, {u}, {"LANG=C.UTF-8", "KLIMP_ENCODING=Shift_JIS"}), in_sjis);
    EXPECT_EQ(on_terminal(k, {u}, {"LANG=C.UTF-8", "KLIMP_ENCODING=EUC-JP"}), in_utf8);
    EXPECT_EQ(on_terminal(k, {u, "--encoding=sjis"}, {"LANG=C.UTF-8", "KLIMP_ENCODING=utf8"}), in_sjis);
    Options pipe;
    pipe.env = {"LANG=C.UTF-8", "KLIMP_ENCODING=utf8"};
    EXPECT_EQ(run(k, {u}, pipe), ok(reference::dump(utf8_text + utf8_text, 16, 0, k == k32, 0)));
  }
  // /K asks for Shift-JIS in klimp.
  EXPECT_EQ(on_terminal(k16, {u, "/K"}, utf8_terminal), run(k16, {u, "/K", "--text=utf8"}).out);
}

}  // namespace
