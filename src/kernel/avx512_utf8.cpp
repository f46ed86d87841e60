// The AVX-512 kernel's 16-byte lines with the UTF-8 text column of Shift-JIS.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/avx512.h"
#include "kernel/fields.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/x86.h"

namespace klimp::kernel::avx512 {
namespace {

// Four registers of sixteen bytes' characters (four each) from registers of
// one character of each of 64 bytes: 4i and 4i + 2 from the first of a
// pair, 4i + 1 and 4i + 3 from the second (64 on).
struct Interleave {
  std::array<std::uint8_t, 256> at{};
};

constexpr Interleave make_interleave() {
  Interleave x;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 16; ++i) {
      const auto from = std::uint8_t(16 * j + i);
      x.at[std::size_t(64 * j + 4 * i)] = x.at[std::size_t(64 * j + 4 * i + 2)] = from;
      x.at[std::size_t(64 * j + 4 * i + 1)] = x.at[std::size_t(64 * j + 4 * i + 3)] = std::uint8_t(64 + from);
    }
  }
  return x;
}

constexpr Interleave interleave = make_interleave();

// --- the UTF-8 text column of Shift-JIS ----------------------------------------
//
// A line's sixteen text entries as four bytes each, zero where unused: the
// pairs' characters looked up in one loop over the table indices of the
// lead bytes that may start one, in order (a quarter of random bytes are
// lead bytes; a gather of all sixteen costs more), then spread to their
// lines' lead bytes; the characters of the bytes alone computed for four
// lines at once; the pairs' starts found from the runs of possible starts
// at once; the bytes after the pairs' starts dropped; then the zeros
// compressed away.

// Where up to four lines' lead bytes may start a pair (before a byte that
// may be a trail byte, not last in the line), and where the line's end cuts
// one (last in the line).
struct LeadBytes {
  std::uint64_t may, cut;
};

// Words of a table index from the compressed rows (high bytes) and trail
// bytes (low ones): the first 32 (half 0) or the next 32 (half 1).
struct IndexWords {
  std::array<std::uint8_t, 128> at{};
};

constexpr IndexWords make_index_words() {
  IndexWords x;
  for (int half = 0; half < 2; ++half) {
    for (int i = 0; i < 32; ++i) {
      x.at[std::size_t(64 * half + 2 * i)] = std::uint8_t(32 * half + i);           // the trail byte
      x.at[std::size_t(64 * half + 2 * i + 1)] = std::uint8_t(64 + 32 * half + i);  // the row
    }
  }
  return x;
}

constexpr IndexWords index_words = make_index_words();

// The pair table's indices of the lead bytes that may start a pair,
// appended to at in order; 64 indices' room is written.
KLIMP_AVX512 inline LeadBytes lead_indices(const std::uint8_t* data, std::size_t lines, std::uint16_t* at) {
  const std::uint64_t bytes = ~0ull >> (64 - 16 * lines);
  const __m512i x = _mm512_maskz_loadu_epi8(bytes, data);
  const __m512i next = _mm512_maskz_loadu_epi8(bytes >> 1, data + 1);
  const std::uint64_t lead = in_ranges(x, sjis::lead_ranges);
  const std::uint64_t trail = in_ranges(next, sjis::trail_ranges);
  const std::uint64_t may = lead & trail & 0x7fff7fff7fff7fffull;
  // The row, 0-30 from 0x81 and 31-59 from 0xe0, with the trail byte under
  // it; only the possible starts, compressed before they are widened.
  const auto& r = sjis::lead_ranges;
  __m512i row = _mm512_sub_epi8(x, _mm512_set1_epi8(char(r[0].first)));
  row = _mm512_mask_sub_epi8(row, _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(char(r[1].first))), row,
                             _mm512_set1_epi8(char(sjis::second_lead_row_offset - r[0].first)));
  const __m512i rows = _mm512_maskz_compress_epi8(may, row);
  const __m512i trails = _mm512_maskz_compress_epi8(may, next);
  _mm512_storeu_si512(at, _mm512_permutex2var_epi8(trails, _mm512_loadu_si512(index_words.at.data()), rows));
  _mm512_storeu_si512(at + 32, _mm512_permutex2var_epi8(trails, _mm512_loadu_si512(index_words.at.data() + 64), rows));
  return {may, lead & 0x8000800080008000ull};
}

