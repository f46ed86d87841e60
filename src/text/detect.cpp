#include "text/detect.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "text/encoding.h"
#include "text/unicode.h"

namespace klimp::text {
namespace {

// UTF-8 as a machine of states whose step is one shift (a DFA of shifts,
// after Per Vognsen): each byte's row holds, at six bits a state, the state
// it goes to from each. The states: between characters (a character of
// two, three or four bytes just made whole, or none), and the bytes a
// character has and needs. The ranges of the second byte (overlong forms,
// surrogates) are not told apart: the text column shows those as dots.
enum Utf8State : int { ground, made2, made3, made4, need1of2, need2of3, need1of3, need3of4, need2of4, need1of4, states };

constexpr std::uint64_t at_state(int state, int next) { return std::uint64_t(6 * next) << (6 * state); }

constexpr std::uint64_t utf8_row(std::uint8_t b) {
  const int length = unicode::lead_of(b).length;
  const bool continuation = b >= 0x80 && b < 0xc0;
  const int begun = length == 2 ? need1of2 : length == 3 ? need2of3 : length == 4 ? need3of4 : ground;
  std::uint64_t row = 0;
  for (int s = 0; s < states; ++s) {
    int next = begun;
    if (continuation) {
      next = s == need1of2 ? made2 : s == need2of3 ? need1of3 : s == need1of3 ? made3
           : s == need3of4 ? need2of4 : s == need2of4 ? need1of4 : s == need1of4 ? made4 : ground;
    }
    row |= at_state(s, next);
  }
  return row;
}

// The bytes a character made whole holds, and those a character that goes
// on holds so far, at three bits a state, each at the state's shift.
constexpr std::uint64_t per_state(int made2_, int made3_, int made4_, int need1of2_, int need2of3_, int need1of3_,
                                  int need3of4_, int need2of4_, int need1of4_) {
  const int v[states] = {0, made2_, made3_, made4_, need1of2_, need2of3_, need1of3_, need3of4_, need2of4_, need1of4_};
  std::uint64_t t = 0;
  for (int s = 0; s < states; ++s) t |= std::uint64_t(v[s]) << (6 * s);
  return t;
}
constexpr std::uint64_t utf8_made = per_state(2, 3, 4, 0, 0, 0, 0, 0, 0);
constexpr std::uint64_t utf8_begun = per_state(0, 0, 0, 1, 1, 2, 1, 2, 3);

// What a byte is, as fields of a packed count that a byte adds one to: in
// Shift-JIS alone, a lead byte, a half-width katakana, no character, or a
// control that text seldom has (not NUL, tab to carriage return, escape);
// then pairs, bytes that came after a lead byte, bytes from 0x80 up, and
// from 0x7f up. Eight bits each: a part of 255 bytes cannot overflow them.
enum Field : unsigned { lead = 0, kana = 8, bad = 16, control = 24, pairs = 32, waits = 40, high = 48, high7 = 56 };
constexpr std::uint64_t one(Field f) { return std::uint64_t(1) << f; }
constexpr std::uint64_t alone_fields = 0xffffffffu;  // what a trail byte does not count
constexpr std::uint32_t field(std::uint64_t sum, Field f) { return std::uint32_t(sum >> f) & 0xffu; }

struct ByteTables {
  std::array<std::uint64_t, 256> utf8{};
  std::array<std::uint64_t, 256> kind{};
};

constexpr ByteTables make_byte_tables() {
  ByteTables t;
  for (int b = 0; b < 256; ++b) {
    t.utf8[std::size_t(b)] = utf8_row(std::uint8_t(b));
    const bool text_control = b == 0 || (b >= 0x09 && b <= 0x0d) || b == 0x1b;
    t.kind[std::size_t(b)] = (sjis::lead_index(std::uint8_t(b)) >= 0 ? one(lead)
                              : sjis::katakana_range.holds(unsigned(b)) ? one(kana)
                              : b >= 0x80                          ? one(bad)
                              : (b < 0x20 && !text_control) || b == 0x7f ? one(control)
                                                                 : 0) |
                             (b >= 0x80 ? one(high) : 0) | (b >= 0x7f ? one(high7) : 0);
  }
  return t;
}

constexpr ByteTables bytes = make_byte_tables();

// The Shift-JIS pairs that are characters, a bit each by their two bytes,
// made on the first call from the text column's table.
std::array<std::uint64_t, 65536 / 64> pair_bits;
bool pair_bits_made = false;

const std::uint64_t* characters() {
  if (!pair_bits_made) {
    const EncodingRow& e = encoding(Encoding::sjis);
    const sjis::Utf8& u = e.utf8_text();
    for (unsigned pair = 0; pair < 65536; ++pair) {
      const unsigned first = pair >> 8;
      const bool is = e.lead[first] && u.pair_len[std::size_t(e.slot[first]) * 256 + (pair & 255)] != 0;
      pair_bits[pair / 64] |= std::uint64_t(is) << (pair % 64);
    }
    pair_bits_made = true;
  }
  return pair_bits.data();
}

// Whether all eight bytes are printable ASCII, 0x20 to 0x7e.
inline bool printable8(const std::uint8_t* p) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  std::uint64_t x;
  std::memcpy(&x, p, 8);
  // With every byte below 0x80 no sum carries into the next byte.
  return (x & high) == 0 && ((x + 0x6060606060606060ull) & high) == high && ((x + 0x0101010101010101ull) & high) == 0;
}

void add(Counts& sum, const Counts& c, bool subtract) {
  const std::uint32_t sign = subtract ? ~0u : 1u;  // times -1 modulo 2^32, or times 1
  sum.utf8 += sign * c.utf8;
  sum.utf8_bad += sign * c.utf8_bad;
  sum.sjis += sign * c.sjis;
  sum.sjis_bad += sign * c.sjis_bad;
  sum.controls += sign * c.controls;
}

}  // namespace

