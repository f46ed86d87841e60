// The AVX-512 kernel's hex-and-text lines: a whole 16-byte line from one VBMI
// byte permute (the address, hex digits and text column gathered into one
// register, then permuted into place and written with two stores instead of
// nine), eight lines of two bytes and sixteen of one byte at a time.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/avx512.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/x86.h"

namespace klimp::kernel::avx512 {
namespace {

// Where each byte of a 16-byte line's body (after its address field) comes
// from in the gathered register.
struct BodyIndex {
  std::array<std::uint8_t, 64> at{};
};

constexpr BodyIndex make_body_index() {
  BodyIndex x;
  for (std::size_t i = 0; i < x.at.size(); ++i) x.at[i] = line_index.at[cells_at + i];
  return x;
}

constexpr BodyIndex body_index = make_body_index();

template <bool Sjis, bool Ascii, typename Fields>
KLIMP_AVX512 char* lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields) {
  static_assert(!(Sjis && Ascii));
  const __m512i first = _mm512_loadu_si512(line_index.at.data());
  const __m512i second = _mm512_loadu_si512(line_index.at.data() + 64);
  const __m512i body = _mm512_loadu_si512(body_index.at.data());
  const __m128i ctrl_max = _mm_set1_epi8(0x1f);
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const __mmask16 shown = Ascii ? _mm_cmplt_epu8_mask(_mm_sub_epi8(x, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x5f))
                                  : _mm_cmpgt_epu8_mask(x, ctrl_max);
    __m128i text = _mm_mask_blend_epi8(shown, _mm_set1_epi8('.'), x);
    if constexpr (Sjis) {
      // A lead byte that ends a run of odd length on the last position is cut.
      const unsigned cut = x86::cut16(x86::lead_mask16(x));
      text = _mm_mask_mov_epi8(text, __mmask16(unsigned(cut) << 15), _mm_set1_epi8(' '));
    }
    const __mmask64 all = ~__mmask64(0);
    if constexpr (Fields::hex) {
      // The address in the same register: the whole line by two permutes.
      const __m512i src = _mm512_inserti32x4(gathered_line(x, fields.address), text, 3);
      fields.skip(1);
      _mm512_storeu_si512(o, _mm512_maskz_permutexvar_epi8(all, first, src));
      _mm512_mask_storeu_epi8(o + 64, __mmask64(0x3ff), _mm512_maskz_permutexvar_epi8(all, second, src));
      o += line_16;
    } else {
      const __m512i src = _mm512_inserti32x4(gathered_line(x, 0), text, 3);
      char* const h = fields.put(o);
      _mm512_storeu_si512(h, _mm512_maskz_permutexvar_epi8(all, body, src));
      h[64] = '\n';
      o = h + 65;
    }
  }
  return o;
}

// What the lines of one and two bytes share: the text column with a dot
// for each control byte, and the second register of sources, 64-79 the
// high hex digits, 80-95 the low ones, 96 blank, 97 line feed.
KLIMP_AVX512 inline __m128i dotted(__m128i x) {
  return _mm_mask_mov_epi8(x, _mm_cmplt_epu8_mask(x, _mm_set1_epi8(0x20)), _mm_set1_epi8('.'));
}

KLIMP_AVX512 inline __m512i digits_blank_feed(__m128i x) {
  const __m512i blank_and_feed =
      _mm512_inserti32x4(_mm512_setzero_si512(), _mm_setr_epi8(' ', '\n', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 2);
  const HexDigits d = hex_digits(x);
  return _mm512_inserti32x4(_mm512_inserti32x4(blank_and_feed, d.hi, 0), d.lo, 1);
}

// --- lines of two bytes ----------------------------------------------------
//
// Eight lines of two bytes (144 bytes of text) from two registers: where the
// eight addresses share all but their last digit (the first even one a
// multiple of 16), that digit comes from a constant and the rest once.

// Sources: 0-6 the address's first seven digits, 8-15 the last digits,
// 16-31 the text column; then 64-79 the high hex digits, 80-95 the low ones,
// 96 blank, 97 line feed.
struct PairIndex {
  std::array<std::uint8_t, 192> at{};
};

constexpr PairIndex make_pair_index() {
  PairIndex x;
  for (int line = 0; line < 8; ++line) {
    std::uint8_t* o = x.at.data() + 18 * line;
    for (int d = 0; d < 7; ++d) o[d] = std::uint8_t(d);
    o[7] = std::uint8_t(8 + line);
    o[8] = 96;
    for (int b = 0; b < 2; ++b) {
      o[9 + 3 * b] = std::uint8_t(64 + 2 * line + b);
      o[10 + 3 * b] = std::uint8_t(80 + 2 * line + b);
      o[11 + 3 * b] = 96;
      o[15 + b] = std::uint8_t(16 + 2 * line + b);
    }
    o[17] = 97;
  }
  return x;
}

constexpr PairIndex pair_index = make_pair_index();

template <bool Sjis>
KLIMP_AVX512 char* lines2(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  // The lines before the first whose address is 0 or 1 modulo 16, and those
  // after the last eight, by the SSSE3 path.
  const std::size_t before = std::min<std::size_t>(count, ((16 - (address & 14)) & 14) / 2);
  o = ssse3::hex(o, data, before, 2, Addresses{address}, Sjis);
  data += 2 * before;
  address += std::uint32_t(2 * before);
  count -= before;
  const __m512i index0 = _mm512_loadu_si512(pair_index.at.data());
  const __m512i index1 = _mm512_loadu_si512(pair_index.at.data() + 64);
  const __m512i index2 = _mm512_loadu_si512(pair_index.at.data() + 128);
  const std::uint64_t last_digits = pack<std::uint64_t>((address & 1) != 0 ? "13579bdf" : "02468ace");
  for (; count >= 8; count -= 8, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i text = dotted(x);
    if constexpr (Sjis) {
      // A lead byte at the end of a line is cut unless the byte before it
      // is a lead byte too.
      const unsigned lead = lead_bytes(x);
      const unsigned cut = lead & ~(lead << 1) & 0xaaaau;
      text = _mm_mask_mov_epi8(text, __mmask16(cut), _mm_set1_epi8(' '));
    }
    const __m128i head = _mm_set_epi64x(std::int64_t(last_digits), std::int64_t(hex8(address)));
    const __m512i a = _mm512_inserti32x4(_mm512_zextsi128_si512(head), text, 1);
    const __m512i b = digits_blank_feed(x);
    _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, index0, b));
    _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(a, index1, b));
    _mm512_mask_storeu_epi8(o + 128, __mmask64(0xffff), _mm512_permutex2var_epi8(a, index2, b));
    o += 144;
  }
  return ssse3::hex(o, data, count, 2, Addresses{address}, Sjis);
}