// Which qwords of the four lines' heads a line takes.
alignas(64) constexpr std::uint64_t head_lanes[4][8] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};

// Which 128-bit lanes of the two registers of digit pairs a line takes, the
// bytes 0-7 to lane 1 and 8-15 to lane 2.
alignas(64) constexpr std::uint64_t digit_lanes[4][8] = {{0, 0, 0, 1, 8, 9, 0, 0},
                                                          {0, 0, 2, 3, 10, 11, 0, 0},
                                                          {0, 0, 4, 5, 12, 13, 0, 0},
                                                          {0, 0, 6, 7, 14, 15, 0, 0}};

// Up to four lines from their text entries, four bytes each, zero where
// unused. The bytes alone are computed for all four lines at once, as three
// planes of a character's bytes: printable ASCII as itself, half-width
// katakana as U+FF61-U+FF9F (EF BD A1 - EF BD BF, EF BE 80 - EF BE 9F),
// else '.'; so are the hex digits and the pairs' starts.
template <typename Fields>
KLIMP_AVX512 inline char* utf8_block(char* o, const std::uint8_t* data, std::size_t lines, Fields fields,
                                     LeadBytes lead, const std::uint32_t*& chars) {
  const __m512i x = _mm512_maskz_loadu_epi8(~0ull >> (64 - 16 * lines), data);
  const std::uint64_t printable = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(x, _mm512_set1_epi8(0x20)), _mm512_set1_epi8(0x5f));
  const std::uint64_t katakana = in_range(x, sjis::katakana_range);
  const std::uint64_t upper = _mm512_cmpge_epu8_mask(x, _mm512_set1_epi8(char(0xc0)));
  __m512i p0 = _mm512_mask_mov_epi8(_mm512_set1_epi8('.'), printable, x);
  p0 = _mm512_mask_mov_epi8(p0, katakana, _mm512_set1_epi8(char(0xef)));
  p0 = _mm512_mask_mov_epi8(p0, lead.cut, _mm512_set1_epi8(' '));
  const __m512i p1 =
      _mm512_maskz_mov_epi8(katakana, _mm512_mask_blend_epi8(upper, _mm512_set1_epi8(char(0xbd)), _mm512_set1_epi8(char(0xbe))));
  const __m512i p2 = _mm512_maskz_mov_epi8(katakana, _mm512_mask_sub_epi8(x, upper, x, _mm512_set1_epi8(0x40)));
  // The digit pairs of bytes 0-7 of each line in one register, 8-15 in the other.
  // The zero-masking forms: GCC 12's plain ones warn of an undefined source.
  const __m512i digit_table =
      _mm512_maskz_broadcast_i32x4(0xffff, _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)));
  const __m512i low4 = _mm512_set1_epi8(0x0f);
  const __m512i hi = _mm512_shuffle_epi8(digit_table, _mm512_and_si512(_mm512_srli_epi16(x, 4), low4));
  const __m512i lo = _mm512_shuffle_epi8(digit_table, _mm512_and_si512(x, low4));
  const __m512i pairs_lo = _mm512_unpacklo_epi8(hi, lo), pairs_hi = _mm512_unpackhi_epi8(hi, lo);
  // The four lines' heads for line_index, in pairs of qwords as
  // gathered_line has them: the address's digits (its nibbles from the top,
  // by multishift), then the blank and the line feed.
  __m512i heads = _mm512_set1_epi64(0x0a20);  // the view's fields: the blank (at 8) alone is used
  if constexpr (Fields::hex) {
    const __m512i at = _mm512_add_epi64(_mm512_set1_epi64(std::int64_t(fields.address)),
                                        _mm512_setr_epi64(0, 0, 16, 0, 32, 0, 48, 0));
    const __m512i shifts = _mm512_set1_epi64(0x0004080c1014181cll);  // 28, 24, ... 0: the nibbles from the top
    const __m512i nibbles = _mm512_and_si512(_mm512_maskz_multishift_epi64_epi8(~__mmask64(0), shifts, at), low4);
    heads = _mm512_mask_shuffle_epi8(_mm512_set1_epi64(0x0a20), 0x00ff00ff00ff00ffull, digit_table, nibbles);
  }
  // Which possible starts are characters, from the looked-up entries in
  // order, deposited on the lead bytes: no wait on the entries' expansion.
  std::uint64_t found = 0;
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const __m512i entries = _mm512_loadu_si512(chars + 16 * j);
    found |= std::uint64_t(_mm512_test_epi32_mask(entries, entries)) << (16 * j);
  }
  const std::uint64_t starts = x86::pair_starts(_pdep_u64(found, lead.may));
  __m512i pair[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    const auto in_line = __mmask16(lead.may >> (16 * j));
    pair[j] = _mm512_maskz_expandloadu_epi32(in_line, chars);
    chars += _mm_popcnt_u32(in_line);
  }
  const std::uint64_t dropped = ~(starts << 1);  // a pair's second byte is in its first
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
  const __m512i body = _mm512_loadu_si512(line_index.at.data() + cells_at);
