// The compiled-in Shift-JIS table against the platform's converter: every
// one of the 65,536 byte pairs, and every byte alone; the encodings' names.
#include <gtest/gtest.h>

#include "reference.h"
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
