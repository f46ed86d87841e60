#include "diff/diff.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/edition.h"
#include "kernel/tables.h"
#include "diff/print.h"
#include "diff/resync.h"
#include "diff/stream.h"
#include "platform/output.h"
#include "platform/sink.h"
#include "platform/terminal.h"

namespace klimp {
namespace {

using diff::Stream;

// A note's text, built in place; names go out on their own.
struct Note {
  char text[160];
  std::size_t n = 0;
  Note& operator<<(std::string_view s) {
    s = s.substr(0, sizeof text - n);
    std::memcpy(text + n, s.data(), s.size());
    n += s.size();
    return *this;
  }
  Note& number(std::uint64_t v) {
    char d[24];
    std::size_t k = sizeof d;
    do {
      d[--k] = char('0' + v % 10);
      v /= 10;
    } while (v > 0);
    return *this << std::string_view(d + k, sizeof d - k);
  }
  Note& hex(std::uint64_t v) {
    char d[24];
    return *this << std::string_view(d, std::size_t(put_hex(d, v, 8) - d));
  }
  std::string_view view() const { return {text, n}; }
};

constexpr int trouble = 2;
constexpr std::uint32_t bsave_header = 7;

// How many of the first n bytes of a and b agree: blocks by memcmp, the
// byte in the block that differs by words.
std::size_t agreeing(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
  constexpr std::size_t block = 256;
  std::size_t i = 0;
  while (i + block <= n && std::memcmp(a + i, b + i, block) == 0) i += block;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

struct Run {
  const Settings& s;
  Stream& a;
  Stream& b;
  diff::Printer& print;
  std::uint64_t w;           // bytes a line
  std::uint64_t address0;    // the address shown of the range's first byte
  std::uint64_t context;     // bytes of context lines on each side
  bool differ = false;       // a change was written
  bool shifted = false;      // bytes inserted or deleted
  bool tail_noted = false;
  // The second file's lines before shown are written; those up to owed
  // are owed as context.
  std::uint64_t shown = 0, owed = 0;
  bool squeeze = false;      // a run of equal changed lines as "*"
  bool changed[4096 + 16] = {};

  // Squeezed, whether the line of side at l, its bytes whole, equals the
  // line before (from on) and the line after (before end): "*" stands for
  // it, and the last of the run is shown, which ends the run.
  bool inside_run(const Stream& side, std::uint64_t l, std::uint64_t from, std::uint64_t end) const {
    if (!squeeze || l < from + w || l + 2 * w > end || l + 2 * w > side.held_end()) return false;
    const std::uint8_t* p = side.at(l);
    return std::memcmp(p, p - w, w) == 0 && std::memcmp(p, p + w, w) == 0;
  }
  // The "*" of a run, once.
  bool star(char mark, bool inside, bool& written) {
    if (inside && !written) print.text(mark == '-' ? "-*\n" : "+*\n");
    written = inside;
    return inside;
  }

  std::uint64_t line_start(std::uint64_t offset) const { return offset - offset % w; }
  // The bytes of the line at offset L that the side holds.
  int line_bytes(const Stream& side, std::uint64_t l) const {
    return int(std::min<std::uint64_t>(w, side.held_end() > l ? side.held_end() - l : 0));
  }
  void put_address(Note& t, std::uint64_t offset) { t.hex(address0 + offset); }
  void head() {
    if (differ) return;
    differ = true;
    print.text("--- ");
    print.text(a.name);
    print.text("\n+++ ");
    print.text(b.name);
    print.text("\n");
  }
  void context_line() {
    print.line(' ', b.at(shown), line_bytes(b, shown), address0 + shown, nullptr);
    shown += w;
  }
  // The owed lines that end by limit (the bytes compared so far).
  void context_to(std::uint64_t limit) {
    while (shown < owed && shown + w <= limit) context_line();
  }
  void context_to_end() {
    while (shown < owed && shown < b.held_end()) context_line();
  }

  // The lines before a change at b's y, and a part's head where they do
  // not follow the lines shown; x is where a stands.
  void lead_in(std::uint64_t x, std::uint64_t y) {
    head();
    const std::uint64_t first = line_start(y), lead = first - std::min(first, context);
    if (shown == 0 && owed == 0 ? true : lead > owed) {
      context_to_end();
      shown = lead;
      Note t;
      t << "@@ -";
      put_address(t, lead + x >= y ? lead + x - y : 0);
      t << " +";
      put_address(t, lead);
      t << " @@\n";
      print.text(t.view());
    }
    while (shown < first) context_line();
  }

  // Bytes that differ in place, from x on for n: each line of both, its
  // differing bytes marked.
  void in_place(std::uint64_t x, std::uint64_t n) {
    lead_in(x, x);
    std::uint64_t l = std::max(line_start(x), shown);
    const std::uint64_t from = l, end = line_start(x + n - 1) + w;
    for (bool written = false; l < x + n; l += w) {
      if (star('+', inside_run(a, l, from, end) && inside_run(b, l, from, end), written)) continue;
      const int na = line_bytes(a, l), nb = line_bytes(b, l), most = std::max(na, nb);
      const std::uint8_t *pa = a.at(l), *pb = b.at(l);
      for (int i = 0; i < most; ++i) changed[i] = i >= na || i >= nb || pa[i] != pb[i];
      if (na > 0) print.line('-', pa, na, address0 + l, changed);
      if (nb > 0) print.line('+', pb, nb, address0 + l, changed);
      print.marks(changed, most);
    }
    shown = std::max(shown, l);
    owed = std::max(owed, shown + context);
  }

  // The lines of one side that hold from..from+n, those bytes marked.
  void side_lines(char mark, const Stream& side, std::uint64_t l, std::uint64_t from, std::uint64_t n) {
    // Lines marked whole alone are squeezed.
    const std::uint64_t inner = line_start(from + w - 1), end = line_start(from + n);
    for (bool written = false; l < from + n; l += w) {
      if (star(mark, inside_run(side, l, inner, end), written)) continue;
      const int k = line_bytes(side, l);
      for (int i = 0; i < k; ++i) changed[i] = l + std::uint64_t(i) >= from && l + std::uint64_t(i) < from + n;
      print.line(mark, side.at(l), k, address0 + l, changed);
      print.marks(changed, k);
    }
  }

  // k bytes of a at x stand where b has l at y.
  void moved(std::uint64_t x, std::uint64_t k, std::uint64_t y, std::uint64_t l, bool tail) {
    lead_in(x, y);
    if (!tail || !tail_noted) {
      Note t;
      t << "@ ";
      if (tail) {
        t << (k > 0 ? "only in the first file from -" : "only in the second file from +");
        put_address(t, k > 0 ? x : y);
      } else if (k == 0 || l == 0) {
        t.number(k + l) << (k + l == 1 ? " byte " : " bytes ") << (k == 0 ? "inserted at -" : "deleted at -");
        put_address(t, x);
        t << " +";
        put_address(t, y);
      } else {
        t.number(k) << " at -";
        put_address(t, x);
        t << " replaced by ";
        t.number(l) << " at +";
        put_address(t, y);
      }
      t << "\n";
      print.text(t.view());
      tail_noted = tail_noted || tail;
    }
    if (k > 0) side_lines('-', a, line_start(x), x, k);
    const std::uint64_t first = std::max(line_start(y), shown);
    if (l > 0) side_lines('+', b, first, y, l);
    shown = l > 0 ? std::max(shown, line_start(y + l - 1) + w) : std::max(shown, line_start(y));
    owed = std::max(owed, shown + context);
  }
};

}  // namespace

int compare(const char* name, const Settings& given) {
  if (std::strcmp(name, "-") == 0 && std::strcmp(given.diff, "-") == 0) {
    std::fprintf(stderr, "%s: --diff: FILE and OTHER cannot both be standard input\n", edition::program_name.data());
    return trouble;
  }
  // The range, the same of both: /S and /E, or --skip and --length; with
  // /B from the end of the header.
  const std::uint64_t header = given.bsave ? bsave_header : 0;
  std::uint64_t first = header, length = std::numeric_limits<std::uint64_t>::max();
  if (given.has_skip || given.has_length) {
    first += std::min(given.skip, length - header);
    if (given.has_length) length = given.length;
  } else {
    const std::uint32_t addr = given.addr + std::uint32_t(header), end_addr = given.end_addr + std::uint32_t(header);
    if (given.ef && end_addr < addr) {
      std::fputs("Illegal address specification.\n", stderr);
      return trouble;
    }
    first = addr;
    if (given.ef) length = std::uint64_t(end_addr) - addr + 1;
  }
  const std::uint64_t w = std::uint64_t(given.line_length());
  const std::size_t behind = std::size_t((given.context + 2) * w);
  const std::size_t ahead = diff::search_window + diff::match_bytes + 2 * std::size_t(w);
  Stream a, b;
  if (!a.open(name, first, length, behind, ahead) || !b.open(given.diff, first, length, behind, ahead)) return trouble;
  diff::Resync resync;
  if (!resync.open()) {
    std::fputs("No enough memory.\n", stderr);
    return trouble;
  }

  Output output;
  if (output_is_read(given, b.fd(), given.diff) || !open_output(output, given, Existing::replace, a.fd(), name)) {
    return trouble;
  }
  Settings settings = given;
  settle_terminal_defaults(settings, output.fd);
  Sink out;
  const bool have_sink = out.open(output.fd, longest_line(settings));
  diff::Printer print(settings, out);
  if (!have_sink || !print.ready()) {
    std::fputs("No enough memory.\n", stderr);
    return trouble;
  }
  Run run{settings, a, b, print, w, first + given.origin, given.context * w};
  run.squeeze = given.squeeze;
  auto failed = [&] {
    (void)out.finish();
    (void)close_output(output, false);
    return trouble;
  };

  std::uint64_t pa = 0, pb = 0;
  for (;;) {
    if (out.failed()) {
      (void)close_output(output, false);
      report_write_failure(given.output);
      return trouble;
    }
    const std::uint64_t keep_a = run.line_start(pa) - std::min(run.line_start(pa), behind - w);
    std::uint64_t keep_b = run.line_start(pb) - std::min(run.line_start(pb), behind - w);
    if (run.shown < run.owed) keep_b = std::min(keep_b, run.shown);
    if (!a.reach(pa, keep_a) || !b.reach(pb, keep_b)) return failed();
    const std::uint64_t ha = a.held_end() - pa, hb = b.held_end() - pb;
    if (ha == 0 && hb == 0) break;
    if (ha == 0 || hb == 0) {
      // One file has ended: the rest of the other, as far as it is held,
      // in whole lines until its end.
      const Stream& rest = ha == 0 ? b : a;
      const std::uint64_t at = ha == 0 ? pb : pa, end = rest.held_end();
      const std::uint64_t n = rest.ended() ? end - at : run.line_start(end - w) - at;
      run.moved(pa, ha == 0 ? 0 : n, pb, ha == 0 ? n : 0, true);
      (ha == 0 ? pb : pa) += n;
      continue;
    }
    const std::size_t n = std::size_t(std::min(ha, hb));
    const std::size_t m = agreeing(a.at(pa), b.at(pb), n);
    if (m > 0) {
      pa += m;
      pb += m;
      run.context_to(pb);
      continue;
    }
    const diff::Change c = resync.find({a.at(pa), std::size_t(ha), a.ended()}, {b.at(pb), std::size_t(hb), b.ended()});
    if (pa == pb && c.k == c.l) {
      run.in_place(pa, c.k);
    } else {
      run.shifted = true;
      run.moved(pa, c.k, pb, c.l, false);
    }
    pa += c.k;
    pb += c.l;
  }
  run.context_to_end();
  if (run.shifted) {
    print.text("@ bytes inserted or deleted: the + lines are not a patch of the first file\n");
  }
  if (!out.finish()) {
    (void)close_output(output, false);
    report_write_failure(given.output);
    return trouble;
  }
  if (!close_output(output, true)) return trouble;
  return run.differ ? 1 : 0;
}

}  // namespace klimp
