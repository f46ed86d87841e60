// End to end: the built klimp and klimp32, run as a user runs them, with
// exact standard output, standard error and exit status.
#include <sys/stat.h>

#include "program.h"
#include "reference.h"

namespace {

// Runs both built programs on files the fixture writes, and compares each run's Result with
// ok(...) or fails(...) as a whole. Expected listings are written out by hand where the layout
// itself is the point, and come from reference::dump through the helper below where the data is
// longer. Loops over k16 and k32 hold the two editions to the same answer, and the Options table
// marks the rows where they differ. The last tests feed input that cannot seek and a file larger
// than 32-bit addresses reach.
const std::string usage_lines =
    " File_name [Options...]\nOptions:\n/C C format Output\n/A Assembler format output 1(DEFB)\n"
    "/M Assembler format output 2(DB)\n/B Skip MSX-BASIC's Bsave file header\n/S Start address\n/E End address\n";

// What the program should write for data shown from addr.
std::string dump(const std::string& data, int w = 16, int mode = 0, bool sjis = true, unsigned long long addr = 0) {
  // Mode 0 is the plain dump, 1 goes with /C, 2 with /A and 3 with /M. addr only labels the first
  // byte, so callers cut the data to the window themselves.
  return reference::dump(data, w, mode, sjis, addr);
}

TEST_F(Files, UsageWithoutFileName) {
  EXPECT_EQ(run(k32, {}), fails("Usage:\nKLIMP32" + usage_lines));
  EXPECT_EQ(run(k16, {}), fails("Usage:\nKLIMP" + usage_lines + "/W Width\n/K Shift-JIS Kanji mode\n"));
}

TEST_F(Files, WholeFiles) {
  const std::string empty = file("empty", "");
  const std::string f16 = file("16", letters(16));
  const std::string f17 = file("17", letters(17));
  // The literal is split after \x1a because a following c would be read as one more hex digit. Its
  // 7 bytes and 19 letters make 26: one full line and one of 10.
  const std::string ctrl = file("ctrl", std::string("a\r\nb\x1a" "c\r", 7) + letters(19));
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {empty}), ok(""));
    EXPECT_EQ(run(k, {f16}), ok("00000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"));
    // The 15 absent bytes leave 45 blanks, three for each cell, and the text column is padded to
    // its full 16 places.
    EXPECT_EQ(run(k, {f17}), ok("00000000 41 42 43 44 45 46 47 48 49 4a 4b 4c 4d 4e 4f 50 ABCDEFGHIJKLMNOP\n"
                                "00000010 51" + std::string(45, ' ') + " Q" + std::string(15, ' ') + "\n"));
    EXPECT_EQ(run(k, {ctrl}), ok("00000000 61 0d 0a 62 1a 63 0d 41 42 43 44 45 46 47 48 49 a..b.c.ABCDEFGHI\n"
                                 "00000010 4a 4b 4c 4d 4e 4f 50 51 52 53                   JKLMNOPQRS      \n"));
  }
}

TEST_F(Files, ShiftJisColumnInBothEditions) {
  std::string data(16, 'a');
  data[14] = data[15] = '\x82';       // a pair on 14 and 15
  // The lone lead byte at offset 31 shows as a blank. If pairing carried over the line end, the
  // next line's first byte would be taken as its second half and all pairs there would shift.
  data += std::string(15, 'b') + "\x82";  // a lead byte cut by the line end
  data += std::string(16, '\x82');    // the next line pairs from position 0
  data += "\x82\n\x7f";               // a lead byte before a control byte, then 0x7f
  const std::string f = file("sjis", data);
  const std::string expected = "00000000 61 61 61 61 61 61 61 61 61 61 61 61 61 61 82 82 aaaaaaaaaaaaaa\x82\x82\n"
                               "00000010 62 62 62 62 62 62 62 62 62 62 62 62 62 62 62 82 bbbbbbbbbbbbbbb \n"
                               "00000020 82 82 82 82 82 82 82 82 82 82 82 82 82 82 82 82 " + std::string(16, '\x82') + "\n"
                               "00000030 82 0a 7f" + std::string(39, ' ') + " \x82.\x7f" + std::string(13, ' ') + "\n";
  EXPECT_EQ(run(k32, {f}), ok(expected));
  EXPECT_EQ(run(k16, {f, "/K"}), ok(expected));
  // Without /K the lead byte that ends the second line is shown as itself.
  std::string plain = expected;
  // Each full line is 74 bytes: 9 for the address, 48 for the hex cells, 16 of text and the line
  // end. Place 72 of the second line is therefore its last text byte, 9 + 48 + 15.
  plain[74 + 72] = '\x82';
  EXPECT_EQ(run(k16, {f}), ok(plain));
}

