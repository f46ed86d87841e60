// The AVX2 kernel: two 16-byte lines (the UTF-8 text column too), or two groups of a
// string literal, at a time, one in each 128-bit lane, where the shuffles of the
// SSSE3 kernel work unchanged.
#if defined(__x86_64__) || defined(__i386__)

#include <array>

#include "kernel/escape.h"
#include "kernel/kernel.h"
#include "kernel/x86.h"
#include "kernel/x86_utf8.h"

// The literal's template, compiled for AVX2 here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
#include "kernel/x86_literal.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

#define KLIMP_AVX2 __attribute__((target("avx2")))

namespace klimp::kernel::avx2 {
namespace {

KLIMP_AVX2 inline void store_lanes(char* first, char* second, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
}

KLIMP_AVX2 inline __m256i lanes(__m128i v) { return _mm256_broadcastsi128_si256(v); }

KLIMP_AVX2 inline __m256i set8(int c) { return _mm256_set1_epi8(char(c)); }

// Bytes within [low, low + n): signed compares after moving low to -128.
KLIMP_AVX2 inline __m256i in_range(__m256i x, int low, int n) {
  return _mm256_cmpgt_epi8(set8(-128 + n), _mm256_sub_epi8(x, set8(low - 0x80)));
}

KLIMP_AVX2 inline __m256i in_range(__m256i x, sjis::ByteRange r) { return in_range(x, int(r.first), int(r.size())); }

KLIMP_AVX2 inline __m256i lead_bytes(__m256i x) {
  return _mm256_or_si256(in_range(x, sjis::lead_ranges[0]), in_range(x, sjis::lead_ranges[1]));
}

// Byte 15 of each lane set where that line's last lead byte is cut.
struct CutMasks {
  alignas(32) std::array<std::array<std::int8_t, 32>, 4> at{};
};

constexpr CutMasks make_cut_masks() {
  CutMasks x;
  for (int c = 0; c < 4; ++c) {
    x.at[std::size_t(c)][15] = (c & 1) ? -1 : 0;
    x.at[std::size_t(c)][31] = (c & 2) ? -1 : 0;
  }
  return x;
}

constexpr CutMasks cut_masks = make_cut_masks();

// The cells of two lines, one in each lane, as three registers of the
// 48 bytes from each line's first cell on.
struct Cells32 {
  __m256i out[3];
};

KLIMP_AVX2 inline Cells32 cells32(__m256i x) {
  constexpr char Z = char(0x80);
  const __m256i digit_table = lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)));
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  const __m256i to0 = lanes(_mm_setr_epi8(0, 1, Z, 2, 3, Z, 4, 5, Z, 6, 7, Z, 8, 9, Z, 10));
  const __m256i to1a = lanes(_mm_setr_epi8(11, Z, 12, 13, Z, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z));
  const __m256i to1b = lanes(_mm_setr_epi8(Z, Z, Z, Z, Z, Z, Z, Z, 0, 1, Z, 2, 3, Z, 4, 5));
  const __m256i to2 = lanes(_mm_setr_epi8(Z, 6, 7, Z, 8, 9, Z, 10, 11, Z, 12, 13, Z, 14, 15, Z));
  const __m256i blank0 = lanes(_mm_setr_epi8(0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0));
  const __m256i blank1 = lanes(_mm_setr_epi8(0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0));
  const __m256i blank2 = lanes(_mm_setr_epi8(32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32, 0, 0, 32));
  const __m256i hi = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
  const __m256i lo = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(x, low4));
  const __m256i p0 = _mm256_unpacklo_epi8(hi, lo);
  const __m256i p1 = _mm256_unpackhi_epi8(hi, lo);
  return {{_mm256_or_si256(_mm256_shuffle_epi8(p0, to0), blank0),
           _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(p0, to1a), _mm256_shuffle_epi8(p1, to1b)), blank1),
           _mm256_or_si256(_mm256_shuffle_epi8(p1, to2), blank2)}};
}

