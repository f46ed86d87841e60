// Runs a built program as a user would, capturing standard output, standard
// error and the exit status, or on a pseudo-terminal what it shows there.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <linux/capability.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Result {
  std::string out, err;
  int status = -1;  // exit status, or 128 + signal
};

inline bool operator==(const Result& a, const Result& b) {
  return a.out == b.out && a.err == b.err && a.status == b.status;
}

inline void PrintTo(const Result& r, std::ostream* os) {
  *os << "status " << r.status << "\nstdout (" << r.out.size() << " bytes): " << testing::PrintToString(r.out.substr(0, 600))
      << "\nstderr: " << testing::PrintToString(r.err);
}

inline std::string slurp(int fd) {
  std::string s(std::size_t(lseek(fd, 0, SEEK_END)), '\0');
  if (!s.empty() && pread(fd, s.data(), s.size(), 0) != ssize_t(s.size())) s = "<read failed>";
  close(fd);
  return s;
}

struct Options {
  std::string input;              // fed through a pipe on standard input
  bool feed_input = false;
  std::string stdout_path;        // standard output to this file instead of captured
  int stdout_flags = O_WRONLY;    // how it is opened: with O_APPEND as >> does, O_RDWR as 1<>
  bool stdout_pipe = false;       // standard output a pipe (that cannot seek), read to its end
  std::string fifo;               // written to, after the program starts
  std::vector<std::string> env;   // NAME=value, added to the environment
  std::string cwd;                // working directory of the program
  rlim_t address_space = 0;       // RLIMIT_AS in bytes, when not 0
  rlim_t file_size = 0;           // RLIMIT_FSIZE in bytes, when not 0: writes past it fail
  bool file_size_kills = false;   // with file_size: SIGXFSZ at its default, as a shell leaves it
  rlim_t cpu_seconds = 0;         // RLIMIT_CPU, when not 0: a run that would not end is killed
  bool without_file_access_override = false;  // root too obeys file permissions
};

// Starts program with the given descriptors as its standard ones (-1: keep).
inline pid_t spawn(const std::string& program, const std::vector<std::string>& args, const Options& o,
                   int in_fd, int out_fd, int err_fd) {
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (in_fd >= 0) dup2(in_fd, 0);
  if (out_fd >= 0) dup2(out_fd, 1);
  if (err_fd >= 0) dup2(err_fd, 2);
  signal(SIGPIPE, SIG_DFL);  // the test may ignore it; the program must not inherit that
  for (const auto& e : o.env) putenv(const_cast<char*>(e.c_str()));
  if (!o.cwd.empty() && chdir(o.cwd.c_str()) != 0) _exit(126);
  if (o.address_space != 0) {
    const rlimit lim{o.address_space, o.address_space};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(126);
  }
  if (o.cpu_seconds != 0) {
    const rlimit lim{o.cpu_seconds, o.cpu_seconds};
    if (setrlimit(RLIMIT_CPU, &lim) != 0) _exit(126);
  }
  if (o.file_size != 0) {
    signal(SIGXFSZ, o.file_size_kills ? SIG_DFL : SIG_IGN);  // else a write past the limit fails
    const rlimit lim{o.file_size, o.file_size};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) _exit(126);
  }
  // Root keeps its uid (so it can still reach the program), but loses the
  // capabilities that let it read any file; they are gone after exec.
  if (o.without_file_access_override &&
      (prctl(PR_CAPBSET_DROP, CAP_DAC_OVERRIDE, 0, 0, 0) != 0 ||
       prctl(PR_CAPBSET_DROP, CAP_DAC_READ_SEARCH, 0, 0, 0) != 0))
    _exit(125);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

