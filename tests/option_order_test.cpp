// End to end: where the words may stand. Long options before the file or
// after it, by any prefix that names one, a needed value as the next word;
// every other first word is the file, as always. At a terminal, a first
// word that was meant as an option gets a line that says where the file goes.
#include <sys/stat.h>

#include "program.h"
#include "reference.h"

namespace {

class OptionOrder : public Files {};

struct Order {
  std::vector<std::string> args, same_as;
};

TEST_F(OptionOrder, LongOptionsBeforeTheFileAndValuesAsTheNextWord) {
  const std::string data = letters(100);
  const std::string f = file("order", data);
  const std::string dump = file("order.dump", reference::dump(data, 16, 0, true, 0));
  const std::string out = dir_ + "/order.out";
  const std::vector<Order> cases = {
      {{"--reverse", dump}, {dump, "--reverse"}},
      {{"--skip=16", "--length=32", f}, {f, "--skip=16", "--length=32"}},
      {{"--skip", "16", "--length", "0x20", f}, {f, "--skip=16", "--length=32"}},
      {{f, "--skip", "16", "--length", "32"}, {f, "--skip=16", "--length=32"}},
      {{f, "--skip", "-10"}, {f, "--skip=-10"}},
      {{"--skip", "-10", f}, {f, "--skip=-10"}},
      {{"--text", "ascii", "--", f, "/S4"}, {f, "/S4", "--text=ascii"}},
      {{"--reverse", "--", dump}, {dump, "--reverse"}},
      // An optional value is taken only after "=": the next word is the file,
      // or an option of its own.
      {{"--name", f, "/C"}, {f, "/C", "--name"}},
      {{f, "--name", "/C"}, {f, "/C", "--name"}},
      {{"--color", f, "/E5"}, {f, "--color", "/E5"}},
      {{"--reverse", "--replace", dump, "--output", out}, {dump, "--reverse", "--replace", "--output=" + out}},
      // A word taken as the value of /S stays that value.
      {{f, "/E", "--skip"}, {f, "/Ex"}},
  };
  for (const auto& k : {k16, k32}) {
    for (const auto& c : cases) {
      const Result want = run(k, c.same_as);
      EXPECT_EQ(run(k, c.args), want) << testing::PrintToString(c.args);
    }
    EXPECT_EQ(run(k, {"--skip", "16", f}).out, reference::dump(data.substr(16), 16, 0, true, 16));
  }
}

// The file is the first word unless that names a long option of ours;
// after the long options, or after --, whatever the word is.
TEST_F(OptionOrder, EveryOtherFirstWordIsTheFile) {
  const std::string data = letters(20);
  file("--x", data);
  file("--x.dump", reference::dump(data, 16, 0, true, 0));
  file("-h", data);
  const std::string f = file("first", data);
  Options here;
  here.cwd = dir_;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {"--x"}, here), ok(reference::dump(data, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {"-h", "/C"}, here), ok(reference::dump(data, 16, 1, true, 0)));
    EXPECT_EQ(run(k, {"--", "--x"}, here), ok(reference::dump(data, 16, 0, true, 0)));
    EXPECT_EQ(run(k, {"--reverse", "--", "--x.dump"}, here), ok(data));
    EXPECT_EQ(run(k, {"--reverse", "./--x.dump"}, here), ok(data));
    EXPECT_EQ(run(k, {"--y", f}), fails("Can't open --y .\n"));
    // A start of several of ours tries to name one: refused as after the
    // file, though a file has that name (it is ./--s).
    file("--s", data);
    EXPECT_EQ(run(k, {"--s", f}, here), fails(name + ": ambiguous option '--s': --skip, --squeeze, --string\n"));
    EXPECT_EQ(run(k, {"--te=ascii", "--s=1", f}), fails(name + ": ambiguous option '--s': --skip, --squeeze, --string\n"));
    EXPECT_EQ(run(k, {"./--s"}, here), ok(reference::dump(data, 16, 0, true, 0)));
    // /C is the file, and the file name after it a word that is ignored.
    EXPECT_EQ(run(k, {"/C", f}), run(k, {"/C"}));
    if (access("/C", F_OK) != 0) {
      EXPECT_EQ(run(k, {"/C", f}), fails("Can't open /C .\n"));
    }
    EXPECT_EQ(run(k, {"-s", "16", f}), fails("Can't open -s .\n"));
    // Long options and no file: the usage, as with no words at all.
    EXPECT_EQ(run(k, {"--reverse"}), run(k, {}));
    EXPECT_EQ(run(k, {"--skip", "16"}), run(k, {}));
    EXPECT_EQ(run(k, {"--skip"}), fails(name + ": --skip needs a value: a count of bytes, or -N for N before the end\n"));
    EXPECT_EQ(run(k, {"--help=x", f}), fails(name + ": --help takes no value\n"));
    EXPECT_EQ(run(k, {"--vers"}), run(k, {"--version"}));
    EXPECT_EQ(run(k, {"--reverse", "--hel"}), run(k, {"--help"}));
  }
}

