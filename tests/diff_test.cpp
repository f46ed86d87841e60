// End to end: two files compared (--diff). The exact lines of small cases;
// insertions and deletions found as one change each; the second file's
// lines read back by --reverse --at-addresses onto a copy of the first
// give the second, checked by cmp, in every view; the exit statuses.
#include <random>

#include "program.h"

namespace {

// Runs the programs at k16 and k32 on small files made in dir_ and compares what they write, their
// messages and their exit status with what is expected. Output that is short is spelled out in
// full; output of large random files is counted by lines_starting or searched for single lines.
// patches closes the circle: it saves a comparison, feeds it back to the same program and lets cmp
// judge the result. A comparison that found differences ends with status 1, one that found none
// with 0, and one that could not be done with 2.
class Diff : public Files {
 protected:
  // Whether the comparison of a with b, applied as a patch to a copy of a,
  // gives b (cmp says so).
  static bool patches(const std::string& k, const std::string& a, const std::string& b,
                      const std::vector<std::string>& view = {}, const std::vector<std::string>& read = {}) {
    // The view options shape only the comparison; those that the reading run needs to understand
    // its cells are given apart, in read.
    std::vector<std::string> args = {a, "--diff=" + b};
    args.insert(args.end(), view.begin(), view.end());
    const Result d = run(k, args);
    // Status 1 is required, so a and b must differ: two equal files make this false, not true.
    if (d.status != 1 || !d.err.empty()) return false;
    // Both names are fixed, so each call replaces the files of the call before. The copy takes the
    // writes, and a stays as it was for the next call.
    const std::string copy = dir_ + "/copy", lines = file("lines", d.out);
    std::system(("cp " + a + " " + copy).c_str());
    // The comparison leaves out lines that are equal and far from a change. Writing at the
    // addresses onto a copy of a keeps those bytes, which a plain reverse could not know.
    std::vector<std::string> back = {lines, "--reverse", "--at-addresses", "--output=" + copy};
    back.insert(back.end(), read.begin(), read.end());
    const Result r = run(k, back);
    // cmp gives 0 only when both the bytes and the lengths agree, so a copy left too short or too
    // long fails as well.
    return r == ok("") && run("/usr/bin/cmp", {copy, b}).status == 0;
  }
};

// The same seed gives the same bytes on every run and platform, so the addresses and counts
// expected below hold. The cast keeps the low eight bits of each number.
std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = char(rng());
  return s;
}

// The lines after the names that start with mark.
std::size_t lines_starting(const std::string& out, char mark) {
  std::size_t n = 0;
  // The search starts at the second newline, as the two name lines begin with - and + themselves
  // and would be counted. With no output at all, npos + 1 wraps to 0, the second find fails too
  // and the count is 0. The test against size() stops at the newline that ends the output.
  for (std::size_t at = out.find('\n', out.find('\n') + 1); at != std::string::npos && at + 1 < out.size();
       at = out.find('\n', at + 1)) {
    n += out[at + 1] == mark;
  }
  return n;
}

TEST_F(Diff, IdenticalFilesWriteNothing) {
  const std::string a = file("a", letters(1000)), b = file("b", letters(1000)), e = file("e", "");
  for (const auto& k : {k16, k32}) {
    // Not even the two name lines are written when nothing differs.
    EXPECT_EQ(run(k, {a, "--diff=" + b}), ok(""));
    EXPECT_EQ(run(k, {e, "--diff=" + e}), ok(""));
    EXPECT_EQ(run(k, {a, "--diff=" + b, "--type=f8", "--context=0"}), ok(""));
  }
}

