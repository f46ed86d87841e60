#include "dump/style.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "kernel/scalar.h"
#include "text/unicode.h"

namespace klimp {
namespace {

using namespace kernel::color;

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
  const text::EncodingRow& e = *st.encoding;
  const TextColumn column = text::shown_column(e, st.text);
  const bool ascii = column == TextColumn::ascii;
  const bool utf8_chars = e.form == text::Form::utf8 && !ascii;
  if (!utf8_chars && column != TextColumn::utf8) {
    const std::uint8_t* lead = e.form == text::Form::pairs ? e.lead.data() : nullptr;
    return kernel::scalar::dressed_line(o, line, n, w, address, lead, ascii, Color);
  }
  Pen pen{put_address(o, address)};
  if (utf8_chars) {
    for (int i = 0; i < n; ++i) {
      paint<Color>(pen, ct.cls[line[i]]);
      store(pen.o, tab.cell[line[i]]);
      pen.o += 3;
    }
    for (int i = n; i < w; ++i, pen.o += 3) store(pen.o, std::uint32_t(0x20202020));
    pen.o = utf8_chars_text<Color>(pen, line, n, column == TextColumn::utf8);
  } else {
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
  }
  for (int i = n; i < w; ++i) *pen.o++ = ' ';
  if constexpr (Color) {
    std::memcpy(pen.o, reset, reset_len);
    pen.o += reset_len;
  }
  *pen.o++ = '\n';
  return pen.o;
}

// The cells of a view's line, each a word's, in colour by the classes of its
// bytes: a hex word byte by byte, any other in the class that stands out
// most among its bytes (zero, printable, control, from 0x80 up). Every cell
// is followed by a blank, and missing words by blanks.
template <bool Color>
void view_cells(Pen& pen, const std::uint8_t* line, const std::uint8_t* cls, int n, int w,
                const kernel::Layout& l) {
  const char* const set = l.upper ? "0123456789ABCDEF" : digits;
  const int words = (n + l.size - 1) / l.size;
  for (int k = 0; k < words; ++k) {
    const int from = k * l.size, have = std::min(l.size, n - from);
    if (l.kind == CellKind::hex && Color) {
      for (int j = 0; j < l.size; ++j) {
        const int i = l.little ? l.size - 1 - j : j;
        if (i >= have) {
          *pen.o++ = ' ';
          *pen.o++ = ' ';
          continue;
        }
        paint<Color>(pen, cls[from + i]);
        *pen.o++ = set[line[from + i] >> 4];
        *pen.o++ = set[line[from + i] & 15];
      }
    } else {
      std::uint8_t c = 0;
      for (int i = 0; i < have; ++i) c = std::max(c, cls[from + i]);
      paint<Color>(pen, c);
      pen.o = kernel::scalar::view_cell(pen.o, line + from, have, l);
    }
    *pen.o++ = ' ';
  }
  if (l.text == kernel::ViewText::none) return;
  const std::size_t blanks = std::size_t(w / l.size - words) * std::size_t(l.cell + 1);
  std::memset(pen.o, ' ', blanks);
  pen.o += blanks;
}

template <bool Color>
char* styled_view(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const LineStyle& st,
                  const kernel::Layout& l) {
  const text::EncodingRow& e = *st.encoding;
  const TextColumn column = text::shown_column(e, st.text);
  const bool ascii = column == TextColumn::ascii;
  const bool utf8_chars = e.form == text::Form::utf8 && !ascii;
  const bool utf8_pairs = !utf8_chars && column == TextColumn::utf8 && e.form == text::Form::pairs;
  // Each byte's class; the byte after a lead byte that it makes a
  // character with has the lead byte's.
  static std::uint8_t cls[32768];
  bool pending = false;  // the raw column's pairing: after a lead byte
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = line[i];
    cls[i] = ct.cls[b];
    if (utf8_pairs && e.lead[b] && i + 1 < n && e.utf8_text().pair_len[std::size_t(e.slot[b] * 256 + line[i + 1])]) {
      cls[++i] = high;
    } else if (!utf8_pairs && !utf8_chars && e.form == text::Form::pairs) {
      if (pending && b >= 0x20) cls[i] = high;
      pending = !pending && e.lead[b];
    }
  }
  Pen pen{kernel::scalar::view_address(o, address, l)};
  view_cells<Color>(pen, line, cls, n, w, l);
  if (l.text == kernel::ViewText::none) {
    --pen.o;  // the line ends at its last cell
  } else {
    if (utf8_chars) {
      pen.o = utf8_chars_text<Color>(pen, line, n, column == TextColumn::utf8);
    } else if (utf8_pairs) {
      pen.o = utf8_text<Color>(pen, line, n, e);
    } else {
      for (int i = 0; i < n; ++i) {
        paint<Color>(pen, cls[i]);
        *pen.o++ = ascii ? tab.ascii[line[i]] : tab.text[line[i]];
      }
      if (!ascii && pending) pen.o[-1] = ' ';  // a character cut by the line's end
    }
    for (int i = n; i < w; ++i) *pen.o++ = ' ';
  }
  if constexpr (Color) {
    std::memcpy(pen.o, reset, reset_len);
    pen.o += reset_len;
  }
  *pen.o++ = '\n';
  return pen.o;
}

}  // namespace

char* styled_view_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const LineStyle& st,
                       const kernel::Layout& l) {
  return st.color ? styled_view<true>(o, line, n, w, address, st, l) : styled_view<false>(o, line, n, w, address, st, l);
}

std::size_t longest_styled_view_line(const kernel::Layout& l, int w) {
  // Every byte's escape, its cell's share and its text entry of up to four
  // bytes; the address, the reset and the line end.
  return kernel::view_line_bytes(l, w) + std::size_t(w) * (escape_len + 4) + reset_len + 2;
}

std::size_t longest_styled_line(int w) {
  // Address, then per byte a cell and a text entry of up to four bytes, each
  // led by an escape; the reset and the line end.
  return 17 + std::size_t(w) * (3 + 4 + 2 * escape_len) + reset_len + 2;
}

char* styled_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const LineStyle& st) {
  return st.color ? styled<true>(o, line, n, w, address, st) : styled<false>(o, line, n, w, address, st);
}

}  // namespace klimp
