// The output formats, built and run once for each edition: exact lines for
// the documented cases, and the fast formatters against the plain reference.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "base/edition.h"
#include "dump/format.h"
#include "kernel/kernel.h"
#include "kernel/view.h"
#include "reference.h"
#include "base/settings.h"
#include "source/source_format.h"
#include "platform/sink.h"
#include "platform/system.h"

using klimp::edition::is16;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Gives Settings that differ from their defaults only in mode, width and Kanji handling, so a test
// that needs a text column, colour or view sets it on the returned copy. The width is narrowed to
// 16 bits; the widest line asked for here is 4096.
klimp::Settings configure(int mode, int width = 16, bool kanji = true) {
  klimp::Settings s;
  s.mode = klimp::edition::word(mode);
  s.width = std::int16_t(width);
  s.kanji_mode = kanji;
  return s;
}

// Runs fn on a Format whose output goes to a file of its own, and returns
// what it wrote.
std::string capture(const klimp::Settings& s, const std::function<void(klimp::Format&)>& fn,
                    const klimp::kernel::Kernel& k = klimp::kernel::best()) {
  // One random base name for each process, made on the first call, keeps test programs running at
  // the same time in one temporary folder off each other's files. The counter below then gives
  // each capture within the process a file of its own, so a test may call this as often as it
  // likes.
  static const std::string base = testing::TempDir() + "klimp-format-" + std::to_string(std::random_device{}());
  static int made = 0;
  const std::string path = base + "-" + std::to_string(made++);
  const int fd = klimp::sys::open_write(path.c_str());
  EXPECT_GE(fd, 0) << path;
  klimp::Sink out;
  // The sink is told the longest line these very settings can give before a Format writes through
  // it. The figure has to come from the same s the Format gets, since width, colour and view all
  // change a line's length.
  EXPECT_TRUE(out.open(fd, klimp::longest_line(s)));
  klimp::Format f{s, out, k};
  fn(f);
  // The order matters: finish() hands on what the sink still holds, and only then is the
  // descriptor closed and the file read back. Read any earlier, the text could lack its last
  // lines.
  EXPECT_TRUE(out.finish());
  EXPECT_TRUE(klimp::sys::close(fd));
  const int in = klimp::sys::open_read(path.c_str());
  std::string text;
  char block[65536];
  // Reads until a call returns 0 at the end of the file. A negative result ends the loop as well,
  // so a failed read shows up as text that is too short for the caller's comparison, not as an
  // error of its own.
  for (std::ptrdiff_t n; (n = klimp::sys::read(in, block, sizeof block)) > 0;) text.append(block, std::size_t(n));
  (void)klimp::sys::close(in);
  std::remove(path.c_str());
  return text;
}

// The bytes go through disp() as a single line of at most 16, the default width of configure().
// Neither start() nor end() is called, so in the source modes the result has no header or footer.
std::string one_line(const Bytes& b, int mode = 0, std::uint64_t addr = 0) {
  return capture(configure(mode), [&](klimp::Format& f) { klimp::disp(f, b.data(), int(b.size()), addr); });
}

// Cuts the text out of a hex line by position: 8 address digits and a space make 9, sixteen cells
// of "xx " make 48 more, so the text starts at 57. With its 16 characters and the line feed the
// line is 74 bytes long, also when b is short, for missing cells and characters are padded with
// spaces.
std::string text_column(const Bytes& b) {
  const std::string s = one_line(b);
  EXPECT_EQ(s.size(), 74u);
  return s.substr(57, 16);
}

TEST(HexLine, FullAndShortLines) {
  const Bytes abc = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P'};
  EXPECT_EQ(one_line(abc, 0, 0x100),
            "00000100 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n");
  // Seven bytes leave nine cells empty, hence 9 * 3 = 27 spaces before the text and nine more
  // after it. Both control bytes, 0d and 0a, show as dots.
  const Bytes hello = {0x48, 0x65, 0x6c, 0x6c, 0x6f, 0x0d, 0x0a};
  EXPECT_EQ(one_line(hello, 0, 0x20), "00000020 48 65 6c 6c 6f 0d 0a " + std::string(27, ' ') +
                                          "Hello.." + std::string(9, ' ') + "\n");
}

TEST(HexLine, ShiftJisTextColumn) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // Three endings that differ only in how many lead bytes stand in a row at the end of the line.
  // One (lead_last) has no partner on the line, two (pair_14) make a pair, and three (odd_run)
  // make a pair with one left over.
  Bytes lead_last(16, 'a');
  lead_last[15] = 0x82;
  Bytes pair_14(16, 'a');
  pair_14[14] = pair_14[15] = 0x82;
  Bytes odd_run(16, 'a');
  odd_run[13] = odd_run[14] = odd_run[15] = 0x82;
  // The rule the cases pin down: bytes pair up from the left, and a lead byte left without a
  // partner at the end of the data becomes a space, so that half a character is never shown. In
  // "AB" and 0x82 the last byte is blanked; in 0x82 0x82 0x82 0x41 the third pairs with the 'A'
  // and stays. Literals such as "\xa0" "B" are split because a hex escape would otherwise take the
  // B as another digit.
  const std::vector<Case> cases = {
      {{0x41, 0x82, 0xa0, 0x42}, "A\x82\xa0" "B" + std::string(12, ' ')},
      {{0x41, 0x42, 0x82}, "AB " + std::string(13, ' ')},
      {pair_14, std::string(14, 'a') + "\x82\x82"},
      {lead_last, std::string(15, 'a') + " "},
      {odd_run, std::string(13, 'a') + "\x82\x82 "},
      {Bytes(16, 0x82), std::string(16, '\x82')},
      {{0x82, 0x0a}, "\x82." + std::string(14, ' ')},
      {{0x7f, 0x00, 0x1f, 0x20, 0x80, 0xa0, 0xdf, 0xfd, 0xff}, "\x7f.. \x80\xa0\xdf\xfd\xff" + std::string(7, ' ')},
      {{0x82, 0x0a, 0x82}, "\x82. " + std::string(13, ' ')},  // a control byte ends the pair
      {{0x82, 0x82, 0x82, 0x41}, "\x82\x82\x82" "A" + std::string(12, ' ')},
  };
  for (const auto& c : cases) EXPECT_EQ(text_column(c.bytes), c.text) << testing::PrintToString(c.bytes);
}

