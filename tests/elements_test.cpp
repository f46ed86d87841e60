// End to end: the numbers and character constants of C initializers and of
// every listing's data directive, read back as their compilers and
// assemblers read them. Each element is compiled (gcc, warnings as errors)
// or assembled by every assembler of its directive: what --reverse reads
// is exactly what each of them makes of it, and what they do not all make
// alike, or refuse, or warn of, --reverse refuses.
#include "assemblers.h"
#include "program.h"

namespace {

class Elements : public Files {};

// What a tool made of an element: its bytes, or none (refused, or warned).
struct Made {
  bool ok = false;
  std::string bytes;
};

// The bytes before the marker the line after the element puts there.
Made before_marker(const std::string& out) {
  const std::size_t at = out.find("\x5a\xa5\x5a");
  return at == std::string::npos ? Made{} : Made{true, out.substr(0, at)};
}

TEST_F(Elements, ReadAsTheirAssemblersRead) {
  struct Directive {
    std::string head;
    std::vector<std::string> dialects;
  };
  const std::vector<Directive> directives = {{"\tDEFB\t", {"defb"}}, {"\tDB\t", {"db"}},
                                             {"\t.byte\t", {"gas", "ca65"}}, {"\t.db\t", {"sdas"}},
                                             {"\tdc.b\t", {"motorola"}}};
  const std::vector<std::string> items = {
      "'A'",  "\"A\"", "'A",   "'AB'", "\"AB\"", "''''",  "'\\''", "'\\n'", "\"\\n\"", "' '", "';'",     "','",
      "'\\\\'", "\"'\"", "'\"'", "'A'+1", "'\\x41'", "'\\101'", "`A`", "'\xc3\xa9'", "''", "'a',66", "\"A\",66",
      "'A;'", "10",  "010", "08",   "255",  "256",   "0",     "00",   "'\t'",  "'it''s'"};
  // Read by every directive, at the least.
  const std::vector<std::string> everywhere = {"'A'", "' '", "';'", "','", "10", "255", "0"};
  int missing = 0, compared = 0, cases = 0;
  for (const Directive& d : directives) {
    for (const std::string& item : items) {
      if (++cases % sweep_step() != 0) continue;
      const std::string line = d.head + item + "\n";
      // What each assembler of the directive makes of it.
      bool agreed = true, any = false;
      std::string bytes;
      for (const Assembler& a : assemblers) {
        if (std::find(d.dialects.begin(), d.dialects.end(), a.dialect) == d.dialects.end()) continue;
        if (!have(a.tool)) {
          ++missing;
          continue;
        }
        file("src.s", a.prologue + line + d.head + "90,165,90\n");
        std::string build = a.build;
        if (const std::size_t at = build.find("SIZE"); at != std::string::npos) build.replace(at, 4, "64");
        const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && rm -f out.bin && " + build});
        const Made m = r.status == 0 && r.err.empty() ? before_marker(slurp(open((dir_ + "/out.bin").c_str(), O_RDONLY)))
                                                      : Made{};
        if (!m.ok || (any && m.bytes != bytes)) agreed = false;
        bytes = m.bytes;
        any = true;
      }
      if (!any) continue;
      const Result back = run(k32, {file("element.s", line), "--reverse"});
      if (back.status == 0) {
        EXPECT_TRUE(agreed) << line << "is read, though its assemblers do not all read it alike";
        EXPECT_EQ(back.out, bytes) << line;
      } else {
        EXPECT_FALSE(agreed && std::find(everywhere.begin(), everywhere.end(), item) != everywhere.end())
            << line << back.err;
      }
      ++compared;
    }
  }
  EXPECT_GT(compared, 0);
  if (missing > 0) GTEST_SKIP() << missing << " runs of assemblers that are not installed";
}

TEST_F(Elements, ReadAsTheCompilerReads) {
  if (!have("gcc")) GTEST_SKIP() << "gcc is not installed";
  const std::vector<std::string> items = {
      "'A'",    "'\\n'", "'\\x41'", "'\\101'", "'\\''", "'\"'",  "'\\\\'", "'\\0'", "'\\377'", "'\\x100'", "'AB'",
      "''",     "10",   "010",     "08",      "0",     "00",    "255",    "256",   "0x41",    "0XfF",     "-1",
      "10u",    "'é'",  "' '",     "'/'",     "'*'",   "','",   "'}'",    "'\\?'"};
  const std::vector<std::string> read = {"'A'", "'\\n'", "'\\x41'", "'\\101'", "'\\''", "10", "010", "0", "255", "0x41"};
  for (const std::string& item : items) {
    const std::string declaration = "const unsigned char a[] = {\n\t" + item + ",\n\t90, 165, 90\n};\n";
    file("element.c", declaration + "#include <stdio.h>\nint main(void) { fwrite(a, 1, sizeof a, stdout); return 0; }\n");
    const Result built = run("/bin/sh", {"-c", "cd " + dir_ + " && gcc -Werror -o element element.c"});
    const Made m = built.status == 0 && built.err.empty() ? before_marker(run(dir_ + "/element", {}).out) : Made{};
    const Result back = run(k32, {file("element.txt", declaration), "--reverse"});
    if (back.status == 0) {
      EXPECT_TRUE(m.ok) << item << " is read, though gcc does not take it";
      EXPECT_EQ(back.out, m.bytes + "\x5a\xa5\x5a") << item;
    } else {
      EXPECT_TRUE(std::find(read.begin(), read.end(), item) == read.end()) << item << ": " << back.err;
    }
  }
}

}  // namespace
