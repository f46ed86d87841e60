// End to end: what a user's machine can throw at the programs besides bad
// options: a small memory, a terminal that waits for each line, a read that
// fails part-way.
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>

#include <cstdlib>

#include "program.h"
#include "reference.h"

namespace {

class Faults : public Files {};

const std::string usage_start = "Usage:\n";

// The smallest address space, to 16 KiB, in which the program starts at all
// (it writes its usage text), between 1 MiB and 1 GiB.
[[maybe_unused]] rlim_t smallest_start(const std::string& k) {
  rlim_t low = rlim_t(1) << 20, high = rlim_t(1) << 30;  // low fails, high starts
  auto starts = [&](rlim_t limit) {
    Options o;
    o.address_space = limit;
    const Result r = run(k, {}, o);
    return r.status == 1 && r.err.rfind(usage_start, 0) == 0;
  };
  if (starts(low) || !starts(high)) return 0;
  while (high - low > (rlim_t(16) << 10)) {
    const rlim_t mid = low + (high - low) / 2;
    (starts(mid) ? high : low) = mid;
  }
  return high;
}

TEST_F(Faults, SmallAddressSpace) {
#ifdef KLIMP_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tested here";
#else
  const std::string data = letters(100000) + "\x82\xa0\xff";
  const std::string path = file("data", data);
  for (const auto& k : {k16, k32}) {
    const rlim_t start = smallest_start(k);
    ASSERT_NE(start, 0u) << k << " starts in every address space or in none";
    // Room to start and a little more: not enough for the big buffers.
    Options o;
    o.address_space = start + (rlim_t(128) << 10);
    // Lines of 16 bytes fit the small static buffers, in both editions.
    EXPECT_EQ(run(k, {path, "/C"}, o), ok(reference::dump(data, 16, 1, true, 0)));
    EXPECT_EQ(run(k, {path}, o), ok(reference::dump(data, 16, 0, true, 0)));
    if (k == k16) {
      EXPECT_EQ(run(k, {path, "/C", "/W32767"}, o), fails("No enough memory.\n"));
    }
    // A "*" that repeats a line for a megabyte reads back in a megabyte
    // more than the program needs to start.
    const std::string starred = file("starred", "00000000 41 \n*\n00100000 42 \n");
    Options reverse_room;
    reverse_room.address_space = start + (rlim_t(1) << 20);
    const Result back = run(k, {starred, "--reverse"}, reverse_room);
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_TRUE(back.out == std::string(1 << 20, 'A') + "B") << back.out.size() << " bytes";
  }
#endif
}

// A file that stops taking bytes part-way, as a full disk does: into a file
// the writing is done by a thread of its own, and its failure still ends the
// run with the message, after exactly the bytes that went in.
TEST_F(Faults, WriteErrorIntoAFile) {
  const std::string data = letters(1 << 20);
  const std::string path = file("big", data);
  const std::string dump = reference::dump(data, 16, 0, true, 0);
  for (const auto& k : {k16, k32}) {
    const std::string out = file("out", "");
    Options o = to_file(out);
    o.file_size = 3 << 20;
    EXPECT_EQ(run(k, {path}, o), fails("Can't write output.\n"));
    const int fd = open(out.c_str(), O_RDONLY);
    const std::string written = slurp(fd);
    EXPECT_EQ(written.size(), std::size_t(3) << 20);
    EXPECT_TRUE(dump.compare(0, written.size(), written) == 0);
  }
}

// The same in each way of writing. Into a file a thread of its own writes,
// or the program itself where that times faster: after 4 buffers of a MiB,
// the next 32 try both ways by turns (8 each: direct, threaded, direct,
// threaded), and the faster one goes on. Wherever the disk fills, the run
// ends with the message, after exactly the bytes that went in.
TEST_F(Faults, WriteErrorInEachWayOfWriting) {
  const std::string data = letters(10 << 20);
  const std::string path = file("big", data);
  const std::string dump = reference::dump(data, 16, 0, true, 0);
  for (const auto& k : {k16, k32}) {
    for (const int mib : {3, 8, 16, 24, 32, 40}) {
      const std::string out = file("out", "");
      Options o = to_file(out);
      o.file_size = (rlim_t(mib) << 20) + 1000;
      EXPECT_EQ(run(k, {path}, o), fails("Can't write output.\n")) << k << " at " << mib << " MiB";
      const int fd = open(out.c_str(), O_RDONLY);
      const std::string written = slurp(fd);
      EXPECT_EQ(written.size(), o.file_size);
      EXPECT_TRUE(dump.compare(0, written.size(), written) == 0) << k << " at " << mib << " MiB";
    }
  }
}

// A file cut short while it is dumped: the dump ends cleanly where the file
// now ends. The program cannot be past 4 MiB when the file is cut there: it
// waits on the pipe, with at most its buffers and the pipe's bytes ahead.
TEST_F(Faults, FileTruncatedWhileDumped) {
  const std::string data = letters(32 << 20);
  for (const auto& k : {k16, k32}) {
    const std::string path = file("shrinking", data);
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    const int err = memfd_create("stderr", MFD_CLOEXEC);
    const pid_t pid = spawn(k, {path}, {}, -1, p[1], err);
    close(p[1]);
    std::string out;
    char buf[65536];
    while (out.size() < (std::size_t(1) << 20)) {
      const ssize_t n = read(p[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, std::size_t(n));
    }
    ASSERT_EQ(truncate(path.c_str(), 4 << 20), 0);
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    close(p[0]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(slurp(err), "");
    EXPECT_TRUE(out == reference::dump(data.substr(0, 4 << 20), 16, 0, true, 0)) << k << ": " << out.size() << " bytes";
  }
}

// A pseudo-terminal in raw mode, so that the bytes read from its master are
// the bytes the program wrote.
struct Terminal {
  int master = -1, slave = -1;
  bool open() {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return false;
    const char* name = ptsname(master);
    if (name == nullptr) return false;
    slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios t{};
    if (slave < 0 || tcgetattr(slave, &t) != 0) return false;
    cfmakeraw(&t);
    return tcsetattr(slave, TCSANOW, &t) == 0;
  }
  // Up to n bytes, waiting at most timeout_ms for each piece.
  std::string read_some(std::size_t n, int timeout_ms) {
    std::string s;
    while (s.size() < n) {
      pollfd p{master, POLLIN, 0};
      if (poll(&p, 1, timeout_ms) != 1) break;
      char buf[4096];
      const ssize_t r = ::read(master, buf, std::min(sizeof buf, n - s.size()));
      if (r <= 0) break;
      s.append(buf, std::size_t(r));
    }
    return s;
  }
  ~Terminal() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
};

TEST_F(Faults, TerminalSeesEachLineAtOnce) {
  for (const auto& k : {k16, k32}) {
    Terminal t;
    if (!t.open()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    const pid_t pid = spawn(k, {"/dev/stdin"}, {}, in[0], t.slave, -1);
    close(in[0]);
    const std::string two = letters(32);
    ASSERT_EQ(write(in[1], two.data(), two.size()), ssize_t(two.size()));
    // The input is still open: the lines must come now, not at its end.
    const std::string seen = t.read_some(2 * 74, 5000);
    close(in[1]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(seen, reference::dump(two, 16, 0, true, 0)) << k;
  }
}

// Interrupted in the middle of a coloured dump at a terminal, the program
// ends the colour before it dies of the signal, so that the shell's prompt
// is not coloured too.
TEST_F(Faults, SignalAtATerminalEndsTheColour) {
  const std::string path = file("colored", letters(1 << 20));
  const std::string reset = "\x1b[0m";
  for (const auto& k : {k16, k32}) {
    const std::string whole = file("colored.txt", "");
    ASSERT_EQ(run(k, {path, "--color=always"}, to_file(whole)).status, 0);
    const std::string dump = slurp(open(whole.c_str(), O_RDONLY));
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
      Terminal t;
      if (!t.open()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
      const pid_t pid = spawn(k, {path, "--color=always"}, {}, -1, t.slave, -1);
      // Some lines, and then the program waits in a write that the signal
      // cuts short: it ends mid-line.
      std::string seen = t.read_some(100000, 5000);
      usleep(20000);
      kill(pid, sig);
      seen += t.read_some(dump.size(), 300);
      EXPECT_EQ(wait_status(pid), 128 + sig) << k;
      ASSERT_GE(seen.size(), 100000 + reset.size()) << k;
      EXPECT_EQ(seen.substr(seen.size() - reset.size()), reset) << k << " signal " << sig;
      const std::string before = seen.substr(0, seen.size() - reset.size());
      EXPECT_TRUE(dump.compare(0, before.size(), before) == 0) << k << " signal " << sig;
    }
  }
}

// read() fails with EIO after this many bytes of the input.
Options failing_after(int bytes, Options o = {}) {
  o.env.push_back(std::string("LD_PRELOAD=") + FAIL_READ_PATH);
  o.env.push_back("KLIMP_FAIL_READ_AFTER=" + std::to_string(bytes));
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  return o;
}

TEST_F(Faults, ReadErrorKeepsTheHeader) {
  const std::string data = letters(100);
  const std::string path = file("r100", data);
  for (const auto& k : {k16, k32}) {
    const Result seekable = run(k, {path, "/C"}, failing_after(20));
    if (seekable == ok(reference::dump(data, 16, 1, true, 0))) GTEST_SKIP() << "read() cannot be interposed here";
    const std::string lines = reference::dump(data.substr(0, 20), 16, 1, true, 0);
    EXPECT_EQ(seekable, fails("Can't read " + path + " .\n", lines.substr(0, lines.size() - 3)));
    // Skipping forward on a pipe, the error comes before the start is reached.
    EXPECT_EQ(run(k, {"/dev/stdin", "/S50", "/C"}, failing_after(20, piped(data))),
              fails("Can't read /dev/stdin .\n", "/* 0x32 */\n= {\n"));
    EXPECT_EQ(run(k, {"/dev/stdin", "/S50", "/A"}, failing_after(20, piped(data))),
              fails("Can't read /dev/stdin .\n", "; 32H\n"));
  }
}

// A write error ends the run at once, also in the middle of a "*" that asks
// for 64 GiB: into /dev/full, and into a file that may not grow past 1 MiB,
// which keeps exactly the bytes that went in.
TEST_F(Faults, WriteErrorStopsARepeat) {
  const std::string dump = file("star", "00000000 41 \n*\n1000000000 42 \n");
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(run(k, {dump, "--reverse"}, to_file("/dev/full")), fails("Can't write output.\n"));
    const std::string out = file("full", "");
    Options o = to_file(out);
    o.file_size = 1 << 20;
    EXPECT_EQ(run(k, {dump, "--reverse"}, o), fails("Can't write output.\n"));
    EXPECT_EQ(slurp(open(out.c_str(), O_RDONLY)), std::string(1 << 20, 'A'));
  }
}

// A file that may not grow past 1 MiB (`ulimit -f`), with SIGXFSZ at its
// default as a shell leaves it: the write that crosses the limit fails, and
// the run ends with its message and status 1 after the bytes that went in,
// not killed by the signal.
TEST_F(Faults, FileSizeLimitEndsWithTheMessage) {
  const std::string data = letters(1 << 20);
  const std::string path = file("limited-in", data);
  const std::string star = file("limited-star", "00000000 41\n*\n00200000 42\n");
  struct Case {
    std::vector<std::string> args;
    std::string expected;  // the first MiB
  };
  const Case cases[] = {
      {{path}, reference::dump(data, 16, 0, true, 0).substr(0, 1 << 20)},
      {{star, "--reverse"}, std::string(1 << 20, 'A')},
  };
  for (const auto& k : {k16, k32}) {
    for (const auto& c : cases) {
      const std::string out = file("limited-out", "");
      Options o = to_file(out);
      o.file_size = 1 << 20;
      o.file_size_kills = true;
      EXPECT_EQ(run(k, c.args, o), fails("Can't write output.\n")) << k << " " << c.args.size();
      EXPECT_TRUE(slurp(open(out.c_str(), O_RDONLY)) == c.expected) << k << " " << c.args.size();
    }
    // A patch says which line the file cannot hold.
    const std::string out = file("limited-out", "");
    Options o = to_file(out);
    o.file_size = 1 << 20;
    o.file_size_kills = true;
    const std::string name = k == k16 ? "klimp" : "klimp32";
    EXPECT_EQ(run(k, {star, "--reverse", "--at-addresses"}, o),
              fails(name + ": " + star + ":3: the address lies beyond what the output can hold (read as a hex dump)\n"));
  }
}

// Standard output that is the file being read, appended to (>>) or written
// over (1<>), would grow it without end: refused before anything is written,
// as cat does. The same device on both sides is fine: /dev/null.
TEST_F(Faults, StandardOutputIsNotTheInput) {
  const std::string data = letters(100000);
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
      for (const bool reverse : {false, true}) {
        const std::string path = file("same", data);
        Options o = to_file(path);
        o.stdout_flags = flags;
        o.file_size = 1 << 20;  // and not past this, should it grow
        std::vector<std::string> args = {path};
        if (reverse) args.push_back("--reverse");
        EXPECT_EQ(run(k, args, o), fails(name + ": " + path + ": input file is output file\n")) << flags << reverse;
        EXPECT_TRUE(slurp(open(path.c_str(), O_RDONLY)) == data) << flags << reverse;
        // Through standard input too.
        o.input = data;
        o.feed_input = false;
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(path.c_str(), flags | O_CLOEXEC);
        const int err = memfd_create("stderr", MFD_CLOEXEC);
        args[0] = "-";
        const pid_t pid = spawn(k, args, o, in, out, err);
        close(in);
        close(out);
        EXPECT_EQ(wait_status(pid), 1);
        EXPECT_EQ(slurp(err), name + ": -: input file is output file\n");
      }
    }
    EXPECT_EQ(run(k, {"/dev/null"}, to_file("/dev/null")), ok(""));
    EXPECT_EQ(run(k, {"/dev/null", "--reverse"}, to_file("/dev/null")), ok(""));
  }
}

// --reverse --output onto a file that holds bytes replaces it only when
// asked: without --at-addresses (which patches it) or --replace (which
// writes it anew) the run is refused and the file left as it was, for a
// patch of six bytes would make a ROM of 32 KiB six bytes long. An empty
// file, or a new one, is simply written.
TEST_F(Faults, ReverseReplacesAFileOnlyWhenAsked) {
  const std::string rom = letters(32 << 10), patched = rom.substr(0, 0x100) + "ABCDEF" + rom.substr(0x106);
  const std::string patch = file("six", "00000100 41 42 43 44 45 46\n");
  const std::string target = dir_ + "/rom";
  auto contents = [&] { return slurp(open(target.c_str(), O_RDONLY)); };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    file("rom", rom);
    EXPECT_EQ(run(k, {patch, "--reverse", "--output=" + target}),
              fails(name + ": --output: " + target + " holds bytes; --at-addresses patches it, --replace writes it anew\n"));
    EXPECT_TRUE(contents() == rom);
    EXPECT_EQ(run(k, {patch, "--reverse", "--at-addresses", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == patched);
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace", "--output=" + target}), ok(""));
    EXPECT_EQ(contents(), "ABCDEF");
    file("rom", "");
    EXPECT_EQ(run(k, {patch, "--reverse", "--output=" + target}), ok(""));
    EXPECT_EQ(contents(), "ABCDEF");
    // --replace only where it means something.
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace"}), fails(name + ": --replace is for --reverse with --output=FILE\n"));
    EXPECT_EQ(run(k, {patch, "--replace", "--output=" + target}),
              fails(name + ": --replace is for --reverse with --output=FILE\n"));
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace", "--at-addresses", "--output=" + target}),
              fails(name + ": --replace cannot be given with --at-addresses, which patches FILE\n"));
    EXPECT_EQ(contents(), "ABCDEF");
  }
}

// A dump read back into a file that holds bytes is read whole before a
// byte is written: a bad line anywhere leaves the file as it was, however
// the file is given (--output, 1<>, with --replace) and however the dump
// comes (a file, or a pipe that is kept meanwhile). A new file still gets
// the lines before the bad one.
TEST_F(Faults, PatchWithABadLineChangesNothing) {
  const std::string before = std::string(64, 'x');
  const std::string target = dir_ + "/patched";
  // Its dump as the program makes it, which is quicker than the reference.
  const std::string big = letters(4 << 20), big_dump = run(k32, {file("big-patch", big)}).out;
  struct Case {
    std::string dump, err;  // err after "PROGRAM: DUMP:"
    bool patch_only;        // a fault of --at-addresses alone
  };
  const Case cases[] = {
      {"00000000 41 42\n00000002 43 44\n00000004 45 46\nzz\n", "4: no address at the start of the line (read as a hex dump)\n",
       false},
      {"00000000 41 42\n*\n", "2: '*' with no address after it (read as a hex dump)\n", false},
      {"00000000 41 42\n7fffffffffffffff 43\n", "2: the address lies beyond what the output can hold (read as a hex dump)\n",
       true},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      const std::string dump = file("bad-patch", c.dump);
      const std::string prefix = name + ": ";  // a lambda of clang 14 cannot take a structured binding
      auto refused = [&](const std::string& as) { return fails(prefix + as + ":" + c.err); };
      auto unchanged = [&] { return slurp(open(target.c_str(), O_RDONLY)) == before; };
      file("patched", before);
      EXPECT_EQ(run(k, {dump, "--reverse", "--at-addresses", "--output=" + target}), refused(dump)) << c.dump;
      EXPECT_TRUE(unchanged()) << c.dump;
      if (!c.patch_only) {
        EXPECT_EQ(run(k, {dump, "--reverse", "--replace", "--output=" + target}), refused(dump)) << c.dump;
        EXPECT_TRUE(unchanged()) << c.dump;
      }
      for (const bool at_addresses : {c.patch_only, true}) {
        Options o = piped(c.dump);
        o.stdout_path = target;
        o.stdout_flags = O_RDWR;
        std::vector<std::string> args = {"-", "--reverse"};
        if (at_addresses) args.push_back("--at-addresses");
        EXPECT_EQ(run(k, args, o), refused("-")) << c.dump << at_addresses;
        EXPECT_TRUE(unchanged()) << c.dump << at_addresses;
      }
    }
    // A dump from a pipe beyond what is kept in memory goes to a temporary
    // file meanwhile; where none can be made, nothing is written either.
    Options o = piped(big_dump);
    o.stdout_path = target;
    o.stdout_flags = O_RDWR;
    file("patched", before);
    EXPECT_EQ(run(k, {"-", "--reverse"}, o), ok(""));
    EXPECT_TRUE(slurp(open(target.c_str(), O_RDONLY)) == big);
    file("patched", before);
    o.env.push_back("TMPDIR=" + dir_ + "/none");
    EXPECT_EQ(run(k, {"-", "--reverse"}, o),
              fails(name + ": -: no room in " + dir_ + "/none to keep the dump while it is checked\n"));
    EXPECT_TRUE(slurp(open(target.c_str(), O_RDONLY)) == before);
    // A new file gets what came before the bad line.
    const std::string dump = file("bad-patch", cases[0].dump);
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--output=" + target}), fails(name + ": " + dump + ":" + cases[0].err));
    EXPECT_EQ(slurp(open(target.c_str(), O_RDONLY)), "ABCDEF");
  }
}

// A squeezed dump of a sparse image reads back into a file with holes where
// the image has them: a "*" run of zero lines is seeked over and the size
// set at the end, not written as zeros. Where the file held bytes before,
// zeros are written over them; the bytes read back are the image's.
TEST_F(Faults, ZeroRunsBecomeHoles) {
  const std::uint64_t gap = 32 << 20;
  const std::string image = std::string(16, 'A') + std::string(gap, '\0') + std::string(16, 'B');
  const std::string sparse = dir_ + "/sparse";
  {
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(pwrite(fd, image.data(), 16, 0), 16);
    ASSERT_EQ(pwrite(fd, image.data() + 16 + gap, 16, off_t(16 + gap)), 16);
    close(fd);
  }
  auto room = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_blocks) * 512 : ~std::uint64_t(0);
  };
  if (room(sparse) >= (1u << 20)) GTEST_SKIP() << "the file system here makes no holes";
  const std::string dump = file("sparse.txt", run(k32, {sparse, "--squeeze"}).out);
  // hexdump -C ends a run with the end address alone: the hole ends the file.
  const std::string end_alone = file(
      "sparse.hexdump",
      "00000000  41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41  |AAAAAAAAAAAAAAAA|\n"
      "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n*\n02000010\n");
  const std::string target = dir_ + "/unsparse";
  auto contents = [&] { return slurp(open(target.c_str(), O_RDONLY)); };
  for (const auto& k : {k16, k32}) {
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--at-addresses", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    unlink(target.c_str());
    EXPECT_EQ(run(k, {end_alone, "--reverse", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image.substr(0, 16 + gap)) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    // Over a file of 2 MiB, with 1<>: zeros where it held bytes.
    file("unsparse", std::string(2 << 20, 'x'));
    Options o = to_file(target);
    o.stdout_flags = O_RDWR;
    EXPECT_EQ(run(k, {dump, "--reverse"}, o), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 3u << 20) << k;
  }
}

// --skip=-N where the size is not known beforehand (a pipe, a file of /proc
// that says it is empty, one that says it holds more than it does): the
// last N bytes with their true addresses, as tail -c gives them, kept in a
// ring while the input is read; past what memory keeps, in a temporary
// file, and where there is none either, a message.
TEST_F(Faults, SkipFromTheEndOfWhatCannotSeek) {
  const std::string data = letters(100);
  auto hex = [](const std::string& d, std::size_t from, int mode = 0) {
    return reference::dump(d.substr(from), 16, mode, true, from);
  };
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case cases[] = {
      {{"--skip=-20"}, hex(data, 80)},
      {{"--skip=-1000"}, hex(data, 0)},
      {{"--skip=-0"}, ""},
      {{"--skip=-20", "--length=5"}, reference::dump(data.substr(80, 5), 16, 0, true, 80)},
      {{"--skip=-98", "/B"}, hex(data, 7)},
      {{"--skip=-3", "/C"}, hex(data, 97, 1)},
  };
  // As big as what a file gives, where the size is known, for the big one.
  const std::string big = letters(20 << 20);
  const std::string big_file = file("big-tail", big);
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      std::vector<std::string> args = {"-"};
      args.insert(args.end(), c.args.begin(), c.args.end());
      EXPECT_EQ(run(k, args, piped(data)), ok(c.out)) << testing::PrintToString(args);
    }
    // A file whose reported size is 0 (as /proc's are) or more than it holds
    // (as /sys's 4096).
    const std::string path = file("tail-of-100", data);
    for (const int reported : {0, 4096}) {
      Options o;
      o.env = {std::string("LD_PRELOAD=") + FAKE_SIZE_PATH, "KLIMP_STAT_SIZE=" + std::to_string(reported)};
      const char* asan = std::getenv("ASAN_OPTIONS");
      o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
      EXPECT_EQ(run(k, {path, "--skip=-20"}, o), ok(hex(data, 80))) << reported;
    }
    const std::string version = run("/bin/cat", {"/proc/version"}).out;
    if (!version.empty()) {
      EXPECT_EQ(run(k, {"/proc/version", "--skip=-10"}), ok(hex(version, version.size() - 10))) << k;
    }
    const Result from_file = run(k, {big_file, "--skip=-17M"});
    ASSERT_EQ(from_file.status, 0);
    EXPECT_TRUE(run(k, {"-", "--skip=-17M"}, piped(big)) == from_file) << k;
    Options nowhere = piped(big);
    nowhere.env.push_back("TMPDIR=" + dir_ + "/none");
    EXPECT_EQ(run(k, {"-", "--skip=-17M"}, nowhere),
              fails(name + ": --skip: no room in " + dir_ + "/none to keep the last bytes of -\n"));
  }
}

