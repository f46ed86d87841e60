// The SSSE3 kernel's hex-and-text lines: sixteen bytes of a line at a time,
// for lines of 16 bytes and wider and narrower ones, with the raw or the
// ASCII text column; and 16-byte lines read back.
#if defined(__x86_64__) || defined(__i386__)

#include <cstring>
#include "kernel/kernel.h"
#include "kernel/x86.h"

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

template <bool Sjis, bool Ascii = false, typename Fields>
KLIMP_SSSE3 char* lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields) {
  for (std::size_t k = 0; k < count; ++k, data += 16) o = line16<Sjis, Ascii>(o, data, fields);
  return o;
}

template <bool Sjis, typename Fields>
KLIMP_SSSE3 char* lines_wide(char* o, const std::uint8_t* data, std::size_t count, int w, Fields fields) {
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w) {
    char* const h = fields.put(o);
    char* const t = h + 3 * w;
    // The hex column first: a scalar cell's store runs into the text column.
    for (int c = 0; c < chunks; ++c) cells16(h + 48 * c, load16(data + 16 * c));
    scalar::hex_cells(h, data, 16 * chunks, w, w);
    for (int c = 0; c < chunks; ++c) text16(t + 16 * c, load16(data + 16 * c));
    if (16 * chunks == w) {
      if constexpr (Sjis) {
        const bool cut = cut_from_mask(lead_mask16(load16(data + w - 16)), data, w);
        t[w - 1] = cut ? ' ' : t[w - 1];
      }
    } else {
      scalar::text_entries<Sjis>(t, data, 16 * chunks, w, w);
    }
    t[w] = '\n';
    o = t + w + 1;
  }
  return o;
}

// Lines of 2 to 15 bytes: each from one 16-byte load, its cells, text and
// line end stored over the spare bytes of the stores before them. The lines
// whose load would run past the data go to the scalar path.
template <bool Sjis, typename Fields>
KLIMP_SSSE3 char* lines_narrow(char* o, const std::uint8_t* data, std::size_t count, int w, Fields fields) {
  if (w == 2) {
    // Two bytes a line: whole stores from the tables cost less than a load
    // of sixteen and the shuffles.
    for (std::size_t k = 0; k < count; ++k, data += 2) {
      const unsigned b0 = data[0], b1 = data[1];
      char* const h = fields.put(o);
      store(h, tab.cell[b0]);
      store(h + 3, tab.cell[b1]);
      char* const t = h + 6;
      t[0] = tab.text[b0];
      // A lead byte on the last position is cut, unless it is the trail of one.
      const unsigned cut = Sjis ? 0u - (tab.lead[b1] & (tab.lead[b0] ^ 1u)) : 0u;  // no branch on random bytes
      const unsigned shown = std::uint8_t(tab.text[b1]);
      t[1] = char(shown ^ ((shown ^ ' ') & cut));
      t[2] = '\n';
      o = t + 3;
    }
    return o;
  }
  const std::size_t loadable = count * std::size_t(w) >= 16 ? (count * std::size_t(w) - 16) / std::size_t(w) + 1 : 0;
  const unsigned line_bits = (1u << w) - 1;
  // Byte w - 1 set: where a cut lead byte's blank goes.
  alignas(16) std::int8_t last[16] = {};
  last[w - 1] = -1;
  const __m128i last_byte = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
  for (std::size_t k = 0; k < loadable; ++k, data += w) {
    char* const h = fields.put(o);
    const __m128i x = load16(data);
    cells16(h, x);
    char* const t = h + 3 * w;
    __m128i text = shown16(x);
    if constexpr (Sjis) {
      // The run of lead bytes that ends the line, its last byte at bit 31.
      const unsigned ending = (lead_mask16(x) & line_bits) << (32 - w);
      const int cut = __builtin_clz(~ending) & 1;
      const __m128i blank = _mm_and_si128(last_byte, _mm_set1_epi8(char(-cut)));
      text = _mm_or_si128(_mm_andnot_si128(blank, text), _mm_and_si128(blank, _mm_set1_epi8(' ')));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t), text);
    t[w] = '\n';
    o = t + w + 1;
  }
  return scalar::hex_lines(o, data, count - loadable, w, fields.rest(), Sjis);
}

