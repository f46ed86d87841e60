// End to end: the C and C++ sources the program writes, checked by the
// compilers that read them. Each declaration goes into a header that two
// units of one program include; the program compares the array with the
// file, and checks its length and its alignment. In C++17 and later the two
// units see one array, not a copy each.
#include <random>

#include "assemblers.h"

namespace {

struct Build {
  std::string compiler, standard;
  bool cxx;
};

std::string check_program(const std::string& name, unsigned align, bool cxx, bool nul);
std::string other_unit(const std::string& name, bool cxx);

class Source : public Files {
 protected:
  // Compiles decl.h into the check program in the build's language and
  // standard, and runs it on the file that the array should hold.
  static Result build_and_check(const Build& build, const std::string& name, unsigned align, bool nul,
                                const std::string& data_file) {
    const std::string ext = build.cxx ? ".cpp" : ".c";
    file("main" + ext, check_program(name, align, build.cxx, nul));
    file("other" + ext, other_unit(name, build.cxx));
    return run("/bin/sh", {"-c", "cd " + dir_ + " && " + build.compiler + " -std=" + build.standard +
                                     " -Wall -Wextra -Werror -O0 -o check main" + ext + " other" + ext +
                                     " && ./check " + data_file});
  }
};

// Two units including decl.h; the program exits 0 when the array holds the
// bytes of the file it is given, NAME_len their count, the array's size that
// count (one more with the NUL of a string), and the address is a multiple
// of align.
std::string check_program(const std::string& name, unsigned align, bool cxx, bool nul) {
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
         "  if (sizeof " + name + " != n + " + (nul ? "1" : "0") + ") return 7;\n"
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
    builds.push_back({c, std::string(c) == "g++" ? "c++98" : "gnu++03", true});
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
      const bool nul = files[fi].second.empty() || (!form.args.empty() && form.args[0] == "--string");
      const Result r = build_and_check(build, id, form.align, nul, files[fi].first);
      EXPECT_EQ(r.status, 0) << build.compiler << " -std=" << build.standard << " " << testing::PrintToString(args)
                             << "\n" << r.err << r.out;
      ++built;
    }
  }
  EXPECT_EQ(built, int(builds.size() * files.size()));
}

// Files whose reported size is not what they hold: /proc's say 0, /sys's
// 4096, and a file may grow or shrink once asked. The declaration's size is
// the count it holds: the reported one only where the file has that many
// bytes, and then no more are read; else none, so that the compiler counts.
// A file cut short after that is a failed read.
TEST_F(Source, DeclaredSizeIsTheCountWritten) {
  SKIP_REST_UNDER_EMULATOR("a preloaded library cannot change the size its programs are told");
  struct Case {
    std::size_t real;
    long long reported, end_after;
    std::size_t holds;  // the first bytes of the file, declared
    bool sized;         // the reported size holds
  };
  const std::vector<Case> cases = {
      {23, 4096, -1, 23, false}, {135, 0, -1, 135, false}, {1000, 900, -1, 900, true}, {1000, 1000, 608, 608, true}};
  std::vector<Build> builds;
  if (have("gcc")) builds.push_back({"gcc", "c99", false});
  if (have("clang++")) builds.push_back({"clang++", "c++17", true});
  if (builds.empty()) GTEST_SKIP() << "no C or C++ compiler here";
  std::mt19937 rng(5);
  for (const Case& c : cases) {
    std::string data(c.real, '\0');
    for (char& b : data) b = char(rng());
    const std::string path = file("sized.bin", data), held = file("held.bin", data.substr(0, c.holds));
    const bool cut = c.end_after >= 0;
    for (const bool string_form : {false, true}) {
      for (const auto& k : {k16, k32}) {
        Options o;
        o.env = {std::string("LD_PRELOAD=") + FAKE_SIZE_PATH, "KLIMP_STAT_SIZE=" + std::to_string(c.reported),
                 "KLIMP_END_AFTER=" + std::to_string(c.end_after)};
        const char* asan = std::getenv("ASAN_OPTIONS");
        o.env.push_back(std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") +
                        "verify_asan_link_order=0");
        std::vector<std::string> args = {path, "/C", "--name=blob"};
        if (string_form) args.push_back("--string");
        const Result r = run(k, args, o);
        // What the program writes for the bytes declared: from a file of
        // them, or from a pipe, which has no size; the comment names the file.
        const std::string source = cut ? path : c.sized ? held : "-";
        args[0] = source;
        std::string expected = run(k, args, piped(data.substr(0, c.holds))).out;
        expected.replace(3, source.size(), path);
        const std::string what = std::to_string(c.real) + " bytes, said " + std::to_string(c.reported) + " " + k +
                                 (string_form ? " --string" : "");
        if (cut) {
          // The head declares the file's size; the lines up to the cut follow.
          EXPECT_EQ(r.status, 1) << what;
          EXPECT_EQ(r.err, "Can't read " + path + " .\n") << what;
          const std::string full = run(k, args).out;
          EXPECT_EQ(full.substr(0, r.out.size()), r.out) << what;
          EXPECT_NE(r.out.find(string_form ? " blob[1001] =\n" : " blob[1000] = {\n"), std::string::npos) << what;
          EXPECT_GT(2 * r.out.size(), full.size()) << what;
          continue;
        }
        EXPECT_EQ(r, ok(expected)) << what;
        file("decl.h", r.out);
        const Build& build = builds[(string_form ? 1 : 0) % builds.size()];
        const Result checked = build_and_check(build, "blob", 1, string_form, "held.bin");
        EXPECT_EQ(checked.status, 0) << build.compiler << " " << what << "\n" << checked.err << checked.out;
      }
    }
  }
}

