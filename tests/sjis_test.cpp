// The compiled-in Shift-JIS table against the platform's converter: every
// one of the 65,536 byte pairs, and every byte alone; the encodings' names;
// the encoding read from the bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "reference.h"
#include "text/detect.h"
#include "text/encoding.h"
#include "text/sjis.h"

namespace {

std::string text_of(std::uint32_t bytes, std::size_t len) {
  char b[4];
  std::memcpy(b, &bytes, 4);
  return std::string(b, len);
}

TEST(Sjis, EveryPairAsThePlatformConvertsIt) {
  if (reference::cp932(reinterpret_cast<const std::uint8_t*>("\x82\xa0"), 2) == 0)
    GTEST_SKIP() << "this platform has no CP932 converter";
  if (reference::columns(0x3042) != 2) GTEST_SKIP() << "this platform has no C.UTF-8 locale for wcwidth";
  const klimp::sjis::Utf8& u = klimp::sjis::utf8();
  int characters = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const std::uint8_t p[2] = {std::uint8_t(a), std::uint8_t(b)};
      const int lead = klimp::sjis::lead_index(p[0]);
      const std::string want = reference::lead(p[0]) ? reference::pair_text(p) : "";
      const std::string got =
          lead < 0 ? "" : text_of(u.pair[std::size_t(lead * 256 + b)], u.pair_len[std::size_t(lead * 256 + b)]);
      ASSERT_EQ(got, want) << std::hex << a << " " << b;
      characters += !want.empty();
    }
    const std::uint8_t one = std::uint8_t(a);
    EXPECT_EQ(text_of(u.single[one], u.single_len[one]), reference::single_text(one)) << std::hex << a;
  }
  EXPECT_GT(characters, 7000);  // JIS X 0208 and the vendor rows are all there
}

TEST(Sjis, WidthsOfKnownCharacters) {
  const klimp::sjis::Utf8& u = klimp::sjis::utf8();
  auto pair = [&](int a, int b) {
    const std::size_t at = std::size_t(klimp::sjis::lead_index(std::uint8_t(a)) * 256 + b);
    return text_of(u.pair[at], u.pair_len[at]);
  };
  EXPECT_EQ(pair(0x82, 0xa0), "\xe3\x81\x82");      // あ, two columns
  EXPECT_EQ(pair(0x83, 0xbf), "\xce\xb1 ");          // α, one column and a blank
  EXPECT_EQ(pair(0x84, 0x40), "\xd0\x90 ");          // А (Cyrillic)
  EXPECT_EQ(pair(0x87, 0x40), "\xe2\x91\xa0 ");      // ① (NEC row 13)
  EXPECT_EQ(pair(0xfa, 0x40), "\xe2\x85\xb0 ");      // ⅰ (IBM extension)
  EXPECT_EQ(pair(0x82, 0x20), "");                   // no character
  EXPECT_EQ(pair(0xf0, 0x40), "");                   // the user-defined rows
  EXPECT_EQ(text_of(u.single[0xb1], u.single_len[0xb1]), "\xef\xbd\xb1");  // ｱ
  EXPECT_EQ(text_of(u.single[0x9b], u.single_len[0x9b]), ".");
}

}  // namespace

namespace {

// Every name of the encodings' table, in any case, is its own row's alone.
TEST(Encodings, EachNameIsOneRowsInAnyCase) {
  namespace text = klimp::text;
  for (const text::EncodingRow& row : text::encodings()) {
    std::vector<std::string> names = {std::string(row.name)};
    for (std::size_t at = 0; at < row.aliases.size();) {
      const std::size_t blank = std::min(row.aliases.find(' ', at), row.aliases.size());
      names.emplace_back(row.aliases.substr(at, blank - at));
      at = blank + 1;
    }
    for (std::string name : names) {
      EXPECT_EQ(text::encoding_named(name), &row) << name;
      for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
      EXPECT_EQ(text::encoding_named(name), &row) << name;
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_EQ(text::encoding_named(name), &row) << name;
    }
  }
  EXPECT_EQ(text::encoding_named(""), nullptr);
  EXPECT_EQ(text::encoding_named("utf"), nullptr);
  EXPECT_EQ(text::encoding_named("sjis "), nullptr);
}

}  // namespace

namespace {

// The encoding of each line as --encoding=auto reads it, where the line has
// a byte from 0x7f up (any encoding shows the others alike).
std::vector<klimp::Encoding> detected(const std::string& data, int width) {
  klimp::text::Detector d;
  EXPECT_TRUE(d.open(width));
  const std::size_t full = data.size() / std::size_t(width), rest = data.size() % std::size_t(width);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
  std::vector<klimp::Encoding> lines;
  auto take = [&](const std::uint8_t* p, std::size_t count, int last) {
    d.take(p, count, last);
    klimp::Encoding e;
    for (std::size_t n; (n = d.next_run(e)) > 0;) lines.insert(lines.end(), n, e);
  };
  take(bytes, full, width);
  if (rest > 0) take(bytes + full * std::size_t(width), 1, int(rest));
  std::vector<klimp::Encoding> high;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::size_t at = i * std::size_t(width);
    const std::string line = data.substr(at, std::size_t(width));
    if (std::any_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x7f; })) {
      high.push_back(lines[i]);
    }
  }
  return high;
}

// Text reads as its encoding at every width, also where every character is
// cut by the lines' ends; random bytes as neither.
TEST(Detector, TextAtEveryWidthRandomBytesAsNeither) {
  const std::string utf8 =
      "Gr\xc3\xbc\xc3\x9f" "e aus K\xc3\xb6ln, \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe3\x83\x86\xe3\x82\xad"
      "\xe3\x82\xb9\xe3\x83\x88, \xce\xb1\xce\xb2\xce\xb3 \xf0\x9f\x98\x80!\n";
  const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\x81\x41\xb6\xc0\xb6\xc5"
                           " and ASCII \x87\x40\xee\xef\x82\xa0\x82\xa2\x82\xa4\r\n";
  std::string noise(1 << 16, '\0');
  std::mt19937 random(12345);
  for (char& c : noise) c = char(random() & 0xff);
  for (int w = 1; w <= 40; ++w) {
    for (const klimp::Encoding e : detected(utf8 + utf8 + utf8, w)) EXPECT_EQ(e, klimp::Encoding::utf8) << w;
    for (const klimp::Encoding e : detected(sjis + sjis + sjis, w)) EXPECT_EQ(e, klimp::Encoding::sjis) << w;
    const std::vector<klimp::Encoding> lines = detected(noise, w);
    const auto text = std::count_if(lines.begin(), lines.end(), [](klimp::Encoding e) { return e != klimp::Encoding::ascii; });
    EXPECT_LE(text * 100, std::ptrdiff_t(lines.size())) << w;  // at most one line in a hundred
  }
}

}  // namespace
