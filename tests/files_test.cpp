// End to end: files never destroyed. Standard output is never the input,
// --reverse replaces a file only when asked, a patch into a file that holds
// bytes is checked whole before it is written, zero runs read back into
// holes, and --output's file is replaced whole, and only when it changes.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>

#include "program.h"
#include "reference.h"

namespace {

class FilesKept : public Files {};

// Standard output that is the file being read, appended to (>>) or written
// over (1<>), would grow it without end: refused before anything is written,
// as cat does. The same device on both sides is fine: /dev/null.
TEST_F(FilesKept, StandardOutputIsNotTheInput) {
  const std::string data = letters(100000);
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
      for (const bool reverse : {false, true}) {
        const std::string path = file("same", data);
        Options o = to_file(path);
        o.stdout_flags = flags;
        o.file_size = 1 << 20;  // and not past this, should it grow
        std::vector<std::string> args = {path};
        if (reverse) args.push_back("--reverse");
        EXPECT_EQ(run(k, args, o), fails(name + ": " + path + ": input file is output file\n")) << flags << reverse;
        EXPECT_TRUE(slurp(open(path.c_str(), O_RDONLY)) == data) << flags << reverse;
        // Through standard input too.
        o.input = data;
        o.feed_input = false;
        const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        const int out = open(path.c_str(), flags | O_CLOEXEC);
        const int err = memfd_create("stderr", MFD_CLOEXEC);
        args[0] = "-";
        const pid_t pid = spawn(k, args, o, in, out, err);
        close(in);
        close(out);
        EXPECT_EQ(wait_status(pid), 1);
        EXPECT_EQ(slurp(err), name + ": -: input file is output file\n");
      }
    }
    EXPECT_EQ(run(k, {"/dev/null"}, to_file("/dev/null")), ok(""));
    EXPECT_EQ(run(k, {"/dev/null", "--reverse"}, to_file("/dev/null")), ok(""));
    // An empty file has nothing to grow: `klimp32 f > f` ends as cat's does,
    // with nothing written and status 0.
    for (const int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
      const std::string path = file("empty", "");
      Options o = to_file(path);
      o.stdout_flags = flags;
      EXPECT_EQ(run(k, {path}, o), ok("")) << flags;
      EXPECT_EQ(run(k, {path, "/C"}, o), ok("")) << flags;
    }
  }
}

// --output onto the input is refused where it would grow the file, write
// over what is being read or read back what it writes (a file, a disk, a
// FIFO); a character device such as /dev/null does none of that.
TEST_F(FilesKept, OutputIsNotTheInputUnlessADevice) {
  if (emulator() != nullptr) GTEST_SKIP() << "under " << emulator() << ": Windows has no /dev/null or FIFO to name";
  signal(SIGPIPE, SIG_IGN);  // the FIFO's reader may be gone before it is written
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    EXPECT_EQ(run(k, {"/dev/null", "--output=/dev/null"}), ok(""));
    EXPECT_EQ(run(k, {"/dev/null", "--reverse", "--output=/dev/null"}), ok(""));
    EXPECT_EQ(run(k, {"/dev/zero", "--length=3", "/C", "--output=/dev/zero"}), ok(""));
    const std::string fifo = dir_ + "/fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(run(k, {fifo, "--output=" + fifo}, through_fifo(fifo, "ab")),
              fails(name + ": --output: " + fifo + " is the file being read\n"));
    unlink(fifo.c_str());
    // A name of standard output itself is standard output as the shell left
    // it: appended to (>>), a log keeps what it held.
    const std::string in = file("to-log", "ABC"), log = dir_ + "/log";
    for (const char* name_of_it : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
      file("log", "before\n");
      Options o = to_file(log);
      o.stdout_flags = O_WRONLY | O_APPEND;
      EXPECT_EQ(run(k, {in, std::string("--output=") + name_of_it}, o), ok("")) << name_of_it;
      EXPECT_EQ(slurp(open(log.c_str(), O_RDONLY)), "before\n" + reference::dump("ABC", 16, 0, true, 0)) << name_of_it;
    }
  }
}