// Microsoft's compilers, which have no GNU attribute, align the array too:
// by alignas and _Alignas where the language has them, else by their own
// __declspec. Checked by clang-cl in Microsoft's manner, as far as the
// compiler goes: the size and the alignment it gives the array.
TEST_F(Source, AlignedForMicrosoftCompilers) {
  if (!have("clang-cl-14")) GTEST_SKIP() << "no clang-cl here";
  file("five", "\x01\x02\x03\x04\x05");
  file("check.c",
       "#include \"decl.h\"\n"
       "typedef char alignment_check[__alignof(blob) == 64 ? 1 : -1];\n"
       "typedef char size_check[sizeof blob == 5 ? 1 : -1];\n"
       "int first(void) { return blob[0]; }\n");
  for (const std::string language : {"/TC /clang:-std=c89", "/TC /clang:-std=c99", "/TC /clang:-std=c11",
                                     "/TP /clang:-std=c++98", "/TP /clang:-std=c++11", "/TP /clang:-std=c++17"}) {
    for (const auto& k : {k16, k32}) {
      ASSERT_EQ(run(k, {dir_ + "/five", "/C", "--name=blob", "--align=64", "--output=" + dir_ + "/decl.h"}), ok(""));
      const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && clang-cl-14 /nologo /W4 /WX /Zs " + language +
                                                 " check.c"});
      EXPECT_EQ(r, ok("")) << language << " " << k;
    }
  }
}

// What is no C: a name that is no identifier, the options in another mode,
// an alignment that is no power of two.
TEST_F(Source, RefusedOptions) {
  const std::string missing = dir_ + "/missing";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/C", "--name=2fast"}, ": --name: '2fast' is not an identifier: letters, digits and _, and no digit first\n"},
      {{"/C", "--name=int"}, ": --name: 'int' means something else to C and C++\n"},
      {{"--name"}, ": --name is for the C initializer (/C) and the listings (/A, /M, --asm)\n"},
      {{"/A", "--string"}, ": --string is for the C initializer, /C\n"},
      {{"/C", "--align=16"}, ": --align needs --name\n"},
      {{"/C", "--name", "--align=24"}, ": --align: '24' is not a power of two from 1 to 4096\n"},
      {{"/C", "--name", "--align=8192"}, ": --align: '8192' is not a power of two from 1 to 4096\n"},
      {{"/C", "--embed"}, ": --embed needs --name\n"},
      {{"/C", "--name", "--embed="}, ": --embed= needs the name the file is read by\n"},
      {{"/C", "--name", "--embed=a\"b"}, ": --embed: 'a\"b' holds '\"', '\\' or a control character, which the source "
                                         "cannot\n"},
      {{"/C", "--name", "--header", "--definition"}, ": --definition cannot be given with --header\n"},
      {{"/C", "--name", "--definition", "--header"}, ": --header cannot be given with --definition\n"},
      {{"/C", "--incbin"}, ": --incbin is for the listings (/A, /M, --asm)\n"},
      {{"--header"}, ": --header is for the C initializer, /C\n"},
      {{"/A", "--incbin", "/S1"}, ": --incbin: pasmo and z80asm include whole files: /A and --asm=defb take no /S, /E, "
                                  "/B, --skip or --length with it (nasm's DB, /M, does)\n"},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& [extra, message] : cases) {
      std::vector<std::string> args = {missing};
      args.insert(args.end(), extra.begin(), extra.end());
      EXPECT_EQ(run(k, args), fails(name + message)) << testing::PrintToString(args);
    }
    EXPECT_EQ(run(k, {"-", "/C", "--name", "--embed"}),
              fails(name + ": --embed: standard input has no name to be read by: give it one, --embed=PATH\n"));
    EXPECT_EQ(run(k, {"-", "--asm=gas", "--incbin"}),
              fails(name + ": --incbin: standard input has no name to be read by: give it one, --incbin=PATH\n"));
  }
}