#pragma GCC unroll 4
  for (std::size_t j = 0; j < 4 && j < lines; ++j) {
    const __m512i index = _mm512_loadu_si512(interleave.at.data() + 64 * j);
    __m512i text = _mm512_maskz_permutex2var_epi8(0x3333333333333333ull, p0, index, p1);
    text = _mm512_mask_permutexvar_epi8(text, 0x4444444444444444ull, index, p2);
    text = _mm512_mask_mov_epi32(text, __mmask16(starts >> (16 * j)), pair[j]);
    text = _mm512_maskz_mov_epi32(__mmask16(dropped >> (16 * j)), text);
    // The line feed in the last entry's fourth byte, which no character uses.
    text = _mm512_mask_mov_epi8(text, 1ull << 63, _mm512_set1_epi8('\n'));
    __m512i src = _mm512_permutex2var_epi64(pairs_lo, _mm512_load_si512(digit_lanes[j]), pairs_hi);
    src = _mm512_mask_permutexvar_epi64(src, 3, _mm512_load_si512(head_lanes[j]), heads);
    char* t;
    if constexpr (Fields::hex) {
      _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(~__mmask64(0), first, src));
      t = o + text_16;
    } else {
      char* const h = fields.put(o);
      _mm512_storeu_si512(h, _mm512_maskz_permutexvar_epi8(~__mmask64(0), body, src));
      t = h + 48;
    }
    const std::uint64_t kept = _mm512_test_epi8_mask(text, text);
    _mm512_storeu_si512(t, _mm512_maskz_compress_epi8(kept, text));  // after the address and cells
    o = t + _mm_popcnt_u64(kept);
  }
  return o;
}

template <typename Fields>
KLIMP_AVX512 char* utf8_lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields,
                                const std::uint32_t* pair) {
  // The characters of a batch's possible pairs first, in order, in one loop
  // whose end is missed once a batch: the lines' stores do not wait on the
  // table's loads. Batches of 32 lines, not 16: a line's wide load of the
  // entries waits while the narrow stores that wrote them are still queued,
  // and with twice as many between them it mostly does not (the kernel
  // alone in 0.9x the time on Zen 5).
  constexpr std::size_t batch = 32;
  std::uint16_t indices[16 * batch + 32];
  std::uint32_t chars[16 * batch + 64] = {};  // a block's 64 entries are read
  LeadBytes lead[batch / 4];
  while (count > 0) {
    const std::size_t n = std::min(count, batch);
    unsigned found = 0;
    for (std::size_t k = 0; k < n; k += 4) {
      lead[k / 4] = lead_indices(data + 16 * k, std::min<std::size_t>(n - k, 4), indices + found);
      found += unsigned(_mm_popcnt_u64(lead[k / 4].may));
    }
#pragma GCC unroll 4
    for (unsigned i = 0; i < found; ++i) chars[i] = pair[indices[i]];
    const std::uint32_t* next = chars;
    for (std::size_t k = 0; k < n; k += 4, data += 64, fields.skip(4)) {
      o = utf8_block(o, data, std::min<std::size_t>(n - k, 4), fields, lead[k / 4], next);
    }
    count -= n;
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

}  // namespace klimp::kernel::avx512

#endif
