// The AVX2 kernel: two 16-byte lines at a time, one in each 128-bit lane,
// where the shuffles of the SSSE3 kernel work unchanged.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel.h"
#include "x86.h"

#define KLIMP_AVX2 __attribute__((target("avx2")))

namespace klimp::kernel::avx2 {
namespace {

KLIMP_AVX2 inline void store_lanes(char* first, char* second, __m256i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(first), _mm256_castsi256_si128(v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(second), _mm256_extracti128_si256(v, 1));
}

KLIMP_AVX2 inline __m256i lanes(__m128i v) { return _mm256_broadcastsi128_si256(v); }

template <bool Sjis, bool Ascii = false>
KLIMP_AVX2 char* pairs16(char* o, const std::uint8_t* data, std::size_t pairs, std::uint32_t address) {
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
  const __m256i ctrl_max = _mm256_set1_epi8(0x1f);
  const __m256i dot = _mm256_set1_epi8('.');
  constexpr int line_bytes = 9 + 4 * 16 + 1;
  for (std::size_t k = 0; k < pairs; ++k, data += 32, address += 32) {
    char* const a = o;
    char* const b = a + line_bytes;
    store(a, hex8(address));
    store(b, hex8(address + 16));
    a[8] = b[8] = ' ';
    const __m256i x = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    const __m256i hi = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
    const __m256i lo = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(x, low4));
    const __m256i p0 = _mm256_unpacklo_epi8(hi, lo);
    const __m256i p1 = _mm256_unpackhi_epi8(hi, lo);
    const __m256i out0 = _mm256_or_si256(_mm256_shuffle_epi8(p0, to0), blank0);
    const __m256i out1 = _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(p0, to1a), _mm256_shuffle_epi8(p1, to1b)), blank1);
    const __m256i out2 = _mm256_or_si256(_mm256_shuffle_epi8(p1, to2), blank2);
    store_lanes(a + 9, b + 9, out0);
    store_lanes(a + 25, b + 25, out1);
    store_lanes(a + 41, b + 41, out2);
    const __m256i hidden = Ascii ? _mm256_cmpgt_epi8(_mm256_add_epi8(x, _mm256_set1_epi8(0x60)), _mm256_set1_epi8(-34))
                                 : _mm256_cmpeq_epi8(_mm256_max_epu8(x, ctrl_max), ctrl_max);
    store_lanes(a + 57, b + 57, _mm256_blendv_epi8(x, dot, hidden));
    if constexpr (Sjis) {
      const __m256i in_a = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 0x9f - 0x81 + 1)),
                                             _mm256_sub_epi8(x, _mm256_set1_epi8(char(0x81 - 0x80))));
      const __m256i in_b = _mm256_cmpgt_epi8(_mm256_set1_epi8(char(-128 + 0xfc - 0xe0 + 1)),
                                             _mm256_sub_epi8(x, _mm256_set1_epi8(char(0xe0 - 0x80))));
      const unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_or_si256(in_a, in_b)));
      const bool cut_a = x86::cut_from_mask(mask & 0xffffu, data, 16);
      const bool cut_b = x86::cut_from_mask(mask >> 16, data + 16, 16);
      a[72] = cut_a ? ' ' : a[72];
      b[72] = cut_b ? ' ' : b[72];
    }
    a[73] = '\n';
    b[73] = '\n';
    o = b + line_bytes;
  }
  return o;
}

}  // namespace

char* hex16(char* out, const std::uint8_t* data, std::size_t count, int, std::uint32_t address, bool sjis) {
  const std::size_t pairs = count / 2;
  out = sjis ? pairs16<true>(out, data, pairs, address) : pairs16<false>(out, data, pairs, address);
  if (count % 2 != 0) {
    const std::uint8_t* last = data + 32 * pairs;
    const std::uint32_t at = address + std::uint32_t(32 * pairs);
    out = sjis ? x86::line16<true>(out, last, at) : x86::line16<false>(out, last, at);
  }
  return out;
}

char* ascii16(char* out, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  const std::size_t pairs = count / 2;
  out = pairs16<false, true>(out, data, pairs, address);
  if (count % 2 != 0) out = x86::line16<false, true>(out, data + 32 * pairs, address + std::uint32_t(32 * pairs));
  return out;
}

}  // namespace klimp::kernel::avx2

#endif