TEST(HexLine, NextLineStartsWithoutPendingLead) {
  Bytes two(32, 0x82);
  two[14] = 'a';  // positions 15 and 16..31: a lead on 15, then sixteen leads
  // Both lines go in with one call, as a pairing carried from line to line could show only there.
  // The lead at position 15 is blanked. Were it still pending, it would pair with position 16, and
  // the fifteen leads left would end in a lone one, blanked at 31; the check on the second line
  // expects all sixteen.
  const std::string s = capture(configure(0), [&](klimp::Format& f) { klimp::disp_lines(f, two.data(), 2, 0); });
  EXPECT_EQ(s.substr(57, 16), std::string(14, '\x82') + "a ");
  EXPECT_EQ(s.substr(74, 9), "00000010 ");
  EXPECT_EQ(s.substr(74 + 57, 16), std::string(16, '\x82'));
}

TEST(HexLine, SixteenBitEditionPlainColumnAndWidths) {
  if (!is16) GTEST_SKIP() << "the 32-bit edition has neither /K nor /W";
  const Bytes lead_last = {'a', 0x82};
  // With Kanji mode off nothing is paired, so a lead byte at the end of the data is shown as it
  // is. The three characters taken are the two bytes and the first space of the padding.
  EXPECT_EQ(capture(configure(0, 16, false), [&](klimp::Format& f) { klimp::disp(f, lead_last.data(), 2, 0); })
                .substr(57, 3),
            "a\x82 ");
  const Bytes lead = {0x82};
  // At width 1 a line is the address, one cell and one text character. A lead byte can have no
  // partner there, so Kanji mode prints a space after "82 " where plain mode, below, prints the
  // byte itself.
  EXPECT_EQ(capture(configure(0, 1, true), [&](klimp::Format& f) { klimp::disp(f, lead.data(), 1, 5); }),
            "00000005 82  \n");
  EXPECT_EQ(capture(configure(0, 1, false), [&](klimp::Format& f) { klimp::disp(f, lead.data(), 1, 5); }),
            "00000005 82 \x82\n");
}

TEST(HexLine, AddressesPastFourGiB) {
  const Bytes b = {1};
  // From 4 GiB up the address takes a ninth digit instead of being cut to eight, which moves the
  // rest of the line one column to the right. That is why ten characters are compared here and not
  // nine.
  EXPECT_EQ(capture(configure(0), [&](klimp::Format& f) { klimp::disp(f, b.data(), 1, 0x100000010ull); }).substr(0, 10),
            "100000010 ");
}

// Header, one line, footer.
void whole(klimp::Format& f, const Bytes& b, std::uint64_t addr) {
  klimp::start(f, addr);
  // With no bytes, disp() is left out altogether, so what comes back is exactly the header and the
  // footer of the mode.
  if (!b.empty()) klimp::disp(f, b.data(), int(b.size()), addr);
  klimp::end(f);
}

TEST(SourceFormats, WorkedExample) {
  const Bytes b = {0x41, 0x0a, 0xa0, 0xff};
  // Indexed by mode, so slot 0, the hex dump, stays unused. In the two assembler forms a number
  // that would begin with a letter gets a 0 in front, or it would read as a name: a0 becomes 0a0H,
  // while 0a has its digit already and stays 0aH. The C form ends its line with a comma, the
  // others do not.
  const char* expected[] = {
      nullptr,
      "/* 0x100 */\n= {\n\t0x41,0x0a,0xa0,0xff,\n};\n",
      "; 100H\n\tDEFB\t41H,0aH,0a0H,0ffH\n",
      "; 100H\n\tDB\t41H,0aH,0a0H,0ffH\n",
  };
  for (int mode = 1; mode <= 3; ++mode) {
    EXPECT_EQ(capture(configure(mode), [&](klimp::Format& f) { whole(f, b, 0x100); }), expected[mode]);
  }
}

TEST(SourceFormats, HeadersFootersAndNumbers) {
  const Bytes b = {0x9f, 0xa0, 0x0a, 0x00};
  // Around the same rule: 9f begins with a digit and gets no extra 0, a0 does. The address in the
  // header stands in an assembler comment, so a00H is left without one.
  EXPECT_EQ(capture(configure(2), [&](klimp::Format& f) { whole(f, b, 0xa00); }),
            "; a00H\n\tDEFB\t9fH,0a0H,0aH,00H\n");
  // disp() by itself writes the tab and the values and nothing around them; the header and footer
  // come from start() and end() alone.
  EXPECT_EQ(capture(configure(1), [&](klimp::Format& f) { klimp::disp(f, b.data(), 4, 0); }),
            "\t0x9f,0xa0,0x0a,0x00,\n");
  // Empty input still opens and closes the C initializer. The assembler form has a header but no
  // footer, and the hex dump has neither, so its output is empty.
  EXPECT_EQ(capture(configure(1), [&](klimp::Format& f) { whole(f, {}, 0); }), "/* 0x0 */\n= {\n};\n");
  EXPECT_EQ(capture(configure(3), [&](klimp::Format& f) { whole(f, {}, 0x1234); }), "; 1234H\n");
  EXPECT_EQ(capture(configure(0), [&](klimp::Format& f) { whole(f, {}, 0); }), "");
  // A mode the options never give writes nothing.
  EXPECT_EQ(capture(configure(7), [&](klimp::Format& f) { whole(f, b, 0); }), "");
}

// Bytes biased towards the cases the formatters treat specially.
std::uint8_t biased_byte(std::mt19937& rng) {
  // Each of the five branches is taken about one time in five. The first two cover the lead bytes
  // 0x81 to 0x9f and 0xe0 to 0xfc, the fourth 0x7f to 0xff, where leads, other high bytes and DEL
  // mix. The callers seed rng with constants, so a failing run can be repeated, but adding a call
  // here or there changes the data of what follows.
  switch (rng() % 5) {
    case 0: return std::uint8_t(0x81 + rng() % 31);  // lead bytes
    case 1: return std::uint8_t(0xe0 + rng() % 29);
    case 2: return std::uint8_t(rng() % 0x20);       // control bytes
    case 3: return std::uint8_t(0x7f + rng() % 0x81);
    default: return std::uint8_t(rng());
  }
}

