// The portable kernel's lines in another dress than the raw one: in colour
// by byte class, and with the UTF-8 text column of an encoding of pairs.
#include <algorithm>
#include <array>
#include <bit>

#include "kernel/color.h"
#include "kernel/fields.h"
#include "kernel/runs.h"
#include "kernel/scalar.h"

namespace klimp::kernel::scalar {
namespace {

using namespace color;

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
inline char* cells_and_text(Pen pen, const std::uint8_t* line, int n, int w, const std::uint8_t* lead) {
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
    const std::uint8_t shown = Ascii ? std::uint8_t(tab.ascii[b]) : std::uint8_t(tab.text[b]);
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
  for (int i = n; i < w; ++i) *pen.o++ = ' ';
  if constexpr (Color) {
    std::memcpy(pen.o, reset, reset_len);
    pen.o += reset_len;
  }
  *pen.o++ = '\n';
  return pen.o;
}

template <bool Pairs, bool Color, bool Ascii>
char* dressed(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const std::uint8_t* lead) {
  return cells_and_text<Pairs, Color, Ascii>(Pen{put_address(o, address)}, line, n, w, lead);
}

template <bool Sjis, bool Ascii>
char* color_lines_of(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  return with_fields(address, w, [&](auto fields) {
    for (std::size_t k = 0; k < count; ++k, data += w) {
      o = cells_and_text<Sjis, true, Ascii>(Pen{fields.put(o)}, data, w, w, tab.lead.data());
    }
    return o;
  });
}

constexpr std::uint32_t blank = pack<std::uint32_t>(" "), dot = pack<std::uint32_t>(".");  // either byte order

template <typename Fields>
char* utf8_pairs_of(char* o, const std::uint8_t* data, std::size_t count, int w, Fields fields,
                    const text::EncodingRow& e) {
  const sjis::Utf8& u = e.utf8_text();
  const std::uint8_t* const lead_of = e.lead.data();
  const std::uint8_t* const slot = e.slot.data();
  for (std::size_t k = 0; k < count; ++k, data += w) {
    o = fields.put(o);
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

}  // namespace

char* dressed_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const std::uint8_t* lead,
                   bool ascii, bool color) {
  using Line = char* (*)(char*, const std::uint8_t*, int, int, std::uint64_t, const std::uint8_t*);
  static constexpr Line by_kind[8] = {dressed<false, false, false>, dressed<false, false, true>,
                                      dressed<false, true, false>,  dressed<false, true, true>,
                                      dressed<true, false, false>,  dressed<true, false, true>,
                                      dressed<true, true, false>,   dressed<true, true, true>};
  return by_kind[4 * (lead != nullptr) + 2 * color + ascii](o, line, n, w, address, lead);
}

char* color_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis,
                  bool ascii) {
  if (sjis) {
    return ascii ? color_lines_of<true, true>(o, data, count, w, address)
                 : color_lines_of<true, false>(o, data, count, w, address);
  }
  return ascii ? color_lines_of<false, true>(o, data, count, w, address)
               : color_lines_of<false, false>(o, data, count, w, address);
}

char* utf8_pairs(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
                 const text::EncodingRow& e) {
  return with_fields(address, w, [&](auto fields) { return utf8_pairs_of(o, data, count, w, fields, e); });
}

char* utf8_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
                 const text::EncodingRow& encoding) {
  return utf8_runs<hex_lines, utf8_pairs>(o, data, count, w, address, encoding);
}

}  // namespace klimp::kernel::scalar
