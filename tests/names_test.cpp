// End to end: the names of declarations and labels. A name that the
// compiler or the assembler would take for something of its own, reserves,
// or cannot hold is refused before the file is opened; every name taken,
// given or made from a file's name, compiles or assembles, and the source
// around it can use it.
#include <algorithm>
#include <cctype>
#include <set>

#include "assemblers.h"

namespace {

// Runs the dumper with --name and checks both sides of the rule on names. The first test pairs
// refused names with the exact message expected and gives a path that does not exist. The second
// gathers, for each output form, every listing whose name was accepted or made from a file's name,
// joins them into one source and hands it to the compilers and assemblers installed. The helpers
// between them read the name back out of a listing and write the code that refers to it.
class Names : public Files {};

// The cast matters: std::tolower is undefined for a negative value, which a plain char may hold.
std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// A name of n characters.
std::string long_name(std::size_t n) { return "n" + std::string(n - 1, 'x'); }

TEST_F(Names, RefusedBeforeTheFileIsOpened) {
  // Nothing creates this path, so a run that tried the file first would report the open and not
  // the name.
  const std::string missing = dir_ + "/missing";
  struct Case {
    std::string form, name, why;
  };
  // These three start with the closing quote, because the expected message is put together as an
  // opening quote, the name, then this text.
  const std::string shape = "' is not an identifier: letters, digits and _, and no digit first";
  const std::string capital = "' is reserved to the compilers: it begins with _ and a capital letter";
  const std::string twice = "' is reserved to the compilers: it holds two _ in a row";
  std::vector<Case> cases = {
      {"/C", "2fast", shape},
      {"--asm=ca65", "a-b", shape},
      {"/C", "__func__", twice},
      {"/C", "a__b", twice},
      {"/C", "blob_", "' ends in _: its NAME_len would hold two _ in a row, reserved to the compilers"},
      {"/M", "__FILE__", "' means something else to the DB assemblers: nasm's own names begin and end with __"},
  };
  for (const char* n : {"_Bool", "_Atomic", "_Generic", "_Static_assert", "_Alignas", "_Thread_local", "_Pragma"}) {
    cases.push_back({"/C", n, capital});
  }
  // Mixed-case entries such as HL, Ld and DWORD check that a word is refused however it is
  // written.
  const std::vector<std::pair<std::string, std::vector<std::string>>> words = {
      {"/C", {"int", "for", "main", "typeof_unqual", "char8_t", "and_eq", "nullptr"}},
      {"/A", {"a", "hl", "sp", "ix", "ld", "defb", "equ", "HL", "Ld", "djnz", "nz"}},
      {"/M", {"eax", "byte", "DWORD", "xmm15", "hl", "defb"}},
      {"--asm=gas", {"hl", "ixh", "F"}},
      {"--asm=ca65", {"x", "y", "a", "nop", "LDA", "bra", "xce"}},
      {"--asm=sdas", {"hl", "a", "iy"}},
      {"--asm=motorola", {"d0", "a0", "pc", "SP", "fpcr", "vbr"}},
  };
  const std::vector<std::pair<std::string, std::string>> readers = {
      {"/C", "C and C++"},       {"/A", "the DEFB assemblers"}, {"/M", "the DB assemblers"},
      {"--asm=gas", "GNU as"},   {"--asm=ca65", "ca65"},        {"--asm=sdas", "sdas"},
      {"--asm=motorola", "the Motorola assemblers"}};
  for (const auto& [form, list] : words) {
    const std::string& f = form;  // clang 14 cannot capture a structured binding
    // The result is used without a check for end(), so every form in words needs its row in
    // readers.
    const std::string reader = std::find_if(readers.begin(), readers.end(), [&](auto& r) { return r.first == f; })->second;
    for (const std::string& w : list) cases.push_back({form, w, "' means something else to " + reader});
  }
  for (auto [form, most, reader] : {std::tuple{"--asm=sdas", 100, "sdas"}, std::tuple{"--asm=ca65", 227, "ca65"},
                                    std::tuple{"--asm=motorola", 225, "the Motorola assemblers"},
                                    std::tuple{"/M", 4090, "the DB assemblers"}}) {
    // One past the limit, and well past it: for sdas, with 100 at most, names of 101 and 300
    // characters.
    for (const std::size_t n : {std::size_t(most) + 1, std::size_t(most) + 200}) {
      cases.push_back({form, long_name(n),
                       "a name of " + std::to_string(n) + " characters is too long for " + reader + ": " +
                           std::to_string(most) + " at most"});
    }
  }
  int tried = 0;
  for (const auto& [k, program] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const Case& c : cases) {
      // The form given before the name, or after it.
      for (const bool form_first : {true, false}) {
        // The count runs on across editions, cases and both orders, so a step of 3 would run
        // combinations 0, 3, 6 and so on.
        if (tried++ % sweep_step() != 0) continue;
        std::vector<std::string> args = {missing, "--name=" + c.name};
        // Position 1 puts the form between the file and --name; the end puts it after --name. The
        // file stays the first word either way.
        args.insert(form_first ? args.begin() + 1 : args.end(), c.form);
        // A reason that starts with "a name of " stands without the quoted name, as in "klimp:
        // --name: a name of 101 characters is too long for sdas: 100 at most"; the others give
        // "klimp: --name: '2fast' is not an identifier...".
        const std::string message = c.why.rfind("a name of ", 0) == 0 ? ": --name: " + c.why : ": --name: '" + c.name + c.why;
        EXPECT_EQ(run(k, args), fails(program + message + "\n")) << c.form << " " << c.name.substr(0, 40);
      }
    }
  }
}

