// End to end: whole declarations (/C --name) at every size where their form
// changes, in every form (the list, the string, #embed; in a header of its
// own or declared and defined apart), compiled by GCC and Clang in the
// standards of C and C++ with every warning an error, two units in a
// program that compares the bytes with the file's. What Microsoft's
// compilers and any others see is read through their preprocessors: each
// literal held to Microsoft's limits, each view compiled and run too.
#include <cstring>
#include <sstream>

#include "assemblers.h"
#include "jobs.h"

namespace {

struct Build {
  std::string compiler, standard;
  bool cxx;
};

// Every byte value, runs of trigraphs and question marks, quotes,
// backslashes and octal digits after escapes, then random bytes: n of them.
std::string asset(std::size_t n) {
  std::string pattern;
  for (int b = 0; b < 256; ++b) pattern += char(b);
  pattern += "?\?=?\?/?\?'?\?(?\?)?\?!?\?<?\?>?\?-?\?\?=?\?\\\\\"\"\\x41\"?";
  pattern += std::string(2, '\0') + "7\0017\x1f" "8\x7f" "0123456789\n";
  std::string s;
  std::uint32_t x = 2463534242u;
  while (s.size() < n) {
    s += pattern;
    for (int k = 0; k < 300; ++k) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      s += char(x >> 24);
    }
  }
  s.resize(n);
  return s;
}

// The program of two units: main.c and other.c (or .cpp) include decl.h;
// it exits 0 when blob holds the bytes of the file from the offset it is
// given, blob_len their count, and the other unit sees them too. -D asks
// for more: ONE_COPY, the other unit's blob is this one; EXPECTED_SIZE, the
// array's size; NUL_AFTER, a NUL after the bytes; ALIGN, the address.
const std::string check_main = R"(#include "decl.h"
#include <stdio.h>
#include <stdlib.h>
#include <stdint.h>
const unsigned char* other(void);
unsigned long long other_len(void);
int main(int argc, char** argv) {
  FILE* f = fopen(argv[1], "rb");
  const long offset = argc > 2 ? atol(argv[2]) : 0;
  unsigned long long n = 0;
  int c = 0;
  if (f == NULL || fseek(f, offset, SEEK_SET) != 0) return 9;
  while (n < blob_len && (c = fgetc(f)) != EOF) {
    if (blob[n] != (unsigned char)c) return 2;
    ++n;
  }
  if (n != blob_len || other_len() != n) return 3;
  if (argc <= 2 && fgetc(f) != EOF) return 10;
  if (n > 0 && other()[n - 1] != blob[n - 1]) return 6;
#ifdef ONE_COPY
  if (other() != blob) return 5;
#endif
#ifdef EXPECTED_SIZE
  if (sizeof blob != EXPECTED_SIZE) return 7;
#endif
#ifdef NUL_AFTER
  if (blob[n] != 0) return 8;
#endif
#ifdef ALIGN
  if ((uintptr_t)blob % ALIGN != 0) return 4;
#endif
  return 0;
}
)";
const std::string check_other = R"(#include "decl.h"
const unsigned char* other(void) { return blob; }
unsigned long long other_len(void) { return blob_len; }
)";

// The units of the check program in a folder, and the command that builds
// it there with -D's and runs it on the file from offset.
std::string check_command(const Build& b, const std::string& defines, const std::string& units,
                          const std::string& file, const std::string& run_args) {
  const std::string program = "check-" + b.compiler + "-" + b.standard;
  // The check program's own counts are long long, which C90 and C++98 lack.
  const bool old = b.standard == "c89" || b.standard == "c++98";
  const bool clang = b.compiler.rfind("clang", 0) == 0;
  return b.compiler + " -std=" + b.standard +
         " -Wall -Wextra -Wpedantic -pedantic-errors -Wconversion -Wshadow -Wundef -Werror -O0 " +
         (clang ? "-Wmissing-variable-declarations " : "") + (old ? "-Wno-long-long " : "") + defines + " -o " +
         program + " " + units + " && ./" + program + " " + file + run_args;
}