TEST_F(Files, SourceFormatsWorkedExample) {
  const std::string f = file("four", letters(0x100) + "\x41\x0a\xa0\xff");
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {f, "/C", "/S100h"}), ok("/* 0x100 */\n= {\n\t0x41,0x0a,0xa0,0xff,\n};\n"));
    // A hex number that starts with a letter gets a leading 0, as in 0aH and 0a0H, since an
    // assembler would otherwise read it as a name; 41H needs none.
    EXPECT_EQ(run(k, {f, "/A", "/S100h"}), ok("; 100H\n\tDEFB\t41H,0aH,0a0H,0ffH\n"));
    EXPECT_EQ(run(k, {f, "/M", "/S100h"}), ok("; 100H\n\tDB\t41H,0aH,0a0H,0ffH\n"));
  }
}

TEST_F(Files, OpenFailures) {
  const std::string missing = dir_ + "/missing";
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {missing}), fails("Can't open " + missing + " .\n"));
    EXPECT_EQ(run(k, {dir_, "/C"}), fails("Can't open " + dir_ + " .\n"));
  }
}

TEST_F(Files, WriteAndReadErrors) {
  const std::string f = file("big", letters(100000));
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {f}, to_file("/dev/full")), fails("Can't write output.\n"));
    // The output for one byte is short enough to sit in an ordinary output buffer, so the error
    // may appear only when that is flushed at the end. The 100000-byte file covers failure in
    // mid-listing.
    EXPECT_EQ(run(k, {file("tiny", "x"), "/C"}, to_file("/dev/full")), fails("Can't write output.\n"));
    // Reading /proc/self/mem at offset 0 fails: lines so far stay, no footer.
    EXPECT_EQ(run(k, {"/proc/self/mem", "/C"}), fails("Can't read /proc/self/mem .\n", "/* 0x0 */\n= {\n"));
  }
}

TEST_F(Files, ClosedPipeEndsQuietly) {
  // 4194304 bytes make 262144 lines of 74 bytes, about 19 MB, far more than a pipe holds, so the
  // program is still writing when the reader goes away.
  const std::string f = file("many", letters(1 << 22));
  for (const auto& k : {k16, k32}) {
    int p[2];
    // Close-on-exec keeps the read end out of the child. A copy left open there would keep the
    // pipe alive, and the child would block instead of seeing it closed.
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    const int err = memfd_create("stderr", MFD_CLOEXEC);
    const pid_t pid = spawn(k, {f}, {}, -1, p[1], err);
    // With the parent's write end closed, read returns 0 if the child ends early, rather than
    // waiting for ever.
    close(p[1]);
    std::string first(74, '\0');
    std::size_t got = 0;
    while (got < first.size()) {
      const ssize_t r = read(p[0], first.data() + got, first.size() - got);
      if (r <= 0) break;
      got += std::size_t(r);
    }
    close(p[0]);  // the reader goes away after one line
    const int status = wait_status(pid);
    EXPECT_EQ(first, dump(letters(16)));
    // Both endings count as quiet: death by SIGPIPE, reported as 128 + 13 = 141, or a normal exit
    // with status 0.
    EXPECT_TRUE(status == 128 + SIGPIPE || status == 0) << "status " << status;
    EXPECT_EQ(slurp(err), "");
  }
}

// Options: each row runs one edition (or both) on one file.
struct OptionCase {
  std::string name;
  int edition;  // 16, 32 or 0 for both
  std::vector<std::string> args;
  Result expected;
};

