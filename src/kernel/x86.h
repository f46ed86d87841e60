// Pieces shared by the x86 kernels: a 16-byte line's hex cells, text column
// and lead-byte mask in SSSE3, and the string literal's tables and line
// breaks. Each including file gets its own copies of the functions (internal
// linkage), so no shared inline function is ever compiled for a wider
// instruction set than its caller runs on.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "kernel/escape.h"
#include "kernel/fields.h"
#include "kernel/scalar.h"

#define KLIMP_SSSE3 __attribute__((target("ssse3")))

// A region of functions compiled for an instruction set ("avx2"): the
// templates of a header included between the two, each file its own copy.
#define KLIMP_PRAGMA(x) _Pragma(#x)
#if defined(__clang__)
#define KLIMP_TARGET_PUSH(t) KLIMP_PRAGMA(clang attribute push(__attribute__((target(t))), apply_to = function))
#define KLIMP_TARGET_POP KLIMP_PRAGMA(clang attribute pop)
#else
#define KLIMP_TARGET_PUSH(t) KLIMP_PRAGMA(GCC push_options) KLIMP_PRAGMA(GCC target(t))
#define KLIMP_TARGET_POP KLIMP_PRAGMA(GCC pop_options)
#endif

namespace klimp::kernel::x86 {

// A string literal's characters: each byte's as a prefix of four, '\' or
// itself, then the escape's letter or the octal digits from the highest.
// Each four bytes' prefixes are closed up by one shuffle, chosen by their
// lengths. Shared by the SSSE3 and AVX2 kernels, once in the program.
struct CloseUp {
  std::array<std::array<std::uint8_t, 16>, 256> shuffle{};  // by the four lengths less one, two bits each
  std::array<std::uint8_t, 256> length{};
};

constexpr CloseUp make_literal_close_up() {
  CloseUp x;
  for (int i = 0; i < 256; ++i) {
    int n = 0;
    for (int b = 0; b < 4; ++b) {
      const int len = 1 + (i >> (2 * b) & 3);
      for (int c = 0; c < len; ++c) x.shuffle[std::size_t(i)][std::size_t(n++)] = std::uint8_t(4 * b + c);
    }
    for (int c = n; c < 16; ++c) x.shuffle[std::size_t(i)][std::size_t(c)] = 0x80;
    x.length[std::size_t(i)] = std::uint8_t(n);
  }
  return x;
}

inline constexpr CloseUp literal_close_up = make_literal_close_up();
namespace {

KLIMP_SSSE3 inline __m128i load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Hex digits to their values: 0-15, or 0x80 and more for any other byte.
KLIMP_SSSE3 inline __m128i nibbles(__m128i c) {
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // Unsigned below 10 (a digit) or below 6 (a letter): min with the bound.
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  const __m128i value = _mm_or_si128(_mm_and_si128(is_digit, digit),
                                     _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  return _mm_or_si128(value, _mm_andnot_si128(_mm_or_si128(is_digit, is_letter), _mm_set1_epi8(char(0x80))));
}

// The hex digits of sixteen bytes in pairs, by table shuffle: half[0] holds
// h0 l0 .. h7 l7, half[1] h8 l8 .. h15 l15.
struct DigitPairs {
  __m128i half[2];
};

KLIMP_SSSE3 inline DigitPairs digit_pairs(__m128i x) {
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i hi = _mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4));
  const __m128i lo = _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4));
  return {{_mm_unpacklo_epi8(hi, lo), _mm_unpackhi_epi8(hi, lo)}};
}

// Sixteen "hl " cells, 48 bytes, from sixteen bytes: the digit pairs spread
// into cells by three more shuffles.
KLIMP_SSSE3 inline void cells16(char* o, __m128i x) {
  const DigitPairs d = digit_pairs(x);
  const __m128i p0 = d.half[0], p1 = d.half[1];
  constexpr char Z = char(0x80);                 // shuffle gives 0: a blank goes there
  const __m128i out0 = _mm_shuffle_epi8(p0, _mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10));
  const __m128i out1 = _mm_or_si128(
      _mm_shuffle_epi8(p0, _mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
      _mm_shuffle_epi8(p1, _mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5)));
  const __m128i out2 = _mm_shuffle_epi8(p1, _mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z));
  const __m128i blank0 = _mm_setr_epi8(0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0);
  const __m128i blank1 = _mm_setr_epi8(0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0);
  const __m128i blank2 = _mm_setr_epi8(32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_or_si128(out0, blank0));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), _mm_or_si128(out1, blank1));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 32), _mm_or_si128(out2, blank2));
}

// Sixteen text column entries: '.' below 0x20, else the byte; with Ascii,
// '.' from 0x7f up too.
template <bool Ascii = false>
KLIMP_SSSE3 inline __m128i shown16(__m128i x) {
  // With Ascii, 0x20-0x7e moved to -128 to -34: the hidden bytes compare above.
  const __m128i hidden = Ascii ? _mm_cmpgt_epi8(_mm_add_epi8(x, _mm_set1_epi8(0x60)), _mm_set1_epi8(-34))
                               : _mm_cmpeq_epi8(_mm_max_epu8(x, _mm_set1_epi8(0x1f)), _mm_set1_epi8(0x1f));
  return _mm_or_si128(_mm_and_si128(hidden, _mm_set1_epi8('.')), _mm_andnot_si128(hidden, x));
}

