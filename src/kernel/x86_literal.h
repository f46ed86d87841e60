// The string literal's characters of sixteen bytes a lane, for the SSSE3 and
// AVX2 kernels: one template over a thin wrapper of their registers (V with
// the operations below, 16 or 32 bytes wide), as each byte's prefix of four
// (kernel::escapes): '\' or itself, then the escape's letter or the octal
// digits from the highest. The including file holds it in a region of its
// own instruction set (#pragma GCC target, or clang's attribute push), so
// that each gets its own copy compiled for it.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include "kernel/escape.h"

namespace klimp::kernel::x86 {
namespace {

template <class V>
struct LiteralCodes {
  typename V::R codes[4];  // each lane's four quarters, a byte's characters each four bytes
  typename V::R indices;   // in each lane's first four bytes, the quarters' lengths' index (literal_close_up)
};

// Bytes x; prev, the byte before each; next, the byte after each; letters,
// short_letter_table in each lane.
// Always inlined: returned through memory, the registers cost 1.15x.
template <class V>
__attribute__((always_inline)) inline LiteralCodes<V> literal_codes(typename V::R x, typename V::R prev,
                                                                    typename V::R next, typename V::R letters) {
  using R = typename V::R;
  const R zero = V::set8(0);
  const R quoted = V::or_(V::eq(x, V::set8(kernel::quoted[0])), V::eq(x, V::set8(kernel::quoted[1])));
  const R printable = V::in_range(x, kernel::printable);
  const R escaped_question = V::and_(V::eq(x, V::set8('?')), V::eq(prev, V::set8('?')));
  const R plain = V::andnot(V::or_(quoted, escaped_question), printable);
  const R short_escape = V::in_range(x, kernel::short_escaped);
  const R not_octal = V::or_(printable, short_escape);
  // The octal digits' values; a byte is below 64 where the first is 0, below
  // 8 where the first two are.
  const R seven = V::set8(7), three = V::set8(3), digit_zero = V::set8('0');
  const R v0 = V::and_(x, seven);
  const R v1 = V::and_(V::shift_right3(x), seven);
  const R v2 = V::and_(V::shift_right6(x), three);
  const R before_digit = V::eq(V::max_u8(V::sub(next, digit_zero), seven), seven);
  // Fewer digits only below 64 and below 8, and never before a digit; the
  // masks hold for the bytes that are no octal escape too, so that none
  // needs a complement.
  const R below_three = V::or_(V::andnot(before_digit, V::eq(v2, zero)), not_octal);
  const R below_two = V::or_(V::andnot(before_digit, V::eq(V::or_(v1, v2), zero)), not_octal);
  const R two = V::andnot(below_two, below_three);
  const R d0 = V::or_(v0, digit_zero), d1 = V::or_(v1, digit_zero), d2 = V::or_(v2, digit_zero);
  const R c0 = V::select(plain, x, V::set8('\\'));
  // The octal digits from the highest: d2 d1 d0, d1 d0, or d0 alone.
  R c1 = V::select(below_three, V::select(two, d1, d0), d2);
  c1 = V::select(quoted, x, V::select(short_escape, V::shuffle(letters, x), V::select(not_octal, V::set8('?'), c1)));
  c1 = V::andnot(plain, c1);
  const R c2 = V::andnot(below_two, V::select(below_three, d0, d1));
  const R c3 = V::andnot(below_three, d0);
  // Each byte's length less one: 0 plain, 1 a pair, 2 two digits, 3 three
  // (3 less 1 if plain, plus 1 for two digits, less 2 below three); two
  // bits each, four bytes to an index, by multiply-adds of 1 and 4, then
  // of 1 and 16.
  const R less_one = V::add(V::sub(V::add(three, plain), two), V::add(below_three, below_three));
  const R quads = V::madd16(V::maddubs(less_one, V::set16(0x0401)), V::set32(0x00100001));
  const R c01_lo = V::unpacklo8(c0, c1), c01_hi = V::unpackhi8(c0, c1);
  const R c23_lo = V::unpacklo8(c2, c3), c23_hi = V::unpackhi8(c2, c3);
  return {{V::unpacklo16(c01_lo, c23_lo), V::unpackhi16(c01_lo, c23_lo), V::unpacklo16(c01_hi, c23_hi),
           V::unpackhi16(c01_hi, c23_hi)},
          V::packus16(V::packs32(quads, zero), zero)};
}

}  // namespace
}  // namespace klimp::kernel::x86

#endif