TEST_F(Files, Options) {
  const std::string f30 = file("30", letters(30));
  const std::string f7 = file("7", letters(7));
  const std::string f12 = file("12", letters(12));
  const std::string missing = dir_ + "/missing";
  const std::string d30 = letters(30);
  const std::string all = dump(d30);
  const std::string as_c = dump(d30, 16, 1);
  // Both ends are inclusive, as with /S and /E: from(10, 29) takes 29 - 10 + 1 = 20 bytes and
  // labels the first one 0000000a.
  auto from = [&](std::size_t s, std::size_t e, int w = 16, int mode = 0) {
    return dump(d30.substr(s, e - s + 1), w, mode, true, s);
  };
  // An empty name continues the row above. /B adds 7 to both ends of the window: /S0 /E15 shows 7
  // to 22, and /S-7 wraps to 0. Addresses compare as unsigned, so /S-1 is 4294967295 and lies
  // above /E0. In the expressions row, (1+2)*3 is 9 and 'A'-'0' is 65 - 48 = 17. Widths wrap to 16
  // signed bits: 65544 - 65536 is 8, which is accepted, while 40000 becomes -25536 and is refused.
  const std::vector<OptionCase> cases = {
      {"lower and upper, slash and dash", 0, {"/c"}, ok(as_c)},
      {"", 0, {"-c"}, ok(as_c)},
      {"", 0, {"/C"}, ok(as_c)},
      {"", 0, {"-C"}, ok(as_c)},
      {"letters after a flag", 0, {"/Cxyz"}, ok(as_c)},
      {"value in the word", 0, {"/S10"}, ok(from(10, 29))},
      {"value in the next word", 0, {"/S", "10"}, ok(from(10, 29))},
      {"next word taken even with a slash", 0, {"/S", "/E5"}, fails("")},
      {"next word taken as value", 0, {"/S", "-E"}, fails("")},
      {"last mode wins", 0, {"/A", "/C"}, ok(as_c)},
      {"last start wins", 0, {"/S10", "/S20"}, ok(from(20, 29))},
      {"ignored words", 0, {"100", "data.bin", "/", "-", "/D", "/Z", "/%"}, ok(all)},
      {"start equals end", 0, {"/S3", "/E3"}, ok(from(3, 3))},
      {"end beyond the file", 0, {"/E1000"}, ok(all)},
      {"end alone", 0, {"/E17"}, ok(from(0, 17))},
      {"end at a line end", 0, {"/E0fh"}, ok(from(0, 15))},
      {"end below start", 0, {"/S5", "/E4"}, fails("Illegal address specification.\n")},
      {"unsigned range check", 0, {"/S-1", "/E0"}, fails("Illegal address specification.\n")},
      {"expressions", 0, {"/S", "(1+2)*3", "/E", "'A'-'0'"}, ok(from(9, 17))},
      {"bsave window", 0, {"/B", "/S0", "/E15"}, ok(from(7, 22))},
      {"bsave alone", 0, {"/B"}, ok(from(7, 29))},
      {"bsave start wraps to 0", 0, {"/B", "/S-7"}, ok(all)},
      {"bsave moves the end too", 0, {"/B", "/E0"}, ok(from(7, 7))},
      {"start past the end", 0, {"/S100"}, ok("")},
      {"start past the end, C", 0, {"/S100", "/C"}, ok("/* 0x64 */\n= {\n};\n")},
      {"start past the end, DEFB", 0, {"/S100", "/A"}, ok("; 64H\n")},
      {"start past the end, DB", 0, {"/S0a00h", "/M"}, ok("; a00H\n")},
      {"start at 2^31", 0, {"/S80000000h", "/C"}, ok("/* 0x80000000 */\n= {\n};\n")},
      {"start at 2^32-1", 0, {"/S-1"}, ok("")},
      {"malformed start", 0, {"/S1+"}, fails("")},
      {"malformed end after a good start", 0, {"/S1", "/Ex"}, fails("")},
      {"division by zero", 0, {"/S1/0"}, fails("\nDivision by 0\n")},
      {"start without value", 0, {"/S"}, fails("")},
      {"end without value", 0, {"/S5", "/E"}, fails("")},
      {"no text reused", 0, {"/S5", "/S"}, fails("")},
      {"32-bit ignores W and K", 32, {"/W8", "/K", "/W", "/C"}, ok(as_c)},
      {"32-bit has no remainder", 32, {"/S7%3"}, fails("")},
      {"16-bit remainder", 16, {"/S7%4"}, ok(dump(d30.substr(3), 16, 0, false, 3))},
      {"width 1", 16, {"/W1", "/E2"}, ok("00000000 41 A\n00000001 42 B\n00000002 43 C\n")},
      {"width 8", 16, {"/W8"}, ok(dump(d30, 8, 0, false))},
      {"width plus", 16, {"/W+8"}, ok(dump(d30, 8, 0, false))},
      {"width with text after", 16, {"/W8x"}, ok(dump(d30, 8, 0, false))},
      {"width in the next word", 16, {"/W", "8"}, ok(dump(d30, 8, 0, false))},
      {"width with a blank", 16, {"/W 8"}, ok(dump(d30, 8, 0, false))},
      {"width wraps", 16, {"/W65544"}, ok(dump(d30, 8, 0, false))},
      {"width 40", 16, {"/W40", "/A"}, ok(dump(d30, 40, 2, false))},
      {"width 0", 16, {"/W0"}, fails("Illegal width.\n")},
      {"width negative", 16, {"/W-3"}, fails("Illegal width.\n")},
      {"width not a number", 16, {"/Wabc"}, fails("Illegal width.\n")},
      {"width wraps negative", 16, {"/W40000"}, fails("Illegal width.\n")},
      {"width without value", 16, {"/W"}, fails("Illegal width.\n")},
      {"width with kanji", 16, {"/W7", "/k", "/M"}, ok(dump(d30, 7, 3, true))},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {f30};
    args.insert(args.end(), c.args.begin(), c.args.end());
    for (const auto& [edition, k] : {std::pair{32, k32}, std::pair{16, k16}}) {
      if (c.edition != 0 && c.edition != edition) continue;
      EXPECT_EQ(run(k, args), c.expected) << k << ": " << c.name << " " << testing::PrintToString(c.args);
    }
  }
  for (const auto& k : {k16, k32}) {
    // Skipping 7 bytes of a 7-byte file leaves nothing to show, yet the /C frame is still written,
    // with the address the window starts at.
    EXPECT_EQ(run(k, {f7, "/B"}), ok(""));
    EXPECT_EQ(run(k, {f7, "/B", "/C"}), ok("/* 0x7 */\n= {\n};\n"));
    // The options are read before the file is opened.
    EXPECT_EQ(run(k, {missing, "/S(1"}), fails(""));
    EXPECT_EQ(run(k, {missing, "/S", "1"}), fails("Can't open " + missing + " .\n"));
    // The file name comes first, even when it looks like an option.
    Options here;
    // Setting the directory makes the relative name -C resolve inside the test's own folder, where
    // no such file exists, wherever the tests are started.
    here.cwd = dir_;
    EXPECT_EQ(run(k, {"-C", f30}, here), fails("Can't open -C .\n"));
  }
  EXPECT_EQ(run(k16, {f12, "/W5"}), ok("00000000 41 42 43 44 45 ABCDE\n00000005 46 47 48 49 4a FGHIJ\n"
                                       "0000000a 4b 4c " + std::string(9, ' ') + "KL   \n"));
}

