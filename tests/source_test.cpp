// End to end: the C and C++ sources the program writes, checked by the
// compilers that read them. Each declaration goes into a header that two
// units of one program include; the program compares the array with the
// file, and checks its length and its alignment. In C++17 and later the two
// units see one array, not a copy each.
#include <random>

#include "program.h"

namespace {

class Source : public Files {
 protected:
  // Whether sh can find the command.
  static bool have(const std::string& command) {
    return run("/bin/sh", {"-c", "command -v " + command + " >/dev/null"}).status == 0;
  }
};

struct Build {
  std::string compiler, standard;
  bool cxx;
};

// Two units including decl.h; the program exits 0 when the array holds the
// bytes of the file it is given, NAME_len their count, and the address is a
// multiple of align.
std::string check_program(const std::string& name, unsigned align, bool cxx) {
  const std::string head = std::string("#include \"decl.h\"\n#include <stdio.h>\n#include <stdint.h>\n") +
                           (cxx ? "extern const unsigned char* other(); extern unsigned long long other_len();\n"
                                : "const unsigned char* other(void); unsigned long long other_len(void);\n");
  return head + "int main(int argc, char** argv) {\n" +
         "  (void)argc;\n"
         "  FILE* f = fopen(argv[1], \"rb\");\n"
         "  unsigned long long n = 0; int c;\n"
         "  while ((c = fgetc(f)) != EOF) { if (n >= " + name + "_len || " + name + "[n] != (unsigned char)c) return 2; ++n; }\n"
         "  if (n != " + name + "_len || other_len() != n) return 3;\n"
         "  if ((uintptr_t)" + name + " % " + std::to_string(align) + " != 0) return 4;\n" +
         (cxx ? "#if __cplusplus >= 201703L\n  if (other() != " + name + ") return 5;\n#endif\n" : "") +
         "  return other()[0] == " + name + "[0] ? 0 : 6;\n}\n";
}

std::string other_unit(const std::string& name, bool cxx) {
  return std::string("#include \"decl.h\"\n") + (cxx ? "" : "") + "const unsigned char* other(" + (cxx ? "" : "void") +
         ") { return " + name + "; }\nunsigned long long other_len(" + (cxx ? "" : "void") + ") { return " + name +
         "_len; }\n";
}

// Bytes that are hard to write as source: every value, NULs, trigraphs,
// quotes, backslashes, and digits after what an escape would take them for.
std::string hard_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += char(b);
  for (const char* trigraph : {"=", "/", "'", "(", ")", "!", "<", ">", "-", "?="}) s += std::string("??") + trigraph;
  s += std::string(1, '\0') + "7\0017\x1f" + "8\x7f" + "f\\\\\"\"\\x41\"?" + '\0';
  s += std::string(10, '\0') + "0123456789abcdefABCDEF\xff" "a\xff" "7\x80" "1\n2\r3";
  return s;
}