namespace {

// Text has few bytes that are no part of a character: random bytes in UTF-8
// have more of them than of characters, and in Shift-JIS one for every
// three or so.
bool reads_as(std::uint32_t good, std::uint32_t bad, std::uint32_t least) { return good >= least && bad * 8 <= good; }

bool utf8_in(const Counts& c, std::uint32_t least) { return reads_as(c.utf8, c.utf8_bad, least); }
bool sjis_stretch(const Counts& c) { return reads_as(c.sjis, c.sjis_bad + c.controls, 2); }

}  // namespace

Encoding encoding_of(const Counts& line, const Counts& before, const Counts& after, Encoding previous) {
  // A line's own bytes read as characters (in Shift-JIS with few controls
  // too: random bytes read as it often, and only the controls among them
  // tell), and a stretch of text starts where the lines before or after it
  // do too; it goes on while each line does.
  const bool utf8 = utf8_in(line, 0) && (previous == Encoding::utf8 || utf8_in(before, 2) || utf8_in(after, 2));
  const bool sjis = reads_as(line.sjis, line.sjis_bad + line.controls, 0) &&
                    (previous == Encoding::sjis || sjis_stretch(before) || sjis_stretch(after));
  // Text in Shift-JIS is seldom valid UTF-8; much UTF-8 reads as Shift-JIS.
  if (utf8 && (!sjis || line.utf8_bad <= line.sjis_bad)) return Encoding::utf8;
  if (sjis) return Encoding::sjis;
  return Encoding::ascii;
}

bool Detector::open(int width) {
  width_ = width;
  // About 64 bytes on either side, and a line at least.
  context_ = std::uint64_t(std::max(1, (64 + width - 1) / width));
  ring_size_ = 2 * context_ + 1;
  return ring_.reserve(ring_size_ * sizeof(Counts));
}

void Detector::take(const std::uint8_t* data, std::size_t count, int last_size) {
  data_ = data;
  base_ = end_;
  end_ += count;
  last_size_ = last_size;
}

