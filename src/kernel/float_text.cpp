// The shortest decimal text of a float that reads back to its bits, as
// std::to_chars writes it, without the C++ runtime that std::to_chars lives
// in: the decimal is found by comparing scaled integers (the Schubfach way:
// the float's rounding interval scaled by a power of ten, the candidates of
// one digit fewer and of full length checked against its ends), and written
// in fixed or scientific notation, whichever is shorter (fixed on a tie).
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "kernel/decimal.h"
#include "kernel/tables.h"
#include "kernel/view.h"

namespace klimp::kernel {
namespace {

// floor(q * log10(2)), floor(log10(3/4 * 2^q)) and floor(e * log2(10)),
// exact for |q|, |e| up to thousands.
constexpr int floor_log10_pow2(int q) { return int((std::int64_t(q) * 661971961083) >> 41); }
constexpr int floor_log10_three_quarters_pow2(int q) {
  return int((std::int64_t(q) * 661971961083 - 274743187321) >> 41);
}
constexpr int floor_log2_pow10(int e) { return int((std::int64_t(e) * 913124641741) >> 38); }

// The powers of ten 10^e for e from e_min to e_max, each as the 126-bit
// integer g = 10^e * 2^(125 - floor_log2_pow10(e)) where that is one, else
// its floor + 1, in two halves: an exact product stays exact, so that a
// decimal exactly halfway between two is seen to be.
constexpr int e_min = -292, e_max = 324;
struct G {
  std::uint64_t hi, lo;
};

// An unsigned integer of up to 1408 bits, for making the table.
struct Big {
  std::uint32_t limb[44] = {};
  constexpr int bits() const {
    for (int i = 43; i >= 0; --i) {
      if (limb[i] != 0) return 32 * i + 32 - std::countl_zero(limb[i]);
    }
    return 0;
  }
  constexpr bool bit(int i) const { return i >= 0 && (limb[i / 32] >> (i % 32) & 1) != 0; }
  constexpr void times10() {
    std::uint64_t carry = 0;
    for (auto& l : limb) {
      carry += std::uint64_t(l) * 10;
      l = std::uint32_t(carry);
      carry >>= 32;
    }
  }
  constexpr void div10() {
    std::uint64_t rest = 0;
    for (int i = 43; i >= 0; --i) {
      rest = rest << 32 | limb[i];
      limb[i] = std::uint32_t(rest / 10);
      rest %= 10;
    }
  }
  // Its 126 leading bits (its bits shifted up to 126 when it has fewer),
  // plus one unless they are all of it (exact: it is not a floor).
  constexpr G top126(bool floored) const {
    const int from = bits() - 126;  // the bit that becomes bit 0
    std::uint64_t hi = 0, lo = 0;
    for (int i = 125; i >= 0; --i) {
      const std::uint64_t b = bit(from + i) ? 1 : 0;
      if (i >= 64) {
        hi |= b << (i - 64);
      } else {
        lo |= b << i;
      }
    }
    bool dropped = floored;
    for (int i = 0; i < from; ++i) dropped = dropped || bit(i);
    if (dropped && ++lo == 0) ++hi;
    return {hi, lo};
  }
};

struct Table {
  G g[e_max - e_min + 1];
};

constexpr Table make_table() {
  Table t{};
  Big p;  // 10^e
  p.limb[0] = 1;
  for (int e = 0; e <= e_max; ++e, p.times10()) t.g[e - e_min] = p.top126(false);
  Big x;  // floor(2^1400 / 10^m)
  x.limb[1400 / 32] = std::uint32_t(1) << (1400 % 32);
  for (int m = 1; m <= -e_min; ++m) {
    x.div10();
    t.g[-m - e_min] = x.top126(true);
  }
  return t;
}

constinit const Table table = make_table();

// Divisibility by 5^k without a division: c is a multiple of 5^k where
// c * (the inverse of 5^k modulo 2^64) is at most (2^64 - 1) / 5^k.
struct Powers5 {
  std::array<std::uint64_t, 28> inverse{}, most{};
};
constexpr Powers5 powers5 = [] {
  Powers5 p;
  std::uint64_t inverse5 = 5;  // Newton's steps: 5 * x = 1 modulo 2^64
  for (int i = 0; i < 6; ++i) inverse5 *= 2 - 5 * inverse5;
  std::uint64_t power = 1, inverse = 1;
  for (std::size_t k = 0; k < p.inverse.size(); ++k, power *= 5, inverse *= inverse5) {
    p.inverse[k] = inverse;
    p.most[k] = UINT64_MAX / power;
  }
  return p;
}();

// floor(g * cp / 2^127), its lowest bit set when the division leaves a
// remainder (exact: the product scaled is known to be an integer, which g,
// a little above the power of ten, would hide): the comparisons below stay
// exact with it.
inline std::uint64_t round_odd(const G& g, std::uint64_t cp, bool exact) {
#ifdef __SIZEOF_INT128__
  using u128 = unsigned __int128;
  const u128 lo = u128(g.lo) * cp;
  const u128 hi = u128(g.hi) * cp + (lo >> 64);
  const std::uint64_t rest = std::uint64_t(hi) & ((std::uint64_t(1) << 63) - 1);
  return std::uint64_t(hi >> 63) | std::uint64_t(!exact && (rest | std::uint64_t(lo)) != 0);
#else
  auto mul = [](std::uint64_t a, std::uint64_t b, std::uint64_t& high) {
    const std::uint64_t a0 = a & 0xffffffffu, a1 = a >> 32, b0 = b & 0xffffffffu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t mid = (p00 >> 32) + (p01 & 0xffffffffu) + (p10 & 0xffffffffu);
    high = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
    return (mid << 32) | (p00 & 0xffffffffu);
  };
  std::uint64_t lo_hi = 0, hi_hi = 0;
  const std::uint64_t lo_lo = mul(g.lo, cp, lo_hi);
  std::uint64_t hi_lo = mul(g.hi, cp, hi_hi);
  hi_lo += lo_hi;
  if (hi_lo < lo_hi) ++hi_hi;
  const std::uint64_t rest = hi_lo & ((std::uint64_t(1) << 63) - 1);
  return (hi_hi << 1 | hi_lo >> 63) | std::uint64_t(!exact && (rest | lo_lo) != 0);
#endif
}

// The shortest decimal digits * 10^exponent in the rounding interval of
// c * 2^q (lower_quarter: its lower neighbour is nearer, at a quarter of
// the step), the nearest to it where several are as short.
void to_decimal(std::uint64_t c, int q, bool lower_quarter, std::uint64_t& digits, int& exponent) {
  const std::uint64_t odd = c & 1;  // the interval's ends are outside it
  const std::uint64_t cb = c << 2, cbr = cb + 2, cbl = lower_quarter ? cb - 1 : cb - 2;
  const int k = lower_quarter ? floor_log10_three_quarters_pow2(q) : floor_log10_pow2(q);
  const int h = q + floor_log2_pow10(-k) + 2;
  const G& g = table.g[-k - e_min];
  // Scaled by 10^-k with k > 0, C * 2^q is an integer where 5^k divides C.
  auto exact = [&](std::uint64_t c4) {
    return k > 0 && k <= 27 && c4 * powers5.inverse[std::size_t(k)] <= powers5.most[std::size_t(k)];
  };
  const std::uint64_t vb = round_odd(g, cb << h, exact(cb)), vbl = round_odd(g, cbl << h, exact(cbl)),
                      vbr = round_odd(g, cbr << h, exact(cbr));
  // Every candidate worked out, and the one taken chosen without a branch:
  // which it is cannot be foreseen.
  const std::uint64_t s = vb >> 2, t = s + 1;
  // One digit fewer: at most one multiple of ten lies in the interval.
  const std::uint64_t sp10 = s / 10 * 10, tp10 = sp10 + 10;
  const bool up_in = vbl + odd <= sp10 << 2, wp_in = (tp10 << 2) + odd <= vbr;
  const bool shorter = s >= 10 && up_in != wp_in;
  const bool u_in = vbl + odd <= s << 2, w_in = (t << 2) + odd <= vbr;
  // Both: the nearer, the even one on a tie.
  const std::int64_t cmp = std::int64_t(vb - ((s + t) << 1));
  const bool nearer_s = u_in != w_in ? u_in : cmp < 0 || (cmp == 0 && (s & 1) == 0);
  digits = shorter ? (up_in ? sp10 : tp10) : nearer_s ? s : t;
  exponent = k;
}

// c * 2^q (q > 0, below 10^23) in decimal: the exact integer, as printf's
// fixed notation writes it.
char* write_integer(char* o, std::uint64_t c, int q) {
  std::uint32_t limb[4] = {std::uint32_t(c), std::uint32_t(c >> 32), 0, 0};
  for (int i = 0; i < q; ++i) {
    std::uint32_t carry = 0;
    for (auto& l : limb) {
      const std::uint32_t top = l >> 31;
      l = l << 1 | carry;
      carry = top;
    }
  }
  char text[40];
  int n = 0;
  while (limb[0] | limb[1] | limb[2] | limb[3]) {
    std::uint64_t rest = 0;
    for (int i = 3; i >= 0; --i) {
      rest = rest << 32 | limb[i];
      limb[i] = std::uint32_t(rest / 10);
      rest %= 10;
    }
    text[n++] = char('0' + rest);
  }
  while (n > 0) *o++ = text[--n];
  return o;
}

// digits * 10^exponent, in fixed or scientific notation, the shorter; in
// fixed notation with zeros after the digits, the integer c * 2^q.
char* write_decimal(char* o, std::uint64_t d, int exponent, std::uint64_t c, int q) {
  while (d >= 10 && d % 10 == 0) {
    d /= 10;
    ++exponent;
  }
  // All seventeen places, eight digits at a time, the first n of them the
  // leading zeros.
  char places[24];
  const int n = digits_in(d);
  const std::uint64_t rest = d % 10000000000000000ull;
  places[0] = char('0' + d / 10000000000000000ull);
  store(places + 1, in_memory_order(digits8(std::uint32_t(rest / 100000000))));
  store(places + 9, in_memory_order(digits8(std::uint32_t(rest % 100000000))));
  const char* const text = places + 17 - n;
  const int x = exponent + n - 1;  // of the first digit
  const int ax = x < 0 ? -x : x;
  const int sci = n + (n > 1 ? 1 : 0) + 2 + (ax >= 100 ? 3 : 2);
  const int fixed = x >= 0 ? (exponent >= 0 ? n + exponent : n + 1) : 2 + (-x - 1) + n;
  if (fixed <= sci) {
    if (x < 0) {
      *o++ = '0';
      *o++ = '.';
      for (int i = 0; i < -x - 1; ++i) *o++ = '0';
      std::memcpy(o, text, std::size_t(n));
      return o + n;
    }
    if (exponent > 0 && q > 0) return write_integer(o, c, q);
    if (exponent >= 0) {
      std::memcpy(o, text, std::size_t(n));
      o += n;
      for (int i = 0; i < exponent; ++i) *o++ = '0';
      return o;
    }
    std::memcpy(o, text, std::size_t(x + 1));
    o += x + 1;
    *o++ = '.';
    std::memcpy(o, text + x + 1, std::size_t(n - x - 1));
    return o + (n - x - 1);
  }
  *o++ = text[0];
  if (n > 1) {
    *o++ = '.';
    std::memcpy(o, text + 1, std::size_t(n - 1));
    o += n - 1;
  }
  *o++ = 'e';
  *o++ = x < 0 ? '-' : '+';
  if (ax >= 100) *o++ = char('0' + ax / 100);
  *o++ = char('0' + ax / 10 % 10);
  *o++ = char('0' + ax % 10);
  return o;
}

}  // namespace

char* float_text(char* out, std::uint64_t bits, int size) {
  const int mantissa_bits = size == 4 ? 23 : 52;
  const int exponent_bits = size == 4 ? 8 : 11;
  const int bias = (1 << (exponent_bits - 1)) - 1;
  const std::uint64_t mantissa = bits & ((std::uint64_t(1) << mantissa_bits) - 1);
  const int field = int((bits >> mantissa_bits) & ((std::uint64_t(1) << exponent_bits) - 1));
  if ((bits >> (8 * size - 1)) & 1) *out++ = '-';
  if (field == (1 << exponent_bits) - 1) {
    if (mantissa == 0) {
      std::memcpy(out, "inf", 3);
      return out + 3;
    }
    // A NaN: quiet with its top mantissa bit, its payload the bits below.
    const std::uint64_t quiet = std::uint64_t(1) << (mantissa_bits - 1);
    const std::uint64_t payload = mantissa & (quiet - 1);
    if ((mantissa & quiet) == 0) *out++ = 's';
    std::memcpy(out, "nan", 3);
    out += 3;
    if (payload == 0) return out;
    std::memcpy(out, "(0x", 3);
    out += 3;
    int n = 1;
    while (4 * n < 64 && (payload >> (4 * n)) != 0) ++n;
    for (int i = n - 1; i >= 0; --i) *out++ = digits[(payload >> (4 * i)) & 15];
    *out++ = ')';
    return out;
  }
  if (field == 0 && mantissa == 0) {
    *out++ = '0';
    return out;
  }
  const std::uint64_t c = field == 0 ? mantissa : mantissa | std::uint64_t(1) << mantissa_bits;
  const int q = (field == 0 ? 1 : field) - bias - mantissa_bits;
  std::uint64_t d = 0;
  int exponent = 0;
  to_decimal(c, q, mantissa == 0 && field > 1, d, exponent);
  return write_decimal(out, d, exponent, c, q);
}

}  // namespace klimp::kernel
