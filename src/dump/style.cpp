#include "dump/style.h"

#include <array>
#include <bit>
#include <cstring>

#include "kernel/tables.h"
#include "text/unicode.h"

namespace klimp {
namespace {

// The byte classes of the colours.
enum Class : std::uint8_t { zero, printable, control, high, no_class };

constexpr std::uint8_t class_of(int b) {
  return b == 0 ? zero : b >= 0x80 ? high : b >= 0x20 && b < 0x7f ? printable : control;
}

// Grey for zero, cyan for printable ASCII, green for blanks and other
// controls, yellow from 0x80 up: five bytes each.
constexpr const char* escape_text[] = {"\x1b[90m", "\x1b[36m", "\x1b[32m", "\x1b[33m"};
constexpr int escape_len = 5;
constexpr auto& reset = color_reset;

constexpr char ascii_char(int b) { return b < 0x20 || b >= 0x7f ? '.' : char(b); }

struct ColorTables {
  std::array<std::uint8_t, 256> cls{};
  std::array<std::uint64_t, 4> escape{};
  // An escape and then a hex cell "hl ", eight bytes; or a text entry, six.
  std::array<std::array<std::uint64_t, 256>, 4> escaped_cell{};
  std::array<std::array<std::uint64_t, 256>, 4> escaped_raw{};
  std::array<std::array<std::uint64_t, 256>, 4> escaped_ascii{};
  std::array<char, 256> ascii{};
};

constexpr ColorTables make_color_tables() {
  ColorTables t;
  for (int c = 0; c < 4; ++c) {
    char e[9] = {};
    for (int i = 0; i < escape_len; ++i) e[i] = escape_text[c][i];
    t.escape[std::size_t(c)] = pack<std::uint64_t>(e);
    for (int b = 0; b < 256; ++b) {
      e[5] = digits[b >> 4];
      e[6] = digits[b & 15];
      e[7] = ' ';
      t.escaped_cell[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
      e[6] = e[7] = 0;
      e[5] = tab.text[std::size_t(b)];
      t.escaped_raw[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
      e[5] = ascii_char(b);
      t.escaped_ascii[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
    }
  }
  for (int b = 0; b < 256; ++b) {
    t.cls[std::size_t(b)] = class_of(b);
    t.ascii[std::size_t(b)] = ascii_char(b);
  }
  return t;
}

constexpr ColorTables ct = make_color_tables();

// Where the text goes, and the colour it is in now.
struct Pen {
  char* o;
  std::uint8_t state = no_class;
};

// Paints class c from here on, where colour is on and c is not the colour
// already in use.
template <bool Color>
inline void paint(Pen& pen, std::uint8_t c) {
  if constexpr (Color) {
    store(pen.o, ct.escape[c]);
    pen.o += c != pen.state ? escape_len : 0;
    pen.state = c;
  }
}

// The bytes of v first in the eight that storing the result writes.
template <typename T>
constexpr std::uint64_t at_front(T v) {
  return std::endian::native == std::endian::little ? std::uint64_t(v)
                                                     : std::uint64_t(v) << (64 - 8 * sizeof(T));
}

// when ? a : b, without a branch: which one it is cannot be foreseen.
inline std::uint64_t pick(std::uint64_t when, std::uint64_t a, std::uint64_t b) {
  return b ^ ((a ^ b) & (0 - when));
}

// The hex column, and the raw or ASCII text column, byte by byte without a
// branch: in an encoding of pairs, a byte after a lead byte is its trail
// byte when it is 0x20 or more, and has the class of its lead byte.
template <bool Pairs, bool Color, bool Ascii>
inline char* cells_and_text(Pen pen, const std::uint8_t* line, int n, int w, const std::uint8_t* lead,
                            std::uint8_t& state) {
  // Plain integer steps: whether a byte is a trail byte cannot be foreseen,
  // so nothing here may be a branch.
  unsigned pending = 0;
  auto class_at = [&](unsigned b) {
    const unsigned trail = pending & ((b + 0xe0u) >> 8);  // after a lead byte, and 0x20 or more
    if constexpr (Pairs) pending = (pending ^ 1u) & lead[b];
    return ct.cls[b] | ((0u - trail) & 3u);  // a trail byte has its lead byte's class
  };
  for (int i = 0; i < n; ++i) {
    const unsigned b = line[i];
    const unsigned c = Pairs ? class_at(b) : ct.cls[b];
    if constexpr (Color) {
      const std::uint64_t change = c != pen.state;
      store(pen.o, pick(change, ct.escaped_cell[c][b], at_front(tab.cell[b])));
      pen.o += 3 + 5 * change;
      pen.state = std::uint8_t(c);
    } else {
      store(pen.o, tab.cell[b]);
      pen.o += 3;
    }
  }
  for (int i = n; i < w; ++i, pen.o += 3) store(pen.o, std::uint32_t(0x20202020));
  pending = 0;
  for (int i = 0; i < n; ++i) {
    const unsigned b = line[i];
    const unsigned c = Pairs ? class_at(b) : ct.cls[b];
    // A trail byte is 0x20 or more: tab.text shows it as itself.
    const std::uint8_t shown = Ascii ? std::uint8_t(ct.ascii[b]) : std::uint8_t(tab.text[b]);
    if constexpr (Color) {
      const std::uint64_t change = c != pen.state;
      store(pen.o, pick(change, (Ascii ? ct.escaped_ascii : ct.escaped_raw)[c][b], at_front(shown)));
      pen.o += 1 + 5 * change;
      pen.state = std::uint8_t(c);
    } else {
      *pen.o++ = char(shown);
    }
  }
  // A lead byte that starts a character on the last position is cut.
  if (Pairs && !Ascii && pending) pen.o[-1] = ' ';
  state = pen.state;
  return pen.o;
}

// The UTF-8 text column of an encoding of pairs: a lead byte and the byte
// after it as their character where they make one.
template <bool Color>
inline char* utf8_text(Pen& pen, const std::uint8_t* line, int n, const text::EncodingRow& e) {
  const sjis::Utf8& u = e.utf8_text();
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = line[i];
    if (!e.lead[b]) {
      paint<Color>(pen, ct.cls[b]);
      store(pen.o, u.single[b]);
      pen.o += u.single_len[b];
      continue;
    }
    paint<Color>(pen, high);
    if (i + 1 == n) {
      *pen.o++ = ' ';  // a character cut by the end of the line
      continue;
    }
    const std::size_t at = std::size_t(e.slot[b] * 256 + line[i + 1]);
    const std::size_t len = u.pair_len[at];
    if (len == 0) {
      *pen.o++ = '.';  // a lead byte that starts no character
      continue;
    }
    store(pen.o, u.pair[at]);
    pen.o += len;
    ++i;
  }
  return pen.o;
}

// The text column of UTF-8 characters: each kept whole, in the raw column as
// its bytes, in the aligned one followed by blanks to the positions its
// bytes hold; a byte that starts no character is a dot, and a character cut
// by the end of the line blanks, as a cut lead byte is.
template <bool Color>
inline char* utf8_chars_text(Pen& pen, const std::uint8_t* line, int n, bool aligned) {
  for (int i = 0; i < n;) {
    const std::uint8_t b = line[i];
    if (b < 0x80) {
      paint<Color>(pen, ct.cls[b]);
      *pen.o++ = aligned ? char(sjis::utf8().single[b]) : tab.text[b];
      ++i;
      continue;
    }
    paint<Color>(pen, high);
    const unicode::Sequence s = unicode::sequence_at(line + i, std::size_t(n - i));
    if (s.cut) {
      for (int k = 0; k < s.length; ++k) *pen.o++ = ' ';
      break;
    }
    if (s.length == 0) {
      *pen.o++ = '.';
      ++i;
      continue;
    }
    std::memcpy(pen.o, line + i, std::size_t(s.length));
    pen.o += s.length;
    if (aligned) {
      for (int k = s.width; k < s.length; ++k) *pen.o++ = ' ';
    }
    i += s.length;
  }
  return pen.o;
}

template <bool Color>
char* styled(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const LineStyle& st) {
  Pen pen{put_address(o, address)};
  const text::EncodingRow& e = *st.encoding;
  const TextColumn column = text::shown_column(e, st.text);
  const bool ascii = column == TextColumn::ascii;
  if (e.form == text::Form::utf8 && !ascii) {
    for (int i = 0; i < n; ++i) {
      paint<Color>(pen, ct.cls[line[i]]);
      store(pen.o, tab.cell[line[i]]);
      pen.o += 3;
    }
    for (int i = n; i < w; ++i, pen.o += 3) store(pen.o, std::uint32_t(0x20202020));
    pen.o = utf8_chars_text<Color>(pen, line, n, column == TextColumn::utf8);
  } else if (column == TextColumn::utf8) {
    // The hex column with the pairs the UTF-8 column makes.
    const sjis::Utf8& u = e.utf8_text();
    for (int i = 0; i < n; ++i) {
      const std::uint8_t b = line[i];
      const bool pair = e.lead[b] && i + 1 < n && u.pair_len[std::size_t(e.slot[b] * 256 + line[i + 1])] != 0;
      paint<Color>(pen, ct.cls[b]);
      store(pen.o, tab.cell[b]);
      pen.o += 3;
      if (pair) {
        store(pen.o, tab.cell[line[++i]]);  // the trail byte, in its lead byte's colour
        pen.o += 3;
      }
    }
    for (int i = n; i < w; ++i, pen.o += 3) store(pen.o, std::uint32_t(0x20202020));
    pen.o = utf8_text<Color>(pen, line, n, e);
  } else {
    std::uint8_t state = no_class;
    const std::uint8_t* lead = e.lead.data();
    pen.o = e.form == text::Form::pairs ? ascii ? cells_and_text<true, Color, true>(pen, line, n, w, lead, state)
                                                : cells_and_text<true, Color, false>(pen, line, n, w, lead, state)
            : ascii ? cells_and_text<false, Color, true>(pen, line, n, w, lead, state)
                    : cells_and_text<false, Color, false>(pen, line, n, w, lead, state);
  }
  for (int i = n; i < w; ++i) *pen.o++ = ' ';
  if constexpr (Color) {
    std::memcpy(pen.o, reset, sizeof reset - 1);
    pen.o += sizeof reset - 1;
  }
  *pen.o++ = '\n';
  return pen.o;
}

}  // namespace

std::size_t longest_styled_line(int w) {
  // Address, then per byte a cell and a text entry of up to four bytes, each
  // led by an escape; the reset and the line end.
  return 17 + std::size_t(w) * (3 + 4 + 2 * escape_len) + sizeof reset + 1;
}

constexpr std::uint32_t blank = pack<std::uint32_t>(" "), dot = pack<std::uint32_t>(".");  // either byte order

char* utf8_pair_lines(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint32_t address,
                      const text::EncodingRow& e) {
  const sjis::Utf8& u = e.utf8_text();
  const std::uint8_t* const lead_of = e.lead.data();
  const std::uint8_t* const slot = e.slot.data();
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint32_t(w)) {
    o = put_address(o, address);
    for (int i = 0; i < w; ++i, o += 3) store(o, tab.cell[data[i]]);
    // A byte after the lead byte of a character is written with it; a lead
    // byte that starts none is a dot, one cut by the line's end a blank.
    // Every load is made, and the choices are masks: on random bytes a
    // branch on them would be a coin toss.
    std::uint32_t trail = 0;  // all ones after the lead byte of a pair
    // The loads first, for every position, then the pairing, which only
    // waits on the position before: the tables are bigger than the first
    // cache, and a chain through their loads would wait on each.
    std::uint32_t pair_text[64], alone_text[64], pair_len[64], alone_len[64];
    int i = 0;
    while (i < w) {
      const int part = std::min(w - i, 64);
      for (int k = 0; k < part; ++k) {
        const unsigned b = data[i + k];
        const std::uint32_t last = 0u - std::uint32_t(i + k + 1 == w);
        const std::uint32_t lead = 0u - std::uint32_t(lead_of[b]);
        const std::size_t at = std::size_t(slot[b]) * 256 + data[i + k + 1 - (last & 1u)];
        pair_text[k] = u.pair[at];
        pair_len[k] = u.pair_len[at] & lead & ~last;
        alone_text[k] = (u.single[b] & ~lead) | (lead & ((blank & last) | (dot & ~last)));
        alone_len[k] = (u.single_len[b] & ~lead) | (lead & 1u);
      }
      for (int k = 0; k < part; ++k) {
        const std::uint32_t start = (0u - std::uint32_t(pair_len[k] != 0)) & ~trail;
        store(o, (pair_text[k] & start) | (alone_text[k] & ~start));
        o += ((pair_len[k] & start) | (alone_len[k] & ~start)) & ~trail;
        trail = start;
      }
      i += part;
    }
    *o++ = '\n';
  }
  return o;
}

char* styled_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const LineStyle& st) {
  return st.color ? styled<true>(o, line, n, w, address, st) : styled<false>(o, line, n, w, address, st);
}

}  // namespace klimp