// A prefix names the option it starts, where it starts one alone; an alias
// is the same option. A prefix of several is refused, naming them; an
// unknown name gets the option that shares its longest start, the nearest
// of those.
TEST_F(OptionOrder, PrefixesAsGetoptLong) {
  const std::string data = letters(40);
  const std::string f = file("prefix", data);
  const std::string missing = dir_ + "/missing";
  const std::vector<Order> same = {
      {{f, "--len=5"}, {f, "--length=5"}},     {{f, "--sk=0x10", "--l", "4"}, {f, "--skip=16", "--length=4"}},
      {{f, "--sq"}, {f, "--squeeze"}},         {{f, "--col=always"}, {f, "--color=always"}},
      {{f, "--colou=always"}, {f, "--color=always"}}, {{f, "--te=ascii"}, {f, "--text=ascii"}},
      {{f, "/C", "--st"}, {f, "/C", "--string"}}, {{f, "--as=gas"}, {f, "--asm=gas"}},
  };
  struct Refused {
    std::string word, message;
  };
  const std::vector<Refused> refused = {
      {"--s", "ambiguous option '--s': --skip, --squeeze, --string"},
      {"--re", "ambiguous option '--re': --replace, --reverse"},
      {"--a=4", "ambiguous option '--a': --address, --align, --asm, --at-addresses"},
      {"--t", "ambiguous option '--t': --text, --type"},
      {"--rex", "unknown option '--rex' (did you mean --reverse?)"},
      {"--lenght=4", "unknown option '--lenght' (did you mean --length?)"},
      {"--outptu", "unknown option '--outptu' (did you mean --output?)"},
      {"--colors", "unknown option '--colors' (did you mean --color?)"},
      {"--x=1", "unknown option '--x' (did you mean --text?)"},
      {"--=1", "unknown option '--' (did you mean --asm?)"},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : same) EXPECT_EQ(run(k, c.args), run(k, c.same_as)) << testing::PrintToString(c.args);
    EXPECT_EQ(run(k, {f, "--len=5"}), ok(reference::dump(data.substr(0, 5), 16, 0, true, 0)));
    for (const auto& c : refused) {
      EXPECT_EQ(run(k, {missing, c.word}), fails(name + ": " + c.message + "\n")) << c.word;
    }
    // A value it does not take, or the one it needs, named by the option's full name.
    EXPECT_EQ(run(k, {missing, "--sq=1"}), fails(name + ": --squeeze takes no value\n"));
    EXPECT_EQ(run(k, {missing, "--te"}), fails(name + ": --text needs a value: raw, UTF-8, US-ASCII, none\n"));
    EXPECT_EQ(run(k, {missing, "--colou=x"}), fails(name + ": --colour: 'x' is not one of auto, always, never\n"));
  }
}

// At a terminal, a first word that cannot be opened and looks like an
// option gets a second line after the message; into files and pipes the
// message stays alone.
TEST_F(OptionOrder, FirstWordThatLooksLikeAnOptionAtATerminal) {
  SKIP_REST_UNDER_EMULATOR("wine draws its console on a terminal itself");
  const int probe = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "no pseudo-terminal can be opened here";
  close(probe);
  const std::string f = file("hinted", letters(20));
  const std::string tty = dir_ + "/tty";  // none of the words is a file here but -d
  mkdir(tty.c_str(), 0755);
  file("tty/-d", letters(3));
  std::string skipped;
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    const std::string hint = name + ": the file comes first, then the options; see " + name + " --help\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"-h"}, {"/?"}, {"-s", "16", f}, {"/C", f}, {"/s100", f}, {"--x", f}, {"-x"}}) {
      // A file of that name at the root (a slash and a letter) is no case here.
      if (access((tty + "/" + args[0]).c_str(), F_OK) == 0 || (args[0][0] == '/' && access(args[0].c_str(), F_OK) == 0)) {
        skipped += " " + args[0];
        continue;
      }
      EXPECT_EQ(on_terminal(k, args, {}, 2, tty), "Can't open " + args[0] + " .\n" + hint) << args[0];
      Options there;
      there.cwd = tty;
      EXPECT_EQ(run(k, args, there), fails("Can't open " + args[0] + " .\n")) << args[0];
    }
    // A start of several long options is refused as one, before the file.
    EXPECT_EQ(on_terminal(k, {"--s=1", f}, {}, 2, tty), name + ": ambiguous option '--s': --skip, --squeeze, --string\n");
    // A path, or a file that is there, is no option.
    EXPECT_EQ(on_terminal(k, {dir_ + "/missing"}, {}, 2), "Can't open " + dir_ + "/missing .\n");
    if (access("/nonexistent", F_OK) != 0) {
      EXPECT_EQ(on_terminal(k, {"/nonexistent"}, {}, 2), "Can't open /nonexistent .\n");  // no letter of ours
    }
    EXPECT_EQ(on_terminal(k, {"-d"}, {}, 2, tty), "");
    // Another failure of a file that is there gets no line either.
    EXPECT_EQ(on_terminal(k, {"-d", "/S5", "/E1"}, {}, 2, tty), "Illegal address specification.\n");
    // Nor is the file opened again to find out: a FIFO would wait there for
    // a writer that never comes. A writer takes the dump's open of the FIFO,
    // and a second later offers itself once more: an open still waiting
    // then would take it.
    const std::string fifo = tty + "/-f";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    int counted[2];
    ASSERT_EQ(pipe(counted), 0);
    const pid_t writer = fork();
    if (writer == 0) {
      auto offered = [&](int tries) {
        for (int i = 0; i < tries; ++i, usleep(10000)) {
          const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
          if (w >= 0) return close(w) == 0;
        }
        return false;
      };
      char late = '?';
      if (offered(500)) {
        sleep(1);
        late = offered(30) ? 'y' : 'n';
      }
      (void)!write(counted[1], &late, 1);
      _exit(0);
    }
    close(counted[1]);
    EXPECT_EQ(on_terminal(k, {"-f", "/S5", "/E1"}, {}, 2, tty), "Illegal address specification.\n");
    char late = 0;
    EXPECT_EQ(read(counted[0], &late, 1), 1);
    close(counted[0]);
    wait_status(writer);
    EXPECT_EQ(late, 'n') << "y: the FIFO was opened again; ?: the dump never opened it";
    unlink(fifo.c_str());
  }
  if (!skipped.empty()) GTEST_SKIP() << "files of these names are there:" << skipped;
}

}  // namespace
