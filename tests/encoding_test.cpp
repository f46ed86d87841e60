// End to end: the text column's encodings by the names iconv and the IANA
// registry give them, and the encoding read from the file itself at a
// terminal.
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
      for (const std::string& text : {"--text=raw", "--text=utf8"}) {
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
              fails(program + ": --text: 'Shift_JIS' is not one of raw, UTF-8, US-ASCII\n"));
    EXPECT_EQ(run(k, {f, "--encoding=EUC-JP"}),
              fails(program + ": --encoding: 'EUC-JP' is not one of Shift_JIS, UTF-8, US-ASCII, raw\n"));
  }
}

// The rows that are no encoding of characters of more than one byte: ASCII
// makes a dot of every byte from 0x7f up in every column; raw keeps each
// byte alone, as klimp's plain column does.
TEST_F(Encodings, AsciiAndRaw) {
  const std::string f = file("mixed", mixed);
  const std::string hex = "00000000 61 82 a0 20 c3 a9 20 b1 7f ff 20 7a             ";
  for (const auto& k : {k16, k32}) {
    for (const std::string& text : {"--text=raw", "--text=utf8", "--text=ascii"}) {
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

}  // namespace