// Runs the body once for each kernel of the build; one the processor cannot
// run is reported as skipped.
class Differential : public testing::TestWithParam<std::string> {
 protected:
  // Null is ruled out before the kernel is asked anything. Both the failed assertion and the skip
  // keep gtest from running the test's body, so no instruction the processor lacks is reached.
  void SetUp() override {
    kernel_ = klimp::kernel::find(GetParam());
    ASSERT_NE(kernel_, nullptr);
    if (!kernel_->supported()) GTEST_SKIP() << "this processor cannot run the " << GetParam() << " kernel";
  }
  // Passes the kernel under test explicitly. A plain capture() would use kernel::best() and test
  // the same kernel under each parameter's name.
  std::string capture_with(const klimp::Settings& s, const std::function<void(klimp::Format&)>& fn) {
    return capture(s, fn, *kernel_);
  }
  // Set by SetUp() before a body runs and not owned by the fixture.
  const klimp::kernel::Kernel* kernel_ = nullptr;
};

// Lists the kernels of the build, those this processor cannot run included, so that SetUp()
// reports them as skipped instead of their tests silently not existing.
std::vector<std::string> kernel_names() {
  std::vector<std::string> names;
  for (const auto& k : klimp::kernel::kernels()) names.emplace_back(k.name);
  return names;
}

// The kernel's name becomes the end of each test's name. gtest takes only letters, digits and
// underscores there, and no name twice, which a newly added kernel has to respect.
INSTANTIATE_TEST_SUITE_P(Kernels, Differential, testing::ValuesIn(kernel_names()),
                         [](const testing::TestParamInfo<std::string>& i) { return i.param; });

// The dispatch reads what the dynamic loader found; the compiler's own probe
// asks the processor. A feature read under a wrong name would pick a kernel
// this processor cannot run, or pass over the fastest.
TEST(Dispatch, EachKernelWhereTheProcessorRunsIt) {
#if defined(__x86_64__) || defined(__i386__)
  // The AVX-512 kernels need the whole set at once; a processor with avx512f but without
  // avx512vbmi2, say, must be given another kernel. avx512_amd asks for the same set and an AMD
  // processor on top.
  const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                      __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
                      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("gfni") &&
                      __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2");
  // The "!= 0" turns the probe's int into a bool, which the braces would otherwise reject as a
  // narrowing conversion.
  const std::map<std::string, bool> expected = {{"avx512_amd", avx512 && __builtin_cpu_is("amd")},
                                                {"avx512", avx512},
                                                {"avx2", __builtin_cpu_supports("avx2") != 0},
                                                {"ssse3", __builtin_cpu_supports("ssse3") != 0},
                                                {"scalar", true}};
  for (const auto& k : klimp::kernel::kernels()) {
    // A kernel missing from the table fails the test, so adding one means adding its line above.
    // The other way round is allowed: an entry for a kernel this build does not have is never
    // looked up.
    const auto it = expected.find(std::string(k.name));
    ASSERT_NE(it, expected.end()) << k.name;
    EXPECT_EQ(k.supported(), it->second) << k.name;
  }
#else
  GTEST_SKIP() << "the kernels of this processor need no probe";
#endif
}

TEST_P(Differential, EveryLengthWidthColumnAndMode) {
  std::mt19937 rng(12345);
  // Widths at and next to 16, multiples of it, 40 which ends in half a block of 16, and 257, which
  // no longer fits a byte.
  const std::vector<int> widths = is16 ? std::vector<int>{1, 2, 15, 16, 17, 32, 40, 48, 257} : std::vector<int>{16};
  for (int w : widths) {
    for (bool sjis : {true, false}) {
      if (!sjis && !is16) continue;
      for (int mode = 0; mode <= 3; ++mode) {
        // Every line length, one line at a time (all into one output).
        std::string want;
        // The expected text grows inside the same callback that writes the lines, so both sides
        // see the same random bytes and address. The callback has run to its end when
        // capture_with() returns, and only then is want compared.
        const std::string got = capture_with(configure(mode, w, sjis), [&](klimp::Format& f) {
          for (int n = 1; n <= w; ++n) {
            for (int round = 0; round < (w > 40 ? 2 : 8); ++round) {
              Bytes b(static_cast<std::size_t>(n));
              for (auto& x : b) x = biased_byte(rng);
              // One address in three lies within 64 bytes from 0xfffffff0: the first sixteen of
              // those still have eight digits, the other 48 have nine. The rest are spread over
              // all 32 bits.
              const std::uint64_t addr = rng() % 3 == 0 ? 0xfffffff0ull + rng() % 64 : rng();
              klimp::disp(f, b.data(), n, addr);
              want += reference::line(b.data(), n, w, mode, sjis, addr);
            }
          }
        });
        // Compared with ASSERT_TRUE and a position, since ASSERT_EQ would print both texts in
        // full. The four-iterator form of std::mismatch also copes with outputs of different
        // lengths.
        ASSERT_TRUE(got == want) << "w=" << w << " mode=" << mode << " sjis=" << sjis << ": first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
        // Many full lines at once, across the output buffer's flushes.
        const std::size_t lines = 3001 / std::size_t(w) + 2;  // odd for w = 16
        std::string data(lines * std::size_t(w), '\0');
        for (auto& c : data) c = char(biased_byte(rng));
        // From a low address, an odd one, up to the last line below 4 GiB,
        // and across 8 GiB and 64 GiB, where the addresses take a ninth and
        // a tenth digit.
        for (const std::uint64_t from : {std::uint64_t(0x40), std::uint64_t(0x47),
                                         std::uint64_t(0x100000000ull - lines * std::size_t(w)),
                                         std::uint64_t(0x200000000ull - lines / 2 * std::size_t(w) - 3),
                                         std::uint64_t(0x1000000000ull - lines / 3 * std::size_t(w))}) {
          const std::string got = capture_with(configure(mode, w, sjis), [&](klimp::Format& f) {
            klimp::disp_lines(f, reinterpret_cast<const std::uint8_t*>(data.data()), lines, from);
          });
          std::string want = reference::dump(data, w, mode, sjis, from);
          // reference::dump() gives a whole dump, while disp_lines() writes lines only, so the
          // header and the footer are cut off before comparing. The header's length depends on the
          // address in it.
          want = want.substr(reference::header(mode, from).size());
          want.resize(want.size() - reference::footer(mode).size());
          ASSERT_EQ(got, want) << "w=" << w << " mode=" << mode << " from=" << from;
        }
      }
    }
  }
}

