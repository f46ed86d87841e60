// The SSSE3 kernel's 16-byte lines with the UTF-8 text column of Shift-JIS,
// which the AVX2 kernel uses too.
#if defined(__x86_64__) || defined(__i386__)

#include <array>
#include <bit>
#include "kernel/kernel.h"
#include "kernel/x86.h"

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

// The shuffles that close up four entries of 0-4 bytes each, by their
// lengths l0 + 5 l1 + 25 l2 + 125 l3, and how many bytes they keep.
struct CloseUp4 {
  std::array<std::array<std::uint8_t, 16>, 625> shuffle{};
  std::array<std::uint8_t, 625> kept{};
};

constexpr CloseUp4 make_close_up4() {
  CloseUp4 x;
  for (int i = 0; i < 625; ++i) {
    int at = 0;
    for (int e = 0, code = i; e < 4; ++e, code /= 5) {
      for (int b = 0; b < code % 5; ++b) x.shuffle[std::size_t(i)][std::size_t(at++)] = std::uint8_t(4 * e + b);
    }
    for (int b = at; b < 16; ++b) x.shuffle[std::size_t(i)][std::size_t(b)] = 0x80;  // zero
    x.kept[std::size_t(i)] = std::uint8_t(at);
  }
  return x;
}

constexpr CloseUp4 close_up4 = make_close_up4();

// The length code l0 + 5 l1 of two entries, from the mask of their nonzero
// bytes (each entry's bytes are a prefix of its four).
struct TwoLengths {
  std::array<std::uint8_t, 256> code{};
};

constexpr TwoLengths make_two_lengths() {
  TwoLengths x;
  for (int m = 0; m < 256; ++m) {
    x.code[std::size_t(m)] = std::uint8_t(std::popcount(unsigned(m & 15)) + 5 * std::popcount(unsigned(m >> 4)));
  }
  return x;
}

constexpr TwoLengths two_lengths = make_two_lengths();

// Dword masks of four entries, from four bits.
struct DwordMasks {
  alignas(16) std::array<std::array<std::uint32_t, 4>, 16> at{};
};

constexpr DwordMasks make_dword_masks() {
  DwordMasks x;
  for (int m = 0; m < 16; ++m) {
    for (int e = 0; e < 4; ++e) x.at[std::size_t(m)][std::size_t(e)] = (m >> e & 1) ? ~0u : 0u;
  }
  return x;
}

constexpr DwordMasks dword_masks = make_dword_masks();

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
    std::uint64_t possible = 0;
    for (; may != 0; may &= may - 1) {
      const int i = __builtin_ctzll(may);  // the lines follow each other: i is the byte's offset
      const unsigned b = data[i];
      // No branch: half the lead bytes are of each range.
      constexpr unsigned gap = sjis::second_lead_row_offset - sjis::lead_ranges[0].first;
      const unsigned row = b - sjis::lead_ranges[0].first - unsigned(b >= sjis::lead_ranges[1].first) * gap;
      const std::uint32_t c = pair[row * 256 + data[i + 1]];
      chars[i] = c;
      possible |= std::uint64_t(c != 0) << i;
    }
    const std::uint64_t starts = pair_starts(possible);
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