// --reverse --output onto a file that holds bytes replaces it only when
// asked: without --at-addresses (which patches it) or --replace (which
// writes it anew) the run is refused and the file left as it was, for a
// patch of six bytes would make a ROM of 32 KiB six bytes long. An empty
// file, or a new one, is simply written.
TEST_F(FilesKept, ReverseReplacesAFileOnlyWhenAsked) {
  const std::string rom = letters(32 << 10), patched = rom.substr(0, 0x100) + "ABCDEF" + rom.substr(0x106);
  const std::string patch = file("six", "00000100 41 42 43 44 45 46\n");
  const std::string target = dir_ + "/rom";
  auto contents = [&] { return slurp(open(target.c_str(), O_RDONLY)); };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    file("rom", rom);
    EXPECT_EQ(run(k, {patch, "--reverse", "--output=" + target}),
              fails(name + ": --output: " + target + " holds bytes; --at-addresses patches it, --replace writes it anew\n"));
    EXPECT_TRUE(contents() == rom);
    EXPECT_EQ(run(k, {patch, "--reverse", "--at-addresses", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == patched);
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace", "--output=" + target}), ok(""));
    EXPECT_EQ(contents(), "ABCDEF");
    // Appended to (>>), a file takes every write at its end: a patch there
    // would put its lines past the end instead of at their addresses. The
    // bytes one after the other are appended, as asked.
    file("rom", rom);
    Options appended = to_file(target);
    appended.stdout_flags = O_WRONLY | O_APPEND;
    if (emulator() == nullptr) {  // said at the end
      EXPECT_EQ(run(k, {patch, "--reverse", "--at-addresses"}, appended),
                fails(name + ": --at-addresses: standard output is appended to (>>), where no line can go to its "
                             "address; patch with 1<> FILE or --output=FILE\n"));
      EXPECT_TRUE(contents() == rom);
      EXPECT_EQ(run(k, {patch, "--reverse"}, appended), ok(""));
      EXPECT_TRUE(contents() == rom + "ABCDEF");
      file("rom", "");
      EXPECT_EQ(run(k, {patch, "--reverse", "--at-addresses"}, appended), ok(""));
      EXPECT_TRUE(contents() == std::string(0x100, '\0') + "ABCDEF");
    }
    file("rom", "");
    EXPECT_EQ(run(k, {patch, "--reverse", "--output=" + target}), ok(""));
    EXPECT_EQ(contents(), "ABCDEF");
    // --replace only where it means something.
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace"}), fails(name + ": --replace is for --reverse with --output=FILE\n"));
    EXPECT_EQ(run(k, {patch, "--replace", "--output=" + target}),
              fails(name + ": --replace is for --reverse with --output=FILE\n"));
    EXPECT_EQ(run(k, {patch, "--reverse", "--replace", "--at-addresses", "--output=" + target}),
              fails(name + ": --replace cannot be given with --at-addresses, which patches FILE\n"));
    EXPECT_EQ(contents(), "ABCDEF");
  }
  SKIP_REST_UNDER_EMULATOR("wine hands a descriptor opened for appending over as one that writes anywhere: >> was not tried");
}

// A dump read back into a file that holds bytes is read whole before a
// byte is written: a bad line anywhere leaves the file as it was, however
// the file is given (--output, 1<>, with --replace) and however the dump
// comes (a file, or a pipe that is kept meanwhile). A new file still gets
// the lines before the bad one.
TEST_F(FilesKept, PatchWithABadLineChangesNothing) {
  const std::string before = std::string(64, 'x');
  const std::string target = dir_ + "/patched";
  // Its dump as the program makes it, which is quicker than the reference.
  const std::string big = letters(4 << 20), big_dump = run(k32, {file("big-patch", big)}).out;
  struct Case {
    std::string dump, err;  // err after "PROGRAM: DUMP:"
    bool patch_only;        // a fault of --at-addresses alone
  };
  const Case cases[] = {
      {"00000000 41 42\n00000002 43 44\n00000004 45 46\nzz\n", "4: no address at the start of the line (read as a hex dump)\n",
       false},
      {"00000000 41 42\n*\n", "2: '*' with no address after it (read as a hex dump)\n", false},
      {"00000000 41 42\n7fffffffffffffff 43\n", "2: the address lies beyond what the output can hold (read as a hex dump)\n",
       true},
  };
  for (const auto& [k, name] : {std::pair{k16, std::string("klimp")}, std::pair{k32, std::string("klimp32")}}) {
    for (const auto& c : cases) {
      const std::string dump = file("bad-patch", c.dump);
      const std::string prefix = name + ": ";  // a lambda of clang 14 cannot take a structured binding
      auto refused = [&](const std::string& as) { return fails(prefix + as + ":" + c.err); };
      auto unchanged = [&] { return slurp(open(target.c_str(), O_RDONLY)) == before; };
      file("patched", before);
      EXPECT_EQ(run(k, {dump, "--reverse", "--at-addresses", "--output=" + target}), refused(dump)) << c.dump;
      EXPECT_TRUE(unchanged()) << c.dump;
      if (!c.patch_only) {
        EXPECT_EQ(run(k, {dump, "--reverse", "--replace", "--output=" + target}), refused(dump)) << c.dump;
        EXPECT_TRUE(unchanged()) << c.dump;
      }
      for (const bool at_addresses : {c.patch_only, true}) {
        Options o = piped(c.dump);
        o.stdout_path = target;
        o.stdout_flags = O_RDWR;
        std::vector<std::string> args = {"-", "--reverse"};
        if (at_addresses) args.push_back("--at-addresses");
        EXPECT_EQ(run(k, args, o), refused("-")) << c.dump << at_addresses;
        EXPECT_TRUE(unchanged()) << c.dump << at_addresses;
      }
    }
    // A dump from a pipe beyond what is kept in memory goes to a temporary
    // file meanwhile; where none can be made, nothing is written either.
    Options o = piped(big_dump);
    o.stdout_path = target;
    o.stdout_flags = O_RDWR;
    file("patched", before);
    EXPECT_EQ(run(k, {"-", "--reverse"}, o), ok(""));
    EXPECT_TRUE(slurp(open(target.c_str(), O_RDONLY)) == big);
    file("patched", before);
    o.env.push_back("TMPDIR=" + dir_ + "/none");
    if (emulator() == nullptr) {  // said at the end
      EXPECT_EQ(run(k, {"-", "--reverse"}, o),
                fails(name + ": -: no room in " + dir_ + "/none to keep the dump while it is checked\n"));
      EXPECT_TRUE(slurp(open(target.c_str(), O_RDONLY)) == before);
    }
    // Standard output gets what came before the bad line; a new file is
    // made only by a run that succeeds.
    const std::string dump = file("bad-patch", cases[0].dump);
    EXPECT_EQ(run(k, {dump, "--reverse"}), fails(name + ": " + dump + ":" + cases[0].err, "ABCDEF"));
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--output=" + target}), fails(name + ": " + dump + ":" + cases[0].err));
    EXPECT_NE(access(target.c_str(), F_OK), 0);
  }
  SKIP_REST_UNDER_EMULATOR("wine keeps its server under TMPDIR: no temporary directory was taken away");
}

// A squeezed dump of a sparse image reads back into a file with holes where
// the image has them: a "*" run of zero lines is seeked over and the size
// set at the end, not written as zeros. Where the file held bytes before,
// zeros are written over them; the bytes read back are the image's.
TEST_F(FilesKept, ZeroRunsBecomeHoles) {
  const std::uint64_t gap = 32 << 20;
  const std::string image = std::string(16, 'A') + std::string(gap, '\0') + std::string(16, 'B');
  const std::string sparse = dir_ + "/sparse";
  {
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_EQ(pwrite(fd, image.data(), 16, 0), 16);
    ASSERT_EQ(pwrite(fd, image.data() + 16 + gap, 16, off_t(16 + gap)), 16);
    close(fd);
  }
  auto room = [](const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? std::uint64_t(info.st_blocks) * 512 : ~std::uint64_t(0);
  };
  if (room(sparse) >= (1u << 20)) GTEST_SKIP() << "the file system here makes no holes";
  const std::string dump = file("sparse.txt", run(k32, {sparse, "--squeeze"}).out);
  // hexdump -C ends a run with the end address alone: the hole ends the file.
  const std::string end_alone = file(
      "sparse.hexdump",
      "00000000  41 41 41 41 41 41 41 41  41 41 41 41 41 41 41 41  |AAAAAAAAAAAAAAAA|\n"
      "00000010  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  |................|\n*\n02000010\n");
  const std::string target = dir_ + "/unsparse";
  auto contents = [&] { return slurp(open(target.c_str(), O_RDONLY)); };
  for (const auto& k : {k16, k32}) {
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    unlink(target.c_str());
    EXPECT_EQ(run(k, {dump, "--reverse", "--at-addresses", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    unlink(target.c_str());
    EXPECT_EQ(run(k, {end_alone, "--reverse", "--output=" + target}), ok(""));
    EXPECT_TRUE(contents() == image.substr(0, 16 + gap)) << k;
    EXPECT_LT(room(target), 1u << 20) << k;
    // Over a file of 2 MiB, with 1<>: zeros where it held bytes.
    file("unsparse", std::string(2 << 20, 'x'));
    Options o = to_file(target);
    o.stdout_flags = O_RDWR;
    EXPECT_EQ(run(k, {dump, "--reverse"}, o), ok(""));
    EXPECT_TRUE(contents() == image) << k;
    EXPECT_LT(room(target), 3u << 20) << k;
  }
}

}  // namespace

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (const dirent* e = readdir(d)) {
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    }
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

struct stat status_of(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(lstat(path.c_str(), &info), 0) << path;
  return info;
}

// --output writes a new file beside FILE, which takes FILE's place when the
// run succeeds. Where FILE holds the same bytes already it is left as it
// is, time and all, so that a build rebuilds nothing after it. The new file
// has FILE's permissions, or (a new one) the umask's; through a link, the
// file it leads to is replaced and the link stays.
TEST_F(FilesKept, OutputInPlaceOnlyWhenChanged) {
  const std::string data = letters(3000);
  const std::string in = file("asset", data), folder = dir_ + "/changed", out = folder + "/asset.h";
  mkdir(folder.c_str(), 0755);
  auto contents = [](const std::string& p) { return slurp(open(p.c_str(), O_RDONLY)); };
  for (const auto& k : {k16, k32}) {
    const std::string c = run(k, {in, "/C"}).out, a = run(k, {in, "/A"}).out;
    unlink(out.c_str());
    EXPECT_EQ(run(k, {in, "/C", "--output=" + out}), ok(""));
    EXPECT_TRUE(contents(out) == c);
    const timespec long_ago[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, out.c_str(), long_ago, 0), 0);
    const ino_t first = status_of(out).st_ino;
    EXPECT_EQ(run(k, {in, "/C", "--output=" + out}), ok(""));
    EXPECT_EQ(status_of(out).st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(status_of(out).st_ino, first);
    EXPECT_EQ(run(k, {in, "/A", "--output=" + out}), ok(""));
    EXPECT_TRUE(contents(out) == a);
    EXPECT_NE(status_of(out).st_mtim.tv_sec, 1000000000);
    // A dump read back into a new file, and over an empty one.
    const std::string bytes = folder + "/asset.bin";
    unlink(bytes.c_str());
    EXPECT_EQ(run(k, {out, "--reverse", "--output=" + bytes}), ok(""));
    EXPECT_TRUE(contents(bytes) == data);
    file("changed/asset.bin", "");
    EXPECT_EQ(run(k, {out, "--reverse", "--output=" + bytes}), ok(""));
    EXPECT_TRUE(contents(bytes) == data);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"asset.bin", "asset.h"}));
  }
  SKIP_REST_UNDER_EMULATOR("Windows keeps no POSIX permissions, and its program takes no link for one");
  for (const auto& k : {k16, k32}) {
    const std::string c = run(k, {in, "/C"}).out, a = run(k, {in, "/A"}).out;
    unlink(out.c_str());
    const mode_t mask = umask(027);
    EXPECT_EQ(run(k, {in, "/C", "--output=" + out}), ok(""));
    umask(mask);
    EXPECT_EQ(status_of(out).st_mode & 07777, 0640u);
    chmod(out.c_str(), 0604);
    EXPECT_EQ(run(k, {in, "/A", "--output=" + out}), ok(""));
    EXPECT_TRUE(contents(out) == a);
    EXPECT_EQ(status_of(out).st_mode & 07777, 0604u);
    // Through a link, absolute or relative.
    for (const std::string& to : {out, std::string("asset.h")}) {
      const std::string link = folder + "/link.h";
      unlink(link.c_str());
      ASSERT_EQ(symlink(to.c_str(), link.c_str()), 0);
      EXPECT_EQ(run(k, {in, to == out ? "/C" : "/A", "--output=" + link}), ok(""));
      EXPECT_TRUE(S_ISLNK(status_of(link).st_mode));
      EXPECT_TRUE(contents(out) == (to == out ? c : a));
    }
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"asset.bin", "asset.h", "link.h"}));
  }
}

