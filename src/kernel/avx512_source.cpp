// The AVX-512 kernel's C string literal.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel/avx512.h"
#include "kernel/escape.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/x86.h"

namespace klimp::kernel::avx512 {
namespace {

// --- the string literal ----------------------------------------------------
//
// Each byte becomes four characters, of which the ones it does not need are
// zero: '\' or itself, then the escape's letter or the first octal digit,
// then the other two. Made in a transposed order, so that unpacks within
// the lanes interleave them sixteen bytes (a group) to a register, the
// zeros are compressed away.

// The four characters of each byte below 0x80 as it stands alone: after a
// '?' a '?' is escaped, before an octal digit an octal escape takes all
// three digits, and from 0x80 up every byte does. From tables, in vectors:
// comparisons into mask registers were the most of the time before.
struct LiteralTables {
  alignas(64) std::array<char, 128> at[4]{};
  alignas(64) std::array<char, 128> short_octal{};  // 0x80: an octal escape of fewer than three digits
  alignas(64) std::array<char, 128> digit{};        // 0x80: '0' to '7' (the low seven bits)
};

// From the escapes: an octal escape's digits each in the place of its own
// of the three, the others' characters as a prefix.
constexpr LiteralTables make_literal_tables() {
  LiteralTables t;
  for (unsigned v = 0; v < 128; ++v) {
    const Escape& e = kernel::escapes[v];
    for (int k = 0; k < 4; ++k) {
      const bool in_place = !e.octal || k == 0 || k >= 4 - int(e.len - 1);
      t.at[k][v] = in_place ? escape_char(e.octal ? e.octal3 : e.text, k) : 0;
    }
    if (e.octal && e.len < 4) t.short_octal[v] = char(0x80);
    if (is_octal_digit(v)) t.digit[v] = char(0x80);
  }
  return t;
}

constexpr LiteralTables literal_tables = make_literal_tables();

KLIMP_AVX512 inline __m512i set(char c) { return _mm512_set1_epi8(c); }

KLIMP_AVX512 inline __m512i lookup(const std::array<char, 128>& table, __m512i index) {
  return _mm512_permutex2var_epi8(_mm512_load_si512(table.data()), index, _mm512_load_si512(table.data() + 64));
}

// Byte 16k + 4j + i of a block from byte 16j + 4k + i: the in-lane unpacks
// of the four registers of characters then give group j's in order. Its
// neighbours' indices give the byte before each (0 for the first).
struct Transpose {
  std::array<std::uint8_t, 64> at{}, before{};
};

constexpr Transpose make_transpose() {
  Transpose x;
  for (int k = 0; k < 4; ++k) {
    for (int j = 0; j < 4; ++j) {
      for (int i = 0; i < 4; ++i) {
        const auto from = std::uint8_t(16 * j + 4 * k + i);
        x.at[std::size_t(16 * k + 4 * j + i)] = from;
        x.before[std::size_t(16 * k + 4 * j + i)] = std::uint8_t(from == 0 ? 0 : from - 1);
      }
    }
  }
  return x;
}

constexpr Transpose transpose = make_transpose();

// Up to four groups: x holds their bytes, next the bytes one further on;
// ends_in_question, whether the last of them is a '?'. room is what the
// line has left before literal_last_column.
KLIMP_AVX512 __attribute__((always_inline)) inline char* literal_block(char* o, __m512i x, __m512i next,
                                                                      bool ends_in_question, int groups, int& room,
                                                                      bool& question) {
  const __m512i order = _mm512_loadu_si512(transpose.at.data());
  // The zero-masking forms: GCC 12's plain ones warn of an undefined source.
  const __m512i b = _mm512_maskz_permutexvar_epi8(~0ull, order, x);
  __m512i before = _mm512_maskz_permutexvar_epi8(~1ull, _mm512_loadu_si512(transpose.before.data()), x);
  before = _mm512_mask_mov_epi8(before, __mmask64(question), set('?'));
  const __m512i after = _mm512_maskz_permutexvar_epi8(~0ull, order, next);
  question = ends_in_question;
  __m512i c0 = lookup(literal_tables.at[0], b);
  __m512i c1 = lookup(literal_tables.at[1], b);
  __m512i c2 = lookup(literal_tables.at[2], b);
  __m512i c3 = lookup(literal_tables.at[3], b);
  // Bit 7: from 0x80 up, or a short octal escape before a digit (the
  // digit's bit 7 clear); ternary logic 0x40 is a & b & ~c.
  const __m512i short_before_digit = _mm512_ternarylogic_epi32(
      lookup(literal_tables.short_octal, b), lookup(literal_tables.digit, after), after, 0x40);
  const __mmask64 three_digits = _mm512_movepi8_mask(_mm512_or_si512(b, short_before_digit));
  // A '?' after a '?': 0x7e is (a ^ c) | (b ^ c), zero only where both are '?'.
  const __m512i not_both = _mm512_ternarylogic_epi32(b, before, set('?'), 0x7e);
  const __mmask64 escaped_question = _mm512_testn_epi8_mask(not_both, not_both);
  // Each octal digit is an affine map of the byte's bits: the matrix's byte
  // 7 - i gives the digit's bit i, and the map's constant adds '0'.
  const __m512i bits_6_7 = _mm512_set1_epi64(0x4080000000000000ll);
  const __m512i bits_3_5 = _mm512_set1_epi64(0x0810200000000000ll);
  const __m512i bits_0_2 = _mm512_set1_epi64(0x0102040000000000ll);
  c0 = _mm512_mask_mov_epi8(c0, three_digits | escaped_question, set('\\'));
  c1 = _mm512_mask_gf2p8affine_epi64_epi8(c1, three_digits, b, bits_6_7, '0');
  c1 = _mm512_mask_mov_epi8(c1, escaped_question, set('?'));
  c2 = _mm512_mask_gf2p8affine_epi64_epi8(c2, three_digits, b, bits_3_5, '0');
  c3 = _mm512_mask_gf2p8affine_epi64_epi8(c3, three_digits, b, bits_0_2, '0');
  const __m512i c01_lo = _mm512_unpacklo_epi8(c0, c1), c01_hi = _mm512_unpackhi_epi8(c0, c1);
  const __m512i c23_lo = _mm512_unpacklo_epi8(c2, c3), c23_hi = _mm512_unpackhi_epi8(c2, c3);
  const __m512i chars[4] = {_mm512_unpacklo_epi16(c01_lo, c23_lo), _mm512_unpackhi_epi16(c01_lo, c23_lo),
                            _mm512_unpacklo_epi16(c01_hi, c23_hi), _mm512_unpackhi_epi16(c01_hi, c23_hi)};
  std::uint64_t kept[4];
  int n[4];
#pragma GCC unroll 4
  for (int j = 0; j < 4; ++j) {
    kept[j] = _mm512_test_epi8_mask(chars[j], chars[j]);
    n[j] = int(_mm_popcnt_u64(kept[j]));
  }
#pragma GCC unroll 4
  for (int j = 0; j < 4 && j < groups; ++j) {
    o = x86::literal_break(o, n[j], room);
    _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(kept[j], chars[j]));
    o += n[j];
  }
  return o;
}

KLIMP_AVX512 char* literal_groups(char* o, const std::uint8_t* data, std::size_t groups, Literal& s) {
  // In registers, not in s, which the stores through o might alias.
  int room = literal_last_column - s.column;
  bool question = s.question;
  if (groups >= 4) {
    __m512i x = _mm512_loadu_si512(data), next = _mm512_loadu_si512(data + 1);
    bool ends_in_question = data[63] == '?';
    for (; groups >= 8; groups -= 4, data += 64) {
      // The next block's bytes are loaded before this one's stores, so that
      // those loads never wait to learn where the stores go.
      const __m512i x2 = _mm512_loadu_si512(data + 64), next2 = _mm512_loadu_si512(data + 65);
      const bool ends2 = data[127] == '?';
      o = literal_block(o, x, next, ends_in_question, 4, room, question);
      x = x2;
      next = next2;
      ends_in_question = ends2;
    }
    o = literal_block(o, x, next, ends_in_question, 4, room, question);
    groups -= 4;
    data += 64;
  }
  if (groups > 0) {
    const int count = int(16 * groups);
    const std::uint64_t bytes = ~0ull >> (64 - count);
    o = literal_block(o, _mm512_maskz_loadu_epi8(bytes, data), _mm512_maskz_loadu_epi8(bytes, data + 1),
                      data[count - 1] == '?', int(groups), room, question);
  }
  s.column = literal_last_column - room;
  s.question = question;
  return o;
}

}  // namespace

char* literal(char* out, const std::uint8_t* data, std::size_t groups, Literal& s) {
  return literal_groups(out, data, groups, s);
}

}  // namespace klimp::kernel::avx512

#endif