template <bool Sjis, bool Ascii, typename Fields>
KLIMP_AVX2 char* pairs16(char* o, const std::uint8_t* data, std::size_t pairs, Fields fields) {
  const __m256i ctrl_max = _mm256_set1_epi8(0x1f);
  const __m256i dot = _mm256_set1_epi8('.');
  constexpr std::size_t body = x86::body_16;
  for (std::size_t k = 0; k < pairs; ++k, data += 32) {
    // Each line from its cells on.
    char* const a = fields.put(o);
    char* const b = fields.put(a + body);
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const Cells32 c = cells32(x);
    store_lanes(a, b, c.out[0]);
    store_lanes(a + 16, b + 16, c.out[1]);
    store_lanes(a + 32, b + 32, c.out[2]);
    const __m256i hidden = Ascii ? _mm256_cmpgt_epi8(_mm256_add_epi8(x, _mm256_set1_epi8(0x60)), _mm256_set1_epi8(-34))
                                 : _mm256_cmpeq_epi8(_mm256_max_epu8(x, ctrl_max), ctrl_max);
    __m256i text = _mm256_blendv_epi8(x, dot, hidden);
    if constexpr (Sjis) {
      // A cut lead byte's blank goes into the register, by a mask from a
      // table of the four cases: a branch on it would be a coin toss on
      // random bytes.
      const unsigned mask = unsigned(_mm256_movemask_epi8(lead_bytes(x)));
      const unsigned cuts = x86::cut16(mask & 0xffffu) | x86::cut16(mask >> 16) << 1;
      const __m256i blank = _mm256_load_si256(reinterpret_cast<const __m256i*>(cut_masks.at[cuts].data()));
      text = _mm256_blendv_epi8(text, _mm256_set1_epi8(' '), blank);
    }
    store_lanes(a + 48, b + 48, text);
    a[body - 1] = '\n';
    b[body - 1] = '\n';
    o = b + body;
  }
  return o;
}

// --- the string literal ----------------------------------------------------
//
// Two groups at once, one in each lane: each byte's characters by
// x86_literal.h as in the SSSE3 kernel, then each lane's four quarters
// closed up and stored in turn.




// The AVX2 registers, for x86_literal.h: the SSSE3 operations in each lane.
struct V256 {
  using R = __m256i;
  KLIMP_AVX2 static R set8(int c) { return _mm256_set1_epi8(char(c)); }
  KLIMP_AVX2 static R set16(int c) { return _mm256_set1_epi16(short(c)); }
  KLIMP_AVX2 static R set32(int c) { return _mm256_set1_epi32(c); }
  KLIMP_AVX2 static R eq(R a, R b) { return _mm256_cmpeq_epi8(a, b); }
  KLIMP_AVX2 static R and_(R a, R b) { return _mm256_and_si256(a, b); }
  KLIMP_AVX2 static R or_(R a, R b) { return _mm256_or_si256(a, b); }
  KLIMP_AVX2 static R andnot(R a, R b) { return _mm256_andnot_si256(a, b); }
  KLIMP_AVX2 static R add(R a, R b) { return _mm256_add_epi8(a, b); }
  KLIMP_AVX2 static R sub(R a, R b) { return _mm256_sub_epi8(a, b); }
  KLIMP_AVX2 static R max_u8(R a, R b) { return _mm256_max_epu8(a, b); }
  KLIMP_AVX2 static R shift_right3(R a) { return _mm256_srli_epi16(a, 3); }
  KLIMP_AVX2 static R shift_right6(R a) { return _mm256_srli_epi16(a, 6); }
  KLIMP_AVX2 static R shuffle(R table, R index) { return _mm256_shuffle_epi8(table, index); }
  KLIMP_AVX2 static R select(R mask, R yes, R no) { return _mm256_blendv_epi8(no, yes, mask); }
  KLIMP_AVX2 static R in_range(R a, sjis::ByteRange r) { return avx2::in_range(a, r); }
  KLIMP_AVX2 static R maddubs(R a, R b) { return _mm256_maddubs_epi16(a, b); }
  KLIMP_AVX2 static R madd16(R a, R b) { return _mm256_madd_epi16(a, b); }
  KLIMP_AVX2 static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
  KLIMP_AVX2 static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
  KLIMP_AVX2 static R unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
  KLIMP_AVX2 static R unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
  KLIMP_AVX2 static R unpacklo16(R a, R b) { return _mm256_unpacklo_epi16(a, b); }
  KLIMP_AVX2 static R unpackhi16(R a, R b) { return _mm256_unpackhi_epi16(a, b); }
};