void write_units(const std::string& folder, bool definition) {
  for (const char* ext : {".c", ".cpp"}) {
    for (const auto& [name, text] : {std::pair{"main", check_main}, std::pair{"other", check_other}}) {
      const std::string path = folder + "/" + name + ext;
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
      close(fd);
    }
    if (definition) {
      const std::string path = folder + "/def" + ext, text = "#include \"def.h\"\n";
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      EXPECT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
      close(fd);
    }
  }
}

class Declarations : public Files {};

// The sizes where a form changes: none, one, C99's longest literal and one
// more, Microsoft's longest and past it, and a few MiB (only as a string:
// a list of them takes compilers many seconds).
const std::vector<std::size_t> sizes = {0, 1, 4095, 4096, 65534, 65535, 65536, std::size_t(3) << 20};

struct Form {
  std::string name;
  std::vector<std::string> args;
  bool split;  // --header for decl.h, --definition for def.h
  bool string;
  unsigned align;
};
const std::vector<Form> forms = {
    {"list", {}, false, false, 0},
    {"list, split", {"--align=16"}, true, false, 16},
    {"string", {"--string"}, false, true, 0},
    {"string, split", {"--string", "--align=64"}, true, true, 64},
    {"embed", {"--embed=asset.bin", "--align=4096"}, false, true, 4096},
    {"embed, split", {"--embed=asset.bin"}, true, true, 0},
};

std::vector<Build> builds_here() {
  std::vector<Build> builds;
  for (const auto& [c, standards] :
       {std::pair{"gcc", "c89 c99 c11 c17 c2x"}, std::pair{"clang", "c89 c99 c11 c17 c2x"},
        std::pair{"clang-19", "c89 c17 c23"}}) {
    if (!have(c)) continue;
    std::istringstream words(standards);
    for (std::string s; words >> s;) builds.push_back({c, s, false});
  }
  for (const auto& [c, standards] : {std::pair{"g++", "c++98 c++11 c++14 c++17 c++20 c++2b"},
                                     std::pair{"clang++", "c++98 c++11 c++14 c++17 c++20 c++2b"},
                                     std::pair{"clang++-19", "c++23"}}) {
    if (!have(c)) continue;
    std::istringstream words(standards);
    for (std::string s; words >> s;) builds.push_back({c, s, true});
  }
  return builds;
}