// The names a file gives, and standard input's.
TEST_F(Source, NamesFromFiles) {
  const std::string d = dir_;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    const Result r = run(k, {"-", "/C", "--name"}, piped("A"));
    const std::string cxx17 =
        "#if defined(__cplusplus) && (__cplusplus >= 201703L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201703L))\n";
    EXPECT_EQ(r, ok("/* -, from 0x0 */\n" + cxx17 + "inline const unsigned char standard_input[] = {\n#else\n" +
                    "static const unsigned char standard_input[] = {\n#endif\n\t0x41,\n};\n" + cxx17 +
                    "inline const unsigned int standard_input_len = 1;\n" +
                    "#else\nstatic const unsigned int standard_input_len = 1;\n#endif\n"));
    Options o;
    o.cwd = d;
    file("3d-model.bin", "xy");
    file("for", "z");
    EXPECT_NE(run(k, {"3d-model.bin", "/C", "--name"}, o).out.find(" _3d_model_bin[2] = {\n"), std::string::npos);
    const std::string keyword = run(k, {"for", "/C", "--name", "--string"}, o).out;
    EXPECT_EQ(keyword.rfind("/* for, 1 byte from 0x0 */\n", 0), 0u) << keyword;
    EXPECT_NE(keyword.find("\ninline const unsigned char _for[2] =\n#else\n"), std::string::npos) << keyword;
    EXPECT_NE(keyword.find("#endif\n\t\"z\"\n;\n"), std::string::npos) << keyword;
  }
}

}  // namespace