TEST_F(Files, InputThatCannotSeek) {
  SKIP_REST_UNDER_EMULATOR("Windows has no /dev/stdin and no FIFOs");
  const std::string data = letters(40);
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {"/dev/stdin"}, piped(data)), ok(dump(data)));
    // Input that cannot seek has to be read through up to the start address. The window holds 20 -
    // 5 + 1 = 16 bytes.
    EXPECT_EQ(run(k, {"/dev/stdin", "/S5", "/E20"}, piped(data)),
              ok(dump(data.substr(5, 16), 16, 0, true, 5)));
    EXPECT_EQ(run(k, {"/dev/stdin", "/S100", "/C"}, piped(data)),
              ok("/* 0x64 */\n= {\n};\n"));
    const std::string fifo = dir_ + "/fifo";
    // The second edition finds the FIFO of the first one here, and mkfifo fails on a name that
    // exists.
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run(k, {fifo, "/S3", "/A"}, through_fifo(fifo, data)), ok(dump(data.substr(3), 16, 2, true, 3)));
  }
}

TEST_F(Files, BeyondFourGiB) {
  const std::string path = dir_ + "/sparse";
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const off_t four_gib = off_t(1) << 32;
  // Only the size is set, so the file is a hole that reads as zeros and takes hardly any disk
  // space.
  ASSERT_EQ(ftruncate(fd, four_gib + 64), 0);
  ASSERT_EQ(pwrite(fd, "0123456789abcdef", 16, four_gib - 16), 16);
  ASSERT_EQ(pwrite(fd, "ghij", 4, four_gib), 4);
  close(fd);
  // From fffffff0h to the end there are 16 + 64 = 80 bytes: the 16 digits, ghij and 60 zeros.
  const std::string tail = std::string("0123456789abcdef") + "ghij" + std::string(60, '\0');
  for (const auto& k : {k16, k32}) {
    const Result r = run(k, {path, "/S", "fffffff0h"});
    EXPECT_EQ(r, ok(dump(tail, 16, 0, true, 0xfffffff0ull)));
    // The second line starts at place 74 and needs a ninth address digit; an address counted in 32
    // bits would come round to 00000000.
    EXPECT_EQ(r.out.substr(74, 10), "100000000 ");
    // The largest 32-bit end is still inclusive: exactly 16 bytes come out, though one past that
    // end no longer fits in 32 bits.
    EXPECT_EQ(run(k, {path, "/S", "fffffff0h", "/E", "ffffffffh"}), ok(dump(tail.substr(0, 16), 16, 0, true, 0xfffffff0ull)));
  }
}

}  // namespace