// Every size in every form, each with a share of the builds in turn (every
// build sees every form at two sizes at least), and the range's form: from
// an offset, which #embed takes as its compiler's offset. Each form reads
// back as the bytes.
TEST_F(Declarations, EverySizeInEveryFormCompilesAndHoldsTheFile) {
  const std::vector<Build> builds = builds_here();
  if (builds.empty()) GTEST_SKIP() << "no C or C++ compiler here";
  std::vector<Job> jobs;
  for (std::size_t si = 0; si < sizes.size(); ++si) {
    const std::size_t n = sizes[si];
    const std::string data = asset(n);
    for (std::size_t fi = 0; fi < forms.size(); ++fi) {
      const Form& form = forms[fi];
      if (n > (1u << 20) && !form.string) continue;
      if ((si * forms.size() + fi) % std::size_t(sweep_step()) != 0) continue;  // under an emulator, a share
      const std::string folder = dir_ + "/s" + std::to_string(n) + "f" + std::to_string(fi);
      ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
      file(folder.substr(dir_.size() + 1) + "/asset.bin", data);
      const std::string& k = (si + fi) % 2 ? k16 : k32;
      std::vector<std::string> args = {folder + "/asset.bin", "/C", "--name=blob"};
      args.insert(args.end(), form.args.begin(), form.args.end());
      auto write = [&](const std::string& out, const char* linkage) {
        std::vector<std::string> a = args;
        if (*linkage != '\0') a.push_back(linkage);
        a.push_back("--output=" + folder + "/" + out);
        ASSERT_EQ(run(k, a), ok("")) << testing::PrintToString(a);
      };
      write("decl.h", form.split ? "--header" : "");
      if (form.split) write("def.h", "--definition");
      // The dump parser reads the bytes back from every form that holds them.
      const Result back = run(k32, {folder + (form.split ? "/def.h" : "/decl.h"), "--reverse"});
      EXPECT_TRUE(back == ok(data)) << "--reverse of " << n << " bytes, " << form.name << ": " << back.err;
      write_units(folder, form.split);
      const std::size_t expected = form.string ? n + 1 : std::max<std::size_t>(n, 1);
      for (std::size_t b = 0; b < builds.size(); ++b) {
        if ((b + si + fi) % 4 != 0) continue;
        const Build& build = builds[b];
        const bool inline_variable =
            build.cxx && build.standard != "c++98" && build.standard != "c++11" && build.standard != "c++14";
        std::string defines = "-DEXPECTED_SIZE=" + std::to_string(expected);
        if (form.string) defines += " -DNUL_AFTER";
        if (form.split || inline_variable) defines += " -DONE_COPY";
        if (form.align != 0) defines += " -DALIGN=" + std::to_string(form.align);
        const std::string ext = build.cxx ? ".cpp" : ".c";
        const std::string units = "main" + ext + " other" + ext + (form.split ? " def" + ext : "");
        jobs.push_back({folder, check_command(build, defines, units, "asset.bin", ""),
                        build.compiler + " -std=" + build.standard + ", " + std::to_string(n) + " bytes, " + form.name});
      }
    }
  }
  // A range from an offset, as a string and by #embed.
  const std::string range = dir_ + "/range";
  ASSERT_EQ(mkdir(range.c_str(), 0755), 0);
  file("range/asset.bin", asset(70000));
  ASSERT_EQ(run(k32, {range + "/asset.bin", "/C", "--name=blob", "--embed=asset.bin", "--skip=1000", "--length=5000",
                      "--output=" + range + "/decl.h"}),
            ok(""));
  write_units(range, false);
  for (const Build& build : builds) {
    const std::string ext = build.cxx ? ".cpp" : ".c";
    jobs.push_back({range, check_command(build, "-DEXPECTED_SIZE=5001 -DNUL_AFTER", "main" + ext + " other" + ext,
                                         "asset.bin", " 1000"),
                    build.compiler + " -std=" + build.standard + ", 5000 bytes from 1000 by --embed"});
  }
  const std::vector<Result> results = run_jobs(dir_, jobs);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    EXPECT_EQ(results[i].status, 0) << jobs[i].what << "\n" << jobs[i].command << "\n" << results[i].out;
  }
}

// The string literals of preprocessed C: for each run of adjacent ones
// (one literal after concatenation), the longest piece in characters of
// source and the bytes of the whole with its NUL. Escapes are read as C
// reads them; a line of the preprocessor's own (# 1 "file") is passed over.
struct Literal {
  std::size_t longest_piece = 0, bytes = 0;
};
std::vector<Literal> literals_of(const std::string& text) {
  std::vector<Literal> found;
  bool joining = false;  // only blanks since the last literal
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#' && (i == 0 || text[i - 1] == '\n')) {
      i = text.find('\n', i);
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
      continue;
    }
    if (c == '\'') {  // a character constant, not a literal
      for (++i; i < text.size() && text[i] != '\''; ++i) i += text[i] == '\\';
      ++i;
      joining = false;
      continue;
    }
    if (c != '"') {
      ++i;
      joining = false;
      continue;
    }
    const std::size_t start = ++i;
    std::size_t bytes = 0;
    while (i < text.size() && text[i] != '"') {
      if (text[i] != '\\') {
        ++i;
      } else if (text[i + 1] >= '0' && text[i + 1] <= '7') {
        std::size_t k = i + 1;
        while (k < i + 4 && text[k] >= '0' && text[k] <= '7') ++k;
        i = k;
      } else if (text[i + 1] == 'x') {
        i += 2;
        while (std::isxdigit(static_cast<unsigned char>(text[i]))) ++i;
      } else {
        i += 2;
      }
      ++bytes;
    }
    const std::size_t piece = i - start;
    ++i;
    if (!joining) found.push_back({0, 1});
    found.back().longest_piece = std::max(found.back().longest_piece, piece);
    found.back().bytes += bytes;
    joining = true;
  }
  return found;
}

