// The AVX2 kernel's views: two 16-byte lines at a time, one in each 128-bit
// lane, where the shuffles of the SSSE3 kernel's cells work unchanged; every
// other width goes to the SSSE3 kernel.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/kernel.h"
#include "kernel/x86.h"

KLIMP_TARGET_PUSH("avx2")
#include "kernel/x86_view.h"
KLIMP_TARGET_POP

#define KLIMP_AVX2 __attribute__((target("avx2")))

namespace klimp::kernel::avx2 {
namespace {

using x86::cut16;

// The AVX2 registers, for x86_view.h: each 16-byte table in both lanes.
struct W256 {
  using R = __m256i;
  KLIMP_AVX2 static R table(const void* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(static_cast<const __m128i*>(p)));
  }
  KLIMP_AVX2 static R set8(int c) { return _mm256_set1_epi8(char(c)); }
  KLIMP_AVX2 static R set16(int c) { return _mm256_set1_epi16(short(c)); }
  KLIMP_AVX2 static R and_(R a, R b) { return _mm256_and_si256(a, b); }
  KLIMP_AVX2 static R or_(R a, R b) { return _mm256_or_si256(a, b); }
  KLIMP_AVX2 static R xor_(R a, R b) { return _mm256_xor_si256(a, b); }
  KLIMP_AVX2 static R andnot(R a, R b) { return _mm256_andnot_si256(a, b); }
  KLIMP_AVX2 static R select(R mask, R yes, R no) { return _mm256_blendv_epi8(no, yes, mask); }
  KLIMP_AVX2 static R shuffle(R table, R index) { return _mm256_shuffle_epi8(table, index); }
  KLIMP_AVX2 static R add16(R a, R b) { return _mm256_add_epi16(a, b); }
  KLIMP_AVX2 static R sub16(R a, R b) { return _mm256_sub_epi16(a, b); }
  KLIMP_AVX2 static R eq16(R a, R b) { return _mm256_cmpeq_epi16(a, b); }
  KLIMP_AVX2 static R srl16(R a, int n) { return _mm256_srl_epi16(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R sra16(R a, int n) { return _mm256_sra_epi16(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R mulhi_u16(R a, R b) { return _mm256_mulhi_epu16(a, b); }
  KLIMP_AVX2 static R mullo16(R a, R b) { return _mm256_mullo_epi16(a, b); }
  KLIMP_AVX2 static R packus16(R a, R b) { return _mm256_packus_epi16(a, b); }
  KLIMP_AVX2 static R unpacklo8(R a, R b) { return _mm256_unpacklo_epi8(a, b); }
  KLIMP_AVX2 static R unpackhi8(R a, R b) { return _mm256_unpackhi_epi8(a, b); }
  KLIMP_AVX2 static R unpacklo64(R a, R b) { return _mm256_unpacklo_epi64(a, b); }
  KLIMP_AVX2 static R packs32(R a, R b) { return _mm256_packs_epi32(a, b); }
  KLIMP_AVX2 static R sub32(R a, R b) { return _mm256_sub_epi32(a, b); }
  KLIMP_AVX2 static R srl32(R a, int n) { return _mm256_srl_epi32(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R sra32(R a, int n) { return _mm256_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R srl64(R a, int n) { return _mm256_srl_epi64(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R sll64(R a, int n) { return _mm256_sll_epi64(a, _mm_cvtsi32_si128(n)); }
  KLIMP_AVX2 static R mul_u32(R a, R b) { return _mm256_mul_epu32(a, b); }
  KLIMP_AVX2 static R set32(int c) { return _mm256_set1_epi32(c); }
  KLIMP_AVX2 static R high_half(R a) { return _mm256_srli_si256(a, 8); }
};

// The text column of both lanes: '.' below 0x20, with Ascii from 0x7f up
// too; else the byte.
template <bool Ascii>
KLIMP_AVX2 inline __m256i shown(__m256i x) {
  const __m256i hidden = Ascii ? _mm256_cmpgt_epi8(_mm256_add_epi8(x, _mm256_set1_epi8(0x60)), _mm256_set1_epi8(-34))
                               : _mm256_cmpeq_epi8(_mm256_max_epu8(x, _mm256_set1_epi8(0x1f)), _mm256_set1_epi8(0x1f));
  return _mm256_blendv_epi8(x, _mm256_set1_epi8('.'), hidden);
}

// Whether each lane's last byte is a lead byte that starts a character, as
// blanks to put there: the runs of lead bytes that end the lanes.
KLIMP_AVX2 inline __m256i in_range(__m256i v, sjis::ByteRange r) {
  return _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + int(r.size()))),
                           _mm256_sub_epi8(v, _mm256_set1_epi8(char(int(r.first) - 0x80))));
}

KLIMP_AVX2 inline __m256i cut_blanks(__m256i x) {
  const unsigned lead = unsigned(_mm256_movemask_epi8(
      _mm256_or_si256(in_range(x, sjis::lead_ranges[0]), in_range(x, sjis::lead_ranges[1]))));
  const int first = -int(cut16(lead & 0xffff)), second = -int(cut16(lead >> 16));
  return _mm256_setr_epi32(0, 0, 0, first & int(0xff000000), 0, 0, 0, second & int(0xff000000));
}

// One lane's line: its cells' stores, its text column and line end.
template <typename Words, ViewText Text>
KLIMP_AVX2 inline char* lane_line(char* h, const __m128i (&cells)[x86::most_stores], __m128i text) {
#pragma GCC unroll 5
  for (int r = 0; r < Words::stores; ++r) _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 16 * r), cells[r]);
  char* const t = h + Words::chars;
  if constexpr (Text == ViewText::none) {
    t[-1] = '\n';
    return t;
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(t), text);
  t[16] = '\n';
  return t + 17;
}

// Pairs of 16-byte lines: each line's field is put once the line before it
// is whole, over what that line's stores spilled.
template <typename Words, ViewText Text, typename Fields>
KLIMP_AVX2 char* pairs16(char* o, const std::uint8_t* data, std::size_t pairs, Fields& fields) {
  for (std::size_t k = 0; k < pairs; ++k, data += 32) {
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    __m256i out[x86::most_stores];
    Words::template cells<W256>(out, x);
    __m128i first[x86::most_stores], second[x86::most_stores];
#pragma GCC unroll 5
    for (int r = 0; r < Words::stores; ++r) {
      first[r] = _mm256_castsi256_si128(out[r]);
      second[r] = _mm256_extracti128_si256(out[r], 1);
    }
    __m256i text = shown<Text == ViewText::ascii>(x);
    if constexpr (Text == ViewText::sjis) text = _mm256_blendv_epi8(text, _mm256_set1_epi8(' '), cut_blanks(x));
    o = lane_line<Words, Text>(fields.put(o), first, _mm256_castsi256_si128(text));
    o = lane_line<Words, Text>(fields.put(o), second, _mm256_extracti128_si256(text, 1));
  }
  return o;
}

// The lines of the words and text column it is given, two at a time.
struct Run {
  char* o;
  const std::uint8_t* data;
  std::size_t count;
  const Addresses& a;
  const Layout& l;
  template <typename Words, ViewText Text>
  char* operator()() const {
    return with_fields(a, 16, [&](auto fields) {
      char* const end = pairs16<Words, Text>(o, data, count / 2, fields);
      return count % 2 ? ssse3::words(end, data + 16 * (count - 1), 1, 16, fields.rest(), l) : end;
    });
  }
};

}  // namespace

char* words(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  char* const end = w != 16 ? nullptr : x86::hex_words_of(l, Run{o, data, count, a, l});
  return end ? end : ssse3::words(o, data, count, w, a, l);
}

char* numbers(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  char* const end = w != 16 ? nullptr : x86::numbers_of(l, Run{o, data, count, a, l});
  return end ? end : ssse3::numbers(o, data, count, w, a, l);
}

}  // namespace klimp::kernel::avx2

#endif