// Whatever ends a run before it succeeds leaves FILE as it was, and nothing
// else in its folder: a file that would pass ulimit -f, a read that fails.
// A file that cannot be written is refused as before.
TEST_F(FilesKept, OutputKeptWhenTheRunFails) {
  SKIP_REST_UNDER_EMULATOR("Windows has no file size limit");
  const std::string data = letters(1 << 20);
  const std::string in = file("big-asset", data), folder = dir_ + "/kept", out = folder + "/out.txt";
  mkdir(folder.c_str(), 0755);
  const std::string before = "what was there\n";
  auto unchanged = [&] { return slurp(open(out.c_str(), O_RDONLY)) == before; };
  for (const auto& k : {k16, k32}) {
    file("kept/out.txt", before);
    Options limited;
    limited.file_size = 1 << 20;
    limited.file_size_kills = true;
    EXPECT_EQ(run(k, {in, "--output=" + out}, limited), fails("Can't write " + out + " .\n"));
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(run(k, {in, "--output=" + out}, failing_after(65536)), fails("Can't read " + in + " .\n"));
    EXPECT_TRUE(unchanged());
    Options bound;
    bound.without_file_access_override = true;
    chmod(out.c_str(), 0444);
    EXPECT_EQ(run(k, {in, "--output=" + out}, bound), fails("Can't write " + out + " .\n"));
    chmod(out.c_str(), 0644);
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.txt"});
  }
}