TEST(LiteralsOf, ReadsPiecesEscapesAndRuns) {
  const auto l = literals_of("# 1 \"x.h\"\nchar a[] = \"ab\\101\\x41\\n\" \"\\\"\" 'x' \"\";\n");
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[0].bytes, 7u);  // a b A A \n " and the NUL
  EXPECT_EQ(l[0].longest_piece, 12u);
  EXPECT_EQ(l[1].bytes, 1u);
}

// What the compilers that are neither GCC nor Clang see, through their
// preprocessors' macros: Microsoft's by clang-cl (Visual Studio 2019's C
// and C++, 2022's C++), any other by GCC's preprocessor without its own
// macros. Microsoft's views keep to its limits, 16,380 bytes a piece and
// 65,535 a literal (2022's C++: any), and Visual C++ 2019 is told at a
// string past them that it cannot take it; each view, compiled by GCC,
// holds the bytes, and clang-cl takes Microsoft's with Clang's warnings.
TEST_F(Declarations, EveryCompilersViewKeepsToItsLimitsAndHoldsTheFile) {
  struct View {
    std::string name, preprocess;
    bool cxx, msvc;
    std::size_t most;  // the longest literal, its NUL among its bytes; 0: any
  };
  std::vector<View> views;
  if (have("clang-cl-14")) {
    views.push_back({"Visual C 2019", "clang-cl-14 /nologo /E /TC", false, true, 65535});
    views.push_back({"Visual C++ 2019", "clang-cl-14 /nologo /E /TP -fms-compatibility-version=19.29", true, true,
                     65535});
    views.push_back({"Visual C++ 2022", "clang-cl-14 /nologo /E /TP -fms-compatibility-version=19.30", true, true, 0});
  }
  // clang-cl compiles what it sees there too, with Clang's warnings.
  const auto compiled = [](const View& v) {
    std::string c = v.preprocess;
    c.replace(c.find(" /E "), 4, " /c /W4 /WX -Wpedantic -Wmissing-variable-declarations ");
    return c;
  };
  // Microsoft's C++ as it is by default, __cplusplus of 1997 and the
  // standard in _MSVC_LANG: by clang-cl told so, or through GCC's
  // preprocessor of C (GCC builds it without Microsoft's alignment, which it
  // does not know). As in C++17, one copy of the array for the program.
  const std::string msvc_default = "Visual C++ 2022 without /Zc:__cplusplus";
  if (have("clang-cl-14")) {
    views.push_back({msvc_default,
                     "clang-cl-14 /nologo /E /TP /std:c++17 -fms-compatibility-version=19.30 "
                     "-Wno-builtin-macro-redefined /U__cplusplus /D__cplusplus=199711L",
                     true, true, 0});
  } else if (have("gcc")) {
    views.push_back({msvc_default,
                     "gcc -undef -E -P -x c -D_MSC_VER=1930 -D_MSVC_LANG=201703L -D__cplusplus=199711L", true, true, 0});
  }
  if (have("gcc")) views.push_back({"another C", "gcc -std=c99 -undef -E -P -x c", false, false, 0});
  if (have("g++")) views.push_back({"another C++", "g++ -std=c++17 -undef -E -P -x c++", true, false, 0});
  if (views.empty() || !have("gcc") || !have("g++")) GTEST_SKIP() << "no clang-cl, gcc or g++ here";
  // Each kind in one header, or declared and defined apart.
  const std::vector<std::pair<std::string, std::vector<std::string>>> kinds = {
      {"string", {"--string"}}, {"split", {"--string", "--align=32"}}, {"embed", {"--embed=asset.bin"}}};
  std::vector<Job> jobs;
  std::vector<std::string> expected_errors, seen;  // seen: the view whose literals are held to the limits
  for (std::size_t n : {std::size_t(4095), std::size_t(4096), std::size_t(65534), std::size_t(65535),
                        std::size_t(1) << 20}) {
    const std::string folder = "v" + std::to_string(n), path = dir_ + "/" + folder;
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    file(folder + "/asset.bin", asset(n));
    for (const auto& kind_args : kinds) {
      const std::string& kind = kind_args.first;
      const std::vector<std::string>& args = kind_args.second;
      const bool split = kind == "split";
      auto write = [&](const std::string& out, const std::string& linkage) {
        std::vector<std::string> a = {path + "/asset.bin", "/C", "--name=blob", "--output=" + path + "/" + out};
        a.insert(a.end(), args.begin(), args.end());
        if (!linkage.empty()) a.push_back(linkage);
        ASSERT_EQ(run(k32, a), ok(""));
        file(folder + "/" + out + ".in", "#include \"" + out + "\"\n");
      };
      write(kind + ".h", split ? "--header" : "");
      if (split) write(kind + "-def.h", "--definition");
      for (std::size_t v = 0; v < views.size(); ++v) {
        const View& view = views[v];
        const std::string own = kind + std::to_string(v), what = view.name + ", " + std::to_string(n) + " bytes, " + kind;
        const bool refused = view.cxx && view.msvc && view.most != 0 && n > 65534;
        // The views in a folder of their own, as decl.h (and def.h), and the
        // program built there of the units, by GCC as they are.
        std::string command = "mkdir " + own + " && cd " + own + " && " + view.preprocess + " ../" + kind +
                              (split ? "-def" : "") + ".h.in > " + (split ? "def.h" : "decl.h");
        if (split) command += " && " + view.preprocess + " ../" + kind + ".h.in > decl.h";
        const std::string ext = view.cxx ? ".cpp" : ".c";
        if (view.msvc && !refused && view.preprocess.rfind("clang-cl", 0) == 0) {
          for (const std::string& unit : {kind + ".h.in", kind + "-def.h.in"}) {
            if (split || unit == kind + ".h.in") command += " && " + compiled(view) + " /Fou.obj ../" + unit;
          }
        }
        if (!refused) {
          command += " && cp ../main" + ext + " ../other" + ext + " . && echo '#include \"def.h\"' > def" + ext +
                     " && " + (view.cxx ? "g++" : "gcc") + " -w -O0 -DNUL_AFTER" +
                     (view.name == msvc_default ? " -DONE_COPY '-D__declspec(x)='" : "") + " -o check main" + ext +
                     " other" + ext +
                     (split ? " def" + ext : "") + " && ./check ../asset.bin";
        }
        jobs.push_back({path, command, what});
        expected_errors.push_back(refused ? "\"blob: Visual C++ before 2022 takes no string literal of more than "
                                            "65,535 bytes: write it as a list, without --string\""
                                          : "");
        seen.push_back(view.msvc && !refused ? path + "/" + own + "/" + (split ? "def.h" : "decl.h") : "");
      }
      // One program of both languages of one compiler: the definition in
      // one, the units that include the declarations in the other, each
      // from its own view, read the same bytes.
      for (const auto& [c_view, cxx_view] : {std::pair{"Visual C 2019", "Visual C++ 2022"},
                                             std::pair{"another C", "another C++"}}) {
        const auto find = [&](const std::string& name) {
          return std::find_if(views.begin(), views.end(), [&](const View& v) { return v.name == name; });
        };
        if (!split || find(c_view) == views.end() || find(cxx_view) == views.end()) continue;
        for (const bool c_defines : {true, false}) {
          const View& def = *find(c_defines ? c_view : cxx_view);
          const View& decl = *find(c_defines ? cxx_view : c_view);
          const std::string own = std::string("mixed") + (c_defines ? "c" : "cxx") + std::to_string(jobs.size()),
                            ext = decl.cxx ? ".cpp" : ".c", def_ext = def.cxx ? ".cpp" : ".c";
          jobs.push_back({path,
                          "mkdir " + own + " && cd " + own + " && " + def.preprocess + " ../split-def.h.in > def" +
                              def_ext + " && " + decl.preprocess + " ../split.h.in > decl.h && cp ../main" + ext +
                              " ../other" + ext + " . && " + (def.cxx ? "g++" : "gcc") +
                              " -w -c '-D__declspec(x)=' def" + def_ext + " && " + (decl.cxx ? "g++" : "gcc") +
                              " -w -O0 -DNUL_AFTER -DONE_COPY -o check main" + ext + " other" + ext +
                              " def.o && ./check ../asset.bin",
                          def.name + "'s definition, " + decl.name + "'s declarations, " + std::to_string(n) + " bytes"});
          expected_errors.push_back("");
          seen.push_back("");
        }
      }
    }
    write_units(path, false);
  }
  const std::vector<Result> results = run_jobs(dir_, jobs);
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!expected_errors[i].empty()) {
      EXPECT_NE(results[i].status, 0) << jobs[i].what;
      EXPECT_NE(results[i].out.find(expected_errors[i]), std::string::npos) << jobs[i].what << "\n" << results[i].out;
      continue;
    }
    EXPECT_EQ(results[i].status, 0) << jobs[i].what << "\n" << jobs[i].command << "\n" << results[i].out;
  }
  // Every literal of Microsoft's views within its limits.
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (seen[i].empty()) continue;
    const bool any_length = jobs[i].what.rfind("Visual C++ 2022", 0) == 0;
    const std::string text = slurp(open(seen[i].c_str(), O_RDONLY));
    // Rows that their literals fill without a NUL, as C allows, with
    // Microsoft's warning of them in /W4 (C4295) set aside around them.
    if (const std::size_t rows = text.find("_rows["); rows != std::string::npos) {
      const std::size_t aside = text.rfind("#pragma warning(disable: 4295)", rows);
      EXPECT_TRUE(aside != std::string::npos && text.rfind("#pragma warning(push)", aside) != std::string::npos)
          << jobs[i].what;
      const std::size_t close = text.find("\n};\n", rows);
      EXPECT_EQ(text.find_first_not_of(" \n", close + 3), text.find("#pragma warning(pop)", rows)) << jobs[i].what;
    }
    std::size_t literals = 0;
    for (const Literal& l : literals_of(text)) {
      EXPECT_LE(l.longest_piece, 16380u) << jobs[i].what;
      if (!any_length) {
        EXPECT_LE(l.bytes, 65535u) << jobs[i].what;
      }
      ++literals;
    }
    EXPECT_GT(literals, 0u) << jobs[i].what;
  }
}

