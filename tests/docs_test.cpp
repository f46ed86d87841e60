// The examples in the manual pages (as the build makes them from
// man/klimp.1.in) and the README are real runs: every "$ command" shown is
// run, and what it writes must be what follows it.
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "program.h"

namespace {

struct Example {
  std::string command, output;
  int line = 0;
};

// UTF-8 of a code point below 0x10000.
std::string utf8(unsigned cp) {
  std::string s;
  if (cp < 0x80) return std::string(1, char(cp));
  if (cp < 0x800) return s + char(0xc0 | (cp >> 6)) + char(0x80 | (cp & 0x3f));
  return s + char(0xe0 | (cp >> 12)) + char(0x80 | ((cp >> 6) & 0x3f)) + char(0x80 | (cp & 0x3f));
}

// roff escapes that the pages use inside examples, \[uXXXX] among them.
std::string unroff(const std::string& s) {
  static const std::pair<std::string, std::string> escapes[] = {
      {"\\-", "-"}, {"\\(aq", "'"}, {"\\(dq", "\""}, {"\\&", ""}, {"\\(ti", "~"}, {"\\e", "\\"}};
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s.compare(i, 3, "\\[u") == 0 && s.size() >= i + 8 && s[i + 7] == ']') {
      out += utf8(unsigned(std::stoul(s.substr(i + 3, 4), nullptr, 16)));
      i += 8;
      continue;
    }
    bool replaced = false;
    for (const auto& [from, to] : escapes) {
      if (s.compare(i, from.size(), from) == 0) {
        out += to;
        i += from.size();
        replaced = true;
        break;
      }
    }
    if (!replaced) out += s[i++];
  }
  return out;
}

std::vector<std::string> lines_of(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

// Examples between .EX and .EE in a manual page.
std::vector<Example> man_examples(const std::string& path) {
  std::vector<Example> found;
  bool inside = false, in_example = false;
  int n = 0;
  for (const auto& raw : lines_of(path)) {
    ++n;
    if (raw == ".EX" || raw == ".EE") {
      inside = raw == ".EX";
      in_example = false;
      continue;
    }
    if (!inside) continue;
    const std::string l = unroff(raw);
    if (l.rfind("$ ", 0) == 0) {
      found.push_back({l.substr(2), "", n});
      in_example = true;
    } else if (in_example) {
      found.back().output += l + "\n";
    }
  }
  return found;
}

// Examples in the README's code blocks: lines indented by four blanks.
std::vector<Example> readme_examples(const std::string& path) {
  std::vector<Example> found;
  bool in_example = false;
  int n = 0;
  for (const auto& l : lines_of(path)) {
    ++n;
    if (l.rfind("    ", 0) != 0) {
      in_example = false;
      continue;
    }
    const std::string text = l.substr(4);
    if (text.rfind("$ ", 0) == 0) {
      found.push_back({text.substr(2), "", n});
      in_example = true;
    } else if (in_example) {
      found.back().output += text + "\n";
    }
  }
  return found;
}

// A directory of its own with the sample files, there and in examples/, as
// the pages and the README name them, and the README's CMake project in
// examples/embed: the examples may write files.
class Docs : public Files {
 protected:
  std::string samples() {
    for (const char* dir : {"", "/examples"}) {
      mkdir((dir_ + dir).c_str(), 0755);
      for (const char* name : {"sample.bin", "bsave.bin", "notes.txt", "floats.bin"}) {
        const int in = open((std::string(SOURCE_DIR) + "/examples/" + name).c_str(), O_RDONLY);
        file(std::string(dir).substr(dir[0] ? 1 : 0) + (dir[0] ? "/" : "") + name, slurp(in));
      }
    }
    mkdir((dir_ + "/examples/embed").c_str(), 0755);
    for (const char* name : {"CMakeLists.txt", "show.c"}) {
      const int in = open((std::string(SOURCE_DIR) + "/examples/embed/" + name).c_str(), O_RDONLY);
      file(std::string("examples/embed/") + name, slurp(in));
    }
    return dir_;
  }
};

void check(const std::vector<Example>& examples, const std::string& where, const std::string& cwd) {
  const std::string bin = k32.substr(0, k32.rfind('/'));
  Options o;
  o.cwd = cwd;
  o.env.push_back("PATH=" + bin + ":" + std::getenv("PATH"));
  // find_package(klimp) finds the build tree's package, as if installed.
  o.env.push_back("klimp_DIR=" PACKAGE_DIR);
  int skipped = 0;
  for (const auto& e : examples) {
    // An example that shows a peer's dump needs the peer.
    bool runnable = true;
    for (const char* peer : {"xxd", "hexdump", "hexyl", "cc", "cmake", "clang-19"}) {
      if (e.command.find(std::string(peer) + " ") != std::string::npos &&
          run("/bin/sh", {"-c", std::string("command -v ") + peer}).status != 0) {
        runnable = false;
      }
    }
    if (!runnable) {
      ++skipped;
      continue;
    }
    const Result r = run("/bin/sh", {"-c", "exec 2>&1; " + e.command}, o);
    EXPECT_EQ(r.out, e.output) << where << ":" << e.line << ": $ " << e.command;
  }
  if (skipped > 0) GTEST_SKIP() << where << ": " << skipped << " examples need a peer that is not installed";
}

TEST_F(Docs, ManualPageExamplesAreRealRuns) {
  const std::string dir = samples();
  for (const char* page : {"klimp.1", "klimp32.1"}) {
    const auto examples = man_examples(std::string(MAN_DIR) + "/" + page);
    EXPECT_GE(examples.size(), 3u) << page;
    check(examples, page, dir);
  }
}

TEST_F(Docs, ReadmeExamplesAreRealRuns) {
  const std::string dir = samples();
  const auto examples = readme_examples(std::string(SOURCE_DIR) + "/README.md");
  EXPECT_GE(examples.size(), 3u);
  check(examples, "README.md", dir);
}

}  // namespace