inline int wait_status(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline Result run(const std::string& program, const std::vector<std::string>& args, const Options& o = {}) {
  const int out = memfd_create("stdout", MFD_CLOEXEC), err = memfd_create("stderr", MFD_CLOEXEC);
  int in_pipe[2] = {-1, -1};
  if (o.feed_input && pipe2(in_pipe, O_CLOEXEC) != 0) std::abort();
  int out_fd = out;
  int out_pipe[2] = {-1, -1};
  if (!o.stdout_path.empty()) out_fd = open(o.stdout_path.c_str(), o.stdout_flags | O_CLOEXEC);
  if (o.stdout_pipe) {
    if (pipe2(out_pipe, O_CLOEXEC) != 0) std::abort();
    out_fd = out_pipe[1];
  }
  const pid_t pid = spawn(program, args, o, in_pipe[0], out_fd, err);
  if (out_fd != out) close(out_fd);
  if (o.feed_input) {
    close(in_pipe[0]);
    signal(SIGPIPE, SIG_IGN);
    (void)!write(in_pipe[1], o.input.data(), o.input.size());
    close(in_pipe[1]);
  }
  if (!o.fifo.empty()) {
    const int f = open(o.fifo.c_str(), O_WRONLY);
    (void)!write(f, o.input.data(), o.input.size());
    close(f);
  }
  Result r;
  if (o.stdout_pipe) {
    char buf[65536];
    for (ssize_t n; (n = read(out_pipe[0], buf, sizeof buf)) > 0;) r.out.append(buf, std::size_t(n));
    close(out_pipe[0]);
    close(out);
  }
  r.status = wait_status(pid);
  if (!o.stdout_pipe) r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

inline Options to_file(const std::string& path) {
  Options o;
  o.stdout_path = path;
  return o;
}
inline Options piped(const std::string& data) {
  Options o;
  o.input = data;
  o.feed_input = true;
  return o;
}
inline Options through_fifo(const std::string& fifo, const std::string& data) {
  Options o;
  o.input = data;
  o.fifo = fifo;
  return o;
}

// The program with standard output (or standard error, the other to
// /dev/null) on a pseudo-terminal in raw mode; everything it writes there.
inline std::string on_terminal(const std::string& k, const std::vector<std::string>& args,
                               const std::vector<std::string>& env, int fd = 1, const std::string& cwd = "") {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return "<no pty>";
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  tcgetattr(slave, &t);
  cfmakeraw(&t);
  tcsetattr(slave, TCSANOW, &t);
  Options o;
  o.env = {"LC_ALL=", "LC_CTYPE=", "KLIMP_ENCODING="};  // the case's own settings follow, and win
  o.env.insert(o.env.end(), env.begin(), env.end());
  o.cwd = cwd;
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = fd == 1 ? spawn(k, args, o, -1, slave, -1) : spawn(k, args, o, -1, null, slave);
  close(null);
  close(slave);
  std::string s;
  char buf[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) break;
    const ssize_t r = read(master, buf, sizeof buf);
    if (r <= 0) break;  // EIO once the program has closed its end
    s.append(buf, std::size_t(r));
  }
  wait_status(pid);
  close(master);
  return s;
}

// read() fails with EIO after this many bytes of the input (fail_read.cpp,
// preloaded).
inline Options failing_after(int bytes, Options o = {}) {
  o.env.push_back(std::string("LD_PRELOAD=") + FAIL_READ_PATH);
  o.env.push_back("KLIMP_FAIL_READ_AFTER=" + std::to_string(bytes));
  const char* asan = std::getenv("ASAN_OPTIONS");
  o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0");
  return o;
}

inline Result ok(const std::string& out) { return {out, "", 0}; }
inline Result fails(const std::string& err, const std::string& out = "") { return {out, err, 1}; }

// A, B, C ... Z, A, B ...: n bytes of text.
inline std::string letters(std::size_t n) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) s += char('A' + i % 26);
  return s;
}

// The programs tested: this build's, or those that KLIMP16_PATH and
// KLIMP32_PATH name, which may start another system's under its emulator
// (a Windows build's under wine). KLIMP_EMULATOR then names the emulator.
inline std::string program_path(const char* variable, const char* built) {
  const char* named = std::getenv(variable);
  return named != nullptr && *named != '\0' ? named : built;
}
const std::string k16 = program_path("KLIMP16_PATH", KLIMP16_PATH);
const std::string k32 = program_path("KLIMP32_PATH", KLIMP32_PATH);

inline const char* emulator() {
  const char* e = std::getenv("KLIMP_EMULATOR");
  return e != nullptr && *e != '\0' ? e : nullptr;
}

// Ends the test here where the programs run under an emulator that cannot
// give them what the rest of it needs; why says what.
#define SKIP_REST_UNDER_EMULATOR(why) \
  if (emulator() != nullptr) GTEST_SKIP() << "under " << emulator() << ": " << why

// How many of a sweep's cases a test runs: all of them, or under an
// emulator, where each start of a program takes a tenth of a second, every
// sixteenth (the cases exercise the same code on every system).
inline int sweep_step() { return emulator() != nullptr ? 16 : 1; }

// Test files in a directory of their own.
class Files : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/klimp-e2e-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  static void TearDownTestSuite() { std::system(("rm -rf " + dir_).c_str()); }

  static std::string file(const std::string& name, const std::string& data) {
    const std::string path = dir_ + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(write(fd, data.data(), data.size()), ssize_t(data.size()));
    close(fd);
    return path;
  }
  static inline std::string dir_;
};

}  // namespace