// Where #embed is taken: by Clang 19 in C (C23 and before), where the
// compiler finds the file; the string by Clang 19 in C++, by GCC 12, which
// has no #embed, and where the file is not there. Told by what each one's
// preprocessor leaves: the numbers of #embed, or the string.
TEST_F(Declarations, EmbedWhereItWorks) {
  const std::string d = dir_ + "/embed";
  ASSERT_EQ(mkdir(d.c_str(), 0755), 0);
  const std::string data = asset(5000);
  file("embed/asset.bin", data);
  for (const std::string name : {"asset.bin", "missing.bin"}) {
    ASSERT_EQ(run(k32, {d + "/asset.bin", "/C", "--name=blob", "--embed=" + name, "--output=" + d + "/" + name + ".h"}),
              ok(""));
    file("embed/" + name + ".c", "#include \"" + name + ".h\"\n");
    struct Case {
      std::string compiler;
      bool embedded;
    };
    for (const Case& c : {Case{"clang-19 -std=c23", true}, Case{"clang-19 -std=c99", true},
                          Case{"clang++-19 -std=c++23 -x c++", false}, Case{"gcc -std=c2x", false},
                          // GCC 15 has __has_embed in C89 too, where __STDC_VERSION__ is not defined.
                          Case{"gcc -std=c89 -Wundef -Werror '-D__has_embed(x)=0'", false},
                          Case{"clang -std=c2x", false}}) {
      if (!have(c.compiler.substr(0, c.compiler.find(' ')))) continue;
      const Result r = run("/bin/sh", {"-c", "cd " + d + " && " + c.compiler + " -E -P " + name + ".c"});
      ASSERT_EQ(r.status, 0) << c.compiler << "\n" << r.err;
      const std::vector<Literal> literals = literals_of(r.out);
      const bool embedded = c.embedded && name == "asset.bin";
      if (embedded) {
        EXPECT_TRUE(literals.empty()) << c.compiler << " " << name;
        EXPECT_NE(r.out.find("blob[5001] = {0, 1, 2, 3,"), std::string::npos) << c.compiler << " " << name;
      } else {
        ASSERT_EQ(literals.size(), 1u) << c.compiler << " " << name << "\n" << r.out.substr(0, 300);
        EXPECT_EQ(literals[0].bytes, 5001u) << c.compiler << " " << name;
      }
    }
  }
}