template <bool Sjis, typename Fields>
KLIMP_SSSE3 char* hex_of(char* out, const std::uint8_t* data, std::size_t count, int w, Fields fields) {
  if (w == 16) return lines16<Sjis>(out, data, count, fields);
  if (w > 16) return lines_wide<Sjis>(out, data, count, w, fields);
  if (w > 1) return lines_narrow<Sjis>(out, data, count, w, fields);
  return scalar::hex_lines(out, data, count, w, fields.rest(), Sjis);
}


// For each of the three 16-byte parts of 16 cells, where byte k * 3 + at of
// the cells stands in it (-1: in another part).
struct Thirds {
  alignas(16) std::int8_t in[3][3][16]{};  // [at][part][k]
};

constexpr Thirds make_thirds() {
  Thirds t;
  for (int at = 0; at < 3; ++at) {
    for (int k = 0; k < 16; ++k) {
      const int pos = 3 * k + at;
      for (int part = 0; part < 3; ++part) {
        t.in[at][part][k] = pos / 16 == part ? std::int8_t(pos % 16) : std::int8_t(-1);
      }
    }
  }
  return t;
}

constexpr Thirds thirds = make_thirds();

// Gathers byte k * 3 + at, k = 0..15, from the 48 bytes of a, b, c.
KLIMP_SSSE3 inline __m128i every_third(__m128i a, __m128i b, __m128i c, int at) {
  const auto& in = thirds.in[at];
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, _mm_load_si128(reinterpret_cast<const __m128i*>(in[0]))),
                                   _mm_shuffle_epi8(b, _mm_load_si128(reinterpret_cast<const __m128i*>(in[1])))),
                      _mm_shuffle_epi8(c, _mm_load_si128(reinterpret_cast<const __m128i*>(in[2]))));
}

}  // namespace

KLIMP_SSSE3 std::size_t unhex16(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                                std::size_t max_lines) {
  std::size_t lines = 0;
  for (; lines < max_lines && size >= line_16; ++lines, text += line_16, size -= line_16, address += 16, out += 16) {
    if (address > 0xffffffefu || text[8] != ' ' || text[line_16 - 1] != '\n') break;
    const std::uint64_t want = hex8(address);
    if (std::memcmp(text, &want, 8) != 0) break;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text);
    const __m128i a = load16(p + cells_at), b = load16(p + cells_at + 16), c = load16(p + cells_at + 32);
    const __m128i hi = nibbles(every_third(a, b, c, 0)), lo = nibbles(every_third(a, b, c, 1));
    const __m128i blanks = _mm_cmpeq_epi8(every_third(a, b, c, 2), _mm_set1_epi8(' '));
    const __m128i newlines = _mm_cmpeq_epi8(load16(p + text_16), _mm_set1_epi8('\n'));
    if (_mm_movemask_epi8(_mm_or_si128(hi, lo)) != 0 || _mm_movemask_epi8(blanks) != 0xffff ||
        _mm_movemask_epi8(newlines) != 0) {
      break;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_or_si128(_mm_slli_epi16(hi, 4), lo));
  }
  return lines;
}

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis) {
  return with_fields(address, w, [&](auto fields) {
    return sjis ? hex_of<true>(out, data, count, w, fields) : hex_of<false>(out, data, count, w, fields);
  });
}

char* ascii(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  if (w == 16) {
    return with_fields(address, w, [&](auto fields) { return lines16<false, true>(out, data, count, fields); });
  }
  char* const end = hex(out, data, count, w, address, false);
  scalar::ascii_columns(out, data, count, w, field_length(address));
  return end;
}

}  // namespace klimp::kernel::ssse3

#endif