// Two groups x into an open literal line; before holds the byte before them
// in its last place, next the bytes one further on.
KLIMP_AVX2 inline char* literal_pair(char* o, __m256i x, __m128i before, __m256i next, int& room) {
  // Each byte's neighbour before it: the lanes' bytes one place on, the last
  // of before and of lane 0 at their starts.
  const __m256i ahead = _mm256_inserti128_si256(_mm256_castsi128_si256(before), _mm256_castsi256_si128(x), 1);
  const __m256i prev = _mm256_alignr_epi8(x, ahead, 15);
  const __m256i letters = lanes(_mm_load_si128(reinterpret_cast<const __m128i*>(short_letter_table.at.data())));
  const x86::LiteralCodes<V256> k = x86::literal_codes<V256>(x, prev, next, letters);
  const __m256i(&codes)[4] = k.codes;
  const __m256i indices = k.indices;
  const __m128i first[4] = {_mm256_castsi256_si128(codes[0]), _mm256_castsi256_si128(codes[1]),
                            _mm256_castsi256_si128(codes[2]), _mm256_castsi256_si128(codes[3])};
  const __m128i second[4] = {_mm256_extracti128_si256(codes[0], 1), _mm256_extracti128_si256(codes[1], 1),
                             _mm256_extracti128_si256(codes[2], 1), _mm256_extracti128_si256(codes[3], 1)};
  o = x86::literal_close_up_group(o, first, std::uint32_t(_mm256_cvtsi256_si32(indices)), room);
  return x86::literal_close_up_group(o, second, std::uint32_t(_mm256_extract_epi32(indices, 4)), room);
}

KLIMP_AVX2 char* literal_groups(char* o, const std::uint8_t* data, std::size_t groups, Literal& s) {
  int room = literal_last_column - s.column;  // in a register, not in s, which the stores might alias
  __m128i before = _mm_insert_epi16(_mm_setzero_si128(), s.question ? '?' << 8 : 0, 7);
  for (; groups >= 2; groups -= 2, data += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    o = literal_pair(o, x, before, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 1)), room);
    before = _mm256_extracti128_si256(x, 1);
  }
  s.column = literal_last_column - room;
  s.question = _mm_extract_epi16(before, 7) >> 8 == '?';
  // An odd last group by the SSSE3 kernel, which carries on from s.
  return groups > 0 ? ssse3::literal(o, data, groups, s) : o;
}

template <bool Sjis, bool Ascii, typename Fields>
KLIMP_AVX2 char* lines16(char* out, const std::uint8_t* data, std::size_t count, Fields fields) {
  out = pairs16<Sjis, Ascii>(out, data, count / 2, fields);
  fields.skip(count / 2 * 2);
  if (count % 2 != 0) out = x86::line16<Sjis, Ascii>(out, data + 32 * (count / 2), fields);
  return out;
}

// --- the UTF-8 text column of Shift-JIS ----------------------------------------
//
// As the SSSE3 kernel writes it, but each step on two lines, one in each
// lane: the cells, the bytes alone, and each quarter's entries closed up by
// one shuffle from the two lanes' tables; the pairs' characters looked up
// for a batch of lines first.

KLIMP_AVX2 inline __m256i in_ranges(__m256i x, const sjis::ByteRange (&r)[2]) {
  return _mm256_or_si256(in_range(x, r[0]), in_range(x, r[1]));
}

// Sixteen bytes at a in lane 0, at b in lane 1.
KLIMP_AVX2 inline __m256i two(const void* a, const void* b) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(a))),
                                 _mm_loadu_si128(static_cast<const __m128i*>(b)), 1);
}

// The next two lines, or one with zeros in lane 1: nothing is read past
// the last line.
KLIMP_AVX2 inline __m256i two_lines(const std::uint8_t* data, bool both) {
  const __m128i first = x86::load16(data);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(first), both ? x86::load16(data + 16) : _mm_setzero_si128(),
                                 1);
}

