// The AVX-512 kernel's coloured 16-byte lines.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/avx512.h"
#include "kernel/color.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/x86.h"

namespace klimp::kernel::avx512 {
namespace {

// --- coloured lines ----------------------------------------------------
//
// Each byte becomes a piece of eight bytes: an escape of five bytes for its
// class, then its hex cell (or its text column entry); a piece keeps its
// escape only where the class changes. The pieces of eight bytes are then
// closed up by one permute whose index comes from a table of every pattern
// of changes among them.

constexpr int blank_at = 4 * color::escape_len;  // in the source register, after the escapes

constexpr CloseUp close_cells = make_close_up(5, 3);  // an escape, then "hl "
constexpr CloseUp close_text = make_close_up(5, 1);   // an escape, then the text column entry
// The index that makes pieces from a source register: bytes 0-4 the escape
// of the piece's class (5 * class + 0..4, the class added later), then, at 5
// and on, what the mask lays over them.
struct PieceIndex {
  std::array<std::uint8_t, 64> spread{};  // byte 8i + m takes class byte i (of the eight)
  std::array<std::uint8_t, 64> step{};    // 0..4 on the escape bytes
  std::array<std::uint8_t, 64> cells_lo{}, cells_hi{}, text_lo{}, text_hi{};  // the rest, pieces 0-7 and 8-15
};

constexpr PieceIndex make_piece_index() {
  PieceIndex x;
  for (int i = 0; i < 8; ++i) {
    for (int m = 0; m < 8; ++m) {
      const std::size_t at = std::size_t(8 * i + m);
      x.spread[at] = std::uint8_t(i);
      x.step[at] = std::uint8_t(m < 5 ? m : 0);
      // Source: 32 + i the high digit, 48 + i the low digit, or the text entry.
      const std::uint8_t cell_lo[] = {0, 0, 0, 0, 0, std::uint8_t(32 + i), std::uint8_t(48 + i), blank_at};
      const std::uint8_t cell_hi[] = {0, 0, 0, 0, 0, std::uint8_t(40 + i), std::uint8_t(56 + i), blank_at};
      x.cells_lo[at] = cell_lo[m];
      x.cells_hi[at] = cell_hi[m];
      x.text_lo[at] = m == 5 ? std::uint8_t(32 + i) : blank_at;
      x.text_hi[at] = m == 5 ? std::uint8_t(40 + i) : blank_at;
    }
  }
  return x;
}

constexpr PieceIndex piece_index = make_piece_index();

// Pieces for classes c (bytes 0-7 of c used) from src.
KLIMP_AVX512 inline __m512i pieces(__m512i c5, const std::array<std::uint8_t, 64>& rest, __m512i src) {
  const __m512i spread = _mm512_loadu_si512(piece_index.spread.data());
  const __m512i step = _mm512_loadu_si512(piece_index.step.data());
  const __mmask64 escape_bytes = 0x1f1f1f1f1f1f1f1full;
  __m512i idx = _mm512_add_epi8(permute(spread, c5), step);
  idx = _mm512_mask_blend_epi8(escape_bytes, _mm512_loadu_si512(rest.data()), idx);
  return permute(idx, src);
}

template <bool Sjis, bool Ascii, typename Fields>
KLIMP_AVX512 char* color_lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields) {
  __m512i base = _mm512_set1_epi8(' ');
  base = _mm512_mask_loadu_epi8(base, (1u << blank_at) - 1, color::escapes);
  const __m128i none = _mm_set1_epi8(4);
  // The reset and the line feed after it, in the order x86 stores them.
  const std::uint64_t reset = pack<std::uint64_t>(color::reset) | std::uint64_t('\n') << (8 * color::reset_len);
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __mmask16 zero = _mm_cmpeq_epi8_mask(x, _mm_setzero_si128());
    const __mmask16 high = _mm_movepi8_mask(x);
    const __mmask16 printable = _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x5f));
    unsigned trail = 0, cut = 0;
    if constexpr (Sjis) {
      // A run of lead bytes pairs from its start: a lead byte is pending at
      // every other position from there, and the next byte, if 0x20 or
      // more, is its trail byte.
      const unsigned lead = x86::lead_mask16(x);
      const unsigned starts = lead & ~(lead << 1);
      const unsigned even = 0x5555;
      const unsigned even_runs = lead & ~(lead + (starts & even));
      const unsigned pending = (even_runs & even) | (lead & ~even_runs & ~even);
      trail = (pending << 1) & unsigned(_mm_cmpge_epu8_mask(x, _mm_set1_epi8(0x20))) & 0xffff;
      cut = (pending >> 15) & 1;
    }
    __m128i c = _mm_set1_epi8(2);
    c = _mm_mask_mov_epi8(c, printable & ~__mmask16(trail), _mm_set1_epi8(1));
    c = _mm_mask_mov_epi8(c, zero, _mm_setzero_si128());
    c = _mm_mask_mov_epi8(c, high | __mmask16(trail), _mm_set1_epi8(3));
    // Where the class changes: from no colour in the hex column, from the
    // last cell's class in the text column.
    const unsigned hex_changes = _mm_cmpneq_epi8_mask(c, _mm_alignr_epi8(c, none, 15));
    const unsigned text_changes = _mm_cmpneq_epi8_mask(c, _mm_alignr_epi8(c, c, 15));
    const __m512i c5 = _mm512_castsi128_si512(_mm_add_epi8(c, _mm_slli_epi16(c, 2)));  // 5 * class, below 16
    const __m512i c5_hi = _mm512_castsi128_si512(_mm_srli_si128(_mm_add_epi8(c, _mm_slli_epi16(c, 2)), 8));

    o = fields.put(o);
    const HexDigits d = hex_digits(x);
    __m512i src = _mm512_inserti32x4(base, d.hi, 2);
    src = _mm512_inserti32x4(src, d.lo, 3);
    close_up(o, pieces(c5, piece_index.cells_lo, src), hex_changes & 0xff, close_cells, 5, 3);
    close_up(o, pieces(c5_hi, piece_index.cells_hi, src), hex_changes >> 8, close_cells, 5, 3);

    __m128i text;
    if constexpr (Ascii) {
      text = _mm_mask_mov_epi8(_mm_set1_epi8('.'), printable, x);
    } else {
      const __mmask16 below = _mm_cmplt_epu8_mask(x, _mm_set1_epi8(0x20));
      text = _mm_mask_mov_epi8(x, below, _mm_set1_epi8('.'));
      text = _mm_mask_mov_epi8(text, __mmask16(cut << 15), _mm_set1_epi8(' '));
    }
    src = _mm512_inserti32x4(base, text, 2);
    close_up(o, pieces(c5, piece_index.text_lo, src), text_changes & 0xff, close_text, 5, 1);
    close_up(o, pieces(c5_hi, piece_index.text_hi, src), text_changes >> 8, close_text, 5, 1);
    store(o, reset);
    o += color::reset_len + 1;
  }
  return o;
}

}  // namespace

char* color(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis,
            bool ascii) {
  if (w != 16) return scalar::color_lines(out, data, count, w, address, sjis, ascii);
  return with_fields(address, w, [&](auto f) {
    if (sjis) {
      return ascii ? color_lines16<true, true>(out, data, count, f) : color_lines16<true, false>(out, data, count, f);
    }
    return ascii ? color_lines16<false, true>(out, data, count, f) : color_lines16<false, false>(out, data, count, f);
  });
}

}  // namespace klimp::kernel::avx512

#endif
