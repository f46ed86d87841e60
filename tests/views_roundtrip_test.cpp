// End to end: every view read back by --reverse into the file's bytes, in
// both editions, each case one command line that a fault names.
#include <random>

#include "program.h"
#include "views.h"

namespace {

class ViewRoundTrip : public Files {};

// A view: the options that make it (given again to --reverse) and its
// word's size.
struct ViewRow {
  std::vector<std::string> options;
  int size;
};

std::vector<ViewRow> view_rows() {
  std::vector<ViewRow> rows = {{{}, 1}, {{"--plain"}, 1}};
  for (int g : {1, 2, 4, 8, 16}) rows.push_back({{"--group=" + std::to_string(g)}, g});
  for (const Type& t : types) rows.push_back({{"--type=" + t.name}, t.size});
  return rows;
}

// Each view in each byte order, in both editions, at a word a line, 16 (or
// the word), an odd number of words and the widest line (klimp's by /W);
// each case in a base, from an origin, with a text column of its own,
// drawn from a fixed seed, so that every pair of them meets across the
// views; from a start with --at-addresses now and then, whose gap reads
// back as zeros.
TEST_F(ViewRoundTrip, EveryViewWidthAndOriginInBothEditions) {
  const std::string data = sample(1000, 41) + std::string(96, '\0') +
                           "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67" + sample(37, 3);
  const std::string f = file("bytes", data);
  const std::vector<std::string> bases = {"hex", "dec", "oct", "none"};
  const std::vector<std::string> origins = {"", "0x8000", "0xfffffff9", "0x7fffffffffffff00"};
  const std::vector<std::vector<std::string>> dresses = {
      {},
      {"--text=none"},
      {"--color=always", "--text=utf8", "--encoding=sjis"},
      {"--squeeze", "--upper"},
      {"--encoding=auto", "--text=utf8"},
      {"--text=ascii", "--squeeze"},
  };
  std::mt19937 rng(7);
  int round = 0;
  for (const ViewRow& view : view_rows()) {
    const bool plain = !view.options.empty() && view.options[0] == "--plain";
    for (const std::string endian : {"", "big", "little"}) {
      if ((view.size == 1) != endian.empty()) continue;
      for (const auto& [k, widest] : {std::pair{k16, 32767}, std::pair{k32, 4096}}) {
        for (int w : {view.size, std::max(16, view.size), 5 * view.size, widest / view.size * view.size}) {
          const std::size_t base = rng() % bases.size(), origin = rng() % origins.size();
          const std::size_t dress = rng() % dresses.size();
          const bool from_start = rng() % 4 == 0;
          if (round++ % sweep_step() != 0) continue;
          std::vector<std::string> args = {f}, back = {"-", "--reverse"};
          for (auto* v : {&args, &back}) {
            if (!plain) v->insert(v->end(), view.options.begin(), view.options.end());
            if (!endian.empty()) v->push_back("--endian=" + endian);
          }
          // klimp's widest lines and every other of its widths by /W.
          args.push_back((k == k16 && (w > 4096 || round % 2 == 0) ? "/W" : "--width=") + std::to_string(w));
          back.push_back("--width=" + std::to_string(w));
          std::string want = data;
          const bool addressed = bases[base] != "none";
          if (plain) {
            args.push_back("--plain");
            if (dress % 2 == 1) args.push_back("--upper");
          } else {
            for (auto* v : {&args, &back}) {
              v->push_back("--address=" + bases[base]);
              if (!origins[origin].empty() && addressed) v->push_back("--origin=" + origins[origin]);
            }
            for (const std::string& d : dresses[dress]) {
              if (d != "--squeeze" || addressed) args.push_back(d);
            }
            if (k == k16 && dress % 2 == 1) args.push_back("/K");
            if (from_start && addressed) {
              args.push_back("/S333");
              back.push_back("--at-addresses");
              want.replace(0, 333, 333, '\0');
            }
          }
          const Result dump = run(k, args);
          ASSERT_EQ(dump.status, 0) << testing::PrintToString(args) << ": " << dump.err;
          EXPECT_EQ(run(k, back, piped(dump.out)), ok(want))
              << testing::PrintToString(args) << " | " << testing::PrintToString(back);
        }
      }
    }
  }
}

}  // namespace