// The pairs' characters of up to four lines into chars, at their lead
// bytes; returns which of those are characters.
KLIMP_AVX2 inline std::uint64_t look_up(const std::uint8_t* data, std::size_t lines, const std::uint32_t* pair,
                                        std::uint32_t* chars) {
  std::uint64_t may = 0;
  for (std::size_t p = 0; 2 * p < lines; ++p) {
    const __m256i x = two_lines(data + 32 * p, 2 * p + 1 < lines);
    const __m256i trail = in_ranges(_mm256_srli_si256(x, 1), sjis::trail_ranges);
    const unsigned starts = unsigned(_mm256_movemask_epi8(_mm256_and_si256(lead_bytes(x), trail)));
    may |= std::uint64_t(starts & 0x7fff7fffu) << (32 * p);
  }
  return x86::pair_characters(data, may, pair, chars);
}

// The bit of each entry of quarter q of two lines, in lane 0 the first line's.
alignas(32) constexpr std::uint32_t entry_bits[4][8] = {
    {1u << 0, 1u << 1, 1u << 2, 1u << 3, 1u << 16, 1u << 17, 1u << 18, 1u << 19},
    {1u << 4, 1u << 5, 1u << 6, 1u << 7, 1u << 20, 1u << 21, 1u << 22, 1u << 23},
    {1u << 8, 1u << 9, 1u << 10, 1u << 11, 1u << 24, 1u << 25, 1u << 26, 1u << 27},
    {1u << 12, 1u << 13, 1u << 14, 1u << 15, 1u << 28, 1u << 29, 1u << 30, 1u << 31}};

// Up to four lines, from their characters' entries and which are pairs.
template <typename Fields>
KLIMP_AVX2 inline char* utf8_block(char* o, const std::uint8_t* data, std::size_t lines, Fields& fields,
                                   const std::uint32_t* chars, std::uint64_t possible) {
  using x86::close_up4, x86::two_lengths;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i cut_at = _mm256_load_si256(reinterpret_cast<const __m256i*>(cut_masks.at[3].data()));
  const std::uint64_t starts = x86::pair_starts(possible);
  const std::uint64_t dropped = starts << 1;
  for (std::size_t p = 0; 2 * p < lines; ++p) {
    const __m256i v = two_lines(data + 32 * p, 2 * p + 1 < lines);
    const Cells32 cells = cells32(v);
    // The bytes alone, as the SSSE3 kernel makes them.
    const __m256i printable = in_range(v, 0x20, 0x5f);
    const __m256i katakana = in_range(v, sjis::katakana_range);
    const __m256i upper = _mm256_cmpeq_epi8(_mm256_and_si256(v, set8(0xc0)), set8(0xc0));
    __m256i p0 = _mm256_blendv_epi8(set8('.'), v, printable);
    p0 = _mm256_blendv_epi8(p0, set8(0xef), katakana);
    p0 = _mm256_blendv_epi8(p0, set8(' '), _mm256_and_si256(lead_bytes(v), cut_at));
    const __m256i p1 = _mm256_and_si256(katakana, _mm256_blendv_epi8(set8(0xbd), set8(0xbe), upper));
    const __m256i p2 = _mm256_and_si256(katakana, _mm256_blendv_epi8(v, _mm256_sub_epi8(v, set8(0x40)), upper));
    const __m256i p01_lo = _mm256_unpacklo_epi8(p0, p1), p01_hi = _mm256_unpackhi_epi8(p0, p1);
    const __m256i p2_lo = _mm256_unpacklo_epi8(p2, zero), p2_hi = _mm256_unpackhi_epi8(p2, zero);
    const __m256i entries[4] = {_mm256_unpacklo_epi16(p01_lo, p2_lo), _mm256_unpackhi_epi16(p01_lo, p2_lo),
                                _mm256_unpacklo_epi16(p01_hi, p2_hi), _mm256_unpackhi_epi16(p01_hi, p2_hi)};
    // Each entry's bit in the two lines' 32 bits of starts and of dropped bytes.
    const __m256i line_starts = _mm256_set1_epi32(int(std::uint32_t(starts >> (32 * p))));
    const __m256i line_dropped = _mm256_set1_epi32(int(std::uint32_t(dropped >> (32 * p))));
    __m256i text[4];
    unsigned kept[2][4];
#pragma GCC unroll 4
    for (int q = 0; q < 4; ++q) {
      const int at = int(32 * p) + 4 * q, at1 = at + 16;
      const __m256i bits = _mm256_load_si256(reinterpret_cast<const __m256i*>(entry_bits[q]));
      const __m256i start = _mm256_cmpeq_epi32(_mm256_and_si256(line_starts, bits), bits);
      const __m256i gone = _mm256_cmpeq_epi32(_mm256_and_si256(line_dropped, bits), bits);
      const __m256i e = _mm256_andnot_si256(gone, _mm256_blendv_epi8(entries[q], two(chars + at, chars + at1), start));
      const unsigned nonzero = ~unsigned(_mm256_movemask_epi8(_mm256_cmpeq_epi8(e, zero)));
      const unsigned code0 = two_lengths.code[nonzero & 0xff] + 25u * two_lengths.code[nonzero >> 8 & 0xff];
      const unsigned code1 = two_lengths.code[nonzero >> 16 & 0xff] + 25u * two_lengths.code[nonzero >> 24];
      text[q] = _mm256_shuffle_epi8(e, two(close_up4.shuffle[code0].data(), close_up4.shuffle[code1].data()));
      kept[0][q] = close_up4.kept[code0];
      kept[1][q] = close_up4.kept[code1];
    }
    for (int lane = 0; lane < 2 && 2 * p + std::size_t(lane) < lines; ++lane) {
      char* const h = fields.put(o);
      for (int k = 0; k < 3; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 16 * k),
                         lane == 0 ? _mm256_castsi256_si128(cells.out[k]) : _mm256_extracti128_si256(cells.out[k], 1));
      }
      o = h + 48;
#pragma GCC unroll 4
      for (int q = 0; q < 4; ++q) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         lane == 0 ? _mm256_castsi256_si128(text[q]) : _mm256_extracti128_si256(text[q], 1));
        o += kept[lane][q];
      }
      *o++ = '\n';
    }
  }
  return o;
}