KLIMP_SSSE3 inline void text16(char* t, __m128i x) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), shown16(x));
}

// Bytes within [low, low + n): signed compares after moving low to -128.
KLIMP_SSSE3 inline __m128i in_range(__m128i x, int low, int n) {
  return _mm_cmplt_epi8(_mm_sub_epi8(x, _mm_set1_epi8(char(low - 0x80))), _mm_set1_epi8(char(-128 + n)));
}

KLIMP_SSSE3 inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// Starts the next group of a string literal on a new line when its n
// characters do not fit in the room left: conditional moves on the sign of
// what is left, not a branch, which random bytes would miss half the time
// (the compilers make one of a plain ?:). Returns where the group goes.
inline char* literal_break(char* o, int n, int& room) {
  char* const after_line = o + 4;
  store(o, pack<std::uint32_t>("\"\n\t\""));
  asm("subl %[n], %[room]\n\t"
      "cmovs %[fresh], %[room]\n\t"
      "cmovs %[after], %[o]"
      : [room] "+r"(room), [o] "+r"(o)
      : [n] "r"(n), [fresh] "r"(literal_last_column - 2 - n), [after] "r"(after_line)
      : "cc");
  return o;
}

// One group of a string literal from its four quarters' codes (each byte's
// prefix of four) and their lengths' index, a byte for each quarter: a line
// break where it does not fit, then each quarter closed up and stored.
KLIMP_SSSE3 inline char* literal_close_up_group(char* o, const __m128i (&codes)[4], std::uint32_t index,
                                                int& room) {
  std::size_t n[4];
  int total = 0;
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    n[k] = literal_close_up.length[index >> (8 * k) & 0xff];
    total += int(n[k]);
  }
  o = literal_break(o, total, room);
#pragma GCC unroll 4
  for (int k = 0; k < 4; ++k) {
    const auto& shuffle = literal_close_up.shuffle[index >> (8 * k) & 0xff];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_shuffle_epi8(codes[k], load16(shuffle.data())));
    o += n[k];
  }
  return o;
}

KLIMP_SSSE3 inline __m128i in_range(__m128i x, sjis::ByteRange r) { return in_range(x, int(r.first), int(r.size())); }

// Bytes in either of two ranges.
KLIMP_SSSE3 inline __m128i in_ranges(__m128i x, const sjis::ByteRange (&r)[2]) {
  return _mm_or_si128(in_range(x, r[0]), in_range(x, r[1]));
}

KLIMP_SSSE3 inline __m128i lead_bytes16(__m128i x) { return in_ranges(x, sjis::lead_ranges); }

// Bit i set when byte i is a lead byte.
KLIMP_SSSE3 inline unsigned lead_mask16(__m128i x) { return unsigned(_mm_movemask_epi8(lead_bytes16(x))); }

// The starts of pairs among possible starts: each run of them alternates,
// from its first. Runs must not cross the lines' ends.
inline std::uint64_t pair_starts(std::uint64_t possible) {
  constexpr std::uint64_t even = 0x5555555555555555ull;
  const std::uint64_t run_starts = possible & ~(possible << 1);
  const std::uint64_t from_even = possible & ~(possible + (run_starts & even));  // the runs begun at even bits
  return (from_even & even) | (possible & ~from_even & ~even);
}

// Whether the last byte of a w-byte line is a cut lead byte, from the lead
// mask of its last sixteen bytes (bit 15 the last byte).
inline bool cut_from_mask(unsigned mask, const std::uint8_t* line, int w) {
  const int run = __builtin_clz(~(mask << 16));
  return run < 16 ? (run & 1) != 0 : scalar::last_is_cut_lead(line, w);
}

// The same for a 16-byte line, 1 or 0: a run of sixteen is even.
inline unsigned cut16(unsigned mask) { return unsigned(__builtin_clz(~(mask << 16))) & 1u; }

// A 16-byte line's cells, text column and line end, after its address
// field; with Ascii, the ASCII text column (no lead byte is cut in it).
constexpr std::size_t body_16 = line_16 - cells_at;  // 65
template <bool Sjis, bool Ascii = false>
KLIMP_SSSE3 inline char* body16(char* h, const std::uint8_t* data) {
  static_assert(!(Sjis && Ascii));
  const __m128i x = load16(data);
  cells16(h, x);
  __m128i text = shown16<Ascii>(x);
  if constexpr (Sjis) {
    // The blank of a cut lead byte goes into the register, not over the store.
    const unsigned cut = cut16(lead_mask16(x));
    const __m128i blank = _mm_and_si128(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1),
                                        _mm_set1_epi8(char(-int(cut))));
    text = _mm_or_si128(_mm_andnot_si128(blank, text), _mm_and_si128(blank, _mm_set1_epi8(' ')));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 48), text);
  h[body_16 - 1] = '\n';
  return h + body_16;
}

// One full 16-byte line, led by the next of fields.
template <bool Sjis, bool Ascii = false, typename Fields>
KLIMP_SSSE3 inline char* line16(char* o, const std::uint8_t* data, Fields& fields) {
  return body16<Sjis, Ascii>(fields.put(o), data);
}

}  // namespace
}  // namespace klimp::kernel::x86

#endif
