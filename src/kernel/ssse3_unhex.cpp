// The SSSE3 kernel's reading back of the peers' full lines, sixteen bytes
// of a line at a time by three loads and their shuffles, and of plain hex,
// 32 digits at a time.
#if defined(__x86_64__) || defined(__i386__)

#include <cstring>

#include "base/hex.h"
#include "kernel/kernel.h"
#include "kernel/tables.h"
#include "kernel/unhex_layout.h"
#include "kernel/x86.h"

namespace klimp::kernel::ssse3 {

using namespace x86;

namespace {

KLIMP_SSSE3 inline __m128i table(const std::int8_t* t) { return _mm_load_si128(reinterpret_cast<const __m128i*>(t)); }

KLIMP_SSSE3 inline __m128i gather(__m128i a, __m128i b, __m128i c, const std::int8_t (&t)[3][16]) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, table(t[0])), _mm_shuffle_epi8(b, table(t[1]))),
                      _mm_shuffle_epi8(c, table(t[2])));
}

// Whether the line at text ends where a full line does, has the character
// after its text column, and its address, with room for its bytes below
// 2^32.
inline bool framed(const char* text, std::size_t length, std::size_t close_at, char close, std::uint32_t address,
                   std::size_t w) {
  if (address > 0xffffffffu - w || text[length - 1] != '\n' || (close != 0 && text[close_at] != close)) return false;
  const std::uint64_t want = hex8(address);
  return std::memcmp(text, &want, 8) == 0;
}

// Lines of at most 16 bytes whose head is Blocks loads long: every table
// in a register, held over the lines, and no loop in a line.
template <std::size_t Blocks>
KLIMP_SSSE3 std::size_t narrow_lines(const UnhexLayout& l, const char* text, std::size_t size, std::uint32_t address,
                                     std::uint8_t* out, std::size_t max_lines) {
  const std::size_t w = std::size_t(l.width), length = l.length, text_at = l.text_at, chunk_at = l.chunk_at[0];
  const char close = l.close;
  __m128i mask[Blocks], fixed[Blocks];
  for (std::size_t b = 0; b < Blocks; ++b) mask[b] = load16(l.mask + 16 * b), fixed[b] = load16(l.fixed + 16 * b);
  const __m128i hi0 = table(l.hi[0][0]), hi1 = table(l.hi[0][1]), hi2 = table(l.hi[0][2]);
  const __m128i lo0 = table(l.lo[0][0]), lo1 = table(l.lo[0][1]), lo2 = table(l.lo[0][2]);
  const __m128i newline = _mm_set1_epi8('\n'), top = _mm_set1_epi8(char(0x80));
  const unsigned in_text = w == 16 ? 0xffffu : (1u << w) - 1;
  std::size_t lines = 0;
  for (; lines < max_lines && size >= length + 64;
       ++lines, text += length, size -= length, address += std::uint32_t(w), out += w) {
    if (!framed(text, length, text_at + w, close, address, w)) break;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    __m128i differ = _mm_setzero_si128();
    for (std::size_t b = 0; b < Blocks; ++b) {
      differ = _mm_or_si128(differ, _mm_xor_si128(_mm_and_si128(load16(p + 16 * b), mask[b]), fixed[b]));
    }
    const unsigned newlines = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p + text_at), newline))) & in_text;
    const std::uint8_t* src = p + chunk_at;
    const __m128i a = load16(src), b = load16(src + 16), d = load16(src + 32);
    const __m128i hi = nibbles(_mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, hi0), _mm_shuffle_epi8(b, hi1)),
                                            _mm_shuffle_epi8(d, hi2)));
    const __m128i lo = nibbles(_mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, lo0), _mm_shuffle_epi8(b, lo1)),
                                            _mm_shuffle_epi8(d, lo2)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_slli_epi16(hi, 4), lo));
    const __m128i wrong = _mm_or_si128(differ, _mm_and_si128(_mm_or_si128(hi, lo), top));
    // differ's lanes must be zero, and the digits' top bits clear.
    if ((newlines | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(wrong, _mm_setzero_si128())) ^ 0xffffu)) != 0) break;
  }
  return lines;
}

}  // namespace