template <typename Fields>
KLIMP_AVX2 char* utf8_lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields,
                              const std::uint32_t* pair) {
  // The characters of a batch's pairs first: a wide load of the entries
  // that closely follows the narrow stores which wrote them waits for them.
  constexpr std::size_t batch = 32;
  alignas(32) std::uint32_t chars[16 * batch] = {};
  std::uint64_t found[batch / 4];
  while (count > 0) {
    const std::size_t n = std::min(count, batch);
    for (std::size_t k = 0; k < n; k += 4) {
      found[k / 4] = look_up(data + 16 * k, std::min<std::size_t>(n - k, 4), pair, chars + 16 * k);
    }
    for (std::size_t k = 0; k < n; k += 4) {
      o = utf8_block(o, data + 16 * k, std::min<std::size_t>(n - k, 4), fields, chars + 16 * k, found[k / 4]);
    }
    data += 16 * n;
    count -= n;
  }
  return o;
}

}  // namespace

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis) {
  if (w != 16) return ssse3::hex(out, data, count, w, address, sjis);
  return with_fields(address, w, [&](auto fields) {
    return sjis ? lines16<true, false>(out, data, count, fields) : lines16<false, false>(out, data, count, fields);
  });
}

char* ascii(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  if (w != 16) return ssse3::ascii(out, data, count, w, address);
  return with_fields(address, w, [&](auto fields) { return lines16<false, true>(out, data, count, fields); });
}

char* utf8(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
           const text::EncodingRow& encoding) {
  if (w != 16) return scalar::utf8_pairs(out, data, count, w, address, encoding);
  return with_fields(address, w, [&](auto fields) {
    return utf8_lines16(out, data, count, fields, encoding.utf8_text().pair.data());
  });
}

char* literal(char* out, const std::uint8_t* data, std::size_t groups, Literal& s) {
  return literal_groups(out, data, groups, s);
}

}  // namespace klimp::kernel::avx2

#endif
