// The dump parser on the lines that are hard to read: a text column that
// looks like hex cells or blank cells, a UTF-8 text column, blanks cut off.
#include <gtest/gtest.h>

#include "reference.h"
#include "reverse/dump_parser.h"

namespace {

struct Parsed {
  std::string bytes;
  std::vector<std::uint64_t> addresses;
  bool ok = true;
};

Parsed parse(const std::string& dump, klimp::DumpFormat format = klimp::DumpFormat::detect) {
  klimp::DumpParser p(format);
  Parsed r;
  bool bare = false;  // the data line before may have lost cells, and ends at end
  std::uint64_t end = 0;
  auto take = [&](const klimp::Decided& d) {
    for (int i = 0; i < d.count; ++i) {
      const klimp::DumpLine& l = d.line[i];
      if (l.kind == klimp::DumpLine::error || l.kind == klimp::DumpLine::no_memory) r.ok = false;
      if (l.kind != klimp::DumpLine::data) continue;
      r.bytes.append(reinterpret_cast<const char*>(l.bytes), l.size);
      if (!l.has_address) continue;
      r.addresses.push_back(l.address);
      if (bare && l.address > end) r.ok = false;  // the reverse run refuses the gap
      bare = l.bare;
      end = l.address + l.size;
    }
  };
  std::size_t at = 0;
  while (at < dump.size()) {
    std::size_t nl = dump.find('\n', at);
    if (nl == std::string::npos) nl = dump.size();
    take(p.line(std::string_view(dump).substr(at, nl - at)));
    at = nl + 1;
  }
  take(p.finish());
  return r;
}

std::string bytes_of(std::initializer_list<int> b) {
  std::string s;
  for (int x : b) s += char(x);
  return s;
}

TEST(DumpParser, TextColumnsThatLookLikeCells) {
  // "41 42 " as text after sixteen cells, and blanks after a short line.
  const std::string hexlike = "41 42 " + std::string(10, 'z');
  const std::string spaces = "   x";
  for (const std::string& data : {hexlike, spaces, hexlike + spaces}) {
    const std::string dump = reference::dump(data, 16, 0, true, 0x100);
    const Parsed p = parse(dump);
    EXPECT_TRUE(p.ok) << dump;
    EXPECT_EQ(p.bytes, data) << dump;
    EXPECT_EQ(p.addresses.front(), 0x100u);
  }
}

TEST(DumpParser, WidthFromTheLineAlone) {
  // One line of each width: its text column, as bytes or as UTF-8, says how
  // many cells it has.
  for (int w : {1, 2, 7, 16, 40}) {
    const std::string data = std::string(std::size_t(w), '4');
    EXPECT_EQ(parse(reference::dump(data, w, 0, false, 0)).bytes, data) << w;
    const std::string wide = "\x82\xa0\x83\xbf" + std::string(std::size_t(w), '1');  // あ, α then digits
    const std::string line = reference::styled_line(reinterpret_cast<const std::uint8_t*>(wide.data()), w, w, true,
                                                    reference::Text::utf8, false, 0);
    EXPECT_EQ(parse(line).bytes, wide.substr(0, std::size_t(w))) << line;
  }
}

TEST(DumpParser, BlanksCutOffByAnEditor) {
  std::string dump = reference::dump(std::string(16, 'a') + "bc", 16, 0, true, 0);
  dump.erase(dump.find_last_not_of(" \n") + 1);  // the short line's padding gone
  EXPECT_EQ(parse(dump).bytes, std::string(16, 'a') + "bc");
}

TEST(DumpParser, OtherFormats) {
  EXPECT_EQ(parse("00000000: 4b4c 494d  KLIM\n").bytes, "KLIM");
  EXPECT_EQ(parse("4b4c\n494d\n").bytes, "KLIM");
  EXPECT_EQ(parse("unsigned char x[] = {\n  0x4b, 0x4c\n};\nunsigned int x_len = 2;\n").bytes, "KL");
  EXPECT_EQ(parse("00000000  4b 4c 49 4d                                       |KLIM|\n00000004\n").bytes, "KLIM");
  EXPECT_EQ(parse("; 100H\n\tDB\t4bH,0c1H\n").bytes, bytes_of({0x4b, 0xc1}));
  EXPECT_FALSE(parse("; 100H\n\tDB\t4bH,c1H\n").ok);  // a symbol
  EXPECT_EQ(parse("; 100H\n\tDB\t4bH\n").addresses, std::vector<std::uint64_t>{0x100});
  EXPECT_EQ(parse("/* 0x2a */\n= {\n\t0x4b,\n};\n").addresses, std::vector<std::uint64_t>{0x2a});
  EXPECT_FALSE(parse("00000000 4b 4c KL\n", klimp::DumpFormat::xxd).ok);
}

TEST(DumpParser, StringLiteralsAndDeclarations) {
  // Every escape of C, literals one after the other, and /* or // inside one.
  EXPECT_EQ(parse("=\n\t\"\\a\\b\\t\\n\\v\\f\\r\\\\\\'\\\"\\?\" \"\\0\\7\\101\\1012\\x41\\xfF\"\n\t\"/*//\"\n;\n").bytes,
            std::string("\a\b\t\n\v\f\r\\'\"?") + '\0' + "\7AA2A\xff/*//");
  // Of a conditional the first branch alone; the address from the comment.
  const Parsed whole = parse(
      "/* f.bin, 3 bytes from 0x1f */\n#if defined(X)\nconst unsigned char a[3] = {\n#else\nstatic const unsigned char "
      "a[3] = {\n#endif\n\t0x41,0x42,\n\t0x43,\n};\n#if 1\nunsigned a_len = 3;\n#endif\n");
  EXPECT_TRUE(whole.ok);
  EXPECT_EQ(whole.bytes, "ABC");
  EXPECT_EQ(whole.addresses, std::vector<std::uint64_t>{0x1f});
  EXPECT_EQ(parse("/* e.bin, 0 bytes from 0x0 */\nstatic const unsigned char e[1] = \"\";\n").bytes, "");
  for (const char* bad : {"=\n\t\"abc\n", "=\n\t\"\\q\"\n", "=\n\t\"\\x100\"\n", "=\n\t\"\\400\"\n"}) {
    EXPECT_FALSE(parse(bad).ok) << bad;
  }
}

// Every line of a dump cut at one column (cut -c1-N), at every column from
// the end of the first cell (before it the lines are plain hex), in every
// width from 1 to 33 and every text column: the cells kept, or refused;
// never other bytes.
TEST(DumpParser, EveryCutColumnGivesTheCellsKeptOrIsRefused) {
  std::string six, mixed;
  for (int i = 0; i < 5; ++i) six += "6a jklmnopqrstuv";
  for (int i = 0; i < 4; ++i) mixed += "\x82\xa0" "41 " "\xce\xb1\xce\xb2" "0 " "\x83\x41" "a" "\xe2\x82\xac";
  using reference::Text;
  const std::pair<bool, Text> styles[] = {{true, Text::raw},   {false, Text::raw},  {true, Text::utf8},
                                          {false, Text::utf8}, {true, Text::ascii}, {false, Text::ascii}};
  int wrong = 0;
  for (const std::string& data : {six, mixed}) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
    for (int w = 1; w <= 33; ++w) {
      for (const auto& [sjis, text] : styles) {
        std::vector<std::string> lines;
        std::size_t longest = 0;
        for (std::size_t at = 0; at < data.size(); at += std::size_t(w)) {
          const int n = int(std::min<std::size_t>(std::size_t(w), data.size() - at));
          lines.push_back(reference::styled_line(p + at, n, w, sjis, text, false, at));
          longest = std::max(longest, lines.back().size());
        }
        for (std::size_t column = 11; column <= longest; ++column) {
          std::string dump;
          for (const auto& l : lines) dump += l.substr(0, column) + "\n";
          // Cells kept whole: all of them while the cut passes every cell.
          const std::size_t kept = std::min<std::size_t>(std::size_t(w), (column - 8) / 3);
          const std::size_t last = (lines.size() - 1) * std::size_t(w);
          const std::string expected = data.substr(0, last + std::min(kept, data.size() - last));
          const Parsed r = parse(dump);
          const bool whole = kept == std::size_t(w) || lines.size() == 1;
          if (r.ok && (!whole || r.bytes != expected)) {
            ADD_FAILURE() << "width " << w << ", column " << column << ":\n" << dump;
            if (++wrong == 5) return;
          }
        }
      }
    }
  }
}

}  // namespace
