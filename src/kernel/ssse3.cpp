// The SSSE3 kernel: sixteen bytes of a line at a time, for lines of 16 bytes
// and wider ones; also 16-byte lines with the ASCII text column, and with
// the UTF-8 one, which the AVX2 kernel uses too.
#if defined(__x86_64__) || defined(__i386__)

#include <array>
#include <bit>
#include <cstring>

#include "kernel/kernel.h"
#include "kernel/x86.h"

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

template <bool Sjis, bool Ascii = false>
KLIMP_SSSE3 char* lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) o = line16<Sjis, Ascii>(o, data, address);
  return o;
}

template <bool Sjis>
KLIMP_SSSE3 char* lines_wide(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint32_t address) {
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint32_t(w)) {
    store(o, hex8(address));
    o[8] = ' ';
    char* const h = o + cells_at;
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
template <bool Sjis>
KLIMP_SSSE3 char* lines_narrow(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint32_t address) {
  if (w == 2) {
    // Two bytes a line: whole stores from the tables cost less than a load
    // of sixteen and the shuffles.
    for (std::size_t k = 0; k < count; ++k, data += 2, address += 2) {
      const unsigned b0 = data[0], b1 = data[1];
      store(o, hex8(address));
      o[8] = ' ';
      store(o + cells_at, tab.cell[b0]);
      store(o + cells_at + 3, tab.cell[b1]);
      char* const t = o + text_at(2);
      t[0] = tab.text[b0];
      // A lead byte on the last position is cut, unless it is the trail of one.
      const unsigned cut = Sjis ? 0u - (tab.lead[b1] & (tab.lead[b0] ^ 1u)) : 0u;  // no branch on random bytes
      const unsigned shown = std::uint8_t(tab.text[b1]);
      t[1] = char(shown ^ ((shown ^ ' ') & cut));
      t[2] = '\n';
      o += line_length(2);
    }
    return o;
  }
  const std::size_t loadable = count * std::size_t(w) >= 16 ? (count * std::size_t(w) - 16) / std::size_t(w) + 1 : 0;
  const unsigned line_bits = (1u << w) - 1;
  // Byte w - 1 set: where a cut lead byte's blank goes.
  alignas(16) std::int8_t last[16] = {};
  last[w - 1] = -1;
  const __m128i last_byte = _mm_load_si128(reinterpret_cast<const __m128i*>(last));
  for (std::size_t k = 0; k < loadable; ++k, data += w, address += std::uint32_t(w)) {
    store(o, hex8(address));
    o[8] = ' ';
    const __m128i x = load16(data);
    cells16(o + cells_at, x);
    char* const t = o + text_at(w);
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
  return scalar::hex_lines(o, data, count - loadable, w, address, Sjis);
}

// Hex digits to their values: 0-15, or 0x80 and more for any other byte.
KLIMP_SSSE3 inline __m128i nibbles(__m128i c) {
  const __m128i digit = _mm_sub_epi8(c, _mm_set1_epi8('0'));
  const __m128i letter = _mm_sub_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
  // Unsigned below 10 (a digit) or below 6 (a letter): min with the bound.
  const __m128i is_digit = _mm_cmpeq_epi8(_mm_min_epu8(digit, _mm_set1_epi8(9)), digit);
  const __m128i is_letter = _mm_cmpeq_epi8(_mm_min_epu8(letter, _mm_set1_epi8(5)), letter);
  const __m128i value = _mm_or_si128(_mm_and_si128(is_digit, digit),
                                     _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
  return _mm_or_si128(value, _mm_andnot_si128(_mm_or_si128(is_digit, is_letter), _mm_set1_epi8(char(0x80))));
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
KLIMP_SSSE3 char* utf8_lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address,
                               const std::uint32_t* pair) {
  alignas(16) std::uint32_t chars[64] = {};  // the pairs' characters, at their lead bytes
  const __m128i zero = _mm_setzero_si128();
  for (; count > 0; data += 64, address += 64) {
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
      head16(o, x[l], address + std::uint32_t(16 * l));
      o += text_16;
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

// C initializer lines: "\t", sixteen "0xhl," and "\n", 82 bytes, as six
// stores of sixteen. Each byte of a store comes from the digit pairs of
// bytes 0-7 (p0), of bytes 8-15 (p1), or is fixed: one or two shuffles and
// an or for each store.
struct CChunks {
  std::array<std::array<char, 16>, 6> from_p0{}, from_p1{}, fixed{};
};

constexpr CChunks make_c_chunks() {
  CChunks x;
  for (int q = 0; q < 96; ++q) {
    const auto k = std::size_t(q / 16), at = std::size_t(q % 16);
    x.from_p0[k][at] = x.from_p1[k][at] = char(0x80);  // shuffle gives 0
    const int item = (q - 1) / 5, m = (q - 1) % 5;
    if (q == 0) {
      x.fixed[k][at] = '\t';
    } else if (q == 81) {
      x.fixed[k][at] = '\n';
    } else if (q > 81) {
      // written over by the next line
    } else if (m == 2 || m == 3) {
      const char from = char(2 * (item % 8) + m - 2);
      (item < 8 ? x.from_p0 : x.from_p1)[k][at] = from;
    } else {
      x.fixed[k][at] = "0x??,"[m];
    }
  }
  return x;
}

constexpr CChunks c_chunks = make_c_chunks();

KLIMP_SSSE3 inline __m128i row_of(const std::array<char, 16>& row) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row.data()));
}

KLIMP_SSSE3 char* c_lines16(char* o, const std::uint8_t* data, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k, data += 16, o += 82) {
    const __m128i x = load16(data);
    const DigitPairs d = digit_pairs(x);
    // Stores 0 and 1 take only bytes 0-6, 3 and 4 only bytes 9-15; 2 both
    // halves; 5 is fixed.
    const int half[6] = {0, 0, 2, 1, 1, 3};
#pragma GCC unroll 6
    for (int c = 0; c < 6; ++c) {
      __m128i v = row_of(c_chunks.fixed[std::size_t(c)]);
      if (half[c] == 0 || half[c] == 2)
        v = _mm_or_si128(v, _mm_shuffle_epi8(d.half[0], row_of(c_chunks.from_p0[std::size_t(c)])));
      if (half[c] == 1 || half[c] == 2)
        v = _mm_or_si128(v, _mm_shuffle_epi8(d.half[1], row_of(c_chunks.from_p1[std::size_t(c)])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16 * c), v);
    }
  }
  return o;
}

// DEFB and DB lines: the numbers two at a time, each "hlH," or, from 0xa0
// up, "0hlH,": one shuffle of the digit pairs and an or of the fixed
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

KLIMP_SSSE3 char* asm_lines16(char* o, const std::uint8_t* data, std::size_t count, bool db) {
  const std::uint64_t head = db ? pack<std::uint64_t>("\tDB\t\0\0\0\0") : pack<std::uint64_t>("\tDEFB\t\0\0");
  const int head_len = db ? 4 : 6;
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    const __m128i x = load16(data);
    const DigitPairs d = digit_pairs(x);
    const auto wide = unsigned(_mm_movemask_epi8(in_range(x, 0xa0, 0x60)));
    store(o, head);
    o += head_len;
#pragma GCC unroll 8
    for (int pair = 0; pair < 8; ++pair) {
      const unsigned bits = wide >> (2 * pair) & 3;
      const auto place = std::size_t(pair % 4);
      const __m128i v = _mm_or_si128(_mm_shuffle_epi8(d.half[pair / 4], row_of(number_pairs.from[place][bits])),
                                     row_of(number_pairs.fixed[place][bits]));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
      o += 8 + (bits & 1) + (bits >> 1);
    }
    o[-1] = '\n';  // the last number has no comma
  }
  return o;
}