// The UTF-8 and ASCII text columns and colour: single lines, and many lines
// at once, where those without a byte from 0x7f up go to the kernel.
TEST_P(Differential, EveryTextColumnAndColour) {
  // The reference's UTF-8 column needs the platform's converter and locale.
  const bool can_convert = reference::cp932(reinterpret_cast<const std::uint8_t*>("\x82\xa0"), 2) != 0 &&
                           reference::columns(0x3042) == 2;
  std::mt19937 rng(777);
  const std::vector<int> widths = is16 ? std::vector<int>{1, 2, 15, 16, 17, 32, 40} : std::vector<int>{16};
  using reference::Text;
  for (int w : widths) {
    for (bool sjis : {true, false}) {
      // Pairing off is tried only where the edition has a switch for it.
      if (!sjis && !is16) continue;
      for (Text text : {Text::raw, Text::utf8, Text::ascii}) {
        if (text == Text::utf8 && !can_convert) continue;
        for (bool color : {false, true}) {
          klimp::Settings s = configure(0, w, sjis);
          s.text = text == Text::raw ? klimp::TextColumn::raw
                   : text == Text::utf8 ? klimp::TextColumn::utf8 : klimp::TextColumn::ascii;
          s.color = color ? klimp::Color::always : klimp::Color::never;
          const std::string where = "w=" + std::to_string(w) + " sjis=" + std::to_string(sjis) +
                                    " text=" + std::to_string(int(text)) + " color=" + std::to_string(color);
          std::string each;
          const std::string got_each = capture_with(s, [&](klimp::Format& f) {
            for (int n = 1; n <= w; ++n) {
              Bytes b(static_cast<std::size_t>(n));
              // Two bytes in three are biased ones; the third is 0x82 or 0xa1. 0x82 0xa1 is a
              // two-byte CP932 character, and 0xa1 alone a half-width one, so valid pairs, which
              // the UTF-8 column has to convert, come up often beside broken ones.
              for (auto& x : b) x = rng() % 3 ? biased_byte(rng) : std::uint8_t(0x82 + (rng() % 2) * 0x1f);
              const std::uint64_t addr = rng();
              klimp::disp(f, b.data(), n, addr);
              each += reference::styled_line(b.data(), n, w, sjis, text, color, addr);
            }
          });
          ASSERT_EQ(got_each, each) << where;
          // Full lines, some plain ASCII, some not; none of the first 70, a
          // run so long that the UTF-8 column takes the lines after it unasked.
          const std::size_t lines = std::max<std::size_t>(2000 / std::size_t(w) + 3, 100);
          std::string data(lines * std::size_t(w), '\0');
          for (std::size_t l = 0; l < lines; ++l) {
            const bool ascii_line = l >= 70 && rng() % 2;
            for (int i = 0; i < w; ++i) {
              data[l * std::size_t(w) + std::size_t(i)] =
                  char(ascii_line ? 0x20 + rng() % 0x5f : biased_byte(rng));
            }
          }
          const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
          // Addresses with every digit in use, and across 4 GiB and 64 GiB,
          // where the addresses take more digits.
          for (const std::uint64_t start : {std::uint64_t(0x100), std::uint64_t(0xfedcba98),
                                            std::uint64_t(0x100000000ull - 50 * std::uint64_t(w)),
                                            std::uint64_t(0x1000000000ull - 30 * std::uint64_t(w))}) {
            std::string want;
            for (std::size_t l = 0; l < lines; ++l) {
              want += reference::styled_line(p + l * std::size_t(w), w, w, sjis, text, color, start + l * std::size_t(w));
            }
            ASSERT_EQ(capture_with(s, [&](klimp::Format& f) { klimp::disp_lines(f, p, lines, start); }), want)
                << where << " from " << start;
          }
          // Fewer full lines, plain ASCII or not from the first on.
          const std::size_t mixed_lines = 2000 / std::size_t(w) + 3;
          // Here no long binary run comes first, so the two kinds of line change over from the
          // very start and runs of either stay short.
          std::string mixed(mixed_lines * std::size_t(w), '\0');
          for (std::size_t l = 0; l < mixed_lines; ++l) {
            const bool ascii_line = rng() % 2;
            for (int i = 0; i < w; ++i) {
              mixed[l * std::size_t(w) + std::size_t(i)] = char(ascii_line ? 0x20 + rng() % 0x5f : biased_byte(rng));
            }
          }
          const auto* m = reinterpret_cast<const std::uint8_t*>(mixed.data());
          std::string want_mixed;
          for (std::size_t l = 0; l < mixed_lines; ++l) {
            want_mixed += reference::styled_line(m + l * std::size_t(w), w, w, sjis, text, color, 0x100 + l * std::size_t(w));
          }
          ASSERT_EQ(capture_with(s, [&](klimp::Format& f) { klimp::disp_lines(f, m, mixed_lines, 0x100); }), want_mixed)
              << where << " from the first line";
        }
      }
    }
  }
  // Said at the end on purpose: the raw and ASCII columns have been checked by now, and the skip
  // makes the report show that the UTF-8 one was not.
  if (!can_convert) GTEST_SKIP() << "no CP932 converter or C.UTF-8 locale here: the UTF-8 column was not checked";
}