TEST_F(Source, DeclarationsCompileAndHoldTheFile) {
  std::vector<Build> builds;
  for (const char* c : {"gcc", "clang"}) {
    if (!have(c)) continue;
    for (const char* s : {"c99", "c11", "c17", "c2x"}) builds.push_back({c, s, false});
  }
  for (const char* c : {"g++", "clang++"}) {
    if (!have(c)) continue;
    for (const char* s : {"c++11", "c++14", "c++17", "c++20", "c++2b"}) builds.push_back({c, s, true});
  }
  if (builds.empty()) GTEST_SKIP() << "no C or C++ compiler here";
  std::mt19937 rng(31);
  std::string random(4000, '\0');
  for (char& c : random) c = char(rng());
  const std::vector<std::pair<std::string, std::string>> files = {
      {"random.bin", random}, {"empty.bin", ""}, {"hard.bin", hard_bytes()}, {"one.bin", "\x2a"}};
  struct Form {
    std::vector<std::string> args;
    unsigned align;
  };
  const std::vector<Form> forms = {
      {{}, 1}, {{"--string"}, 1}, {{"--align=16"}, 16}, {{"--string", "--align=4096"}, 4096}, {{"--align=64"}, 64}};
  int built = 0;
  // Every build with every file, in turn through the forms.
  for (std::size_t b = 0; b < builds.size(); ++b) {
    for (std::size_t fi = 0; fi < files.size(); ++fi) {
      const Build& build = builds[b];
      const Form& form = forms[(b + fi) % forms.size()];
      const std::string data = file(files[fi].first, files[fi].second);
      std::vector<std::string> args = {data, "/C", "--output=" + dir_ + "/decl.h"};
      args.insert(args.end(), form.args.begin(), form.args.end());
      args.push_back(fi % 2 == 0 ? "--name" : "--name=blob");
      for (const auto& k : {k16, k32}) ASSERT_EQ(run(k, args), ok("")) << testing::PrintToString(args);
      const std::string name = fi % 2 == 0 ? "_" + std::string(dir_.substr(1)) + "_" + files[fi].first : "blob";
      std::string id;
      for (char c : name) id += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
      const std::string ext = build.cxx ? ".cpp" : ".c";
      file("main" + ext, check_program(id, form.align, build.cxx));
      file("other" + ext, other_unit(id, build.cxx));
      const std::string cmd = "cd " + dir_ + " && " + build.compiler + " -std=" + build.standard +
                              " -Wall -Wextra -Werror -O0 -o check main" + ext + " other" + ext + " && ./check " +
                              files[fi].first;
      const Result r = run("/bin/sh", {"-c", cmd});
      EXPECT_EQ(r.status, 0) << build.compiler << " -std=" << build.standard << " " << testing::PrintToString(args)
                             << "\n" << r.err << r.out;
      ++built;
    }
  }
  EXPECT_EQ(built, int(builds.size() * files.size()));
}

// What is no C: a name that is no identifier, the options in another mode,
// an alignment that is no power of two.
TEST_F(Source, RefusedOptions) {
  const std::string missing = dir_ + "/missing";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/C", "--name=2fast"}, ": --name: '2fast' is not an identifier of C and C++ that is no keyword\n"},
      {{"/C", "--name=int"}, ": --name: 'int' is not an identifier of C and C++ that is no keyword\n"},
      {{"--name"}, ": --name is for the C initializer, /C\n"},
      {{"/A", "--string"}, ": --string is for the C initializer, /C\n"},
      {{"/C", "--align=16"}, ": --align needs --name: it aligns the array it declares\n"},
      {{"/C", "--name", "--align=24"}, ": --align: '24' is not a power of two from 1 to 4096\n"},
      {{"/C", "--name", "--align=8192"}, ": --align: '8192' is not a power of two from 1 to 4096\n"},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& [extra, message] : cases) {
      std::vector<std::string> args = {missing};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(run(k, args), fails(name + message)) << testing::PrintToString(args);
    }
  }
}

// The names a file gives, and standard input's.
TEST_F(Source, NamesFromFiles) {
  const std::string d = dir_;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    const Result r = run(k, {"-", "/C", "--name"}, piped("A"));
    EXPECT_EQ(r, ok("/* -, from 0x0 */\n#if defined(__cplusplus) && __cplusplus >= 201703L\n"
                    "inline const unsigned char standard_input[] = {\n#else\n"
                    "static const unsigned char standard_input[] = {\n#endif\n\t0x41,\n};\n"
                    "#if defined(__cplusplus) && __cplusplus >= 201703L\ninline const unsigned int standard_input_len = 1;\n"
                    "#else\nstatic const unsigned int standard_input_len = 1;\n#endif\n"));
    Options o;
    o.cwd = d;
    file("3d-model.bin", "xy");
    file("for", "z");
    EXPECT_NE(run(k, {"3d-model.bin", "/C", "--name"}, o).out.find(" _3d_model_bin[2] = {\n"), std::string::npos);
    const std::string keyword = run(k, {"for", "/C", "--name", "--string"}, o).out;
    EXPECT_EQ(keyword.rfind("/* for, 1 byte from 0x0 */\n", 0), 0u) << keyword;
    EXPECT_NE(keyword.find("\ninline const unsigned char for_[2] =\n#else\n"), std::string::npos) << keyword;
    EXPECT_NE(keyword.find("#endif\n\t\"z\"\n;\n"), std::string::npos) << keyword;
  }
}

}  // namespace
