// The SSSE3 kernel's source text: the C list's and the listings' lines from
// the digit pairs, sixteen bytes at a time, and the C string literal, which
// the AVX2 kernel finishes.
#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kernel/escape.h"
#include "kernel/kernel.h"
#include "kernel/x86.h"

// The literal's template, compiled for SSSE3 here.
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("ssse3"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("ssse3")
#endif
#include "kernel/x86_literal.h"
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

// Sixteen numbers of one width, "0xhl," or "$hl,", 80 or 64 bytes, as
// five or four stores of sixteen. Each byte of a store comes from the digit
// pairs of bytes 0-7 (p0), of bytes 8-15 (p1), or is fixed: one or two
// shuffles and an or for each store.
struct NumberChunks {
  std::array<std::array<char, 16>, 5> from_p0{}, from_p1{}, fixed{};
  std::array<int, 5> halves{};  // bit 0: takes p0, bit 1: p1
};

constexpr NumberChunks make_number_chunks(Number form) {
  NumberChunks x;
  const std::string_view number = form == Number::c_hex ? "0x??," : "$??,";
  const int each = int(number.size());
  for (int q = 0; q < 16 * each; ++q) {
    const auto k = std::size_t(q / 16), at = std::size_t(q % 16);
    if (at == 0) x.from_p0[k].fill(char(0x80)), x.from_p1[k].fill(char(0x80));  // shuffle gives 0
    const int item = q / each, m = q % each;
    if (number[std::size_t(m)] == '?') {
      const char from = char(2 * (item % 8) + m - (each - 3));
      (item < 8 ? x.from_p0 : x.from_p1)[k][at] = from;
      x.halves[k] |= item < 8 ? 1 : 2;
    } else {
      x.fixed[k][at] = number[std::size_t(m)];
    }
  }
  return x;
}

constexpr NumberChunks c_hex_chunks = make_number_chunks(Number::c_hex);
constexpr NumberChunks dollar_chunks = make_number_chunks(Number::dollar);

KLIMP_SSSE3 inline __m128i row_of(const std::array<char, 16>& row) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data()));
}

// DEFB and DB numbers two at a time, each "hlH," or, from 0xa0 up,
// "0hlH,": one shuffle of the digit pairs and an or of the fixed
// characters, both from a table by the pair's place in the line's half and
// which of the two numbers are wide.
struct NumberPairs {
  std::array<std::array<std::array<char, 16>, 4>, 4> from{}, fixed{};  // [place][wide bits]
};

constexpr NumberPairs make_number_pairs() {
  NumberPairs x;
  for (int place = 0; place < 4; ++place) {
    for (int wide = 0; wide < 4; ++wide) {
      auto& from = x.from[std::size_t(place)][std::size_t(wide)];
      auto& fixed = x.fixed[std::size_t(place)][std::size_t(wide)];
      from.fill(char(0x80));  // shuffle gives 0
      std::size_t at = 0;
      for (int b = 0; b < 2; ++b) {
        if (wide >> b & 1) fixed[at++] = '0';
        from[at++] = char(4 * place + 2 * b);
        from[at++] = char(4 * place + 2 * b + 1);
        fixed[at++] = 'H';
        fixed[at++] = ',';
      }
    }
  }
  return x;
}

constexpr NumberPairs number_pairs = make_number_pairs();