// Every view (--type, --group, --endian, --upper, --address, --text=none,
// --plain) in every dress: single lines of every length, short last words
// included, and many full lines at once, against the reference.
TEST_P(Differential, EveryView) {
  const bool can_convert = reference::cp932(reinterpret_cast<const std::uint8_t*>("\x82\xa0"), 2) != 0 &&
                           reference::columns(0x3042) == 2;
  std::mt19937 rng(4711);
  using reference::Text;
  struct Case {
    reference::View view;
    Text text;
    bool color;
  };
  // Fields left out of a View's braces keep the reference's defaults, so each case spells out just
  // as much as it changes. The list samples combinations instead of multiplying them all, because
  // each one is run below at several widths, with pairing on and off.
  const std::vector<Case> cases = {
      {{'x', 2}, Text::raw, false},        {{'x', 4, true}, Text::raw, false},
      {{'x', 8}, Text::ascii, false},      {{'x', 16, true, true}, Text::raw, false},
      {{'x', 2, true, true, 'd'}, Text::raw, true}, {{'x', 1, false, true}, Text::raw, false},
      {{'x', 1, false, false, 'o'}, Text::utf8, false}, {{'x', 1, false, false, 'x', false}, Text::raw, false},
      {{'x', 1, false, false, 'd'}, Text::raw, false}, {{'x', 1, false, false, 'n'}, Text::ascii, false},
      {{'x', 1, false, false, 'o'}, Text::raw, true},   {{'x', 16}, Text::raw, false},
      {{'x', 2, true, false, 'x', false}, Text::raw, false}, {{'x', 8, true}, Text::raw, false},
      {{'u', 2}, Text::raw, false},        {{'d', 2, true}, Text::raw, false},
      {{'d', 2, false, false, 'x', false}, Text::raw, false}, {{'o', 2}, Text::ascii, false},
      {{'u', 8}, Text::raw, false},        {{'d', 8, true}, Text::ascii, false},
      {{'o', 8}, Text::raw, false},        {{'u', 4, true, false, 'x', false}, Text::raw, false},
      {{'o', 1}, Text::raw, false},        {{'o', 2, true}, Text::raw, false},
      {{'o', 4}, Text::ascii, false},      {{'o', 8, true, false, 'n'}, Text::raw, false},
      {{'u', 1}, Text::raw, false},        {{'u', 2, true}, Text::raw, true},
      {{'u', 4, false, false, 'd'}, Text::raw, false}, {{'u', 8, true, true}, Text::utf8, false},
      {{'d', 1}, Text::raw, false},        {{'d', 2}, Text::ascii, true},
      {{'d', 4, true}, Text::raw, false},  {{'d', 8, false, false, 'x', false}, Text::raw, false},
      {{'f', 4}, Text::raw, false},        {{'f', 4, true, false, 'o'}, Text::utf8, true},
      {{'f', 8}, Text::raw, false},        {{'f', 8, true, false, 'n', false}, Text::raw, true},
      {{'b', 1}, Text::raw, false},        {{'b', 1, false, false, 'd'}, Text::ascii, false},
      {{'u', 1, false, false, 'x', false}, Text::raw, false}, {{'o', 1}, Text::ascii, false},
      {{'u', 1, false, false, 'o'}, Text::ascii, false}, {{'d', 1, false, false, 'x', false}, Text::ascii, false},
      {{'d', 4}, Text::ascii, false},      {{'o', 4, true, false, 'd', false}, Text::raw, false},
  };
  // Words that floats show specially: zeros, infinities, NaNs of every
  // kind, the smallest and largest, powers of two.
  const std::vector<std::uint64_t> specials = {0, 1ull << 63, 0x7ff0000000000000, 0xfff0000000000000,
                                               0x7ff8000000000000, 0x7ff0000000000001, 0xfff8000000000123,
                                               0x0000000000000001, 0x000fffffffffffff, 0x7fefffffffffffff,
                                               0x3ff0000000000000, 0x7f800000, 0xff800000, 0x7fc00000,
                                               0x7f800001, 0xffc00042, 0x00000001, 0x7f7fffff, 0x3f800000};
  // Fills the bytes at random, then overwrites about one whole word in four with a special float.
  // Words of 1, 2 and 16 bytes are left random, and so is a short word at the end, which the
  // loop's bound does not reach.
  auto fill_bytes = [&](std::uint8_t* b, std::size_t n, int size) {
    for (std::size_t i = 0; i < n; ++i) b[i] = biased_byte(rng);
    for (std::size_t at = 0; at + std::size_t(size) <= n; at += std::size_t(size)) {
      if (rng() % 4 != 0 || size < 4 || size > 8) continue;  // floats are 4 or 8 bytes
      std::uint64_t v = specials[rng() % specials.size()];
      // A value of 32 bits is repeated to fill a word of eight bytes: 0x7f800000 becomes
      // 0x7f8000007f800000. The other way round, a word of four bytes takes the low half of a
      // 64-bit value, so 0x7fefffffffffffff becomes 0xffffffff, a NaN.
      if (size == 8 && v <= 0xffffffffu) v = v << 32 | v;
      // Stored with the highest byte first, then turned round half the time, so that big-endian
      // and little-endian views both meet the special values as such.
      for (int i = 0; i < size; ++i) b[at + std::size_t(i)] = std::uint8_t(v >> (8 * (size - 1 - i)));
      if (rng() % 2) std::reverse(b + at, b + at + size);
    }
  };
  for (const Case& c : cases) {
    if (c.text == Text::utf8 && !can_convert) continue;
    const reference::View& v = c.view;
    // One word, two words, 16, an uneven count and 48. The fourth is 12 for words of one byte, 24
    // for two, 48 for four, and three words for 8 and 16 bytes. Unlike the tests above, the 32-bit
    // edition runs through all of these too.
    for (int w : {v.size, 2 * v.size, 16, 3 * v.size * (v.size < 8 ? 4 : 1), 48}) {
      // A full line has to hold a whole number of words.
      if (w % v.size != 0 || w < v.size) continue;
      for (bool sjis : {true, false}) {
        klimp::Settings s = configure(0, w, sjis);
        // The 32-bit edition has no Kanji switch for configure() to turn off, so pairing is
        // switched off through the encoding, marked as set.
        if (!is16 && !sjis) s.encoding = klimp::Encoding::raw, s.encoding_set = true;
        s.text = c.text == Text::raw ? klimp::TextColumn::raw
                 : c.text == Text::utf8 ? klimp::TextColumn::utf8 : klimp::TextColumn::ascii;
        s.color = c.color ? klimp::Color::always : klimp::Color::never;
        const std::string kinds = "xoudfb";
        // The position in the string is cast straight to the enumeration, so the letters must
        // stand in CellKind's order; the same holds for "xdon" and AddressBase below. A letter
        // that is not in the string would become a meaningless value, so a new kind needs its
        // letter here first.
        s.view.kind = klimp::CellKind(kinds.find(v.kind));
        s.view.size = std::uint8_t(v.size);
        s.view.little = v.little;
        s.view.upper = v.upper;
        s.view.address = klimp::AddressBase(std::string("xdon").find(v.address));
        s.view.text = v.text;
        const std::string where = std::string("view ") + v.kind + std::to_string(v.size) + (v.little ? " little" : "") +
                                  (v.upper ? " upper" : "") + " address " + v.address + (v.text ? "" : " no text") +
                                  " w=" + std::to_string(w) + " sjis=" + std::to_string(sjis) +
                                  " text=" + std::to_string(int(c.text)) + " color=" + std::to_string(c.color);
        std::string want;
        const std::string got = capture_with(s, [&](klimp::Format& f) {
          // Lengths between whole words matter most here: with words of four bytes, six bytes make
          // one word and a short one of two, which must still line up with the text column.
          for (int n = 1; n <= w; ++n) {
            Bytes b(static_cast<std::size_t>(n));
            fill_bytes(b.data(), b.size(), v.size);
            const std::uint64_t addr = rng() % 3 == 0 ? 0xfffffff0ull + rng() % 64 : rng();
            klimp::disp(f, b.data(), n, addr);
            want += reference::view_line(b.data(), n, w, sjis, c.text, c.color, addr, v);
          }
        });
        ASSERT_TRUE(got == want) << where << ": first difference at byte "
                                 << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin()
                                 << "\n" << got.substr(0, 400) << "\n" << want.substr(0, 400);
        const std::size_t lines = 3001 / std::size_t(w) + 2;
        Bytes data(lines * std::size_t(w));
        fill_bytes(data.data(), data.size(), v.size);
        // 0x3b9ac9f0 is 999999984, sixteen below a thousand million, so decimal addresses go from
        // nine digits to ten during the run. The last start does the same for hex, with 4 GiB in
        // the middle of the lines.
        for (const std::uint64_t from : {std::uint64_t(0x40), std::uint64_t(0x47), std::uint64_t(0x3b9ac9f0),
                                         std::uint64_t(0x100000000ull - lines * std::size_t(w) / 2)}) {
          std::string want_lines;
          for (std::size_t l = 0; l < lines; ++l) {
            want_lines += reference::view_line(data.data() + l * std::size_t(w), w, w, sjis, c.text, c.color,
                                               from + l * std::size_t(w), v);
          }
          const std::string got_lines =
              capture_with(s, [&](klimp::Format& f) { klimp::disp_lines(f, data.data(), lines, from); });
          ASSERT_TRUE(got_lines == want_lines)
              << where << " from " << from << ": first difference at byte "
              << std::mismatch(got_lines.begin(), got_lines.end(), want_lines.begin(), want_lines.end()).first -
                     got_lines.begin();
        }
      }
    }
  }
  // Plain hex, as long as any width.
  for (int w : {1, 7, 16, 30, 4096}) {
    for (bool upper : {false, true}) {
      klimp::Settings s = configure(0, w);
      s.view.plain = true;
      s.view.upper = upper;
      // The tail is three bytes, or one at width 1, where three would be more than a line. At
      // width 7 the data is 38 bytes: full lines at 0, 7, 14, 21 and 28, and the tail at 35.
      const int last = std::min(w, 3);
      Bytes data(std::size_t(w) * 5 + std::size_t(last));
      fill_bytes(data.data(), data.size(), 1);
      std::string want;
      for (std::size_t at = 0; at < data.size(); at += std::size_t(w)) {
        want += reference::plain_line(data.data() + at, int(std::min<std::size_t>(std::size_t(w), data.size() - at)), upper);
      }
      EXPECT_EQ(capture_with(s, [&](klimp::Format& f) {
                  // Full lines go in bulk and the short one by itself, since disp_lines() counts
                  // in whole lines. The reference loop above cuts the same data the same way.
                  klimp::disp_lines(f, data.data(), 5, 0);
                  klimp::disp(f, data.data() + 5 * std::size_t(w), last, 5 * std::size_t(w));
                }),
                want)
          << "plain w=" << w;
    }
  }
  if (!can_convert) GTEST_SKIP() << "no CP932 converter or C.UTF-8 locale here: the UTF-8 columns were not checked";
}