// Without a name, #embed and the assemblers' includes name the file by its
// full name; standard input needs one given.
TEST_F(Declarations, IncludedByTheFullName) {
  SKIP_REST_UNDER_EMULATOR("the emulator's full names are not this system's");
  const std::string data = file("full.bin", "abc");
  const std::string embed = run(k32, {data, "/C", "--name=blob", "--embed"}).out;
  EXPECT_NE(embed.find("#embed \"" + data + "\" limit(3) suffix(,)\n"), std::string::npos) << embed;
  Options o;
  o.cwd = dir_;
  EXPECT_EQ(run(k16, {"full.bin", "--asm=gas", "--incbin"}, o), ok("/* 0x0 */\n\t.incbin\t\"" + data + "\"\n"));
  EXPECT_EQ(run(k32, {"-", "/A", "--incbin=full.bin", "--name=blob"}, piped("abc")),
            ok("; 0H\nblob:\n\tINCBIN\t\"full.bin\"\nblob_len: EQU 3\n"));
}

// From a pipe a string is held until its count tells its form: the form of
// the file of the same bytes, and up to 65,534 bytes its size too; past
// them, the form of a count not known, which the compiler counts.
TEST_F(Declarations, APipeTakesTheFormOfItsCount) {
  for (const std::size_t n : {std::size_t(5000), std::size_t(70000)}) {
    const std::string data = asset(n), path = file("piped.bin", data);
    std::string from_file = run(k32, {path, "/C", "--name=blob", "--string"}).out;
    const Result from_pipe = run(k32, {"-", "/C", "--name=blob", "--string"}, piped(data));
    from_file.replace(3, path.size(), "-");
    if (n > 65534) {
      for (const auto& [known, unknown] : {std::pair{"70000 bytes from", "from"}, std::pair{"[70001]", "[]"},
                                           std::pair{"_rows[18][4095]", "_rows[][4095]"}}) {
        for (std::size_t at; (at = from_file.find(known)) != std::string::npos;) {
          from_file.replace(at, std::strlen(known), unknown);
        }
      }
    }
    EXPECT_EQ(from_pipe, ok(from_file)) << n;
  }
}

}  // namespace