std::size_t Detector::next_run(Encoding& encoding) {
  if (next_ == end_) return 0;
  const std::uint64_t first = next_;
  encoding = run_ = decide(next_++);
  while (next_ < end_ && decide(next_) == encoding) ++next_;
  return std::size_t(next_ - first);
}

Encoding Detector::decide(std::uint64_t line) {
  // The windows move on: lines leave before others come in, so that the
  // ring never holds more than it has room for.
  const std::uint64_t lo = line > context_ ? line - context_ : 0;
  for (; lo_ < lo; ++lo_) add(before_, at(lo_), true);
  for (const std::uint64_t hi = std::min(line + context_ + 1, end_); hi_ < hi; ++hi_) {
    Counts& c = at(hi_);
    c = Counts{};
    const std::size_t size = hi_ + 1 == end_ ? std::size_t(last_size_) : std::size_t(width_);
    count_line(c, data_ + (hi_ - base_) * std::uint64_t(width_), size);
    add(after_, c, false);
  }
  for (; after_start_ < line; ++after_start_) add(after_, at(after_start_), true);
  for (; before_end_ <= line; ++before_end_) add(before_, at(before_end_), false);
  // A line of ASCII alone shows alike in every encoding: it joins the run.
  const Counts& own = at(line);
  return own.high ? encoding_of(own, before_, after_, run_) : run_;
}

void Detector::count_line(Counts& c, const std::uint8_t* p, std::size_t n) {
  // Counted without a branch on the bytes, which in a binary file nothing
  // foresees, and with the steps from byte to byte as short as they go:
  // the UTF-8 state is one shift, the Shift-JIS one two logical steps, and
  // every load depends on the bytes alone.
  const std::uint64_t* const character = characters();
  unsigned state = utf8_state_, waiting = sjis_waiting_, before = sjis_before_;
  // The bytes of a character begun on the line before count on this one.
  std::uint32_t begun = std::uint32_t((utf8_begun >> state) & 7u), made = 0;
  std::uint32_t pair_count = 0, waited = 0, high_bytes = begun;
  for (std::size_t i = 0; i < n;) {
    if (state <= 6 * made4 && waiting == 0 && i + 8 <= n && printable8(p + i)) {
      state = 0;
      before = p[i + 7];
      i += 8;
      continue;
    }
    std::uint64_t sum = 0;
    for (const std::size_t part = std::min(n, i + 255); i < part; ++i) {
      const unsigned b = p[i];
      state = unsigned(bytes.utf8[b] >> state) & 63u;
      made += unsigned(utf8_made >> state) & 7u;
      // A byte after a lead byte that waits for one makes a pair where the
      // two are a character, and then counts as nothing alone.
      const std::uint64_t k = bytes.kind[b];
      const unsigned two = before << 8 | b;
      const unsigned in_pair = waiting & unsigned(character[two / 64] >> (two % 64));
      sum += (k & (alone_fields * (in_pair ^ 1u) | ~alone_fields)) | std::uint64_t(in_pair) << Field::pairs |
             std::uint64_t(waiting) << Field::waits;
      waiting = unsigned(k & 1u) & ~in_pair;
      before = b;
    }
    c.sjis += field(sum, kana);
    c.sjis_bad += field(sum, bad);
    c.controls += field(sum, control);
    c.high = c.high || field(sum, high7) != 0;
    pair_count += field(sum, Field::pairs);
    waited += field(sum, waits);
    high_bytes += field(sum, high);
  }
  // The bytes of a character that goes on past the line count on the next.
  high_bytes -= std::uint32_t((utf8_begun >> state) & 7u);
  c.utf8 += made;
  c.utf8_bad += high_bytes - made;
  c.sjis += 2 * pair_count;
  c.sjis_bad += waited - pair_count;  // a lead byte without its trail byte
  utf8_state_ = std::uint8_t(state);
  sjis_waiting_ = std::uint8_t(waiting);
  sjis_before_ = std::uint8_t(before);
}

}  // namespace klimp::text
