// The whole program, options and dump, on an input held in memory.
//
// The input is up to eight option words, each ended by a line feed (the first
// byte says how many, and whether they stand before the file's name or after
// it), followed by the file's contents.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "stopped.h"

// The output goes to a file in memory that may not grow past 64 MiB: a run
// that would write more (a reversed dump whose '*' or address asks for
// terabytes) then meets a write error, as on a full disk, instead of
// running for ever.
constexpr rlim_t output_limit = rlim_t(64) << 20;
char output_dir[] = "/tmp/klimp-fuzz-XXXXXX";

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{output_limit, output_limit};
  setrlimit(RLIMIT_FSIZE, &limit);
  // --output writes a file: in a directory of the harness's own.
  if (mkdtemp(output_dir) == nullptr) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // libFuzzer installs its own handler after LLVMFuzzerInitialize: a write
  // past the limit must fail, not end the process.
  signal(SIGXFSZ, SIG_IGN);
  if (size == 0) return 0;
  const std::size_t words_wanted = data[0] % 9;
  std::size_t at = 1;
  std::vector<std::string> words;
  bool compares = false;
  const int other = memfd_create("other", 0);
  if (other < 0) return 0;
  const std::string other_path = "/proc/self/fd/" + std::to_string(other);
  while (words.size() < words_wanted && at < size) {
    std::string w;
    while (at < size && data[at] != '\n') w += char(data[at++]);
    ++at;
    // The program sees a word up to its first NUL. Whatever file --output
    // or --depfile names (or a start of it, with its value after "=" or as
    // the next word), the harness's own is written.
    w.resize(std::strlen(w.c_str()));
    const std::string name = w.substr(0, w.find('='));
    if (name.size() >= 3 && std::string("--output").rfind(name, 0) == 0) w = "--output=" + std::string(output_dir) + "/out";
    if (name.size() >= 3 && std::string("--depfile").rfind(name, 0) == 0) w = "--depfile=" + std::string(output_dir) + "/out.d";
    // --diff compares with the harness's other file, and says trouble as
    // cmp does, by status 2.
    if (name.size() >= 4 && std::string("--diff").rfind(name, 0) == 0) {
      w = "--diff=" + other_path;
      compares = true;
    }
    words.push_back(w);
  }
  const int out = memfd_create("output", 0);
  if (out < 0) {
    close(other);
    return 0;
  }
  dup2(out, STDOUT_FILENO);
  close(out);
  const int fd = memfd_create("input", 0);
  if (fd < 0) {
    close(other);
    return 0;
  }
  if (at < size && write(fd, data + at, size - at) != ssize_t(size - at)) {
    close(fd);
    close(other);
    return 0;
  }
  // The other file: the same bytes, every fifth one changed, and the last
  // three left out.
  std::vector<std::uint8_t> changed(data + std::min(at, size), data + size);
  for (std::size_t i = 0; i < changed.size(); i += 5) changed[i] ^= 1;
  changed.resize(changed.size() > 3 ? changed.size() - 3 : 0);
  if (!changed.empty() && write(other, changed.data(), changed.size()) != ssize_t(changed.size())) {
    close(fd);
    close(other);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  std::string program = "klimp";
  const bool words_first = data[0] / 9 % 2 == 1;
  std::vector<char*> argv = {program.data()};
  if (!words_first) argv.push_back(path.data());
  for (auto& w : words) argv.push_back(w.data());
  if (words_first) argv.push_back(path.data());
  argv.push_back(nullptr);
  std::jmp_buf back;
  stop_target = &back;
  if (setjmp(back) == 0) {
    const int status = klimp::run(int(argv.size() - 1), argv.data());
    if (status != 0 && status != 1 && !(compares && status == 2)) __builtin_trap();
  } else if (stop_status != 1) {
    __builtin_trap();
  }
  close(fd);
  close(other);
  return 0;
}