// A pipe left non-blocking by whoever made it, with a reader that falls
// behind: the program waits for room instead of giving up.
TEST_F(Faults, NonBlockingOutputIsWaitedFor) {
  const std::string data = letters(1 << 20);
  const std::string path = file("nb", data);
  for (const auto& k : {k16, k32}) {
    int p[2];
    ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
    ASSERT_EQ(fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK), 0);
    const int err = memfd_create("stderr", MFD_CLOEXEC);
    const pid_t pid = spawn(k, {path}, {}, -1, p[1], err);
    close(p[1]);
    usleep(200000);  // the pipe fills, and the writes would block
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    close(p[0]);
    EXPECT_EQ(wait_status(pid), 0);
    EXPECT_EQ(slurp(err), "");
    EXPECT_TRUE(out == reference::dump(data, 16, 0, true, 0)) << k << ": " << out.size() << " bytes";
  }
}

// A pipe on standard input left non-blocking, with no data yet when the
// program starts: it waits for the data instead of failing the read.
TEST_F(Faults, NonBlockingInputIsWaitedFor) {
  const std::string data = letters(40);
  const std::string dump = reference::dump(data, 16, 0, true, 0);
  for (const auto& k : {k16, k32}) {
    for (const bool reverse : {false, true}) {
      int p[2];
      ASSERT_EQ(pipe2(p, O_CLOEXEC), 0);
      ASSERT_EQ(fcntl(p[0], F_SETFL, fcntl(p[0], F_GETFL) | O_NONBLOCK), 0);
      const int out = memfd_create("stdout", MFD_CLOEXEC), err = memfd_create("stderr", MFD_CLOEXEC);
      const pid_t pid = spawn(k, reverse ? std::vector<std::string>{"-", "--reverse"} : std::vector<std::string>{"-"},
                              {}, p[0], out, err);
      close(p[0]);
      usleep(50000);  // the program has found nothing to read by now
      const std::string& in = reverse ? dump : data;
      signal(SIGPIPE, SIG_IGN);  // the program may be gone
      (void)!write(p[1], in.data(), in.size());
      close(p[1]);
      EXPECT_EQ(wait_status(pid), 0);
      EXPECT_EQ(slurp(err), "");
      EXPECT_EQ(slurp(out), reverse ? data : dump) << k << " " << reverse;
    }
  }
}

// Standard input that another program has read part of: offsets count from
// where it stands, by seeking as by reading.
TEST_F(Faults, StartOnStandardInputCountsFromWhereItStands) {
  const std::string data = letters(40);
  const std::string path = file("offset", data);
  for (const auto& k : {k16, k32}) {
    for (const char* start : {"/S0", "/S1", "/S20"}) {
      const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(lseek(in, 5, SEEK_SET), 5);
      const int out = memfd_create("stdout", MFD_CLOEXEC);
      const pid_t pid = spawn(k, {"-", start}, {}, in, out, -1);
      close(in);
      EXPECT_EQ(wait_status(pid), 0);
      const std::size_t s = std::size_t(std::atoi(start + 2));
      EXPECT_EQ(slurp(out), reference::dump(data.substr(5 + s), 16, 0, true, s)) << start;
    }
  }
}

}  // namespace