namespace {

// Every listing, assembled by each assembler that reads it, gives exactly
// the file's bytes; with --name, a line after it that uses NAME_len gives
// the count too. The 16-bit edition's lines are of other widths, which a
// dialect's limit may cut into several.
TEST_F(Source, ListingsAssembleIntoTheFile) {
  std::mt19937 rng(77);
  std::string random(3000, '\0'), big(100 << 10, '\0'), all;
  for (char& c : random) c = char(rng());
  for (char& c : big) c = char(rng());
  for (int b = 0; b < 256; ++b) all += char(b);
  const std::vector<std::pair<std::string, std::string>> files = {
      {"random.bin", random}, {"empty.bin", ""}, {"all.bin", all}, {"big.bin", big}};
  int missing = 0, assembled = 0;
  for (const Assembler& a : assemblers) {
    if (!have(a.tool)) {
      ++missing;
      continue;
    }
    for (const auto& [name, whole] : files) {
      const std::string data = whole.substr(0, std::min(whole.size(), a.most));
      const std::string path = file(name, data);
      for (bool named : {false, true}) {
        const bool sixteen = (assembled % 2) != 0;
        std::vector<std::string> args = {path, "--asm=" + a.dialect};
        if (named) args.push_back("--name=blob");
        if (sixteen) args.push_back("/W" + std::to_string(1 + rng() % 200));
        const Result listing = run(sixteen ? k16 : k32, args);
        ASSERT_EQ(listing.status, 0) << listing.err;
        std::string expected = data, source = a.prologue + listing.out;
        if (named) {
          source += a.word + "blob_len\n";
          for (int k = 0; k < a.word_bytes; ++k) {
            const int shift = 8 * (a.big_endian ? a.word_bytes - 1 - k : k);
            expected += char((data.size() >> shift) & 0xff);
          }
        }
        file("src.s", source);
        std::string build = a.build;
        if (const std::size_t at = build.find("SIZE"); at != std::string::npos) {
          build.replace(at, 4, std::to_string(expected.size()));
        }
        const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && rm -f out.bin && " + build});
        ASSERT_EQ(r.status, 0) << a.tool << " " << testing::PrintToString(args) << "\n" << r.err << r.out;
        EXPECT_TRUE(slurp(open((dir_ + "/out.bin").c_str(), O_RDONLY)) == expected)
            << a.tool << " " << testing::PrintToString(args);
        ++assembled;
      }
    }
  }
  EXPECT_EQ(assembled, int((assemblers.size() - std::size_t(missing)) * files.size() * 2));
  if (missing > 0) GTEST_SKIP() << missing << " of the assemblers are not installed";
}

// --incbin: each dialect's include, assembled by each of its assemblers,
// gives the file's bytes, or those of the range (/S and /E, or --skip and
// --length) where the dialect takes one; with --name, NAME_len after them.
// pasmo refuses the range of db's INCBIN, which nasm takes.
TEST_F(Source, IncludesAssembleIntoTheFile) {
  std::mt19937 rng(91);
  std::string data(3000, '\0');
  for (char& c : data) c = char(rng());
  file("inc.bin", data);
  int missing = 0, assembled = 0;
  for (const Assembler& a : assemblers) {
    if (!have(a.tool)) {
      ++missing;
      continue;
    }
    for (int range = 0; range < 3; ++range) {
      if (range > 0 && a.dialect == "defb") continue;
      std::vector<std::string> args = {dir_ + "/inc.bin", "--asm=" + a.dialect, "--incbin=inc.bin", "--name=blob"};
      if (range == 1) args.insert(args.end(), {"/S100", "/E1099"});
      if (range == 2) args.insert(args.end(), {"--skip=-7", "--length=5"});
      const std::string part = range == 0 ? data : range == 1 ? data.substr(100, 1000) : data.substr(2993, 5);
      const Result listing = run(assembled % 2 ? k16 : k32, args);
      ASSERT_EQ(listing.status, 0) << listing.err;
      std::string expected = part;
      for (int k = 0; k < a.word_bytes; ++k) {
        expected += char((part.size() >> (8 * (a.big_endian ? a.word_bytes - 1 - k : k))) & 0xff);
      }
      file("src.s", a.prologue + listing.out + a.word + "blob_len\n");
      std::string build = a.build;
      if (const std::size_t at = build.find("SIZE"); at != std::string::npos) {
        build.replace(at, 4, std::to_string(expected.size()));
      }
      const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && rm -f out.bin && " + build});
      if (range > 0 && a.tool == "pasmo") {
        EXPECT_NE(r.status, 0) << "pasmo took a range\n" << listing.out;
        continue;
      }
      ASSERT_EQ(r.status, 0) << a.tool << " " << testing::PrintToString(args) << "\n" << r.err << r.out;
      EXPECT_TRUE(slurp(open((dir_ + "/out.bin").c_str(), O_RDONLY)) == expected)
          << a.tool << " " << testing::PrintToString(args) << "\n" << listing.out;
      ++assembled;
    }
  }
  EXPECT_GT(assembled, 0);
  if (missing > 0) GTEST_SKIP() << missing << " of the assemblers are not installed";
}

// The dialects' own words, and refusals.
TEST_F(Source, ListingDialects) {
  const std::string f = file("two", "\x41\xcd");
  struct Case {
    std::string dialect, out;
  };
  const std::vector<Case> cases = {
      {"defb", "; 0H\ntwo:\n\tDEFB\t41H,0cdH\ntwo_len: EQU 2\n"},
      {"db", "; 0H\ntwo:\n\tDB\t41H,0cdH\ntwo_len: EQU 2\n"},
      {"gas", "/* 0x0 */\ntwo:\n\t.byte\t0x41,0xcd\n\t.equ\ttwo_len, 2\n"},
      {"ca65", "; $0\ntwo:\n\t.byte\t$41,$cd\ntwo_len = 2\n"},
      {"sdas", "; 0x0\ntwo:\n\t.db\t0x41,0xcd\ntwo_len = 2\n"},
      {"motorola", "; $0\ntwo:\n\tdc.b\t$41,$cd\ntwo_len\tEQU\t2\n"},
  };
  const std::string missing = dir_ + "/missing";
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      EXPECT_EQ(run(k, {f, "--asm=" + c.dialect, "--name=two"}), ok(c.out)) << c.dialect;
      // /A and /M are the same as their names, and --asm alone picks a listing.
      EXPECT_EQ(run(k, {f, "/M", "--asm=" + c.dialect, "--name=two"}), ok(c.out)) << c.dialect;
    }
    EXPECT_EQ(run(k, {f, "/A"}), run(k, {f, "--asm=defb"}));
    EXPECT_EQ(run(k, {f, "/A", "--name=two"}), ok(cases[0].out));
    EXPECT_EQ(run(k, {missing, "--asm=gas", "/C"}), fails(name + ": --asm cannot be given with /C\n"));
    EXPECT_EQ(run(k, {missing, "--asm=arm"}),
              fails(name + ": --asm: 'arm' is not one of defb, db, gas, ca65, sdas, motorola\n"));
  }
}

}  // namespace
