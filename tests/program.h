// Runs a built program as a user would, capturing standard output, standard
// error and the exit status.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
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
  std::string fifo;               // written to, after the program starts
};

inline Result run(const std::string& program, const std::vector<std::string>& args, const Options& o = {}) {
  const int out = memfd_create("stdout", 0), err = memfd_create("stderr", 0);
  int in_pipe[2] = {-1, -1};
  if (o.feed_input && pipe(in_pipe) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    if (o.feed_input) {
      dup2(in_pipe[0], 0);
      close(in_pipe[1]);
    }
    int out_fd = out;
    if (!o.stdout_path.empty()) out_fd = open(o.stdout_path.c_str(), O_WRONLY);
    dup2(out_fd, 1);
    dup2(err, 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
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
  int status = 0;
  waitpid(pid, &status, 0);
  Result r;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = slurp(out);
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

inline Result ok(const std::string& out) { return {out, "", 0}; }
inline Result fails(const std::string& err, const std::string& out = "") { return {out, err, 1}; }

const std::string k16 = KLIMP16_PATH;
const std::string k32 = KLIMP32_PATH;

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