// A run killed part-way (SIGTERM, SIGINT, and SIGKILL, which no program can
// catch) leaves FILE as it was and nothing else in its folder. Under wine
// SIGINT is the console's Ctrl-C, which ends the program with Windows'
// status for it (STATUS_CONTROL_C_EXIT, whose low byte is 0x3a), and the
// new file goes with the program's last handle even on SIGKILL.
TEST_F(FilesKept, OutputKeptWhenTheRunIsStopped) {
  const bool windows = emulator() != nullptr;
  const std::string data = letters(1 << 20);
  const std::string folder = dir_ + "/kept", out = folder + "/out.txt";
  mkdir(folder.c_str(), 0755);
  const std::string before = "what was there\n";
  const int probe = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  const bool unnamed_files = windows || probe >= 0;
  if (probe >= 0) close(probe);
  // wine's server closes a killed program's handles a moment after it ends.
  auto names_left = [&] {
    std::vector<std::string> names = names_in(folder);
    for (int i = 0; windows && names.size() > 1 && i < 100; ++i, names = names_in(folder)) usleep(50000);
    return names;
  };
  for (const auto& k : {k16, k32}) {
    file("kept/out.txt", before);
    for (const int sig : {SIGTERM, SIGINT, SIGKILL}) {
      int feed[2];
      ASSERT_EQ(pipe2(feed, O_CLOEXEC), 0);
      const pid_t pid = spawn(k, {"-", "--output=" + out}, Options{}, feed[0], -1, -1);
      close(feed[0]);
      // Once 4 MiB are taken from the pipe, more than a MiB of lines is written.
      for (int i = 0; i < 4; ++i) ASSERT_EQ(write(feed[1], data.data(), data.size()), ssize_t(data.size()));
      kill(pid, sig);
      EXPECT_EQ(wait_status(pid), windows && sig == SIGINT ? 0x3a : 128 + sig);
      close(feed[1]);
      // Where the file system cannot make a file without a name, the new
      // file has one from the start, which SIGKILL leaves behind.
      if (sig == SIGKILL && !unnamed_files) {
        for (const std::string& name : names_in(folder)) {
          if (name.rfind(".klimp-", 0) == 0) unlink((folder + "/" + name).c_str());
        }
      }
      EXPECT_EQ(names_left(), std::vector<std::string>{"out.txt"}) << sig;
      EXPECT_EQ(slurp(open(out.c_str(), O_RDONLY)), before) << sig;
    }
  }
}

