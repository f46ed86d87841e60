// Every dump read back into bytes: nothing lost, doubled or reordered, in
// every mode and width; and the faults a user's machine can throw at it.
#include <sys/stat.h>

#include <random>
#include <sstream>

#include "program.h"
#include "reference.h"

namespace {

// Runs the dump program on files made here and compares what it prints with what the files hold.
// In the sweep, biased makes the data, run gives the dump, and parse_dump turns the text back into
// bytes and a start address, with split_lines and parse_hex below it. Modes are numbered 0 to 3
// for /D, /C, /A and /M, in parse_dump as in the sweep. The remaining tests compare whole outputs
// or the error message instead.
class RoundTrip : public Files {};

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads lowercase hex; fails on anything else or on an empty text.
bool parse_hex(const std::string& s, unsigned long long& v) {
  v = 0;
  if (s.empty()) return false;
  for (char c : s) {
    const int d = hex_value(c);
    if (d < 0) return false;
    v = v * 16 + unsigned(d);
  }
  return true;
}

// Cuts at each newline and drops it. Empty text gives no lines and counts as properly ended;
// "a\nb" gives two lines and false, since the last one is cut short.
std::vector<std::string> split_lines(const std::string& text, bool& ends_with_newline) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) {
      ends_with_newline = false;
      lines.push_back(text.substr(at));
      return lines;
    }
    lines.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  ends_with_newline = true;
  return lines;
}

// The bytes a dump shows, and the address it starts at; an empty optional
// result (false) when the text is not a well-formed dump.
bool parse_dump(const std::string& text, int mode, int w, std::string& bytes, unsigned long long& start) {
  bool newline = true;
  auto lines = split_lines(text, newline);
  if (!newline) return false;
  bytes.clear();
  std::size_t first = 0, last = lines.size();
  unsigned long long v = 0;
  if (mode == 1) {
    if (lines.size() < 3 || lines[0].rfind("/* 0x", 0) != 0 || lines[0].size() < 9 ||
        lines[0].substr(lines[0].size() - 3) != " */" || lines[1] != "= {" || lines.back() != "};")
      return false;
    if (!parse_hex(lines[0].substr(5, lines[0].size() - 8), start)) return false;
    first = 2;
    last = lines.size() - 1;
  } else if (mode == 2 || mode == 3) {
    if (lines.empty() || lines[0].rfind("; ", 0) != 0 || lines[0].back() != 'H') return false;
    // In "; 0H" the two characters before the digits and the H after them go, so one digit is
    // left. "; H" leaves none, which parse_hex refuses.
    if (!parse_hex(lines[0].substr(2, lines[0].size() - 3), start)) return false;
    first = 1;
  }
  for (std::size_t k = first; k < last; ++k) {
    const std::string& l = lines[k];
    const bool is_last = k + 1 == last;
    std::string got;
    if (mode == 0) {
      // A row is 8 address digits, a blank, 3 characters a byte and w of text: 73 for w = 16. The
      // text column counts only by its length; its characters are not compared.
      if (l.size() != std::size_t(9 + 4 * w) || l[8] != ' ' || !parse_hex(l.substr(0, 8), v)) return false;
      if (k == 0) start = v;
      // Each address must equal the start plus the bytes read so far, so a lost or doubled row
      // shows here.
      if (v != start + bytes.size()) return false;
      for (int i = 0; i < w; ++i) {
        const std::string cell = l.substr(std::size_t(9 + 3 * i), 3);
        // Blank cells may only pad the end of the last row: once one is met, the rest must be
        // blank too.
        if (cell == "   ") {
          if (!is_last) return false;
          for (int j = i; j < w; ++j) {
            if (l.substr(std::size_t(9 + 3 * j), 3) != "   ") return false;
          }
          break;
        }
        if (cell[2] != ' ' || !parse_hex(cell.substr(0, 2), v)) return false;
        got += char(v);
      }
    } else if (mode == 1) {
      // After the tab each byte takes five characters, as in "0x41,", the last one included. The
      // multiple of five also keeps l[i + 4] inside the line.
      if (l.size() < 2 || l[0] != '\t' || (l.size() - 1) % 5 != 0) return false;
      for (std::size_t i = 1; i < l.size(); i += 5) {
        if (l.compare(i, 2, "0x") != 0 || l[i + 4] != ',' || !parse_hex(l.substr(i + 2, 2), v)) return false;
        got += char(v);
      }
    } else {
      const std::string head = mode == 2 ? "\tDEFB\t" : "\tDB\t";
      if (l.rfind(head, 0) != 0) return false;
      std::stringstream items(l.substr(head.size()));
      std::string item;
      while (std::getline(items, item, ',')) {
        if (item.size() < 3 || item.back() != 'H') return false;
        std::string digits = item.substr(0, item.size() - 1);
        if (digits.size() == 3 && digits[0] == '0') digits = digits.substr(1);
        // The extra 0 must stand exactly where the first digit would be a letter: 9fH, but 0a0H.
        if (digits.size() != 2 || !parse_hex(digits, v) || (v >= 0xa0) != (item.size() == 4)) return false;
        got += char(v);
      }
      // getline gives no empty item after a final comma, so the loop alone would let one pass.
      if (l.back() == ',') return false;
    }
    // Only the last row may be short, and no row may be empty.
    if (got.empty() || got.size() > std::size_t(w) || (!is_last && got.size() != std::size_t(w))) return false;
    bytes += got;
  }
  return true;
}

