// End to end: what a user's machine can throw at the programs besides bad
// options: a small memory, a terminal that waits for each line or is left
// by a signal, a read that fails part-way, a full disk, an input of no size.
#include <poll.h>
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
  SKIP_REST_UNDER_EMULATOR("the address space is the emulator's");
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
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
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
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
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

// A terminal whose output is stopped (Ctrl-S) takes no reset then: the
// signal still ends the program at once, as it does without colour, instead
// of leaving it in the write of the reset until the terminal goes on.
TEST_F(Faults, SignalAtAStoppedTerminalStillEnds) {
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
  const std::string path = file("colored", letters(1 << 20));
  for (const auto& k : {k16, k32}) {
    Terminal t;
    if (!t.open()) GTEST_SKIP() << "no pseudo-terminal can be opened here";
    const pid_t pid = spawn(k, {path, "--color=always"}, {}, -1, t.slave, -1);
    t.read_some(100000, 5000);
    ASSERT_EQ(tcflow(t.slave, TCOOFF), 0);
    t.read_some(1 << 20, 200);  // what was on its way; the program now waits to write
    kill(pid, SIGTERM);
    int status = 0;
    pid_t ended = 0;
    for (int i = 0; i < 100 && ended == 0; ++i) {
      ended = waitpid(pid, &status, WNOHANG);
      if (ended == 0) usleep(10000);
    }
    EXPECT_EQ(ended, pid) << k << ": still there a second after SIGTERM";
    if (ended == 0) {  // let it go on to its end
      tcflow(t.slave, TCOON);
      t.read_some(std::size_t(1) << 30, 300);
      status = 0;
      waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << k;
  }
}

TEST_F(Faults, ReadErrorKeepsTheHeader) {
  SKIP_REST_UNDER_EMULATOR("a preloaded library cannot make the reads of its programs fail");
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
  SKIP_REST_UNDER_EMULATOR("Windows has no file size limit");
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
      if (emulator() != nullptr) break;  // said at the end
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
    if (emulator() != nullptr) continue;  // said at the end
    EXPECT_EQ(run(k, {"-", "--skip=-17M"}, nowhere),
              fails(name + ": --skip: no room in " + dir_ + "/none to keep the last bytes of -\n"));
    // Nothing written is nothing lost either: --output's file stays as it was.
    const std::string kept = file("kept-output", "as it was");
    EXPECT_EQ(run(k, {"-", "--skip=-17M", "--output=" + kept}, nowhere),
              fails(name + ": --skip: no room in " + dir_ + "/none to keep the last bytes of -\n"));
    EXPECT_EQ(slurp(open(kept.c_str(), O_RDONLY)), "as it was");
    // The temporary file past the file size limit is as full.
    Options limited = piped(big);
    limited.env.push_back("TMPDIR=" + dir_);
    limited.file_size = 1 << 20;
    limited.file_size_kills = true;
    EXPECT_EQ(run(k, {"-", "--skip=-17M"}, limited),
              fails(name + ": --skip: no room in " + dir_ + " to keep the last bytes of -\n"));
  }
  SKIP_REST_UNDER_EMULATOR("a preloaded library cannot change the size its programs are told, and wine keeps its "
                           "server under TMPDIR: those cases were not tried");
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

// A standard descriptor left closed (>&-, 2>&-) is never taken by a file the
// program opens: with standard output closed the input is not taken for it
// ("Can't write output.", as ever), --output still gets the dump, and with
// standard error closed no message goes into the output file.
TEST_F(Faults, ClosedStandardDescriptorsStayUnused) {
  SKIP_REST_UNDER_EMULATOR("the shell that closes the descriptor is this system's");
  const std::string data = letters(40);
  const std::string path = file("closed", data), dump = file("closed.dump", reference::dump(data, 16, 0, true, 0));
  const std::string out = dir_ + "/closed.out", bad = file("closed.bad", "zz\n");
  auto closing = [&](const std::string& k, const std::string& redirect, std::vector<std::string> args) {
    args.insert(args.begin(), {"-c", "exec \"$0\" \"$@\" " + redirect, k});
    return run("/bin/sh", args);
  };
  auto contents = [&] { return slurp(open(out.c_str(), O_RDONLY)); };
  for (const auto& k : {k16, k32}) {
    EXPECT_EQ(closing(k, ">&-", {path}), fails("Can't write output.\n"));
    EXPECT_EQ(closing(k, ">&-", {dump, "--reverse"}), fails("Can't write output.\n"));
    unlink(out.c_str());
    EXPECT_EQ(closing(k, ">&-", {path, "--output=" + out}), ok(""));
    EXPECT_EQ(contents(), reference::dump(data, 16, 0, true, 0));
    unlink(out.c_str());
    // The run fails: the new file is not made, and no message went into it.
    EXPECT_EQ(closing(k, "2>&- <" + bad, {"-", "--reverse", "--output=" + out}).status, 1);
    EXPECT_NE(access(out.c_str(), F_OK), 0);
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
