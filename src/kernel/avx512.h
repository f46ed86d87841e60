// Pieces shared by the files of the AVX-512 kernel: the layout of a 16-byte
// line in one register, the hex digits, the byte ranges as masks, and the
// close-up of pieces of eight bytes by one permute. As in x86.h, each
// including file gets its own copies (internal linkage).
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <array>
#include <cstdint>

#include "kernel/kernel.h"
#include "kernel/tables.h"
#include "text/sjis.h"

#define KLIMP_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,gfni,popcnt,bmi,bmi2")))

namespace klimp::kernel::avx512 {
namespace {

struct LineIndex {
  std::array<std::uint8_t, 128> at{};
};

// Where each byte of a 16-byte line comes from in the gathered register:
// 0-7 address digits, 8 blank, 9 line feed, 16-47 hex digit pairs, 48-63 text.
constexpr LineIndex make_line_index() {
  LineIndex x;
  for (int i = 0; i < 8; ++i) x.at[std::size_t(i)] = std::uint8_t(i);
  x.at[8] = 8;
  for (int i = 0; i < 16; ++i) {
    x.at[cells_at + std::size_t(3 * i)] = std::uint8_t(16 + 2 * i);
    x.at[cells_at + std::size_t(3 * i + 1)] = std::uint8_t(17 + 2 * i);
    x.at[cells_at + std::size_t(3 * i + 2)] = 8;
  }
  for (int i = 0; i < 16; ++i) x.at[text_16 + std::size_t(i)] = std::uint8_t(48 + i);
  x.at[line_16 - 1] = 9;
  for (std::size_t i = line_16; i < x.at.size(); ++i) x.at[i] = 8;
  return x;
}

constexpr LineIndex line_index = make_line_index();

// The high and the low hex digit of each byte.
struct HexDigits {
  __m128i hi, lo;
};

KLIMP_AVX512 inline HexDigits hex_digits(__m128i x) {
  const __m128i digit_table = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits));
  const __m128i low4 = _mm_set1_epi8(0x0f);
  return {_mm_shuffle_epi8(digit_table, _mm_and_si128(_mm_srli_epi16(x, 4), low4)),
          _mm_shuffle_epi8(digit_table, _mm_and_si128(x, low4))};
}

// A line gathered for line_index but for its text column: the address, the
// blank and the line feed, the hex digit pairs.
KLIMP_AVX512 inline __m512i gathered_line(__m128i x, std::uint32_t address) {
  const __m128i specials = _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, ' ', '\n', 0, 0, 0, 0, 0, 0);
  const HexDigits d = hex_digits(x);
  __m512i src = _mm512_zextsi128_si512(_mm_or_si128(_mm_cvtsi64_si128(std::int64_t(hex8(address))), specials));
  src = _mm512_inserti32x4(src, _mm_unpacklo_epi8(d.hi, d.lo), 1);
  return _mm512_inserti32x4(src, _mm_unpackhi_epi8(d.hi, d.lo), 2);
}

// Bytes in a range, or in either of two.
KLIMP_AVX512 inline std::uint64_t in_range(__m512i x, sjis::ByteRange r) {
  return _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(char(r.first))), _mm512_set1_epi8(char(r.size())));
}

KLIMP_AVX512 inline std::uint64_t in_ranges(__m512i x, const sjis::ByteRange (&r)[2]) {
  return in_range(x, r[0]) | in_range(x, r[1]);
}

KLIMP_AVX512 inline unsigned lead_bytes(__m128i x) {
  unsigned lead = 0;
  for (const sjis::ByteRange r : sjis::lead_ranges) {
    lead |= _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(char(r.first))), _mm_set1_epi8(char(r.size())));
  }
  return lead;
}

struct CloseUp {
  // For each pattern of eight bits: where each output byte comes from among
  // eight pieces of eight bytes, each of which keeps its first `head` bytes
  // only where its bit is set, and its next `tail` bytes always.
  std::array<std::array<std::uint8_t, 64>, 256> at{};
};

constexpr CloseUp make_close_up(int head, int tail) {
  CloseUp t;
  for (int p = 0; p < 256; ++p) {
    int j = 0;
    for (int i = 0; i < 8; ++i) {
      const int from = (p >> i) & 1 ? 0 : head;
      for (int m = from; m < head + tail; ++m) t.at[std::size_t(p)][std::size_t(j++)] = std::uint8_t(8 * i + m);
    }
  }
  return t;
}

// A byte permute; the zero-masking form keeps GCC from thinking a register
// is read before it is set.
KLIMP_AVX512 inline __m512i permute(__m512i idx, __m512i v) { return _mm512_maskz_permutexvar_epi8(~__mmask64(0), idx, v); }

// Writes the pieces of one group of eight, closed up, and moves o on.
KLIMP_AVX512 inline void close_up(char*& o, __m512i p, unsigned bits, const CloseUp& table, int head, int tail) {
  const __m512i idx = _mm512_loadu_si512(table.at[bits].data());
  _mm512_storeu_si512(o, permute(idx, p));
  o += 8 * tail + head * __builtin_popcount(bits);
}

}  // namespace
}  // namespace klimp::kernel::avx512

#endif
