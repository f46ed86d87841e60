// The cells of the views for the SSSE3 and AVX2 kernels, sixteen bytes a
// lane: one template over a thin wrapper of their registers (V with the
// operations below, 16 or 32 bytes wide), as each output's 16-byte stores,
// gathered from the digits by shuffles from tables. The including file holds
// it in a region of its own instruction set, so that each gets its own copy
// compiled for it.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <cstdint>

#include "kernel/tables.h"
#include "kernel/view.h"

namespace klimp::kernel::x86 {
namespace {

// The most 16-byte stores of a lane's cells, and the most registers they
// are gathered from.
constexpr int most_stores = 5, most_sources = 4;

// Where each byte of up to five 16-byte stores comes from: a shuffle of
// each of up to four source registers (-128: none of its bytes) and the
// blanks ORed in.
struct Gather {
  alignas(16) std::int8_t from[most_stores][most_sources][16]{};
  alignas(16) std::int8_t blank[most_stores][16]{};
};

// Sets output byte at to byte `byte` of source `source` (-1: a blank, -2:
// nothing).
constexpr void route(Gather& g, int at, int source, int byte) {
  for (int s = 0; s < most_sources; ++s) g.from[at / 16][s][at % 16] = s == source ? std::int8_t(byte) : std::int8_t(-128);
  g.blank[at / 16][at % 16] = source == -1 ? ' ' : 0;
}

constexpr Gather empty_gather() {
  Gather g;
  for (int at = 0; at < 16 * most_stores; ++at) route(g, at, -2, 0);
  return g;
}

// Hex words of n bytes from the digit pairs of sixteen bytes (source 0 the
// first eight bytes' digits, 1 the last eight's): each word's digits, its
// first byte's first in the file's order, its last byte's in the other, and
// a blank.
constexpr Gather hex_gather(int n, bool little) {
  Gather g = empty_gather();
  for (int word = 0; word < 16 / n; ++word) {
    const int at = word * (2 * n + 1);
    for (int j = 0; j < 2 * n; ++j) {
      const int byte = word * n + (little ? n - 1 - j / 2 : j / 2);
      const int digit = 2 * byte + j % 2;
      route(g, at + j, digit / 16, digit % 16);
    }
    route(g, at + 2 * n, -1, 0);
  }
  return g;
}

// Eight two-byte words' cells of `cell` characters from the characters
// packed two at a time (source s holds character 2s of each word in bytes
// 0-7 and character 2s + 1 in bytes 8-15), each cell and a blank.
constexpr Gather number_gather(int cell) {
  Gather g = empty_gather();
  for (int word = 0; word < 8; ++word) {
    const int at = word * (cell + 1);
    for (int k = 0; k < cell; ++k) route(g, at + k, k / 2, (k % 2) * 8 + word);
    route(g, at + cell, -1, 0);
  }
  return g;
}

// Sixteen one-byte words' cells of `cell` characters from the characters
// (source k holds character k of each word), each cell and a blank.
constexpr Gather one_gather(int cell) {
  Gather g = empty_gather();
  for (int word = 0; word < 16; ++word) {
    for (int k = 0; k < cell; ++k) route(g, (cell + 1) * word + k, k, word);
    route(g, (cell + 1) * word + cell, -1, 0);
  }
  return g;
}

// Four four-byte words' cells of `cell` characters from the characters
// packed four at a time (source s holds character 4s + j of each word w at
// byte 4j + w), each cell and a blank.
constexpr Gather four_gather(int cell) {
  Gather g = empty_gather();
  for (int word = 0; word < 4; ++word) {
    for (int k = 0; k < cell; ++k) route(g, (cell + 1) * word + k, k / 4, (k % 4) * 4 + word);
    route(g, (cell + 1) * word + cell, -1, 0);
  }
  return g;
}

// The stores of a gather from sources.
template <class V, int Sources, int Stores>
__attribute__((always_inline)) inline void gathered(typename V::R (&out)[most_stores], const Gather& g,
                                                    const typename V::R (&src)[most_sources]) {
#pragma GCC unroll 5
  for (int r = 0; r < Stores; ++r) {
    typename V::R o = V::table(g.blank[r]);
#pragma GCC unroll 4
    for (int s = 0; s < Sources; ++s) o = V::or_(o, V::shuffle(src[s], V::table(g.from[r][s])));
    out[r] = o;
  }
}

// The cells of sixteen bytes a lane as hex words of N bytes: chars
// characters in stores 16-byte stores.
template <int N, bool Little>
struct HexWords {
  static constexpr int chars = 16 / N * (2 * N + 1);
  static constexpr int stores = 3;
  static constexpr Gather g = hex_gather(N, Little);
  template <class V>
  __attribute__((always_inline)) static void cells(typename V::R (&out)[most_stores], typename V::R x) {
    using R = typename V::R;
    const R table = V::table(digits), low4 = V::set8(0x0f);
    const R hi = V::shuffle(table, V::and_(V::srl16(x, 4), low4)), lo = V::shuffle(table, V::and_(x, low4));
    const R src[most_sources] = {V::unpacklo8(hi, lo), V::unpackhi8(hi, lo), hi, hi};
    gathered<V, 2, stores>(out, g, src);
  }
};

// The characters of N digits in 16-bit lanes: leading zeros as blanks,
// and with Signed a '-' in the last of them where sign is set (N + 1
// characters then).
template <class V, bool Signed, int N>
__attribute__((always_inline)) inline void with_blanks(typename V::R* c, const typename V::R* d,
                                                       typename V::R sign) {
  using R = typename V::R;
  const R none = V::set16(0), blank = V::set16(' '), minus = V::set16('-'), zero_char = V::set16('0');
  constexpr int first = Signed ? 1 : 0;
  R leading = V::eq16(none, none);  // every digit before this one is a zero
  if constexpr (Signed) c[0] = blank;
#pragma GCC unroll 10
  for (int k = 0; k < N; ++k) {
    const R before = leading;
    leading = k < N - 1 ? V::and_(leading, V::eq16(d[k], none)) : none;
    c[first + k] = V::select(leading, blank, V::add16(d[k], zero_char));
    if constexpr (Signed) c[k] = V::select(V::and_(sign, V::andnot(leading, before)), minus, c[k]);
  }
}

// The cells of sixteen bytes a lane as eight two-byte words, each in the
// kind's characters, as od writes them: decimal right-aligned (a '-' before
// a negative number's first digit), octal zero-filled.
template <CellKind Kind, bool Little>
struct Words2 {
  static constexpr int cell = cell_chars(Kind, 2);
  static constexpr int chars = 8 * (cell + 1);
  static constexpr int stores = (chars + 15) / 16;
  static constexpr Gather g = number_gather(cell);
  alignas(16) static constexpr std::int8_t swap[16] = {1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14};
  template <class V>
  __attribute__((always_inline)) static void cells(typename V::R (&out)[most_stores], typename V::R x) {
    using R = typename V::R;
    const R v = Little ? x : V::shuffle(x, V::table(swap));
    const R zero_char = V::set16('0');
    R c[6];
    if constexpr (Kind == CellKind::octal) {
      const R seven = V::set16(7);
      c[0] = V::add16(V::srl16(v, 15), zero_char);
#pragma GCC unroll 5
      for (int k = 1; k < 6; ++k) c[k] = V::add16(V::and_(V::srl16(v, 15 - 3 * k), seven), zero_char);
    } else {
      // The magnitude's five digits, by multiplying by reciprocals.
      const R none = V::set16(0);
      const R sign = Kind == CellKind::signed_decimal ? V::sra16(v, 15) : none;
      const R m = V::sub16(V::xor_(v, sign), sign);
      const R d0 = V::srl16(V::mulhi_u16(V::srl16(m, 4), V::set16(839)), 3);
      const R r = V::sub16(m, V::mullo16(d0, V::set16(10000)));
      const R hundreds = V::srl16(V::mulhi_u16(r, V::set16(5243)), 3);
      const R rest = V::sub16(r, V::mullo16(hundreds, V::set16(100)));
      const R ten = V::set16(10), tenth = V::set16(6554);
      const R d1 = V::mulhi_u16(hundreds, tenth), d3 = V::mulhi_u16(rest, tenth);
      const R d[5] = {d0, d1, V::sub16(hundreds, V::mullo16(d1, ten)), d3, V::sub16(rest, V::mullo16(d3, ten))};
      with_blanks<V, Kind == CellKind::signed_decimal, 5>(c, d, sign);
    }
    const R src[most_sources] = {V::packus16(c[0], c[1]), V::packus16(c[2], c[3]),
                                 V::packus16(c[4], cell > 5 ? c[5] : V::set16(0)), c[0]};
    gathered<V, 3, stores>(out, g, src);
  }
};

// The cells of sixteen bytes a lane as one-byte words, as od writes them:
// decimal right-aligned (a '-' before a negative number's first digit),
// octal zero-filled.
template <CellKind Kind>
struct Words1 {
  static constexpr int cell = cell_chars(Kind, 1);
  static constexpr int chars = 16 * (cell + 1);
  static constexpr int stores = chars / 16;
  static constexpr Gather g = one_gather(cell);
  // The characters of eight words of 0 to 255, in 16-bit lanes.
  template <class V>
  __attribute__((always_inline)) static void digits_of(typename V::R (&c)[4], typename V::R v) {
    using R = typename V::R;
    const R zero_char = V::set16('0');
    if constexpr (Kind == CellKind::octal) {
      const R seven = V::set16(7);
      c[0] = V::add16(V::srl16(v, 6), zero_char);
      c[1] = V::add16(V::and_(V::srl16(v, 3), seven), zero_char);
      c[2] = V::add16(V::and_(v, seven), zero_char);
    } else {
      // The magnitude's hundreds and tens by multiplying by reciprocals;
      // leading zeros are blanks, the '-' in the last of them.
      const R none = V::set16(0), blank = V::set16(' '), minus = V::set16('-');
      const R sign = Kind == CellKind::signed_decimal ? V::sub16(none, V::srl16(v, 7)) : none;
      const R m = V::sub16(V::xor_(v, V::and_(sign, V::set16(0xff))), sign);
      const R d0 = V::mulhi_u16(m, V::set16(656));
      const R r = V::sub16(m, V::mullo16(d0, V::set16(100)));
      const R d1 = V::mulhi_u16(r, V::set16(6554));
      const R d2 = V::sub16(r, V::mullo16(d1, V::set16(10)));
      const R lead0 = V::eq16(d0, none), lead1 = V::and_(lead0, V::eq16(d1, none));
      constexpr int first = Kind == CellKind::signed_decimal ? 1 : 0;
      if constexpr (first == 1) c[0] = V::select(V::andnot(lead0, sign), minus, blank);
      c[first] = V::select(lead0, V::select(V::andnot(lead1, sign), minus, blank), V::add16(d0, zero_char));
      c[first + 1] = V::select(lead1, V::select(sign, minus, blank), V::add16(d1, zero_char));
      c[first + 2] = V::add16(d2, zero_char);
    }
  }
  template <class V>
  __attribute__((always_inline)) static void cells(typename V::R (&out)[most_stores], typename V::R x) {
    using R = typename V::R;
    const R zero = V::set8(0);
    R lo[4], hi[4];
    digits_of<V>(lo, V::unpacklo8(x, zero));
    digits_of<V>(hi, V::unpackhi8(x, zero));
    const R third = V::packus16(lo[2], hi[2]);
    const R src[most_sources] = {V::packus16(lo[0], hi[0]), V::packus16(lo[1], hi[1]), third,
                                 cell > 3 ? V::packus16(lo[3], hi[3]) : third};
    gathered<V, cell, stores>(out, g, src);
  }
};

// The cells of sixteen bytes a lane as four four-byte words, in decimal
// right-aligned (a '-' before a negative number's first digit) or octal
// zero-filled, as od writes them.
template <CellKind Kind, bool Little>
struct Words4 {
  static constexpr int cell = cell_chars(Kind, 4);
  static constexpr int chars = 4 * (cell + 1);
  static constexpr int stores = (chars + 15) / 16;
  static constexpr Gather g = four_gather(cell);
  alignas(16) static constexpr std::int8_t swap[16] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12};
  // The low 16 bits of each 32-bit lane, in the first 8 bytes.
  alignas(16) static constexpr std::int8_t low_halves[16] = {0,    1,    4,    5,    8,    9,    12,   13,
                                                             -128, -128, -128, -128, -128, -128, -128, -128};
  // v / d of each 32-bit lane by multiplying by m and shifting right by
  // s, each even lane and each odd one in its 64 bits.
  template <class V>
  __attribute__((always_inline)) static typename V::R divided(typename V::R v, int m, int s) {
    using R = typename V::R;
    const R mult = V::set32(m), low = V::set32(-1);
    const R even = V::srl64(V::mul_u32(v, mult), s);
    const R odd = V::srl64(V::mul_u32(V::srl64(v, 32), mult), s);
    return V::or_(V::and_(even, V::srl64(low, 32)), V::sll64(odd, 32));
  }
  template <class V>
  __attribute__((always_inline)) static void cells(typename V::R (&out)[most_stores], typename V::R x) {
    using R = typename V::R;
    const R v = Little ? x : V::shuffle(x, V::table(swap));
    const R zero_char = V::set16('0');
    R c[12];  // character k of each word w in 16-bit lane w
    if constexpr (Kind == CellKind::octal) {
      const R seven = V::set32(7);
      c[0] = V::srl32(v, 30);
#pragma GCC unroll 10
      for (int k = 1; k < 11; ++k) c[k] = V::and_(V::srl32(v, 30 - 3 * k), seven);
#pragma GCC unroll 11
      for (int k = 0; k < 11; ++k) c[k] = V::add16(V::packs32(c[k], c[k]), zero_char);
      c[11] = c[10];
    } else {
      // The magnitude as two groups of four digits below a group of two:
      // the quotients by 10^4 by multiplying by reciprocals, the rests in
      // 16 bits.
      const R sign = Kind == CellKind::signed_decimal ? V::sra32(v, 31) : V::set32(0);
      const R m = V::sub32(V::xor_(v, sign), sign);
      const R q = divided<V>(m, int(0xd1b71759u), 45);  // m / 10^4
      const R top = divided<V>(q, int(0xd1b71759u), 45);
      const R ten4 = V::set16(10000), halves = V::table(low_halves);
      const R low16 = V::unpacklo64(V::shuffle(m, halves), V::shuffle(q, halves));
      const R high16 = V::unpacklo64(V::shuffle(q, halves), V::shuffle(top, halves));
      // Lanes 0-3: the rests of m (the last four digits); lanes 4-7: of q.
      const R rest4 = V::sub16(low16, V::mullo16(high16, ten4));
      const R hundreds = V::srl16(V::mulhi_u16(rest4, V::set16(5243)), 3);
      const R below = V::sub16(rest4, V::mullo16(hundreds, V::set16(100)));
      const R ten = V::set16(10), tenth = V::set16(6554);
      const R h1 = V::mulhi_u16(hundreds, tenth), b1 = V::mulhi_u16(below, tenth);
      const R group[4] = {h1, V::sub16(hundreds, V::mullo16(h1, ten)), b1, V::sub16(below, V::mullo16(b1, ten))};
      const R top16 = V::packs32(top, top);
      const R t1 = V::mulhi_u16(top16, tenth);
      // The ten digits, the first two from top, then q's four, then m's.
      R d[10] = {t1, V::sub16(top16, V::mullo16(t1, ten))};
#pragma GCC unroll 4
      for (int k = 0; k < 4; ++k) {
        d[2 + k] = V::high_half(group[k]);
        d[6 + k] = group[k];
      }
      constexpr int first = Kind == CellKind::signed_decimal ? 1 : 0;
      with_blanks<V, first == 1, 10>(c, d, V::packs32(sign, sign));
      for (int k = first + 10; k < 12; ++k) c[k] = V::set16(' ');
    }
    R src[most_sources];
#pragma GCC unroll 3
    for (int s = 0; s < 3; ++s) {
      src[s] = V::packus16(V::unpacklo64(c[4 * s], c[4 * s + 1]), V::unpacklo64(c[4 * s + 2], c[4 * s + 3]));
    }
    src[3] = src[2];
    gathered<V, 3, stores>(out, g, src);
  }
};

// The words of a layout that the x86 kernels write, with its byte order and
// text column as constants: run.template operator()<Words, Text>() for
// them, or null where they write none of the layout's (the portable kernel
// does).
template <typename Words, typename Run>
char* by_text(ViewText text, Run& run) {
  switch (text) {
    case ViewText::none: return run.template operator()<Words, ViewText::none>();
    case ViewText::plain: return run.template operator()<Words, ViewText::plain>();
    case ViewText::sjis: return run.template operator()<Words, ViewText::sjis>();
    case ViewText::ascii: break;
  }
  return run.template operator()<Words, ViewText::ascii>();
}

template <int N, bool Little>
using HexWordsOf = HexWords<N, Little>;
template <int Kind, bool Little>
using Words2Of = Words2<CellKind(Kind), Little>;
template <int Kind, bool Little>
using Words4Of = Words4<CellKind(Kind), Little>;

template <template <int, bool> class Words, int P, typename Run>
char* by_order(const Layout& l, Run& run) {
  return l.little ? by_text<Words<P, true>>(l.text, run) : by_text<Words<P, false>>(l.text, run);
}

template <typename Run>
char* hex_words_of(const Layout& l, Run run) {
  if (l.bare || l.upper || l.kind != CellKind::hex) return nullptr;
  switch (l.size) {
    case 1: return by_order<HexWordsOf, 1>(l, run);
    case 2: return by_order<HexWordsOf, 2>(l, run);
    case 4: return by_order<HexWordsOf, 4>(l, run);
    case 8: return by_order<HexWordsOf, 8>(l, run);
    case 16: return by_order<HexWordsOf, 16>(l, run);
    default: return nullptr;
  }
}

template <typename Run>
char* numbers_of(const Layout& l, Run run) {
  if (l.size == 1) {
    switch (l.kind) {
      case CellKind::octal: return by_text<Words1<CellKind::octal>>(l.text, run);
      case CellKind::unsigned_decimal: return by_text<Words1<CellKind::unsigned_decimal>>(l.text, run);
      case CellKind::signed_decimal: return by_text<Words1<CellKind::signed_decimal>>(l.text, run);
      default: return nullptr;
    }
  }
  if (l.size == 4) {
    switch (l.kind) {
      case CellKind::octal: return by_order<Words4Of, int(CellKind::octal)>(l, run);
      case CellKind::unsigned_decimal: return by_order<Words4Of, int(CellKind::unsigned_decimal)>(l, run);
      case CellKind::signed_decimal: return by_order<Words4Of, int(CellKind::signed_decimal)>(l, run);
      default: return nullptr;
    }
  }
  if (l.size != 2) return nullptr;
  switch (l.kind) {
    case CellKind::octal: return by_order<Words2Of, int(CellKind::octal)>(l, run);
    case CellKind::unsigned_decimal: return by_order<Words2Of, int(CellKind::unsigned_decimal)>(l, run);
    case CellKind::signed_decimal: return by_order<Words2Of, int(CellKind::signed_decimal)>(l, run);
    default: return nullptr;
  }
}

}  // namespace
}  // namespace klimp::kernel::x86

#endif
