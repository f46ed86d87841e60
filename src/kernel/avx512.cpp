// The AVX-512 kernel: one whole 16-byte line from one VBMI byte permute. The
// address, hex digits and text column are gathered into one register, then
// permuted into place and written with two stores instead of nine.
#if defined(__x86_64__) || defined(__i386__)

#include <array>

#include "kernel.h"
#include "x86.h"

#define KLIMP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace klimp::kernel::avx512 {
namespace {

struct LineIndex {
  std::array<std::uint8_t, 128> at{};
};

// Where each byte of the 74-byte line comes from in the gathered register:
// 0-7 address digits, 8 blank, 9 line feed, 16-47 hex digit pairs, 48-63 text.
constexpr LineIndex make_line_index() {
  LineIndex x;
  for (int i = 0; i < 8; ++i) x.at[std::size_t(i)] = std::uint8_t(i);
  x.at[8] = 8;
  for (int i = 0; i < 16; ++i) {
    x.at[std::size_t(9 + 3 * i)] = std::uint8_t(16 + 2 * i);
    x.at[std::size_t(10 + 3 * i)] = std::uint8_t(17 + 2 * i);
    x.at[std::size_t(11 + 3 * i)] = 8;
  }
  for (int i = 0; i < 16; ++i) x.at[std::size_t(57 + i)] = std::uint8_t(48 + i);
  x.at[73] = 9;
  for (std::size_t i = 74; i < x.at.size(); ++i) x.at[i] = 8;
  return x;
}

constexpr LineIndex line_index = make_line_index();

template <bool Sjis>
KLIMP_AVX512 char* lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
  const __m512i second = _mm512_loadu_si512(line_index.at.data() + 64);
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  const __m128i specials = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ' ', '\n', 0, 0, 0, 0, 0, 0);
  const __m128i ctrl_max = _mm_set1_epi8(0x1f);
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __m128i hi = _mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4));
    const __m128i lo = _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4));
    const __m128i below = _mm_cmpeq_epi8(_mm_max_epu8(x, ctrl_max), ctrl_max);
    __m128i text = _mm_blendv_epi8(x, _mm_set1_epi8('.'), below);
    if constexpr (Sjis) {
      // A lead byte that ends a run of odd length on the last position is cut.
      const bool cut = x86::cut_from_mask(x86::lead_mask16(x), data, 16);
      text = _mm_mask_mov_epi8(text, __mmask16(unsigned(cut) << 15), _mm_set1_epi8(' '));
    }
    const __m128i head = _mm_or_si128(_mm_cvtsi64_si128(std::int64_t(hex8(address))), specials);
    __m512i src = _mm512_zextsi128_si512(head);
    src = _mm512_inserti32x4(src, _mm_unpacklo_epi8(hi, lo), 1);
    src = _mm512_inserti32x4(src, _mm_unpackhi_epi8(hi, lo), 2);
    src = _mm512_inserti32x4(src, text, 3);
    const __mmask64 all = ~__mmask64(0);
    _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(all, first, src));
    _mm512_mask_storeu_epi8(o + 64, __mmask64(0x3ff), _mm512_maskz_permutexvar_epi8(all, second, src));
    o += 74;
  }
  return o;
}

}  // namespace

char* hex16(char* out, const std::uint8_t* data, std::size_t count, int, std::uint32_t address, bool sjis) {
  return sjis ? lines16<true>(out, data, count, address) : lines16<false>(out, data, count, address);
}

}  // namespace klimp::kernel::avx512

#endif
