// The portable kernel's full lines of the views, one kind of word at a time:
// one-byte words from a table of their cells, octal four digits at a time
// from a table, decimal two digits at a time with the leading zeros made
// blanks by masks, hex words two digits a byte. Floats, capitals and the
// rest go cell by cell (scalar_view.cpp).
#include <array>
#include <bit>
#include <cstring>

#include "kernel/decimal.h"
#include "kernel/fields.h"
#include "kernel/scalar.h"
#include "kernel/view.h"

namespace klimp::kernel::scalar {
namespace {

struct WordTables {
  // A one-byte word's cell and its blank, in 16 bytes, by kind.
  std::array<std::array<char, 16>, 256> one[4]{};  // octal, unsigned, signed, bits
  std::array<std::uint16_t, 100> two{};             // "00" to "99"
  std::array<std::uint32_t, 4096> octal4{};         // twelve bits' four octal digits
  std::array<std::uint16_t, 256> hex2{};            // a byte's two hex digits
};

constexpr WordTables make_word_tables() {
  WordTables t;
  for (int b = 0; b < 256; ++b) {
    for (auto& cells : t.one) cells[std::size_t(b)].fill(' ');
    auto put = [&](int kind, int cell, unsigned v, unsigned base, bool negative) {
      char* c = t.one[kind][std::size_t(b)].data();
      int at = cell;
      do {
        c[--at] = digits[v % base];
        v /= base;
      } while (v != 0 || (base != 10 && at > 0));
      if (negative) c[at - 1] = '-';
    };
    put(0, 3, unsigned(b), 8, false);
    put(1, 3, unsigned(b), 10, false);
    put(2, 4, unsigned(b < 128 ? b : 256 - b), 10, b >= 128);
    put(3, 8, unsigned(b), 2, false);
    const char hex[] = {digits[b >> 4], digits[b & 15], 0};
    t.hex2[std::size_t(b)] = pack<std::uint16_t>(hex);
  }
  for (int v = 0; v < 100; ++v) {
    const char d[] = {char('0' + v / 10), char('0' + v % 10), 0};
    t.two[std::size_t(v)] = pack<std::uint16_t>(d);
  }
  for (int v = 0; v < 4096; ++v) {
    const char d[] = {char('0' + (v >> 9)), char('0' + (v >> 6 & 7)), char('0' + (v >> 3 & 7)), char('0' + (v & 7)), 0};
    t.octal4[std::size_t(v)] = pack<std::uint32_t>(d);
  }
  return t;
}

constexpr WordTables words_tab = make_word_tables();

template <int Size, bool Little>
inline std::uint64_t value_of(const std::uint8_t* p) {
  std::uint64_t v = 0;
  for (int i = 0; i < Size; ++i) v = v << 8 | p[Little ? Size - 1 - i : i];
  return v;
}

// A decimal cell of Cell characters (the digits of v right-aligned, a '-'
// before them when negative), built in up to three registers and stored;
// Cell is at most 20.
template <int Cell>
__attribute__((always_inline)) inline void decimal_cell(char* o, std::uint64_t v, bool negative) {
  std::uint64_t c[3] = {};
  if constexpr (Cell <= 6) {
    // Five digits at most: the last five of eight.
    c[0] = digits8(std::uint32_t(v)) >> 24 << (8 * (Cell - 5));
  } else if constexpr (Cell <= 11) {
    // Ten digits at most: two, then eight.
    const std::uint64_t hi = v / 100000000, low = digits8(std::uint32_t(v % 100000000));
    const std::uint64_t two = (hi / 10 + '0') | (hi % 10 + '0') << 8;
    constexpr int at = Cell - 10;  // where the ten digits begin
    c[0] = two << (8 * at) | low << (8 * (at + 2));
    c[1] = low >> (8 * (6 - at));
  } else {
    // Twenty digits: four, then eight and eight.
    const std::uint64_t top = v / 10000000000000000ull, rest = v % 10000000000000000ull;
    const std::uint64_t mid = digits8(std::uint32_t(rest / 100000000)), low = digits8(std::uint32_t(rest % 100000000));
    c[0] = (digits8(std::uint32_t(top)) >> 32) | mid << 32;
    c[1] = mid >> 32 | low << 32;
    c[2] = low >> 32;
  }
  constexpr int words = Cell <= 6 ? 1 : Cell <= 11 ? 2 : 3;
  // Blanks for the leading zeros (and the sign's place) and after the
  // cell; the '-' in the last of the leading ones.
  const int lead = Cell - digits_in(v);
  const std::uint64_t minus = negative ? 0x2d2d2d2d2d2d2d2dull : blanks8;
#pragma GCC unroll 3
  for (int k = 0; k < words; ++k) {
    const int from = 8 * k;
    const std::uint64_t blank_mask = first_bytes(lead - from) | ~first_bytes(Cell - from);
    const std::uint64_t sign_mask = first_bytes(lead - from) & ~first_bytes(lead - 1 - from);
    c[k] = (c[k] & ~blank_mask) | (blanks8 & blank_mask & ~sign_mask) | (minus & sign_mask);
    store(o + from, in_memory_order(c[k]));
  }
}

// One word's cell at o, Cell characters; up to 24 bytes are written.
template <CellKind Kind, int Size, int Cell>
inline void cell_of(char* o, std::uint64_t v) {
  if constexpr (Size == 1 && Kind != CellKind::hex) {
    const int kind = Kind == CellKind::octal ? 0 : Kind == CellKind::unsigned_decimal ? 1
                     : Kind == CellKind::signed_decimal                                ? 2
                                                                                       : 3;
    std::memcpy(o, words_tab.one[kind][v].data(), 16);
  } else if constexpr (Kind == CellKind::octal) {
    char buf[24];
    for (int at = 24; at > 24 - Cell; at -= 4, v >>= 12) store(buf + at - 4, words_tab.octal4[v & 0xfff]);
    std::memcpy(o, buf + 24 - Cell, Cell);
  } else {
    bool negative = false;
    if constexpr (Kind == CellKind::signed_decimal) {
      constexpr int unused = 64 - 8 * Size;
      const std::int64_t s = std::int64_t(v << unused) >> unused;
      negative = s < 0;
      v = negative ? 0 - std::uint64_t(s) : std::uint64_t(s);
    }
    decimal_cell<Cell>(o, v, negative);
  }
}

// Full lines of words of one kind, each cell and a blank, then the text.
template <CellKind Kind, int Size, bool Little, typename Fields>
char* word_lines(char* o, const std::uint8_t* data, std::size_t count, int w, ViewText text, Fields fields) {
  constexpr int cell = cell_chars(Kind, Size);
  for (std::size_t k = 0; k < count; ++k, data += w) {
    char* c = fields.put(o);
    for (int i = 0; i < w; i += Size, c += cell + 1) {
      if constexpr (Kind == CellKind::hex) {
        for (int b = 0; b < Size; ++b) store(c + 2 * b, words_tab.hex2[data[i + (Little ? Size - 1 - b : b)]]);
      } else if constexpr (Kind == CellKind::floating) {
        // Blanks, then the text right-aligned over them by a copy of fixed
        // size: what it copies past the cell the next cell covers.
        char text[32];
        const std::size_t len = std::size_t(float_text(text, value_of<Size, Little>(data + i), Size) - text);
        for (int b = 0; b < 24; b += 8) store(c + b, blanks8);
        std::memcpy(c + cell - len, text, 24);
      } else {
        cell_of<Kind, Size, cell>(c, value_of<Size, Little>(data + i));
      }
      c[cell] = ' ';
    }
    if (text == ViewText::none) {
      c[-1] = '\n';
      o = c;
    } else {
      o = view_text(c, data, w, w, text);
    }
  }
  return o;
}

template <CellKind Kind, int Size>
char* kind_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  return with_fields(a, w, [&](auto fields) {
    return l.little ? word_lines<Kind, Size, true>(o, data, count, w, l.text, fields)
                    : word_lines<Kind, Size, false>(o, data, count, w, l.text, fields);
  });
}

template <CellKind Kind>
char* sized_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  switch (l.size) {
    case 1: return kind_lines<Kind, 1>(o, data, count, w, a, l);
    case 2: return kind_lines<Kind, 2>(o, data, count, w, a, l);
    case 4: return kind_lines<Kind, 4>(o, data, count, w, a, l);
    case 8: return kind_lines<Kind, 8>(o, data, count, w, a, l);
    default: return cell_lines(o, data, count, w, a, l);
  }
}

}  // namespace

char* view_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  if (l.bare || l.upper) return cell_lines(o, data, count, w, a, l);
  switch (l.kind) {
    case CellKind::hex:
      return l.size == 16 ? cell_lines(o, data, count, w, a, l) : sized_lines<CellKind::hex>(o, data, count, w, a, l);
    case CellKind::octal: return sized_lines<CellKind::octal>(o, data, count, w, a, l);
    case CellKind::unsigned_decimal: return sized_lines<CellKind::unsigned_decimal>(o, data, count, w, a, l);
    case CellKind::signed_decimal: return sized_lines<CellKind::signed_decimal>(o, data, count, w, a, l);
    case CellKind::bits: return kind_lines<CellKind::bits, 1>(o, data, count, w, a, l);
    case CellKind::floating:
      return l.size == 4 ? kind_lines<CellKind::floating, 4>(o, data, count, w, a, l)
                         : kind_lines<CellKind::floating, 8>(o, data, count, w, a, l);
  }
  return cell_lines(o, data, count, w, a, l);
}

}  // namespace klimp::kernel::scalar