// The string literal: each byte's characters as a prefix of four, '\' or
// itself, then the escape's letter or the octal digits from the highest;
// each four bytes' prefixes closed up by one shuffle from a table of their
// lengths (literal_close_up).

KLIMP_SSSE3 inline __m128i set8(int c) { return _mm_set1_epi8(char(c)); }

// One group of sixteen bytes x into an open literal line; before holds the
// byte before them in its last place, next the bytes one further on.
KLIMP_SSSE3 inline char* literal_group16(char* o, __m128i x, __m128i before, __m128i next, int& room) {
  const __m128i prev = _mm_alignr_epi8(x, before, 15);
  const __m128i zero = _mm_setzero_si128();
  const __m128i quoted =
      _mm_or_si128(_mm_cmpeq_epi8(x, set8(kernel::quoted[0])), _mm_cmpeq_epi8(x, set8(kernel::quoted[1])));
  const __m128i printable = in_range(x, kernel::printable);
  const __m128i escaped_question =
      _mm_and_si128(_mm_cmpeq_epi8(x, set8('?')), _mm_cmpeq_epi8(prev, set8('?')));
  const __m128i plain = _mm_andnot_si128(_mm_or_si128(quoted, escaped_question), printable);
  const __m128i short_escape = in_range(x, kernel::short_escaped);
  const __m128i octal = _mm_andnot_si128(_mm_or_si128(printable, short_escape), set8(-1));
  const __m128i before_digit = _mm_cmpeq_epi8(_mm_and_si128(next, set8(0xf8)), set8('0'));
  // Fewer digits only below 64 and below 8, and never before a digit.
  const __m128i fewer_than_three = _mm_andnot_si128(before_digit, _mm_cmpeq_epi8(_mm_and_si128(x, set8(0xc0)), zero));
  const __m128i fewer_than_two = _mm_andnot_si128(before_digit, _mm_cmpeq_epi8(_mm_and_si128(x, set8(0xf8)), zero));
  const __m128i three = _mm_andnot_si128(fewer_than_three, octal);
  const __m128i two_or_more = _mm_andnot_si128(fewer_than_two, octal);
  const __m128i two = _mm_andnot_si128(three, two_or_more);
  const __m128i one = _mm_andnot_si128(two_or_more, octal);
  const __m128i d0 = _mm_or_si128(_mm_and_si128(x, set8(7)), set8('0'));
  const __m128i d1 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 3), set8(7)), set8('0'));
  const __m128i d2 = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(x, 6), set8(3)), set8('0'));
  const __m128i c0 = select(plain, x, set8('\\'));
  __m128i c1 = _mm_and_si128(quoted, x);
  c1 = _mm_or_si128(c1, _mm_and_si128(short_escape,
                                      _mm_shuffle_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(short_letter_table.at.data())), x)));
  c1 = _mm_or_si128(c1, _mm_and_si128(escaped_question, set8('?')));
  c1 = _mm_or_si128(c1, _mm_and_si128(three, d2));
  c1 = _mm_or_si128(c1, _mm_and_si128(two, d1));
  c1 = _mm_or_si128(c1, _mm_and_si128(one, d0));
  const __m128i c2 = _mm_or_si128(_mm_and_si128(three, d1), _mm_and_si128(two, d0));
  const __m128i c3 = _mm_and_si128(three, d0);
  // Each byte's length less one: 0 plain, 1 a pair, 2 two digits, 3 three.
  // (The masks are -1 where they hold.)
  const __m128i less_one =
      _mm_sub_epi8(_mm_sub_epi8(_mm_add_epi8(set8(1), plain), two), _mm_add_epi8(three, three));
  // Two bits each, four bytes to an index: by multiply-adds of 1 and 4,
  // then of 1 and 16.
  const __m128i pairs = _mm_maddubs_epi16(less_one, _mm_set1_epi16(0x0401));
  const __m128i quads = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00100001));
  const std::uint32_t index = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(quads, zero), zero)));
  const __m128i c01_lo = _mm_unpacklo_epi8(c0, c1), c01_hi = _mm_unpackhi_epi8(c0, c1);
  const __m128i c23_lo = _mm_unpacklo_epi8(c2, c3), c23_hi = _mm_unpackhi_epi8(c2, c3);
  const __m128i codes[4] = {_mm_unpacklo_epi16(c01_lo, c23_lo), _mm_unpackhi_epi16(c01_lo, c23_lo),
                            _mm_unpacklo_epi16(c01_hi, c23_hi), _mm_unpackhi_epi16(c01_hi, c23_hi)};
  return literal_close_up_group(o, codes, index, room);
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

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address, bool sjis) {
  const auto at = std::uint32_t(address);
  if (w == 16) return sjis ? lines16<true>(out, data, count, at) : lines16<false>(out, data, count, at);
  if (w > 16) return sjis ? lines_wide<true>(out, data, count, w, at) : lines_wide<false>(out, data, count, w, at);
  if (w > 1) return sjis ? lines_narrow<true>(out, data, count, w, at) : lines_narrow<false>(out, data, count, w, at);
  return scalar::hex_lines(out, data, count, w, address, sjis);
}

char* ascii(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address) {
  if (w == 16) return lines16<false, true>(out, data, count, std::uint32_t(address));
  char* const end = hex(out, data, count, w, address, false);
  scalar::ascii_columns(out, data, count, w);
  return end;
}

char* c(char* out, const std::uint8_t* data, std::size_t count, int w) {
  return w == 16 ? c_lines16(out, data, count) : scalar::c_lines(out, data, count, w);
}

char* defb(char* out, const std::uint8_t* data, std::size_t count, int w, bool db) {
  return w == 16 ? asm_lines16(out, data, count, db) : scalar::asm_lines(out, data, count, w, db);
}

char* literal(char* out, const std::uint8_t* data, std::size_t groups, Literal& s) {
  return literal_groups(out, data, groups, s);
}

char* utf8(char* out, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address,
           const text::EncodingRow& encoding) {
  if (w != 16) return scalar::utf8_pairs(out, data, count, w, address, encoding);
  return utf8_lines16(out, data, count, std::uint32_t(address), encoding.utf8_text().pair.data());
}

}  // namespace klimp::kernel::ssse3

#endif
