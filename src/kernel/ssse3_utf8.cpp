// The SSSE3 kernel's 16-byte lines with the UTF-8 text column of Shift-JIS,
// four lines at a time.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/kernel.h"
#include "kernel/x86.h"
#include "kernel/x86_utf8.h"

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

// --- the UTF-8 text column of Shift-JIS ----------------------------------------
//
// A line's sixteen text entries as four bytes each, zero where unused, as in
// the AVX-512 kernel: the bytes alone computed in registers, the pairs'
// characters looked up for the lead bytes that may start one, the bytes
// after the pairs' starts dropped. Without a compress, each register of four
// entries is closed up by a shuffle from a table of their lengths.

KLIMP_SSSE3 inline __m128i load_table(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

// Four lines at a time: their pairs' characters are looked up in one loop,
// whose end is missed once for the four, not once a line.
template <typename Fields>
KLIMP_SSSE3 char* utf8_lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields,
                               const std::uint32_t* pair) {
  alignas(16) std::uint32_t chars[64] = {};  // the pairs' characters, at their lead bytes
  const __m128i zero = _mm_setzero_si128();
  for (; count > 0; data += 64) {
    const std::size_t lines = count < 4 ? count : 4;
    count -= lines;
    __m128i x[4], lead[4];
    std::uint64_t may = 0;
    for (std::size_t l = 0; l < lines; ++l) {
      x[l] = load16(data + 16 * l);
      lead[l] = lead_bytes16(x[l]);
      const __m128i next = _mm_srli_si128(x[l], 1);
      const __m128i trail = in_ranges(next, sjis::trail_ranges);
      may |= std::uint64_t(unsigned(_mm_movemask_epi8(_mm_and_si128(lead[l], trail))) & 0x7fff) << (16 * l);
    }
    const std::uint64_t starts = pair_starts(pair_characters(data, may, pair, chars));
    const std::uint64_t dropped = starts << 1;
    for (std::size_t l = 0; l < lines; ++l) {
      char* const h = fields.put(o);
      cells16(h, x[l]);
      o = h + 48;
      // The bytes alone: printable ASCII as itself, half-width katakana as
      // EF BD A1 - EF BE 9F, else '.'; a lead byte cut by the line's end a blank.
      const __m128i printable = in_range(x[l], 0x20, 0x5f);
      const __m128i katakana = in_range(x[l], sjis::katakana_range);
      const __m128i upper =
          _mm_cmpeq_epi8(_mm_and_si128(x[l], _mm_set1_epi8(char(0xc0))), _mm_set1_epi8(char(0xc0)));
      __m128i p0 = select(printable, x[l], _mm_set1_epi8('.'));
      p0 = select(katakana, _mm_set1_epi8(char(0xef)), p0);
      const __m128i cut = _mm_and_si128(lead[l], _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -1));
      p0 = select(cut, _mm_set1_epi8(' '), p0);
      const __m128i p1 =
          _mm_and_si128(katakana, select(upper, _mm_set1_epi8(char(0xbe)), _mm_set1_epi8(char(0xbd))));
      const __m128i p2 = _mm_and_si128(katakana, select(upper, _mm_sub_epi8(x[l], _mm_set1_epi8(0x40)), x[l]));
      const __m128i p01_lo = _mm_unpacklo_epi8(p0, p1), p01_hi = _mm_unpackhi_epi8(p0, p1);
      const __m128i p2_lo = _mm_unpacklo_epi8(p2, zero), p2_hi = _mm_unpackhi_epi8(p2, zero);
      const __m128i entries[4] = {_mm_unpacklo_epi16(p01_lo, p2_lo), _mm_unpackhi_epi16(p01_lo, p2_lo),
                                  _mm_unpacklo_epi16(p01_hi, p2_hi), _mm_unpackhi_epi16(p01_hi, p2_hi)};
      for (int q = 0; q < 4; ++q) {
        const int at = int(16 * l) + 4 * q;
        const __m128i start = load_table(dword_masks.at[starts >> at & 15].data());
        const __m128i gone = load_table(dword_masks.at[dropped >> at & 15].data());
        const __m128i e = _mm_andnot_si128(gone, select(start, load_table(chars + at), entries[q]));
        const unsigned nonzero = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(e, zero))) & 0xffff;
        const unsigned code = two_lengths.code[nonzero & 0xff] + 25u * two_lengths.code[nonzero >> 8];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o),
                         _mm_shuffle_epi8(e, load_table(close_up4.shuffle[code].data())));
        o += close_up4.kept[code];
      }
      *o++ = '\n';
    }
  }
  return o;
}

}  // namespace

char* utf8(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address,
           const text::EncodingRow& encoding) {
  if (w != 16) return scalar::utf8_pairs(out, data, count, w, address, encoding);
  return with_fields(address, w, [&](auto fields) {
    return utf8_lines16(out, data, count, fields, encoding.utf8_text().pair.data());
  });
}

}  // namespace klimp::kernel::ssse3

#endif