// The UTF-8 column of a long binary run, many times the output buffer: the
// kernel is called for what fits before each flush, and the lines come out
// the same wherever the buffers end.
TEST_P(Differential, Utf8ColumnAcrossTheFlushes) {
  if (reference::cp932(reinterpret_cast<const std::uint8_t*>("\x82\xa0"), 2) == 0 || reference::columns(0x3042) != 2) {
    GTEST_SKIP() << "no CP932 converter or C.UTF-8 locale here: the UTF-8 column cannot be checked";
  }
  std::mt19937 rng(2718);
  constexpr std::size_t lines = 40000;  // about 4 MB of lines
  std::string data(lines * 16, '\0');
  // One byte in four is forced to 0x81 or 0x82, both lead bytes, and the rest are any value, so
  // nearly every line has pairs to convert and its length in bytes varies. The flushes therefore
  // fall at shifting places.
  for (auto& c : data) c = char(rng() % 4 ? rng() : 0x81 + rng() % 2);
  klimp::Settings s = configure(0, 16, true);
  s.text = klimp::TextColumn::utf8;
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  std::string want;
  for (std::size_t l = 0; l < lines; ++l) {
    want += reference::styled_line(p + 16 * l, 16, 16, true, reference::Text::utf8, false, 0x10000 + 16 * l);
  }
  const std::string got = capture_with(s, [&](klimp::Format& f) { klimp::disp_lines(f, p, lines, 0x10000); });
  ASSERT_TRUE(got == want) << "first difference at byte "
                           << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
}