// The numbers of n bytes (1 to 16), each with its comma: up to 15 bytes
// past them are written. Bytes fewer than sixteen before the end of the
// data are copied first, so that no load reads past it.
template <Number Form>
KLIMP_SSSE3 inline char* numbers16(char* o, const std::uint8_t* p, int n, const std::uint8_t* end) {
  alignas(16) std::uint8_t part[16] = {};
  if (end - p < 16) {
    std::memcpy(part, p, std::size_t(n));
    p = part;
  }
  const __m128i x = load16(p);
  const DigitPairs d = digit_pairs(x);
  if constexpr (Form == Number::h_suffix) {
    const auto wide = unsigned(_mm_movemask_epi8(in_range(x, 0xa0, 0x60)));
#pragma GCC unroll 8
    for (int pair = 0; pair < 8; ++pair) {
      if (2 * pair >= n) break;
      const unsigned bits = wide >> (2 * pair) & 3;
      const auto place = std::size_t(pair % 4);
      const __m128i v = _mm_or_si128(_mm_shuffle_epi8(d.half[pair / 4], row_of(number_pairs.from[place][bits])),
                                     row_of(number_pairs.fixed[place][bits]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      // The second of the pair only where it is one of the n.
      o += 2 * pair + 1 < n ? 8 + (bits & 1) + (bits >> 1) : 4 + (bits & 1);
    }
    return o;
  } else {
    const NumberChunks& t = Form == Number::c_hex ? c_hex_chunks : dollar_chunks;
    constexpr int each = Form == Number::c_hex ? 5 : 4;
    const int stores = (each * n + 15) / 16;
#pragma GCC unroll 5
    for (int c = 0; c < each; ++c) {
      if (c >= stores) break;
      __m128i v = row_of(t.fixed[std::size_t(c)]);
      if (t.halves[std::size_t(c)] & 1) v = _mm_or_si128(v, _mm_shuffle_epi8(d.half[0], row_of(t.from_p0[std::size_t(c)])));
      if (t.halves[std::size_t(c)] & 2) v = _mm_or_si128(v, _mm_shuffle_epi8(d.half[1], row_of(t.from_p1[std::size_t(c)])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * c), v);
    }
    return o + each * n;
  }
}

// Lines of numbers, each line of w bytes in pieces of most; Sixteen: w and
// most are 16.
template <Number Form, bool Sixteen>
KLIMP_SSSE3 char* listing_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  const std::uint64_t head = form.head;
  const std::size_t head_length = form.head_length;
  const bool comma_after_last = form.comma_after_last;
  const int most = Sixteen ? 16 : form.most == 0 ? w : form.most;
  const std::uint8_t* const end = data + count * std::size_t(w);
  for (std::size_t k = 0; k < count; ++k, data += (Sixteen ? 16 : w)) {
    for (int first = 0; first < (Sixteen ? 16 : w); first += most) {
      store(o, head);
      o += head_length;
      const int n = Sixteen ? 16 : std::min(most, w - first);
      for (int c = 0; c < n; c += 16) {
        o = numbers16<Form>(o, data + first + c, Sixteen ? 16 : std::min(16, n - c), end);
      }
      o -= !comma_after_last;  // the last number has no comma
      *o++ = '\n';
    }
  }
  return o;
}

template <Number Form>
KLIMP_SSSE3 char* listing_of(char* o, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  if (w == 16 && (form.most == 0 || form.most >= 16)) return listing_lines<Form, true>(o, data, count, w, form);
  return listing_lines<Form, false>(o, data, count, w, form);
}

// The string literal: each byte's characters by x86_literal.h, each four
// bytes' closed up by one shuffle from a table of their lengths
// (literal_close_up).

// The SSSE3 registers, for x86_literal.h.
struct V128 {
  using R = __m128i;
  KLIMP_SSSE3 static R set8(int c) { return _mm_set1_epi8(char(c)); }
  KLIMP_SSSE3 static R set16(int c) { return _mm_set1_epi16(short(c)); }
  KLIMP_SSSE3 static R set32(int c) { return _mm_set1_epi32(c); }
  KLIMP_SSSE3 static R eq(R a, R b) { return _mm_cmpeq_epi8(a, b); }
  KLIMP_SSSE3 static R and_(R a, R b) { return _mm_and_si128(a, b); }
  KLIMP_SSSE3 static R or_(R a, R b) { return _mm_or_si128(a, b); }
  KLIMP_SSSE3 static R andnot(R a, R b) { return _mm_andnot_si128(a, b); }
  KLIMP_SSSE3 static R add(R a, R b) { return _mm_add_epi8(a, b); }
  KLIMP_SSSE3 static R sub(R a, R b) { return _mm_sub_epi8(a, b); }
  KLIMP_SSSE3 static R max_u8(R a, R b) { return _mm_max_epu8(a, b); }
  KLIMP_SSSE3 static R shift_right3(R a) { return _mm_srli_epi16(a, 3); }
  KLIMP_SSSE3 static R shift_right6(R a) { return _mm_srli_epi16(a, 6); }
  KLIMP_SSSE3 static R shuffle(R table, R index) { return _mm_shuffle_epi8(table, index); }
  KLIMP_SSSE3 static R select(R mask, R yes, R no) { return x86::select(mask, yes, no); }
  KLIMP_SSSE3 static R in_range(R a, sjis::ByteRange r) { return x86::in_range(a, r); }
  KLIMP_SSSE3 static R maddubs(R a, R b) { return _mm_maddubs_epi16(a, b); }
  KLIMP_SSSE3 static R madd16(R a, R b) { return _mm_madd_epi16(a, b); }
  KLIMP_SSSE3 static R packs32(R a, R b) { return _mm_packs_epi32(a, b); }
  KLIMP_SSSE3 static R packus16(R a, R b) { return _mm_packus_epi16(a, b); }
  KLIMP_SSSE3 static R unpacklo8(R a, R b) { return _mm_unpacklo_epi8(a, b); }
  KLIMP_SSSE3 static R unpackhi8(R a, R b) { return _mm_unpackhi_epi8(a, b); }
  KLIMP_SSSE3 static R unpacklo16(R a, R b) { return _mm_unpacklo_epi16(a, b); }
  KLIMP_SSSE3 static R unpackhi16(R a, R b) { return _mm_unpackhi_epi16(a, b); }
};

// One group of sixteen bytes x into an open literal line; before holds the
// byte before them in its last place, next the bytes one further on.
KLIMP_SSSE3 inline char* literal_group16(char* o, __m128i x, __m128i before, __m128i next, int& room) {
  const __m128i prev = _mm_alignr_epi8(x, before, 15);
  const __m128i letters = _mm_load_si128(reinterpret_cast<const __m128i*>(short_letter_table.at.data()));
  const LiteralCodes<V128> k = literal_codes<V128>(x, prev, next, letters);
  return literal_close_up_group(o, k.codes, std::uint32_t(_mm_cvtsi128_si32(k.indices)), room);
}

KLIMP_SSSE3 char* literal_groups(char* o, const std::uint8_t* data, std::size_t groups, Literal& s) {
  int room = literal_last_column - s.column;  // in a register, not in s, which the stores might alias
  __m128i before = _mm_insert_epi16(_mm_setzero_si128(), s.question ? '?' << 8 : 0, 7);
  for (; groups > 0; --groups, data += 16) {
    const __m128i x = load16(data);
    o = literal_group16(o, x, before, load16(data + 1), room);
    before = x;
  }
  s.column = literal_last_column - room;
  s.question = _mm_extract_epi16(before, 7) >> 8 == '?';
  return o;
}

}  // namespace

char* listing(char* out, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  switch (form.number) {
    case Number::c_hex: return listing_of<Number::c_hex>(out, data, count, w, form);
    case Number::h_suffix: return listing_of<Number::h_suffix>(out, data, count, w, form);
    default: return listing_of<Number::dollar>(out, data, count, w, form);
  }
}

char* literal(char* out, const std::uint8_t* data, std::size_t groups, Literal& s) {
  return literal_groups(out, data, groups, s);
}

}  // namespace klimp::kernel::ssse3

#endif