// The new file that takes FILE's place has FILE's access list (POSIX ACL)
// too: who may read and write it stays as it was, and its group gains
// nothing from the list's mask.
TEST_F(FilesKept, OutputKeepsTheAccessList) {
  SKIP_REST_UNDER_EMULATOR("Windows keeps no POSIX access lists");
  if (run("/bin/sh", {"-c", "command -v setfacl && command -v getfacl"}).status != 0) {
    GTEST_SKIP() << "setfacl and getfacl (acl) are not installed";
  }
  const std::string in = file("acl-asset", letters(100)), out = file("acl.h", "what was there\n");
  chmod(out.c_str(), 0640);
  const auto acl = [&] { return run("/bin/sh", {"-c", "getfacl -cp '" + out + "'"}); };
  if (run("/bin/sh", {"-c", "setfacl -m u:nobody:rw '" + out + "'"}).status != 0) {
    GTEST_SKIP() << "the file system here keeps no access lists";
  }
  const std::string list = "user::rw-\nuser:nobody:rw-\ngroup::r--\nmask::rw-\nother::---\n\n";
  ASSERT_EQ(acl(), ok(list));
  for (const auto& k : {k16, k32}) {
    for (const char* mode : {"/C", "/A"}) {
      EXPECT_EQ(run(k, {in, mode, "--output=" + out}), ok(""));
      EXPECT_EQ(slurp(open(out.c_str(), O_RDONLY)), run(k, {in, mode}).out);
      EXPECT_EQ(acl(), ok(list)) << mode;
    }
  }
}

