// The SSSE3 kernel's views, sixteen bytes of a line at a time where the
// width is a multiple of 16: hex words of 2 to 16 bytes in either order,
// words of one, two and four bytes in decimal and octal. Every other view,
// and every other width, goes to the portable kernel.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/kernel.h"
#include "kernel/x86.h"

KLIMP_TARGET_PUSH("ssse3")
#include "kernel/x86_view.h"
KLIMP_TARGET_POP

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

// The SSSE3 registers, for x86_view.h.
struct W128 {
  using R = __m128i;
  KLIMP_SSSE3 static R table(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }
  KLIMP_SSSE3 static R set8(int c) { return _mm_set1_epi8(char(c)); }
  KLIMP_SSSE3 static R set16(int c) { return _mm_set1_epi16(short(c)); }
  KLIMP_SSSE3 static R and_(R a, R b) { return _mm_and_si128(a, b); }
  KLIMP_SSSE3 static R or_(R a, R b) { return _mm_or_si128(a, b); }
  KLIMP_SSSE3 static R xor_(R a, R b) { return _mm_xor_si128(a, b); }
  KLIMP_SSSE3 static R andnot(R a, R b) { return _mm_andnot_si128(a, b); }
  KLIMP_SSSE3 static R select(R mask, R yes, R no) { return x86::select(mask, yes, no); }
  KLIMP_SSSE3 static R shuffle(R table, R index) { return _mm_shuffle_epi8(table, index); }
  KLIMP_SSSE3 static R add16(R a, R b) { return _mm_add_epi16(a, b); }
  KLIMP_SSSE3 static R sub16(R a, R b) { return _mm_sub_epi16(a, b); }
  KLIMP_SSSE3 static R eq16(R a, R b) { return _mm_cmpeq_epi16(a, b); }
  KLIMP_SSSE3 static R srl16(R a, int n) { return _mm_srl_epi16(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R sra16(R a, int n) { return _mm_sra_epi16(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R mulhi_u16(R a, R b) { return _mm_mulhi_epu16(a, b); }
  KLIMP_SSSE3 static R mullo16(R a, R b) { return _mm_mullo_epi16(a, b); }
  KLIMP_SSSE3 static R packus16(R a, R b) { return _mm_packus_epi16(a, b); }
  KLIMP_SSSE3 static R unpacklo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
  KLIMP_SSSE3 static R unpackhi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
  KLIMP_SSSE3 static R unpacklo64(R a, R b) { return _mm_unpacklo_epi64(a, b); }
  KLIMP_SSSE3 static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
  KLIMP_SSSE3 static R sub32(R a, R b) { return _mm_sub_epi32(a, b); }
  KLIMP_SSSE3 static R srl32(R a, int n) { return _mm_srl_epi32(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R sra32(R a, int n) { return _mm_sra_epi32(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R srl64(R a, int n) { return _mm_srl_epi64(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R sll64(R a, int n) { return _mm_sll_epi64(a, _mm_cvtsi32_si128(n)); }
  KLIMP_SSSE3 static R mul_u32(R a, R b) { return _mm_mul_epu32(a, b); }
  KLIMP_SSSE3 static R set32(int c) { return _mm_set1_epi32(c); }
  KLIMP_SSSE3 static R high_half(R a) { return _mm_srli_si128(a, 8); }
};

// Lines of width w, a multiple of 16, whose cells Words writes sixteen
// bytes at a time; the text column the layout's.
template <typename Words, ViewText Text, typename Fields>
KLIMP_SSSE3 char* word_lines(char* o, const std::uint8_t* data, std::size_t count, int w, Fields fields) {
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w) {
    char* const h = fields.put(o);
    for (int c = 0; c < chunks; ++c) {
      __m128i out[most_stores];
      Words::template cells<W128>(out, load16(data + 16 * c));
      for (int r = 0; r < Words::stores; ++r) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(h + Words::chars * c + 16 * r), out[r]);
      }
    }
    char* const t = h + Words::chars * chunks;
    if constexpr (Text == ViewText::none) {
      t[-1] = '\n';  // a line ends at its last cell
      o = t;
      continue;
    }
    for (int c = 0; c < chunks; ++c) {
      const __m128i x = load16(data + 16 * c);
      __m128i text = Text == ViewText::ascii ? shown16<true>(x) : shown16(x);
      if (Text == ViewText::sjis && c == chunks - 1) {
        // A cut lead byte's blank in the register, not a branch on the bytes.
        const int cut = cut_from_mask(lead_mask16(x), data, w);
        const __m128i blank = _mm_and_si128(_mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1),
                                            _mm_set1_epi8(char(-cut)));
        text = select(blank, _mm_set1_epi8(' '), text);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(t + 16 * c), text);
    }
    t[w] = '\n';
    o = t + w + 1;
  }
  return o;
}

// The lines of the words and text column it is given.
struct Run {
  char* o;
  const std::uint8_t* data;
  std::size_t count;
  int w;
  const Addresses& a;
  template <typename Words, ViewText Text>
  char* operator()() const {
    return with_fields(a, w, [&](auto fields) { return word_lines<Words, Text>(o, data, count, w, fields); });
  }
};

}  // namespace

char* words(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  char* const end = w % 16 != 0 ? nullptr : hex_words_of(l, Run{o, data, count, w, a});
  return end ? end : scalar::view_lines(o, data, count, w, a, l);
}

char* numbers(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  char* const end = w % 16 != 0 ? nullptr : numbers_of(l, Run{o, data, count, w, a});
  return end ? end : scalar::view_lines(o, data, count, w, a, l);
}

}  // namespace klimp::kernel::ssse3

#endif