KLIMP_SSSE3 std::size_t unhex_peer(const UnhexLayout& l, const char* text, std::size_t size, std::uint32_t address,
                                   std::uint8_t* out, std::size_t max_lines) {
  if (l.width <= 16) {
    switch ((l.text_at + 15) / 16) {
      case 1: return narrow_lines<1>(l, text, size, address, out, max_lines);
      case 2: return narrow_lines<2>(l, text, size, address, out, max_lines);
      case 3: return narrow_lines<3>(l, text, size, address, out, max_lines);
      case 4: return narrow_lines<4>(l, text, size, address, out, max_lines);
      default: break;
    }
  }
  // The layout's fields read once: a store through out may alias anything.
  const std::size_t w = std::size_t(l.width), length = l.length, text_at = l.text_at;
  const char close = l.close;
  const std::size_t head_blocks = (text_at + 15) / 16, chunks = (w + 15) / 16;
  const __m128i newline = _mm_set1_epi8('\n');
  std::size_t lines = 0;
  // Every load stays inside the text: 48 bytes from a chunk's first digit,
  // 16 from a block of the head or of the text column.
  for (; lines < max_lines && size >= length + 64;
       ++lines, text += length, size -= length, address += std::uint32_t(w), out += w) {
    if (!framed(text, length, text_at + w, close, address, w)) break;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    __m128i differ = _mm_setzero_si128();
    for (std::size_t b = 0; b < head_blocks; ++b) {
      const __m128i v = _mm_and_si128(load16(p + 16 * b), load16(l.mask + 16 * b));
      differ = _mm_or_si128(differ, _mm_xor_si128(v, load16(l.fixed + 16 * b)));
    }
    unsigned newlines = 0;
    for (std::size_t t = 0; t < w; t += 16) {
      unsigned bits = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(load16(p + text_at + t), newline)));
      if (w - t < 16) bits &= (1u << (w - t)) - 1;
      newlines |= bits;
    }
    __m128i bad = _mm_setzero_si128();
    for (std::size_t c = 0; c < chunks; ++c) {
      const std::uint8_t* src = p + l.chunk_at[c];
      const __m128i a = load16(src), b = load16(src + 16), d = load16(src + 32);
      const __m128i hi = nibbles(gather(a, b, d, l.hi[c])), lo = nibbles(gather(a, b, d, l.lo[c]));
      bad = _mm_or_si128(bad, _mm_and_si128(_mm_or_si128(hi, lo), _mm_set1_epi8(char(0x80))));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * c), _mm_or_si128(_mm_slli_epi16(hi, 4), lo));
    }
    const bool same = _mm_movemask_epi8(_mm_cmpeq_epi8(differ, _mm_setzero_si128())) == 0xffff;
    if (newlines != 0 || !same || _mm_movemask_epi8(bad) != 0) break;
  }
  return lines;
}

KLIMP_SSSE3 std::size_t unhex_plain(const char* text, std::size_t size, std::uint8_t* out, std::size_t max_bytes,
                                    std::size_t& taken, std::size_t& written) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text);
  const __m128i weights = _mm_set1_epi16(0x0110);  // 16 for the high digit, 1 for the low
  std::size_t lines = 0;
  taken = written = 0;
  for (;;) {
    std::size_t at = taken, n = written;
    bool line = false;
    // 32 digits at a time while they are digits; then the rest of the line.
    while (size - at >= 48 && n + 16 <= max_bytes) {
      const __m128i a = nibbles(load16(p + at)), b = nibbles(load16(p + at + 16));
      const unsigned other = unsigned(_mm_movemask_epi8(a)) | unsigned(_mm_movemask_epi8(b)) << 16;
      if (other == 0) {
        const __m128i bytes = _mm_packus_epi16(_mm_maddubs_epi16(a, weights), _mm_maddubs_epi16(b, weights));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + n), bytes);
        at += 32;
        n += 16;
        continue;
      }
      const std::size_t digits = std::size_t(__builtin_ctz(other));
      if (p[at + digits] != '\n' || digits % 2 != 0 || (at + digits == taken) || n + digits / 2 > max_bytes) break;
      for (std::size_t k = 0; k < digits; k += 2) out[n++] = std::uint8_t(hex_value(text[at + k]) << 4 | hex_value(text[at + k + 1]));
      at += digits + 1;
      line = true;
      break;
    }
    if (!line) break;
    taken = at;
    written = n;
    ++lines;
  }
  return lines;
}

}  // namespace klimp::kernel::ssse3

#endif