// The string literal, given its bytes in pieces of every size: the same
// lines as the reference, wherever the pieces and the kernel's blocks end.
TEST_P(Differential, StringLiteralsWhereverThePiecesEnd) {
  std::mt19937 rng(4242);
  // Bytes whose escapes depend on their neighbours: '?' runs, octal digits
  // after escapes, quotes, backslashes, the short escapes.
  auto tricky = [&](std::size_t n) {
    // The zero in the middle is one of the characters to pick from; only the terminator at the end
    // is left out, by sizeof pool - 1. Two characters in three come from here, so awkward
    // neighbours such as a control byte before a digit are frequent.
    const char pool[] = "??01789\\\"\a\b\t\n\v\f\r\0\x1f\x7f\x80\xff ~Aa";
    std::string d(n, '\0');
    for (auto& c : d) c = rng() % 3 ? pool[rng() % (sizeof pool - 1)] : char(biased_byte(rng));
    return d;
  };
  std::string every(256, '\0');
  for (int b = 0; b < 256; ++b) every[std::size_t(b)] = char(b);
  std::string text;
  while (text.size() < 5000) text += "The quick brown fox?? jumps over the lazy dog.\n";
  // "\1" "7" is two bytes, 1 and the digit 7: an escape of the first written as \1 would join with
  // the digit and read back as \17. The zeros before "123" ask the same at the end of a long run.
  // Lengths 15 to 17 and 64 and 65 lie around blocks of 16 and 64 bytes.
  const std::vector<std::string> inputs = {"", "?", "\1" "7", every, text, tricky(15), tricky(16), tricky(17),
                                           tricky(64), tricky(65), tricky(3000), std::string(300, '?'),
                                           std::string(200, '\0') + "123"};
  for (const std::string& data : inputs) {
    for (int cuts = 0; cuts < 6; ++cuts) {
      std::string pieces;
      const std::string got = capture_with(configure(1), [&](klimp::Format& f) {
        // One StringLiteral serves all the pieces of a text, as it carries over what the next
        // piece depends on, for instance a '?' or an escape just written. Each capture starts with
        // a fresh one.
        klimp::StringLiteral s;
        // Empty input never enters the loop, so the whole literal then comes from string_end(),
        // which has to follow the last piece in any case.
        for (std::size_t at = 0; at < data.size();) {
          // One piece whole, then pieces of 1 to 200 bytes.
          const std::size_t n = cuts == 0 ? data.size() : std::min(data.size() - at, std::size_t(1 + rng() % 200));
          klimp::string_bytes(f.out, s, reinterpret_cast<const std::uint8_t*>(data.data()) + at, n, kernel_->literal);
          pieces += std::to_string(n) + " ";
          at += n;
        }
        klimp::string_end(f.out, s);
      });
      const std::string want = reference::literal(data);
      ASSERT_TRUE(got == want) << data.size() << " bytes in pieces " << pieces << ": first difference at byte "
                               << std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin();
    }
  }
}

// Reading 16-byte lines back: exactly the bytes, and a stop at the first
// line that is not one of them, the same for every kernel.
TEST_P(Differential, ReadsLinesBackAndStopsWhereTheyEnd) {
  std::mt19937 rng(31);
  const std::size_t lines = 40;
  std::string data(16 * lines, '\0');
  for (auto& c : data) c = char(biased_byte(rng));
  // The 40 lines cover 640 bytes and end at 0xffffff80, just short of 4 GiB. Eight hex digits with
  // many letters also let the upper-case fault below fall on an 'f' of the address.
  const std::uint32_t from = 0xfffffd00u;
  const std::string text = reference::dump(data, 16, 0, true, from);
  std::vector<std::uint8_t> out(16 * lines);
  // Returns how many lines were accepted, which is also how far out has been filled with bytes to
  // rely on. The address expected on the first line is passed in, and each line after it must be
  // 16 higher.
  auto read = [&](const std::string& t, std::size_t max) {
    return kernel_->unhex16(t.data(), t.size(), from, out.data(), max);
  };
  ASSERT_EQ(read(text, lines), lines);
  EXPECT_EQ(std::string(out.begin(), out.end()), data);
  EXPECT_EQ(read(text, 7), 7u);
  // Five whole lines and 73 of the sixth's 74 bytes: an incomplete line is not counted, even
  // though its cells are all there.
  EXPECT_EQ(read(text.substr(0, 74 * 5 + 73), lines), 5u);  // the sixth line has no line feed
  // One fault in line 12 (the first 74 * 11 bytes are fine): each stops there.
  const std::vector<std::pair<std::size_t, char>> faults = {
      {0, 'g'}, {3, 'F'}, {7, '1'}, {8, '_'}, {9, 'x'}, {10, 'G'}, {11, '0'}, {56, 'a'}, {60, '\n'}, {73, ' '}};
  for (const auto& [at, c] : faults) {
    std::string bad = text;
    bad[74 * 11 + at] = c;
    EXPECT_EQ(read(bad, lines), 11u) << "fault at " << at << ": " << c;
  }
  // Upper-case hex digits in the cells are digits too.
  std::string upper = text;
  // Columns 9 to 56 are the cells alone. The address has to stay in lower case, as the 'F' among
  // the faults shows. The cast keeps a char that may be negative away from std::toupper, which
  // does not allow it.
  for (std::size_t i = 9; i < 57; ++i) upper[i] = char(std::toupper(std::uint8_t(upper[i])));
  EXPECT_EQ(read(upper, lines), lines);
  // The lines may not run past 4 GiB.
  EXPECT_EQ(kernel_->unhex16(text.data(), text.size(), 0xfffffff0u, out.data(), lines), 0u);
}

TEST_P(Differential, LargeVolumeCrossesFlushes) {
  std::mt19937 rng(99);
  // Sixteen bytes over 3 MiB make 196609 lines, an odd number, and about 14.5 MB of output. The
  // comparison at the end is a plain true or false so that a failure does not print all of it.
  std::string data((std::size_t(3) << 20) + 16, '\0');
  for (auto& c : data) c = char(biased_byte(rng));
  const std::string got = capture_with(configure(0), [&](klimp::Format& f) {
    klimp::disp_lines(f, reinterpret_cast<const std::uint8_t*>(data.data()), data.size() / 16, 0);
  });
  EXPECT_TRUE(got == reference::dump(data, 16, 0, true, 0)) << "the 3 MiB dumps differ";
}

}  // namespace