// Picks one of four ranges for each byte with equal chance: 0x81 to 0x9f, which are Shift-JIS lead
// bytes, 0x00 to 0x1f, 0x7f to 0xff, or any value.
std::string biased(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (auto& c : s) {
    switch (rng() % 4) {
      case 0: c = char(0x81 + rng() % 31); break;
      case 1: c = char(rng() % 0x20); break;
      case 2: c = char(0x7f + rng() % 0x81); break;
      default: c = char(rng()); break;
    }
  }
  return s;
}

TEST_F(RoundTrip, EveryModeWidthAndRange) {
  std::mt19937 rng(2024);
  const std::vector<std::size_t> sizes = {0, 1, 7, 8, 40, 257, 1000, 2 + rng() % 3000};
  struct Range {
    std::vector<std::string> args;
    std::size_t from, to;  // the file's bytes expected, [from, to)
  };
  int cases = 0;
  for (std::size_t size : sizes) {
    const std::string data = biased(rng, size);
    const std::string path = file("rt" + std::to_string(size), data);
    const std::size_t s = size / 3, e = size / 2 + 5;
    // /E names the last byte shown, hence the e + 1, and /B moves both ends up by 7: /S2 /E9
    // becomes bytes 9 to 16. Both bounds are capped at the size, as substr throws when it starts
    // past the end.
    const std::vector<Range> ranges = {
        {{}, 0, size},
        {{"/S", std::to_string(s)}, std::min(s, size), size},
        {{"/S", std::to_string(s), "/E", std::to_string(e)}, std::min(s, size), std::min(e + 1, size)},
        {{"/B"}, std::min<std::size_t>(7, size), size},
        {{"/B", "/S2", "/E9"}, std::min<std::size_t>(9, size), std::min<std::size_t>(17, size)},
    };
    for (int mode = 0; mode <= 3; ++mode) {
      const char* mode_option[] = {"/D", "/C", "/A", "/M"};
      for (const auto& [k, w] : std::vector<std::pair<std::string, int>>{
               {k32, 16}, {k16, 1}, {k16, 2}, {k16, 7}, {k16, 16}, {k16, 40}, {k16, 257}}) {
        for (const auto& r : ranges) {
          std::vector<std::string> args = {path, mode_option[mode]};
          args.insert(args.end(), r.args.begin(), r.args.end());
          if (k == k16) args.push_back("/W" + std::to_string(w));
          if (k == k16 && rng() % 2) args.push_back("/K");
          // Skipping comes after the random draws, so a case has the same arguments whatever the
          // step is.
          if (cases++ % sweep_step() != 0) continue;
          const Result res = run(k, args);
          ASSERT_EQ(res.status, 0) << testing::PrintToString(args);
          ASSERT_EQ(res.err, "");
          std::string back;
          unsigned long long start = ~0ull;
          ASSERT_TRUE(parse_dump(res.out, mode, w, back, start))
              << testing::PrintToString(args) << "\n" << res.out.substr(0, 400);
          const std::size_t from = r.from, to = std::max(r.from, r.to);
          EXPECT_EQ(back, data.substr(from, to - from)) << testing::PrintToString(args);
          // An empty dump in mode 0 has no row and so no address; the other modes print theirs in
          // the head.
          if (!back.empty() || mode != 0) {
            // The address is not capped as the bytes are: a file of 1 byte with /B still shows 7.
            const std::size_t shown = r.args.empty() ? 0 : r.args[0] == "/B" ? (r.args.size() > 1 ? 9 : 7) : s;
            EXPECT_EQ(start, shown) << testing::PrintToString(args);
          }
        }
      }
    }
  }
}

TEST_F(RoundTrip, EmptyFileInEveryMode) {
  const std::string empty = file("empty", "");
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {empty}), ok(""));
    EXPECT_EQ(run(k, {empty, "/C"}), ok("/* 0x0 */\n= {\n};\n"));
    EXPECT_EQ(run(k, {empty, "/A"}), ok("; 0H\n"));
    EXPECT_EQ(run(k, {empty, "/M"}), ok("; 0H\n"));
    EXPECT_EQ(run(k, {empty, "/M", "/B"}), ok("; 7H\n"));
  }
}

TEST_F(RoundTrip, UnreadableFile) {
  SKIP_REST_UNDER_EMULATOR("wine's server opens the files, with its own rights");
  const std::string path = file("secret", "data");
  ASSERT_EQ(chmod(path.c_str(), 0), 0);
  Options o;
  // Root passes over permission bits, so mode 0 alone would not stop it from reading the file.
  o.without_file_access_override = geteuid() == 0;
  for (const auto& k : {k16, k32}) {
    const Result r = run(k, {path}, o);
    if (r.status == 125) GTEST_SKIP() << "root cannot give up its file access override here";
    EXPECT_EQ(r, fails("Can't open " + path + " .\n"));
  }
}

TEST_F(RoundTrip, WidestLinesOnALargeFile) {
  std::mt19937 rng(7);
  const std::string data = biased(rng, 300000);
  const std::string path = file("wide", data);
  // 300000 bytes make 9 full lines of 32767 and one of 5097. The whole output is compared, so the
  // text column is checked here too.
  EXPECT_EQ(run(k16, {path, "/W32767", "/K"}), ok(reference::dump(data, 32767, 0, true, 0)));
  EXPECT_EQ(run(k16, {path, "/W32767", "/A"}), ok(reference::dump(data, 32767, 2, false, 0)));
  EXPECT_EQ(run(k16, {path, "/W32767", "/C", "/S100"}), ok(reference::dump(data.substr(100), 32767, 1, false, 100)));
}

}  // namespace