TEST_F(Diff, ChangedBytesAtTheStartTheMiddleAndTheEnd) {
  const std::string l = letters(48);
  std::string middle = l, ends = l;
  // Byte 24 is 0x18: the line at 0x10, cell 8. Its mark stands at column 10 + 3 * 8 = 34 of the
  // line below the pair.
  middle[24] = 'x';
  ends[0] = '\0';
  ends[47] = 'z';
  const std::string a = file("a", l), b = file("b", middle), c = file("c", ends);
  EXPECT_EQ(run(k32, {a, "--diff=" + b, "--context=1"}),
            Result({"--- " + a + "\n+++ " + b + "\n"
                    "@@ -00000000 +00000000 @@\n"
                    " 00000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                    "-00000010 51 52 53 54 55 56 57 58 59 5a 41 42 43 44 45 46 QRSTUVWXYZABCDEF\n"
                    "+00000010 51 52 53 54 55 56 57 58 78 5a 41 42 43 44 45 46 QRSTUVWXxZABCDEF\n"
                    "^                                 ^^\n"
                    " 00000020 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 56 GHIJKLMNOPQRSTUV\n",
                    "", 1}));
  // With no context the equal line at 0x10 is left out, and the changes at 0 and 47 become two
  // parts, each with its own @@ line.
  EXPECT_EQ(run(k32, {a, "--diff=" + c, "--context=0"}),
            Result({"--- " + a + "\n+++ " + c + "\n"
                    "@@ -00000000 +00000000 @@\n"
                    "-00000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                    "+00000000 00 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 .BCDEFGHIJKLMNOP\n"
                    "^         ^^\n"
                    "@@ -00000020 +00000020 @@\n"
                    "-00000020 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 56 GHIJKLMNOPQRSTUV\n"
                    "+00000020 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 7a GHIJKLMNOPQRSTUz\n"
                    "^                                                      ^^\n",
                    "", 1}));
  // The default context, three lines, joins both ends into one part.
  const Result r = run(k16, {a, "--diff=" + c, "/W8"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_starting(r.out, '@'), 1u);
  // 48 bytes make six lines of 8. The first and the last are changed, which leaves the four
  // between them.
  EXPECT_EQ(lines_starting(r.out, ' '), 4u);
  for (const auto& k : {k16, k32}) {
    EXPECT_TRUE(patches(k, a, b));
    EXPECT_TRUE(patches(k, a, c));
  }
}

TEST_F(Diff, ManyScatteredChangesArePatches) {
  const std::string base = random_bytes(1 << 18, 7);
  std::string other = base;
  std::mt19937 rng(8);
  // The value for the exclusive or lies between 1 and 255, never 0, so each step really alters the
  // byte it hits.
  for (int i = 0; i < 1000; ++i) other[rng() % other.size()] ^= char(1 + rng() % 255);
  const std::string a = file("a", base), b = file("b", other);
  const Result r = run(k32, {a, "--diff=" + b, "--context=0"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(lines_starting(r.out, '-'), lines_starting(r.out, '+'));
  // There are 16384 lines of 16 bytes. 1000 random hits fall on a line already hit about 30 times,
  // so some 970 lines are expected, and 900 leaves room.
  EXPECT_GT(lines_starting(r.out, '-'), 900u);
  // Scattered changes must not be mistaken for bytes that moved.
  EXPECT_EQ(r.out.find("inserted"), std::string::npos);
  EXPECT_TRUE(patches(k32, a, b));
  // 262144 is 7 * 37449 + 1, so the last line holds a single byte.
  EXPECT_TRUE(patches(k32, a, b, {"--width=7"}));
}

TEST_F(Diff, InsertionsAndDeletionsAreFoundAsSuch) {
  const std::string base = random_bytes(100000, 3);
  // 5000 is 0x1388, the middle of the line at 0x1380. The fixed seed matters here: were base[5000]
  // itself an 'i', the same file could be read as an insertion one byte later.
  const std::string inserted = base.substr(0, 5000) + std::string(300, 'i') + base.substr(5000);
  // 70000 is 0x11170, the start of a line, so the seven bytes lost are its first seven cells.
  const std::string deleted = base.substr(0, 70000) + base.substr(70007);
  const std::string a = file("a", base), b = file("b", inserted), c = file("c", deleted);
  Result r = run(k32, {a, "--diff=" + b, "--context=1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\n@ 300 bytes inserted at -00001388 +00001388\n"), std::string::npos) << r.out;
  EXPECT_EQ(lines_starting(r.out, '+'), 20u);  // 300 bytes from 0x1388 on lines of 16
  EXPECT_EQ(lines_starting(r.out, '-'), 0u);
  EXPECT_EQ(lines_starting(r.out, '@'), 3u);  // the part, the insertion, and that it is no patch
  r = run(k32, {a, "--diff=" + c, "--context=2"});
  // Random bytes can't be typed in by hand, so the expected lines come from a plain dump of the
  // same 16 bytes. Each ends with its newline.
  const auto line_of = [&](const std::string& f, const std::string& at) {
    return run(k32, {f, "--skip=" + at, "--length=16"}).out;
  };
  // The blank in the search text passes over the @@ line and finds the first line that tells of a
  // deletion. The context after it comes from the second file, at that file's addresses.
  EXPECT_EQ(r.out.substr(r.out.find("\n@ ") + 1),
            "@ 7 bytes deleted at -00011170 +00011170\n-" + line_of(a, "0x11170") + "^" + std::string(9, ' ') +
                "^^ ^^ ^^ ^^ ^^ ^^ ^^\n " + line_of(c, "0x11170") + " " + line_of(c, "0x11180") +
                "@ bytes inserted or deleted: the + lines are not a patch of the first file\n");
  // Past a change the rest agrees again: one insertion and one deletion.
  const std::string both = base.substr(0, 5000) + "12345" + base.substr(5000, 60000) + base.substr(65009);
  r = run(k32, {file("d", both), "--diff=" + a, "--context=0"});
  EXPECT_NE(r.out.find("@ 5 bytes deleted at -00001388 +00001388\n"), std::string::npos) << r.out;
  // The five extra bytes shift the first file: 65000 in base (0xfde8) is 65005 there (0xfded).
  EXPECT_NE(r.out.find("@ 9 bytes inserted at -0000fded +0000fde8\n"), std::string::npos) << r.out;
  // Two names; @@, the deletion, one line and its marks; @@, the insertion, two lines (0xfde0 and
  // 0xfdf0) each with marks; and the closing note: 2 + 4 + 6 + 1.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 13);
}

// Past the window of 64 KiB nothing is looked for: a long stretch of other
// bytes is a change in place, shown and applied as such.
TEST_F(Diff, ChangesPastTheWindowStayInPlace) {
  const std::string base = random_bytes(400000, 5), other = base.substr(0, 100000) + random_bytes(150000, 6) +
                                                            base.substr(250000);
  const std::string a = file("a", base), b = file("b", other);
  const Result r = run(k32, {a, "--diff=" + b, "--context=0", "--width=1024"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out.find("\n@ "), std::string::npos);
  EXPECT_EQ(lines_starting(r.out, '+'), 148u);  // 0x18400 to 0x3d400, lines of 1024 from 0
  EXPECT_TRUE(patches(k32, a, b));
}

TEST_F(Diff, FilesOfDifferentLengths) {
  const std::string l = letters(40);
  const std::string a = file("a", l), b = file("b", l.substr(0, 35)), e = file("e", "");
  // The line serves both directions: with its sign cut off and a - put before it, it is the first
  // file's line.
  const std::string tail = "+00000020 47 48 49 4a 4b 4c 4d 4e                         GHIJKLMN        \n";
  // The shorter file ends at 35, or 0x23, so the line at 0x20 shares three cells and only the five
  // after them are marked.
  EXPECT_EQ(run(k32, {b, "--diff=" + a, "--context=0"}),
            Result({"--- " + b + "\n+++ " + a + "\n@@ -00000020 +00000020 @@\n"
                    "@ only in the second file from +00000023\n" + tail +
                    "^                  ^^ ^^ ^^ ^^ ^^\n", "", 1}));
  EXPECT_EQ(run(k32, {a, "--diff=" + b, "--context=0"}).out,
            "--- " + a + "\n+++ " + b + "\n@@ -00000020 +00000020 @@\n@ only in the first file from -00000023\n-" +
                tail.substr(1) + "^                  ^^ ^^ ^^ ^^ ^^\n");
  // --length bounds the second file too: of its 35 bytes only three are shown.
  EXPECT_EQ(run(k32, {e, "--diff=" + b, "--length=3"}).out,
            "--- " + e + "\n+++ " + b + "\n@@ -00000000 +00000000 @@\n@ only in the second file from +00000000\n"
            "+00000000 41 42 43                                        ABC             \n^         ^^ ^^ ^^\n");
  // Only the status is checked: with an empty second file there are no bytes of it to write back.
  EXPECT_EQ(run(k32, {b, "--diff=" + e}).status, 1);
  // A copy of the shorter file becomes the longer one.
  EXPECT_TRUE(patches(k32, b, a));
  EXPECT_TRUE(patches(k32, e, a));
}

TEST_F(Diff, StandardInputAndTheRange) {
  std::string l = letters(64), m = l;
  m[3] = '!';
  m[40] = '?';
  const std::string a = file("a", l), b = file("b", m);
  for (const auto& k : {k16, k32}) {
    const Result files = run(k, {a, "--diff=" + b});
    Result piped_in = run(k, {"-", "--diff=" + b}, piped(l));
    // Only the first name differs, so the rest of the output must match from the first newline on.
    EXPECT_EQ(piped_in.out, "--- -" + files.out.substr(files.out.find('\n')));
    piped_in = run(k, {a, "--diff=-"}, piped(m));
    EXPECT_EQ(piped_in.status, 1);
    // Here the second name differs, so the comparison starts after both names, at the first @@
    // line.
    EXPECT_EQ(piped_in.out.substr(piped_in.out.find("\n@")), files.out.substr(files.out.find("\n@")));
    // The range, the same in both, its lines from its start: the change at
    // 40 alone, or none.
    const Result r = run(k, {a, "--diff=" + b, "--skip=16", "--context=0"});
    EXPECT_EQ(r.out.substr(r.out.find('@')),
              "@@ -00000020 +00000020 @@\n"
              "-00000020 47 48 49 4a 4b 4c 4d 4e 4f 50 51 52 53 54 55 56 GHIJKLMNOPQRSTUV\n"
              "+00000020 47 48 49 4a 4b 4c 4d 4e 3f 50 51 52 53 54 55 56 GHIJKLMN?PQRSTUV\n"
              "^                                 ^^\n");
    // Bytes 4 to 39 lie exactly between the changes at 3 and 40. /E names the last byte itself: 39
    // still misses the change and 40 takes it in.
    EXPECT_EQ(run(k, {a, "--diff=" + b, "--skip=4", "--length=36"}), ok(""));
    EXPECT_EQ(run(k, {a, "--diff=" + b, "/S4", "/E39"}), ok(""));
    EXPECT_EQ(run(k, {a, "--diff=" + b, "/S4", "/E40"}).status, 1);
  }
}

TEST_F(Diff, ExitStatuses) {
  const std::string a = file("a", letters(5000)), missing = dir_ + "/missing";
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {a, "--diff=" + missing}), Result({"", "Can't open " + missing + " .\n", 2}));
    EXPECT_EQ(run(k, {missing, "--diff=" + a}), Result({"", "Can't open " + missing + " .\n", 2}));
    EXPECT_EQ(run(k, {"-", "--diff=-"}, piped("x")),
              Result({"", name + ": --diff: FILE and OTHER cannot both be standard input\n", 2}));
    if (emulator() == nullptr) {  // said at the end
      EXPECT_EQ(run(k, {a, "--diff=-"}, failing_after(100, piped(letters(5000)))),
                Result({"", "Can't read " + a + " .\n", 2}));
    }
    // /dev/full refuses every write, but equal files write nothing, so there is nothing to fail.
    EXPECT_EQ(run(k, {a, "--diff=" + a}, to_file("/dev/full")), Result({"", "", 0}));
    // Now the files differ and the output can't be written: the failure's 2 must win over the 1
    // for a difference.
    EXPECT_EQ(run(k, {a, "--diff=-"}, [] {
                Options o = to_file("/dev/full");
                o.input = "x";
                o.feed_input = true;
                return o;
              }()).status, 2);
    // Neither file is written over, nor grown without end.
    const std::string other = file("other", letters(300));
    EXPECT_EQ(run(k, {a, "--diff=" + other, "--output=" + other}),
              Result({"", name + ": --output: " + other + " is the file being read\n", 2}));
    EXPECT_EQ(run(k, {a, "--diff=" + other, "--output=" + a}),
              Result({"", name + ": --output: " + a + " is the file being read\n", 2}));
    Options append = to_file(other);
    // Without O_TRUNC the file keeps its 300 bytes when opened, so the cmp below can tell whether
    // any of these runs touched it.
    append.stdout_flags = O_WRONLY | O_APPEND;
    EXPECT_EQ(run(k, {a, "--diff=" + other}, append),
              Result({"", name + ": " + other + ": input file is output file\n", 2}));
    EXPECT_EQ(run("/usr/bin/cmp", {other, file("again", letters(300))}).status, 0);
    // Refused as every option is: status 1 before anything is compared.
    EXPECT_EQ(run(k, {a, "--context=2"}), fails(name + ": --context needs --diff=OTHER\n"));
    EXPECT_EQ(run(k, {a, "--diff=" + a, "/C"}), fails(name + ": --diff cannot be given with /C, /A, /M or --asm\n"));
    EXPECT_EQ(run(k, {a, "--diff=" + a, "--skip=-5"}),
              fails(name + ": --skip=-N cannot be given with --diff: the files' ends differ\n"));
    // One more than the largest count allowed.
    EXPECT_EQ(run(k, {a, "--diff=" + a, "--context=1001"}),
              fails(name + ": --context: '1001' is not a count of lines from 0 to 1000\n"));
  }
  // Placed last, so that under the emulator every other check above has already run.
  SKIP_REST_UNDER_EMULATOR("a read that fails needs a library preloaded into a Linux program");
}

// Squeezed, a run of equal changed lines is one "*" line of its side, and
// the second file's still read back whole.
TEST_F(Diff, SqueezedRuns) {
  // The zeros fill 256 lines from 0x20 to 0x1010. The first and the last are shown, and the "*"
  // stands for the 254 between them, which the reading run has to fill in again.
  const std::string l = letters(32), zeros(4096, '\0');
  const std::string a = file("a", l), b = file("b", l + zeros);
  const std::string zero_line = "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ................\n";
  const std::string marks = "^         ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^ ^^\n";
  EXPECT_EQ(run(k32, {a, "--diff=" + b, "--squeeze", "--context=0"}),
            Result({"--- " + a + "\n+++ " + b + "\n@@ -00000020 +00000020 @@\n@ only in the second file from +00000020\n"
                    "+00000020 " + zero_line + marks + "+*\n+00001010 " + zero_line + marks,
                    "", 1}));
  EXPECT_TRUE(patches(k32, a, b, {"--squeeze"}));
  // Both files' lines equal in a run: one "*" for the pairs.
  const std::string d = file("d", std::string(4096, 'x')), e = file("e", std::string(4096, 'y'));
  const Result r = run(k32, {d, "--diff=" + e, "--squeeze"});
  // Two names, the @@ line, the first pair with its marks, one "*", and the last pair with its
  // marks: 2 + 1 + 3 + 1 + 3.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);
  EXPECT_NE(r.out.find("\n+*\n-00000ff0 78"), std::string::npos) << r.out;
  EXPECT_TRUE(patches(k32, d, e, {"--squeeze"}));
  // The cells are now groups of four bytes, and the reading run is told so.
  EXPECT_TRUE(patches(k32, a, b, {"--squeeze", "--type=x4"}, {"--type=x4"}));
}

// Every view's lines of the second file read back as the second file.
TEST_F(Diff, EveryViewIsAPatch) {
  const std::string base = random_bytes(4096, 11);
  std::string other = base;
  // Inverting all the bits changes the byte whatever it was. The places take in the first and the
  // last byte, neighbours, and a line's end at 2047.
  for (std::size_t at : {0, 1, 17, 100, 101, 2047, 4000, 4095}) other[at] = char(~other[at]);
  const std::string a = file("a", base), b = file("b", other);
  const std::vector<std::vector<std::string>> views = {
      {"--type=x2"}, {"--type=x8", "--endian=little"}, {"--type=o4"}, {"--type=u1"}, {"--type=d2"},
      {"--type=f4"}, {"--type=f8"}, {"--type=b1"}, {"--group=16"}, {"--group=4", "--upper"},
      {"--address=dec"}, {"--address=oct", "--type=u2"}, {"--text=none"}, {"--text=ascii"}, {"--origin=0x100"},
      {"--width=5"}, {"--encoding=utf8"}};
  for (const auto& view : views) {
    std::vector<std::string> read;
    for (const auto& w : view) {
      // These options alter only the text column or the case of the digits, and reading must
      // manage without being told. All others change cells, addresses or width, and are passed on.
      if (w.rfind("--text", 0) != 0 && w.rfind("--encoding", 0) != 0 && w != "--upper") read.push_back(w);
    }
    EXPECT_TRUE(patches(k32, a, b, view, read)) << testing::PrintToString(view);
  }
  // The width is not given to the reading run, which has to find it from the lines.
  EXPECT_TRUE(patches(k16, a, b, {"/W8"}));
}

// At a terminal the changed cells are coloured, and no line marks them.
TEST_F(Diff, ColourAtATerminal) {
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
  std::string l = letters(16), m = l;
  m[2] = 'c';
  const std::string a = file("a", l), b = file("b", m);
  const std::string out = on_terminal(k32, {a, "--diff=" + b, "--color=always", "--text=ascii"}, {});
  // Red marks the first file's cell and green the second's, both bold and reversed, with a reset
  // right after the cell. The text column stays plain, and no ^ line follows.
  EXPECT_EQ(out, "--- " + a + "\n+++ " + b + "\n@@ -00000000 +00000000 @@\n"
                 "-00000000 41 42 \x1b[1;7;31m43\x1b[0m 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                 "+00000000 41 42 \x1b[1;7;32m63\x1b[0m 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABcDEFGHIJKLMNOP\n");
}

}  // namespace