// The source lines that use a declaration's array and length.
std::string c_uses(const std::vector<std::string>& names) {
  std::string s = "int use(void);\nint use(void) {\n  int sum = 0;\n";
  for (const std::string& n : names) s += "  sum += " + n + "[0] + (int)" + n + "_len;\n";
  return s + "  return sum;\n}\n";
}

// Replaces every NAME in text.
std::string with_name(std::string text, const std::string& name) {
  // The search goes on after the inserted name, so a name that itself holds NAME cannot be
  // replaced again without end. NAME inside a longer word counts too: NAME_len becomes blob_len.
  for (std::size_t at = 0; (at = text.find("NAME", at)) != std::string::npos; at += name.size()) {
    text.replace(at, 4, name);
  }
  return text;
}

// The name a declaration or a listing was given: the label on its second
// line, or the array's.
std::string name_in(const std::string& source, bool c) {
  if (c) {
    // 14 is the length of "unsigned char ", so "unsigned char blob[" gives blob.
    const std::size_t at = source.find("unsigned char ") + 14;
    return source.substr(at, source.find('[', at) - at);
  }
  const std::size_t at = source.find('\n') + 1;
  return source.substr(at, source.find(':', at) - at);
}

TEST_F(Names, TakenNamesCompileAndAssemble) {
  // Four bytes, none of them zero. The length words expected further down are written with a
  // literal 4, so a change of size here must be made there too.
  const std::string data = "\x41\xcd\x07\x08";
  const std::string path = file("data.bin", data);
  // Names that other forms keep, that look like what is refused, and at
  // the limits of length.
  std::vector<std::string> given = {"blob", "_3d", "x_y", "ldx", "hl1", "a_b", "int", "hl", "a", "eax", "d0", "x",
                                    "nop", "byte", "main", "Blob_", "_Foo", "__x__", "ix1", "pcx", "defbx"};
  // These straddle the limits of the first test: sdas can take 100 but not 101, the Motorola form
  // 225 but not 226, ca65 227 but not 228.
  for (std::size_t n : {100, 101, 225, 226, 227, 228, 4090}) given.push_back(long_name(n));
  // Files whose names give names that would be refused.
  std::vector<std::string> files = {"for", "a", "HL", "_Foo.bin", "x__y.bin", "3d", "main", "d0", "eax", "nop",
                                    "sp.", "__FILE__", "-x-", "...", std::string(150, 'f')};
  // Windows drops the dots that end a name: said at the end.
  if (emulator() != nullptr) std::erase_if(files, [](const std::string& f) { return f.back() == '.'; });
  Options in_dir;
  in_dir.cwd = dir_;
  for (const std::string& f : files) {
    file(f, data);
  }
  struct Form {
    std::string option;
    bool c;
  };
  const std::vector<Form> forms = {{"/C", true},        {"/A", false},   {"/M", false},
                                   {"--asm=gas", false}, {"--asm=ca65", false}, {"--asm=sdas", false},
                                   {"--asm=motorola", false}};
  int checked = 0;
  for (const Form& form : forms) {
    // Each name once; assemblers may take names in any case.
    std::vector<std::pair<std::string, std::string>> taken;
    std::set<std::string> seen;
    auto take = [&](const Result& r) {
      const std::string name = name_in(r.out, form.c);
      // All listings of a form end up in one source, where a repeated name would be defined twice.
      // For assemblers HL and hl count as one name; C keeps them apart.
      if (seen.insert(form.c ? name : lower(name)).second) taken.push_back({name, r.out});
    };
    for (const std::string& n : given) {
      const Result r = run(k32, {path, form.option, "--name=" + n});
      // The list serves every form, so a name may be refused here, but only with a message about
      // --name. Whatever is accepted has to build below.
      if (r.status == 0) {
        take(r);
      } else {
        EXPECT_EQ(r.err.rfind("klimp32: --name: ", 0), 0u) << form.option << " " << n.substr(0, 40) << "\n" << r.err;
      }
    }
    for (const std::string& f : files) {
      const Result r = run(k32, {f, form.option, "--name"}, in_dir);
      // A name made from a file's name must always be accepted, so a refusal ends the test.
      ASSERT_EQ(r.status, 0) << form.option << " " << f << "\n" << r.err;
      take(r);
    }
    if (form.c) {
      std::string decl, names_used;
      std::vector<std::string> names;
      for (const auto& [name, out] : taken) {
        decl += out;
        names.push_back(name);
      }
      file("decl.h", decl);
      file("uses.c", "#include \"decl.h\"\n" + c_uses(names));
      file("uses.cpp", "#include \"decl.h\"\n" + c_uses(names));
      for (const auto& [compiler, standard, unit] :
           {std::tuple{"gcc", "c99", "uses.c"}, std::tuple{"clang", "c17", "uses.c"}, std::tuple{"g++", "c++98", "uses.cpp"},
            std::tuple{"clang++", "c++20", "uses.cpp"}}) {
        if (!have(compiler)) continue;
        // -Werror turns a warning into a failure, and -c stops before linking, so the unit needs
        // no main.
        const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && " + compiler + " -std=" + standard +
                                                   " -Wall -Wextra -Werror -c -o uses.o " + unit});
        EXPECT_EQ(r, ok("")) << compiler << " -std=" << standard;
        ++checked;
      }
      continue;
    }
    for (const Assembler& a : assemblers) {
      // An assembler is used only for the form that writes its dialect: "defb" goes with /A, "db"
      // with /M, and the rest match by name after --asm=.
      if ("--asm=" + a.dialect != form.option && !(a.dialect == "defb" && form.option == "/A") &&
          !(a.dialect == "db" && form.option == "/M")) {
        continue;
      }
      if (!have(a.tool)) continue;
      // Each listing with its length after it, as bytes; then each with the
      // code that uses it.
      std::string lengths = a.prologue, uses = a.prologue, expected;
      for (const auto& [name, out] : taken) {
        lengths += out + a.word + name + "_len\n";
        uses += out + with_name(a.uses, name);
        expected += data;
        // The length 4 as the assembler should store it: with a word of two bytes, 04 00 for
        // little-endian and 00 04 for big-endian. Each name then adds six bytes to the expected
        // output.
        for (int k = 0; k < a.word_bytes; ++k) expected += char(k == (a.big_endian ? a.word_bytes - 1 : 0) ? 4 : 0);
      }
      for (const bool bytes : {true, false}) {
        file("src.s", bytes ? lengths : uses);
        std::string build = a.build;
        // Some build commands hold SIZE, which becomes the length of the whole expected image: ten
        // names with two-byte words give 60.
        if (const std::size_t at = build.find("SIZE"); at != std::string::npos) {
          build.replace(at, 4, std::to_string(expected.size()));
        }
        // Removing out.bin first keeps the output of an earlier build from being compared in place
        // of this one. 2>&1 brings the tool's complaints into r.out for the search for warnings.
        const Result r = run("/bin/sh", {"-c", "cd " + dir_ + " && rm -f out.bin && " + build + " 2>&1"});
        // Leaving off the first letter matches both "warning" and "Warning".
        const bool warned = r.out.find("arning") != std::string::npos || r.out.find("ARNING") != std::string::npos;
        EXPECT_TRUE(r.status == 0 && !warned) << a.tool << " " << form.option << (bytes ? " lengths" : " uses") << "\n"
                                              << r.out.substr(0, 2000);
        // Only the source with lengths has known bytes; the one with uses just has to assemble
        // without a warning.
        if (bytes && r.status == 0) {
          EXPECT_TRUE(slurp(open((dir_ + "/out.bin").c_str(), O_RDONLY)) == expected) << a.tool << " " << form.option;
        }
      }
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
  // A full run counts four compiler builds and one for each assembler. Fewer is reported as a
  // skip, but none at all has already failed above.
  if (checked < 4 + int(assemblers.size())) GTEST_SKIP() << "some compilers or assemblers are not installed";
  SKIP_REST_UNDER_EMULATOR("Windows drops the dots that end a file name: sp. and ... were not tried");
}

}  // namespace
