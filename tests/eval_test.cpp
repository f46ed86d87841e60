// The address-expression evaluator, built and run once for each edition.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/edition.h"
#include "eval/eval.h"
#include "eval/eval_parts.h"

namespace ep = klimp::eval_parts;
using klimp::edition::is16;

namespace {

// Tables of texts and expected values drive klimp::eval with whole expressions, and then the
// scanner, literal reader and power function one at a time. The parts share one state, seen
// through scan_state(): stat flags an error, kind is the operator just found, bkind the one before
// it, np the place where scanning goes on and next the number of stacked entries. That state
// outlives a call, so tests of single parts call reset() first, while eval starts afresh by
// itself. Scanning writes into its text, which is why texts are copied into writable buffers. Only
// limits a row to one edition.
enum class Only { both, ed16, ed32 };

// For a row of one edition the two sides of the comparison agree just when the build is that
// edition: ed32 gives false, which equals is16 only in the 32-bit build.
bool applies(Only only) {
  return only == Only::both || (only == Only::ed16) == is16;
}

// value is the 32-bit result read as signed, so 4294967295 is listed as -1. It is not compared
// when result is 1.
struct EvalCase {
  std::string text;
  int result;
  std::int32_t value;
  Only only = Only::both;
};

// Nine is the deepest nesting accepted. Ten parentheses fail, and so do nine behind a leading
// minus, because the minus takes up an entry of its own.
std::string nine_parens() { return std::string(9, '(') + "5" + std::string(9, ')'); }

// Operators of equal rank go from left to right, ^ included: 2^3^2 is 8^2 = 64. A leading sign
// works on a 0 in front, so -2^2 is 0 - 4, and (^3) is 0^3 = 0. The remainder ranks with * and
// below ^: 2*7%4 is 14%4 = 2, and 5%2^2 is 5%4 = 1. After a blank a second operand is dropped, so
// "1 2" gives 1.
const std::vector<EvalCase> eval_cases = {
    {"1+2*3", 0, 7},       {"(1+2)*3", 0, 9},     {"2^3^2", 0, 64},     {"2*3^2", 0, 18},
    {"1+2*3^4", 0, 163},   {"10-4-3", 0, 3},      {"100/10/5", 0, 2},   {"-5+1", 0, -4},
    {"-2^2", 0, -4},       {"(0-2)^2", 0, 4},     {"+7", 0, 7},         {"2*(-3)", 0, -6},
    {"2*-3", 1, 0},        {"10h+'A'", 0, 81},    {"100h-1", 0, 255},   {"1 + 2", 0, 3},
    {"((1))", 0, 1},       {"(1)+(2)", 0, 3},     {"2^(1)+3", 0, 5},    {"(^3)", 0, 0},
    {"(*3)", 1, 0},        {"()", 1, 0},          {"1+", 1, 0},         {"(1", 1, 0},
    {"1+(2", 1, 0},        {"1)", 1, 0},          {"1)+2", 1, 0},       {"(1)2", 1, 0},
    {"(1)(2)", 1, 0},      {"1(2)", 1, 0},        {"--5", 1, 0},        {"-", 1, 0},
    {"*5", 1, 0},          {"7/2", 0, 3},         {"(0-7)/2", 0, -3},   {"7/(0-2)", 0, -3},
    {"2^31/(0-1)", 0, INT32_MIN},                 {"2^0", 0, 1},        {"0^0", 0, 1},
    {"2^31", 0, INT32_MIN},                       {"2^32", 0, 0},       {"2^(0-1)", 0, 0},
    {"(0-1)^(0-1)", 0, -1},                       {"'+'+1", 0, 44},     {"'A", 1, 0},
    {"1/x", 1, 0},         {nine_parens(), 0, 5}, {"(-3)", 0, -3},      {"2*7%4", 0, 2, Only::ed16},
    {"7%3", 0, 1, Only::ed16},                    {"(0-7)%3", 0, -1, Only::ed16},
    {"2+7%3", 0, 3, Only::ed16},                  {"2^3%5", 0, 3, Only::ed16},
    {"5%2^2", 0, 1, Only::ed16},                  {"(%3)", 0, 0, Only::ed16},
    {"(2^31)%(0-1)", 0, 0, Only::ed16},           {"7%3", 1, 0, Only::ed32},
    {"%3", 1, 0, Only::ed16},
    // wrapping
    {"4294967295", 0, -1}, {"FFFFFFFFH*FFFFFFFFH", 0, 1}, {"2^31+2^31", 0, 0},
    {"0-2^31-1", 0, INT32_MAX}, {"3^(0-1)", 0, -1431655765},
    // blanks: only space and tab lead an expression; any white space ends an operand
    {"  12\t", 0, 12},     {"1\n+2", 0, 3},       {"\n+1", 1, 0},       {"12 + 3", 0, 15},
    {"1 2", 0, 1},         {"'A'B", 0, 65},       {"\"'\"", 0, 39},     {"'\"'", 0, 34},
    // nothing to evaluate, and more than ten entries at once
    {"", 1, 0},            {" \t ", 1, 0},        {std::string(10, '(') + "5" + std::string(10, ')'), 1, 0},
    {"-" + std::string(9, '(') + "5" + std::string(9, ')'), 1, 0},
    {"1+2*3^4", 0, 163},   {"1-(2-(3-(4-5)))", 0, 3},
};

TEST(Eval, WholeTexts) {
  for (const auto& c : eval_cases) {
    if (!applies(c.only)) continue;
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    // A value no row expects, so that a write by a failed evaluation shows up.
    std::uint32_t value = 0xdeadbeef;
    const int result = klimp::eval(text.data(), value);
    EXPECT_EQ(result, c.result) << "text: " << c.text;
    EXPECT_EQ(ep::scan_state().stat, c.result) << "text: " << c.text;
    if (c.result == 0) {
      EXPECT_EQ(std::int32_t(value), c.value) << "text: " << c.text;
    } else {
      EXPECT_EQ(value, 0xdeadbeefu) << "a failed evaluation changed the result: " << c.text;
    }
  }
}

TEST(Eval, FailureLeavesResultAndSuccessClearsFlag) {
  char bad[] = "1+";
  char good[] = "(2)";
  std::uint32_t value = 16;
  EXPECT_EQ(klimp::eval(bad, value), 1);
  EXPECT_EQ(value, 16u);
  // The second evaluation starts afresh, whatever the first one left.
  EXPECT_EQ(klimp::eval(good, value), 0);
  EXPECT_EQ(value, 2u);
  EXPECT_EQ(ep::scan_state().stat, 0);
  // One entry is left after a success, so nothing of the failed "1+" remains stacked.
  EXPECT_EQ(ep::scan_state().next, 1);
}

TEST(EvalDeathTest, DivisionByZeroStops) {
  // Under an emulator the test cannot run itself again: a fork it is.
  GTEST_FLAG_SET(death_test_style, std::getenv("KLIMP_EMULATOR") ? "fast" : "threadsafe");
  // What follows the divisor matters: 1/x+2 must stop the program, while 1/x alone is a plain
  // failure with result 1 in eval_cases.
  std::vector<std::string> texts = {"1/0", "1/x+2", "(5-5)+1/(3-3)"};
  if (is16) texts.push_back("7%0");
  for (const auto& t : texts) {
    std::vector<char> text(t.begin(), t.end());
    text.push_back('\0');
    std::uint32_t value = 0;
    // The pattern is anchored at both ends, so the message must be the whole of standard error.
    EXPECT_EXIT(klimp::eval(text.data(), value), testing::ExitedWithCode(1), "^\nDivision by 0\n$") << t;
  }
}

// value is checked even where stat is 1, because atolx returns what it gathered along with the
// flag.
struct LiteralCase {
  std::string text;
  std::int32_t value;
  int stat;
};

TEST(Atolx, Forms) {
  // The last letter picks the base before any digit is read: 1BH is hexadecimal 27, and 0x1B is
  // binary because of its B, which makes the x a bad digit. In hexadecimal and binary a bad digit
  // counts as 0 but keeps its place, so 102B is 4 and 1G2H is 0x102. In octal and decimal it adds
  // no place: 18O is 1 and 1-2 is 12. Only a small x makes the hexadecimal prefix.
  const std::vector<LiteralCase> cases = {
      {"123", 123, 0},       {"1fh", 31, 0},        {"1BH", 27, 0},        {"1B", 1, 0},
      {"101b", 5, 0},        {"102B", 4, 1},        {"17o", 15, 0},        {"18O", 1, 1},
      {"0x1F", 31, 0},       {"0x1B", 1, 1},        {"0x1b", 1, 1},        {"0X1F", 1, 1},
      {"0x1FH", 31, 1},                   {"12a", 12, 1},        {"12D", 12, 1},
      {"-5", -5, 0},         {"-5H", 5, 1},         {"-", 0, 0},           {"1-2", 12, 1},
      {"", 0, 0},            {"H", 0, 0},           {"b", 0, 0},           {"O", 0, 0},
      {"0x", 0, 0},          {"'A'", 65, 0},        {"\"A\"", 65, 0},      {"''", 0, 1},
      {"'ab'", 97, 1},       {"'a'xyz", 97, 0},     {"'", 0, 1},           {"'\xb1'", 177, 0},
      {"'\\'", 92, 0},       {"4294967295", -1, 0}, {"FFFFFFFFH", -1, 0},  {"100000000H", 0, 0},
      {"2147483648", INT32_MIN, 0},                 {"1G2H", 0x102, 1},    {"12:H", 0x120, 1},
      {"1x1b", 2 * 2 + 1, 1},                       {"1f@h", 0x1f0, 1},
  };
  for (const auto& c : cases) {
    // atolx leaves a flag that is already set, so without this one bad literal would fail the rows
    // after it.
    ep::reset();
    std::vector<char> text(c.text.begin(), c.text.end());
    text.push_back('\0');
    EXPECT_EQ(ep::atolx(text.data()), c.value) << "text: " << c.text;
    EXPECT_EQ(ep::scan_state().stat, c.stat) << "text: " << c.text;
  }
}

// The H is overwritten with a terminator, so the same buffer cannot be read twice: what remains,
// 1F, has no suffix and would be taken as decimal. The 0x prefix leaves the text whole.
TEST(Atolx, SuffixIsCutFromTheCallersText) {
  char suffixed[] = "1FH";
  char prefixed[] = "0x1F";
  ep::reset();
  EXPECT_EQ(ep::atolx(suffixed), 31);
  EXPECT_STREQ(suffixed, "1F");
  EXPECT_EQ(ep::atolx(prefixed), 31);
  EXPECT_STREQ(prefixed, "0x1F");
}

// A good literal does not clear an earlier error, so a caller may check the flag once after
// several operands.
TEST(Atolx, SetFlagStaysSet) {
  char text[] = "12";
  ep::reset();
  ep::set_stat();
  EXPECT_EQ(ep::atolx(text), 12);
  EXPECT_EQ(ep::scan_state().stat, 1);
}

TEST(Hctoi, DigitsAndTheGapBeforeA) {
  ep::reset();
  EXPECT_EQ(ep::hctoi('a'), 10);
  EXPECT_EQ(ep::hctoi('A'), 10);
  EXPECT_EQ(ep::hctoi('f'), 15);
  EXPECT_EQ(ep::hctoi('9'), 9);
  EXPECT_EQ(ep::scan_state().stat, 0);
  // These seven characters lie between 9 and A in ASCII, where arithmetic on the character code
  // alone would give them values from 10 up.
  for (char c = ':'; c <= '@'; ++c) {
    ep::reset();
    EXPECT_EQ(ep::hctoi(c), 0) << c;
    EXPECT_EQ(ep::scan_state().stat, 1) << c;
  }
  ep::reset();
  // 0xc1 is A with the top bit set, and negative where char is signed; it must not pass for a
  // digit.
  EXPECT_EQ(ep::hctoi('\xc1'), 0);
  EXPECT_EQ(ep::scan_state().stat, 1);
}

// iscalc gives the operator codes used throughout: 1 for +, 2 for -, 3 for *, 5 for ^, 6 for %, 7
// and 8 for the parentheses, and 0 for anything else. The skip functions return a place in the
// caller's text, or null when the text ends first.
TEST(Scanner, IscalcAndSkips) {
  EXPECT_EQ(ep::iscalc('+'), 1);
  EXPECT_EQ(ep::iscalc(')'), 8);
  EXPECT_EQ(ep::iscalc('%'), is16 ? 6 : 0);
  EXPECT_EQ(ep::iscalc('\xab'), 0);
  char spaced[] = "\t x";
  EXPECT_EQ(ep::skipsp(spaced), spaced + 2);
  char lf[] = "\n+1";
  EXPECT_EQ(ep::skipsp(lf), lf);
  char blank[] = " \t";
  EXPECT_EQ(ep::skipsp(blank), nullptr);
  // The + inside the quotes is passed over, and the result points just behind the closing quote.
  char quoted[] = "'a+'x";
  EXPECT_EQ(ep::skipquote(quoted), quoted + 4);
  char open[] = "'ab";
  EXPECT_EQ(ep::skipquote(open), nullptr);
}

// chkcalc returns the operand inside the caller's own buffer and ends it there: the blank at 2 and
// the + at 3 both become terminators, and np points behind the operator. The buffer must therefore
// outlive the operands. At the end of the text kind is 0 and np is null.
TEST(Scanner, ChkcalcCutsInPlace) {
  ep::reset();
  char text[] = "12 + 3";
  char* op = ep::chkcalc(text);
  ASSERT_EQ(op, text);
  EXPECT_STREQ(op, "12");
  EXPECT_EQ(ep::scan_state().kind, 1);
  EXPECT_EQ(ep::scan_state().np, text + 4);
  EXPECT_EQ(text[2], '\0');
  EXPECT_EQ(text[3], '\0');
  op = ep::chkcalc(ep::scan_state().np);
  EXPECT_STREQ(op, "3");
  EXPECT_EQ(ep::scan_state().kind, 0);
  EXPECT_EQ(ep::scan_state().bkind, 1);
  EXPECT_EQ(ep::scan_state().np, nullptr);

  ep::reset();
  char quoted[] = "'+'*2";
  EXPECT_STREQ(ep::chkcalc(quoted), "'+'");
  EXPECT_EQ(ep::scan_state().kind, 3);

  ep::reset();
  char unclosed[] = "'A";
  // An unclosed quote still returns a pointer, so the error shows only in stat and in the null np.
  EXPECT_EQ(ep::chkcalc(unclosed), unclosed);
  EXPECT_EQ(ep::scan_state().stat, 1);
  EXPECT_EQ(ep::scan_state().np, nullptr);
}

// chkcalc after a given operator in front: accepted (with the operator found)
// or rejected.
struct ScanCase {
  // The code of the operator before the text, with 0 for the start of an expression. kind is
  // compared only in accepted rows.
  int in_front;
  std::string text;
  bool accepted;
  int kind;
  Only only = Only::both;
};

TEST(Scanner, OperandPlacement) {
  // Behind ( an operand may be left out before -, ^ or %, but not before * or /. Behind ) only an
  // operator may follow. At the very start even +2 is refused, since a leading sign is for
  // checksign to take.
  const std::vector<ScanCase> cases = {
      {7, "-3)", true, 2},  {7, "^3)", true, 5},  {7, "%3)", true, 6, Only::ed16},
      {7, "*3)", false, 0}, {7, "/3)", false, 0}, {7, ")", false, 0},
      {7, "3)", true, 8},   {7, "(", true, 7},    {8, "+2", true, 1},
      {8, "2+3", false, 0}, {8, "2", false, 0},
      {8, "(", false, 0},   {0, "1(", false, 0},  {1, "*2", false, 0},
      {0, "+2", false, 0},  {1, "2", true, 0},    {0, "\n+1", false, 0},
  };
  for (const auto& c : cases) {
    if (!applies(c.only)) continue;
    ep::reset();
    // Put the operator in front by scanning a first operand that ends with it.
    std::string lead = c.in_front == 7 ? "(" : c.in_front == 8 ? "(1)" : c.in_front == 1 ? "1+" : "";
    // Lead and text share one buffer because np, left by the first scan, is where the tested scan
    // begins.
    std::vector<char> text(lead.begin(), lead.end());
    text.insert(text.end(), c.text.begin(), c.text.end());
    text.push_back('\0');
    char* p = text.data();
    if (c.in_front == 8) {  // "(" then "1)"
      ASSERT_NE(ep::chkcalc(p), nullptr);
      p = ep::scan_state().np;
    }
    if (!lead.empty()) {
      ASSERT_NE(ep::chkcalc(p), nullptr) << lead;
      p = ep::scan_state().np;
    }
    ASSERT_EQ(ep::scan_state().kind, c.in_front) << lead;
    char* op = ep::chkcalc(p);
    EXPECT_EQ(op != nullptr, c.accepted) << "after " << c.in_front << ": " << c.text;
    EXPECT_EQ(ep::scan_state().stat, c.accepted ? 0 : 1) << c.text;
    if (c.accepted) {
      EXPECT_EQ(ep::scan_state().kind, c.kind) << c.text;
    }
  }
}

// A leading minus is stacked as value 0 with code 2, so -5 is worked out as 0 - 5, and the
// returned place is behind the sign. A text without a sign comes back unchanged with nothing
// stacked.
TEST(Scanner, Checksign) {
  ep::reset();
  char minus[] = "  -5";
  EXPECT_EQ(ep::checksign(minus), minus + 3);
  auto s = ep::scan_state();
  EXPECT_EQ(s.next, 1);
  EXPECT_EQ(s.top_value, 0);
  EXPECT_EQ(s.top_code, 2);
  EXPECT_EQ(s.kind, 2);

  ep::reset();
  char group[] = "(5)";
  EXPECT_EQ(ep::checksign(group), group);
  EXPECT_EQ(ep::scan_state().next, 0);

  for (const char* bad : {"*5", ")5", "^2", "/1"}) {
    ep::reset();
    std::string t = bad;
    EXPECT_EQ(ep::checksign(t.data()), nullptr) << bad;
    EXPECT_EQ(ep::scan_state().stat, 1) << bad;
  }
  // A blank text also returns null but sets no flag, so null alone does not mean an error here;
  // through eval the same texts end with stat 1.
  for (const char* blank : {"", " \t "}) {
    ep::reset();
    std::string t = blank;
    EXPECT_EQ(ep::checksign(t.data()), nullptr);
    EXPECT_EQ(ep::scan_state().stat, 0);
  }
}

// The exponent counts as unsigned: -1 stands for 4294967295, so 2 is multiplied down to 0, and -1
// stays -1 because that exponent is odd.
TEST(Power, WrappedProducts) {
  EXPECT_EQ(ep::power(3, 0), 1);
  EXPECT_EQ(ep::power(0, 0), 1);
  EXPECT_EQ(ep::power(-7, 1), -7);
  EXPECT_EQ(ep::power(3, 5), 243);
  EXPECT_EQ(ep::power(-2, 31), INT32_MIN);
  EXPECT_EQ(ep::power(2, -1), 0);
  EXPECT_EQ(ep::power(-1, -1), -1);
  EXPECT_EQ(ep::power(-1, -2), 1);
  // Against repeated multiplication where that is short.
  for (std::int32_t base : {-5, 3, 7, 65537}) {
    // The product is unsigned so that it wraps by definition, where signed overflow would be
    // undefined. For 65537 squared, 4295098369 wraps to 131073.
    std::uint32_t product = 1;
    for (int n = 0; n < 70; ++n) {
      EXPECT_EQ(ep::power(base, n), std::int32_t(product)) << base << "^" << n;
      product *= std::uint32_t(base);
    }
  }
}

}  // namespace