// --- lines of one byte ----------------------------------------------------
//
// Sixteen lines of one byte (224 bytes of text) from two registers, where the
// sixteen addresses share all but their last digit (the first a multiple of
// 16): that digit comes from a constant and the rest once.

// Sources: 0-6 the address's first seven digits, 16-31 the text column,
// 32-47 the last digits; then 64-79 the high hex digits, 80-95 the low ones,
// 96 blank, 97 line feed.
struct OneIndex {
  std::array<std::uint8_t, 256> at{};
};

constexpr OneIndex make_one_index() {
  OneIndex x;
  for (int line = 0; line < 16; ++line) {
    std::uint8_t* o = x.at.data() + 14 * line;
    for (int d = 0; d < 7; ++d) o[d] = std::uint8_t(d);
    o[7] = std::uint8_t(32 + line);
    o[8] = 96;
    o[9] = std::uint8_t(64 + line);
    o[10] = std::uint8_t(80 + line);
    o[11] = 96;
    o[12] = std::uint8_t(16 + line);
    o[13] = 97;
  }
  return x;
}

constexpr OneIndex one_index = make_one_index();

template <bool Sjis>
KLIMP_AVX512 char* lines1(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  // The lines before the first whose address is a multiple of 16, and those
  // after the last sixteen, by the portable path.
  const std::size_t before = std::min<std::size_t>(count, (16 - (address & 15)) & 15);
  o = scalar::hex_lines(o, data, before, 1, Addresses{address}, Sjis);
  data += before;
  address += std::uint32_t(before);
  count -= before;
  const __m512i index[4] = {
      _mm512_loadu_si512(one_index.at.data()), _mm512_loadu_si512(one_index.at.data() + 64),
      _mm512_loadu_si512(one_index.at.data() + 128), _mm512_loadu_si512(one_index.at.data() + 192)};
  const __m512i last_digits =
      _mm512_inserti32x4(_mm512_setzero_si512(), _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)), 2);
  for (; count >= 16; count -= 16, data += 16, address += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    __m128i text = dotted(x);
    // A lead byte alone in its line is always cut.
    if constexpr (Sjis) text = _mm_mask_mov_epi8(text, __mmask16(lead_bytes(x)), _mm_set1_epi8(' '));
    const __m512i a = _mm512_inserti32x4(
        _mm512_inserti32x4(last_digits, _mm_cvtsi64_si128(std::int64_t(hex8(address))), 0), text, 1);
    const __m512i b = digits_blank_feed(x);
    _mm512_storeu_si512(o, _mm512_permutex2var_epi8(a, index[0], b));
    _mm512_storeu_si512(o + 64, _mm512_permutex2var_epi8(a, index[1], b));
    _mm512_storeu_si512(o + 128, _mm512_permutex2var_epi8(a, index[2], b));
    _mm512_mask_storeu_epi8(o + 192, __mmask64(0xffffffff), _mm512_permutex2var_epi8(a, index[3], b));
    o += 224;
  }
  return scalar::hex_lines(o, data, count, 1, Addresses{address}, Sjis);
}

}  // namespace

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis) {
  const auto at = std::uint32_t(address.first);
  if (w == 16) {
    return with_fields(address, w, [&](auto fields) {
      return sjis ? lines16<true, false>(out, data, count, fields) : lines16<false, false>(out, data, count, fields);
    });
  }
  // The lines of one and two bytes share their addresses' digits, eight of
  // them in hex: other fields go by the SSSE3 kernel.
  if (!default_fields(address)) return ssse3::hex(out, data, count, w, address, sjis);
  switch (w) {
    case 2: return sjis ? lines2<true>(out, data, count, at) : lines2<false>(out, data, count, at);
    case 1: return sjis ? lines1<true>(out, data, count, at) : lines1<false>(out, data, count, at);
    default: return ssse3::hex(out, data, count, w, address, sjis);
  }
}

char* ascii(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  if (w == 16) {
    return with_fields(address, w, [&](auto fields) { return lines16<false, true>(out, data, count, fields); });
  }
  char* const end = hex(out, data, count, w, address, false);
  scalar::ascii_columns(out, data, count, w, field_length(address));
  return end;
}

}  // namespace klimp::kernel::avx512

#endif