namespace {

// Wide lines go sixteen bytes at a time; the lead-byte run that decides the
// last text position may span those pieces.
TEST(HexLine, LeadRunsAcrossWideLines) {
  if (!is16) GTEST_SKIP() << "the 32-bit edition has only 16-byte lines";
  for (int w : {16, 32, 48}) {
    for (int run = 0; run <= w; ++run) {
      Bytes b(static_cast<std::size_t>(w), 'x');
      // The last run bytes of the line are the lead byte 0xe5. An odd run leaves the last one
      // alone, shown as a space, and an even one is kept whole. At width 32 a run of 17 starts at
      // position 15: the last sixteen bytes by themselves look like eight pairs, and only the one
      // before them shows that position 31 must be blank.
      for (int i = w - run; i < w; ++i) b[std::size_t(i)] = 0xe5;
      const std::string got =
          capture(configure(0, w, true), [&](klimp::Format& f) { klimp::disp_lines(f, b.data(), 1, 0); });
      ASSERT_EQ(got, reference::line(b.data(), w, w, 0, true, 0)) << "w=" << w << " run=" << run;
    }
  }
}

}  // namespace

namespace {

// Full lines handed over in bulk take the fast paths, which hold only while
// addresses have eight digits.
TEST(HexLine, BulkLinesAcrossFourGiB) {
  std::mt19937 rng(5);
  const std::vector<int> widths = is16 ? std::vector<int>{1, 7, 16, 32} : std::vector<int>{16};
  for (int w : widths) {
    const std::size_t lines = 9;
    std::string data(lines * std::size_t(w), '\0');
    for (auto& c : data) c = char(biased_byte(rng));
    // Four lines end exactly at 4 GiB and five follow, so a single call has to write addresses of
    // eight digits and then of nine.
    const std::uint64_t from = 0x100000000ull - 4 * std::uint64_t(w);
    const std::string got = capture(configure(0, w, true), [&](klimp::Format& f) {
      klimp::disp_lines(f, reinterpret_cast<const std::uint8_t*>(data.data()), lines, from);
    });
    EXPECT_EQ(got, reference::dump(data, w, 0, true, from)) << "w=" << w;
  }
}

}  // namespace

namespace {

// The floats' text, without the C++ runtime: std::to_chars's for every kind
// of float, across every exponent, and at random.
TEST(FloatText, AsToCharsWritesIt) {
  std::mt19937_64 rng(8);
  // Returns an empty string when the two texts agree and a description when they do not, so that
  // comparing with "" prints the difference. For size 4 only the low 32 bits count.
  auto check = [](std::uint64_t bits, int size) {
    char got[32], want[32];
    const std::string g(got, klimp::kernel::float_text(got, bits, size));
    // std::to_chars without a format gives the shortest digits that read back as the same value,
    // in fixed or scientific notation, whichever is shorter, and fixed on a tie. It writes no
    // terminator, so the end it returns is needed to compare.
    const char* end = size == 4 ? std::to_chars(want, want + 32, std::bit_cast<float>(std::uint32_t(bits))).ptr
                                : std::to_chars(want, want + 32, std::bit_cast<double>(bits)).ptr;
    return g == std::string(static_cast<const char*>(want), end) ? std::string() : g + " for " + want;
  };
  for (int e = 0; e < 2047; ++e) {  // 2047: the NaNs and infinities, which are the program's own
    // Mantissas at the edges of each exponent: 0 is a power of two, where the next value below is
    // nearer than the one above, which affects the shortest digits; then the smallest ones, all
    // bits set, the top bit alone and a random one of 52 bits. At exponent 0 these are zero and
    // the subnormals.
    for (std::uint64_t m : std::initializer_list<std::uint64_t>{0, 1, 2, 3, (1ull << 52) - 1, 1ull << 51, rng() >> 12}) {
      for (std::uint64_t sign : std::initializer_list<std::uint64_t>{0, 1ull << 63}) {
        ASSERT_EQ(check(sign | std::uint64_t(e) << 52 | m, 8), "") << std::hex << e << " " << m;
      }
    }
  }
  for (int e = 0; e < 255; ++e) {
    // The same for floats, with 23 bits of mantissa; shifting by 41 leaves that many random bits.
    // The sign is not varied here, but the random values at the end include negative floats.
    for (std::uint64_t m : std::initializer_list<std::uint64_t>{0, 1, 2, (1u << 23) - 1, 1u << 22, rng() >> 41}) {
      ASSERT_EQ(check(std::uint64_t(e) << 23 | m, 4), "") << std::hex << e << " " << m;
    }
  }
  // Integers, which fixed notation writes exactly, and decimals near powers of ten.
  for (std::uint64_t v = 1; v < 20000; v += 7) {
    ASSERT_EQ(check(std::bit_cast<std::uint64_t>(double(v) * 1e15), 8), "") << v;
    ASSERT_EQ(check(std::bit_cast<std::uint32_t>(float(v) * 1e6f), 4), "") << v;
    // Small decimals sit where the notation changes: 8 / 1e5 is shorter as 8e-05, while 15 / 1e5
    // takes seven characters either way and is written 0.00015.
    ASSERT_EQ(check(std::bit_cast<std::uint64_t>(double(v) / 1e5), 8), "") << v;
  }
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t d = rng();
    const std::uint32_t f = std::uint32_t(rng());
    // An exponent with all bits set marks infinities and NaNs, left out here for the same reason
    // as in the loops above. The double and the float are filtered separately, so one being left
    // out does not drop the other.
    if (((d >> 52) & 0x7ff) != 0x7ff) {
      ASSERT_EQ(check(d, 8), "") << std::hex << d;
    }
    if (((f >> 23) & 0xff) != 0xff) {
      ASSERT_EQ(check(f, 4), "") << std::hex << f;
    }
  }
}

}  // namespace
