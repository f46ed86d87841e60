// End to end: --depfile. The line of a dependency file with its escapes,
// the names that make and ninja would not both read refused before anything
// is written, and make and ninja themselves reading it: a new input rebuilds
// the output, and then nothing is left to do.
#include <sys/stat.h>

#include "program.h"

namespace {

class Depfile : public Files {
 protected:
  static std::string contents(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY);
    return fd < 0 ? "<none>" : slurp(fd);
  }
  // A build tool run in folder, with what it writes on both outputs.
  static Result tool(const std::string& folder, const std::string& command) {
    Options o;
    o.cwd = folder;
    return run("/bin/sh", {"-c", "exec 2>&1; " + command}, o);
  }
  static bool installed(const std::string& program) {
    return run("/bin/sh", {"-c", "command -v " + program}).status == 0;
  }
};

TEST_F(Depfile, LineEscapesAndRefusals) {
  SKIP_REST_UNDER_EMULATOR("Windows keeps ':', '\\' and quotes out of file names");
  const std::string in = file("in put#1$.bin", "ABC"), out = dir_ + "/out:put.h", dep = dir_ + "/out.d";
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {in, "/C", "--output=" + out, "--depfile=" + dep}), ok(""));
    EXPECT_EQ(contents(dep), dir_ + "/out\\:put.h: " + dir_ + "/in\\ put\\#1$$.bin\n");
    // Standard input is no file to depend on.
    EXPECT_EQ(run(k, {"-", "/C", "--output=" + out, "--depfile=" + dep}, piped("AB")), ok(""));
    EXPECT_EQ(contents(dep), dir_ + "/out\\:put.h:\n");
    // Backslashes: doubled before a blank, as make and ninja read 2N+1 of
    // them; elsewhere as they are.
    const std::string slashed = file("a\\b\\ c", "AB");
    EXPECT_EQ(run(k, {slashed, "--output=" + out, "--depfile=" + dep}), ok(""));
    EXPECT_EQ(contents(dep), dir_ + "/out\\:put.h: " + dir_ + "/a\\b\\\\\\ c\n");

    // Names that make or ninja would read otherwise: nothing is written.
    unlink(out.c_str());
    unlink(dep.c_str());
    for (const char* bad : {"q\"t", "semi;colon", "star*", "eq=x", "pc%", "paren(1)", "tab\tx", "end\\", "b\\#x"}) {
      const std::string f = file(bad, "AB");
      EXPECT_EQ(run(k, {f, "--output=" + out, "--depfile=" + dep}),
                fails(name + ": --depfile: make and ninja cannot both read the name '" + f + "'\n"))
          << bad;
    }
    const std::string line_break = dir_ + "/out\n.h";
    EXPECT_EQ(run(k, {in, "--output=" + line_break, "--depfile=" + dep}),
              fails(name + ": --depfile: make and ninja cannot both read the name '" + line_break + "'\n"));
    EXPECT_EQ(contents(out) + contents(dep) + contents(line_break), "<none><none><none>");
    // Neither the input nor the output; only with --output.
    EXPECT_EQ(run(k, {in, "--output=" + out, "--depfile=" + in}),
              fails(name + ": --depfile: " + in + " is the file being read\n"));
    EXPECT_EQ(run(k, {in, "--output=" + out, "--depfile=" + out}),
              fails(name + ": --depfile: " + out + " is the --output file\n"));
    EXPECT_EQ(run(k, {in, "--depfile=" + dep}), fails(name + ": --depfile needs --output=FILE\n"));
    EXPECT_EQ(run(k, {in, "--output=" + out, "--depfile="}),
              fails(name + ": --depfile needs a value: the dependency file to write\n"));
    EXPECT_EQ(contents(out) + contents(dep) + contents(in), "<none><none>ABC");
  }
}

// make and ninja read the dependency file of a rule that runs the program:
// a new input runs it again, and then there is nothing to do. An input
// touched with the same bytes leaves the output and its time alone, so that
// ninja (restat) has nothing more to do either.
TEST_F(Depfile, MakeAndNinjaReadIt) {
  const std::string folder = dir_ + "/tools";
  mkdir(folder.c_str(), 0755);
  const std::string asset = "in put#1$.bin", header = "out put.h";
  // Each file written is older than the last: the asset now, the header
  // as built an hour ago, so that a new asset is newer than the header.
  auto set_asset = [&](const std::string& bytes) { file("tools/" + asset, bytes); };
  auto age_header = [&] {
    const timespec hour_ago[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    utimensat(AT_FDCWD, (folder + "/" + header).c_str(), hour_ago, 0);
  };
  auto header_time = [&] {
    struct stat info {};
    stat((folder + "/" + header).c_str(), &info);
    return info.st_mtim.tv_sec;
  };
  auto dumped = [&](const std::string& bytes) { return run(k32, {"-", "/C"}, piped(bytes)).out; };
  int ran = 0;
  if (installed("make")) {
    ++ran;
    file("tools/Makefile", "out\\ put.h:\n\t" + k32 + " 'in put#1$$.bin' /C '--output=$@' --depfile=deps.d\n"
                           "-include deps.d\n");
    set_asset("AB");
    EXPECT_EQ(tool(folder, "make -s && make -q"), ok(""));
    EXPECT_EQ(contents(folder + "/" + header), dumped("AB"));
    age_header();
    set_asset("ABC");
    EXPECT_EQ(tool(folder, "make -q").status, 1);
    EXPECT_EQ(tool(folder, "make -s && make -q"), ok(""));
    EXPECT_EQ(contents(folder + "/" + header), dumped("ABC"));
    unlink((folder + "/" + header).c_str());
  }
  if (installed("ninja")) {
    ++ran;
    file("tools/build.ninja", "rule embed\n  command = " + k32 +
                                  " 'in put#1$$.bin' /C --output=$out --depfile=$out.d\n"
                                  "  depfile = $out.d\n  deps = gcc\n  restat = 1\nbuild out$ put.h: embed\n");
    set_asset("AB");
    EXPECT_EQ(tool(folder, "ninja >/dev/null && ninja"), ok("ninja: no work to do.\n"));
    EXPECT_EQ(contents(folder + "/" + header), dumped("AB"));
    EXPECT_NE(tool(folder, "ninja -t deps").out.find("(VALID)\n    in put#1$.bin\n"), std::string::npos);
    age_header();
    set_asset("ABC");
    EXPECT_EQ(tool(folder, "ninja >/dev/null && ninja"), ok("ninja: no work to do.\n"));
    EXPECT_EQ(contents(folder + "/" + header), dumped("ABC"));
    // The same bytes again: the program runs, and the header stays.
    age_header();
    const time_t built = header_time();
    set_asset("ABC");
    EXPECT_EQ(tool(folder, "ninja").out.rfind("[1/1] ", 0), 0u);
    EXPECT_EQ(tool(folder, "ninja"), ok("ninja: no work to do.\n"));
    EXPECT_EQ(header_time(), built);
  }
  if (ran < 2) GTEST_SKIP() << "make or ninja is not installed";
}

}  // namespace