// Where FILE's folder takes no new file, a FILE that can be written is
// written in place, as by a shell's redirection: hard links to it see the
// new bytes. Without FILE, or with one that cannot be written, the run is
// refused. Elsewhere FILE is a new file, and a hard link to the old one
// keeps the old bytes.
TEST_F(FilesKept, OutputInPlaceWhereTheFolderTakesNoNewFile) {
  SKIP_REST_UNDER_EMULATOR("Windows keeps no POSIX permissions");
  const std::string data = letters(100);
  const std::string in = file("small-asset", data), folder = dir_ + "/closed", out = folder + "/out.txt";
  const std::string other = dir_ + "/other-name";
  mkdir(folder.c_str(), 0755);
  auto contents = [](const std::string& p) { return slurp(open(p.c_str(), O_RDONLY)); };
  Options bound;
  bound.without_file_access_override = true;
  for (const auto& k : {k16, k32}) {
    const std::string dump = run(k, {in}).out, c = run(k, {in, "/C"}).out;
    const std::string before = std::string(5000, 'x');  // longer than the dump: cut
    file("closed/out.txt", before);
    unlink(other.c_str());
    ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
    EXPECT_EQ(run(k, {in, "--output=" + out}, bound), ok(""));
    EXPECT_EQ(contents(out), dump);
    EXPECT_TRUE(contents(other) == before);
    unlink(other.c_str());
    ASSERT_EQ(link(out.c_str(), other.c_str()), 0);
    chmod(folder.c_str(), 0555);
    EXPECT_EQ(run(k, {in, "/C", "--output=" + out}, bound), ok(""));
    EXPECT_EQ(contents(out), c);
    EXPECT_EQ(contents(other), c);
    EXPECT_EQ(run(k, {in, "--output=" + folder + "/new.txt"}, bound), fails("Can't write " + folder + "/new.txt .\n"));
    chmod(out.c_str(), 0444);
    EXPECT_EQ(run(k, {in, "--output=" + out}, bound), fails("Can't write " + out + " .\n"));
    EXPECT_EQ(contents(out), c);
    chmod(out.c_str(), 0644);
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(names_in(folder), std::vector<std::string>{"out.txt"});
  }
}
