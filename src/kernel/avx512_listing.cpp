// The AVX-512 kernel's lines of numbers, the C list's and every listing's,
// at any width: the text of a run of lines is laid out once a call, 64
// bytes at a time, as where each byte comes from (the head, the numbers'
// fixed characters, a byte's hex digits); each 64 bytes are then one
// permute of two registers, the run's constants and the hex digits of the
// 32 bytes the piece starts at. DEFB's and DB's numbers are laid out with
// their leading '0' each, which a compress drops where the byte is below
// 0xa0. Lines too long to lay out go sixteen bytes at a time.
#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "kernel/avx512.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"

namespace klimp::kernel::avx512 {
namespace {

// The constants register: the head from 0, then the numbers' characters.
constexpr std::uint8_t zero_at = 8, x_at = 9, h_at = 10, comma_at = 11, dollar_at = 12, newline_at = 13;
constexpr std::uint8_t high_at = 64, low_at = 96;  // the hex digits, in the second register

// 64 bytes of a run's text.
struct Block {
  std::array<std::uint8_t, 64> at;  // where each byte comes from
  std::uint64_t zeros;              // the optional '0's, in order of their bytes
  std::uint32_t base;               // the first byte of the run whose digits it takes
  std::uint8_t first_zero;          // the byte of its first '0', from base
  std::uint8_t length;              // its bytes, before dropping '0's
};

// Laid out in blocks, at most this many bytes of text: lines longer than
// that go sixteen bytes at a time.
constexpr std::size_t most_blocks = 48;
constexpr std::size_t run_bytes = 512;  // a run of lines holds about as many

struct Layout {
  std::array<Block, most_blocks> blocks;
  std::size_t count = 0;  // blocks
};

// The text of lines lines of w bytes each in form, as blocks. False when it
// is longer than most_blocks of them.
bool lay_out(Layout& l, const Listing& form, int w, std::size_t lines) {
  const int most = form.most == 0 ? w : form.most;
  std::size_t pos = 0;
  bool has_base = false;
  auto put = [&](std::uint8_t from, int byte, bool zero) {
    const std::size_t b = pos / 64, at = pos % 64;
    if (b >= most_blocks) return false;
    Block& k = l.blocks[b];
    if (at == 0) {
      k = Block{};
      has_base = false;
    }
    if (byte >= 0 && !has_base) {
      k.base = std::uint32_t(byte);
      has_base = true;
    }
    if (from >= high_at) from = std::uint8_t(from + (byte - int(k.base)));
    if (zero) {
      if (k.zeros == 0) k.first_zero = std::uint8_t(byte - int(k.base));
      k.zeros |= 1ull << at;
    }
    k.at[at] = from;
    k.length = std::uint8_t(at + 1);
    ++pos;
    return true;
  };
  for (std::size_t line = 0; line < lines; ++line) {
    for (int first = 0; first < w; first += most) {
      for (std::size_t j = 0; j < form.head_length; ++j) {
        if (!put(std::uint8_t(j), -1, false)) return false;
      }
      const int end = std::min(w, first + most);
      for (int i = first; i < end; ++i) {
        const int byte = int(line) * w + i;
        bool ok = true;
        if (form.number == Number::c_hex) ok = put(zero_at, byte, false) && put(x_at, byte, false);
        if (form.number == Number::dollar) ok = put(dollar_at, byte, false);
        if (form.number == Number::h_suffix) ok = put(zero_at, byte, true);
        ok = ok && put(high_at, byte, false) && put(low_at, byte, false);
        if (form.number == Number::h_suffix) ok = ok && put(h_at, byte, false);
        const bool last = i + 1 == end;
        ok = ok && (!last || form.comma_after_last ? put(comma_at, byte, false) : true);
        if (last) ok = ok && put(newline_at, byte, false);
        if (!ok) return false;
      }
    }
  }
  l.count = (pos + 63) / 64;
  return true;
}

// The text of the lines laid out in l, from data on; end: the end of the
// data, which no load reads past.
template <bool Zeros>
KLIMP_AVX512 char* run_of(char* o, const Layout& l, const std::uint8_t* data, const std::uint8_t* end, __m512i constants) {
  const __m256i digit_table =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(digits)));
  const __m256i low4 = _mm256_set1_epi8(0x0f);
  for (std::size_t b = 0; b < l.count; ++b) {
    const Block& k = l.blocks[b];
    const std::uint8_t* p = data + k.base;
    const std::size_t left = std::size_t(end - p);
    const __m256i x = left >= 32 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))
                                 : _mm256_maskz_loadu_epi8(__mmask32((1ull << left) - 1), p);
    const __m256i hi = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(_mm256_srli_epi16(x, 4), low4));
    const __m256i lo = _mm256_shuffle_epi8(digit_table, _mm256_and_si256(x, low4));
    // The broadcasts with masks: GCC 12's inserts warn of an undefined source.
    const __m512i numbers = _mm512_mask_broadcast_i64x4(_mm512_maskz_broadcast_i64x4(0x0f, hi), 0xf0, lo);
    __m512i text = _mm512_permutex2var_epi8(constants, _mm512_loadu_si512(k.at.data()), numbers);
    if constexpr (Zeros) {
      const std::uint64_t wide = _mm256_cmpge_epu8_mask(x, _mm256_set1_epi8(char(0xa0)));  // "0hlH,"
      const std::uint64_t kept = (~0ull >> (64 - k.length)) & ~_pdep_u64(~(wide >> k.first_zero), k.zeros);
      text = _mm512_maskz_compress_epi8(kept, text);
      _mm512_storeu_si512(o, text);
      o += _mm_popcnt_u64(kept);
    } else {
      _mm512_storeu_si512(o, text);
      o += k.length;
    }
  }
  return o;
}

// Lines of numbers sixteen bytes at a time, for lines too long to lay out.
KLIMP_AVX512 inline __m512i digits_register(__m128i x, __m128i constants) {
  const HexDigits d = hex_digits(x);
  __m512i src = _mm512_zextsi128_si512(constants);
  src = _mm512_inserti32x4(src, d.hi, 2);
  return _mm512_inserti32x4(src, d.lo, 3);
}

constexpr CloseUp close_numbers = make_close_up(1, 4);  // '0', then "hlH,"

// Where the bytes of sixteen numbers "0xhl,", "$hl," or (as pieces of
// eight) "0hlH," come from in digits_register.
struct NumbersIndex {
  std::array<std::uint8_t, 128> at{};
};

constexpr NumbersIndex make_numbers_index(Number form) {
  NumbersIndex x;
  std::size_t o = 0;
  for (int i = 0; i < 16; ++i) {
    if (form == Number::h_suffix) o = std::size_t(8 * i);
    if (form != Number::dollar) x.at[o++] = zero_at;
    if (form == Number::c_hex) x.at[o++] = x_at;
    if (form == Number::dollar) x.at[o++] = dollar_at;
    x.at[o++] = std::uint8_t(32 + i);
    x.at[o++] = std::uint8_t(48 + i);
    if (form == Number::h_suffix) x.at[o++] = h_at;
    x.at[o++] = comma_at;
  }
  return x;
}

constexpr NumbersIndex numbers_index[] = {make_numbers_index(Number::c_hex), make_numbers_index(Number::h_suffix),
                                          make_numbers_index(Number::dollar)};

inline std::uint64_t first_bytes(std::size_t n) { return n >= 64 ? ~0ull : (1ull << n) - 1; }

// The numbers of n bytes (1 to 16), each with its comma; up to 64 bytes
// past them are written.
template <Number Form>
KLIMP_AVX512 inline char* numbers16(char* o, const std::uint8_t* p, int n, __m128i constants) {
  const __m128i x = n == 16 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p))
                            : _mm_maskz_loadu_epi8(__mmask16((1u << n) - 1), p);
  const __m512i src = digits_register(x, constants);
  const auto& index = numbers_index[int(Form)].at;
  if constexpr (Form == Number::h_suffix) {
    const unsigned wide = _mm_cmpge_epu8_mask(x, _mm_set1_epi8(char(0xa0)));
    for (int half = 0; half < 2 && 8 * half < n; ++half) {
      const int pieces = std::min(8, n - 8 * half);
      const unsigned bits = (wide >> (8 * half)) & 0xff;
      const __m512i p8 = permute(_mm512_loadu_si512(index.data() + 64 * half), src);
      _mm512_storeu_si512(o, permute(_mm512_loadu_si512(close_numbers.at[bits].data()), p8));
      o += 4 * pieces + __builtin_popcount(bits & ((1u << pieces) - 1));
    }
    return o;
  } else {
    constexpr std::size_t each = Form == Number::c_hex ? 5 : 4;
    const std::size_t bytes = each * std::size_t(n);
    _mm512_mask_storeu_epi8(o, first_bytes(bytes), permute(_mm512_loadu_si512(index.data()), src));
    if (bytes > 64) _mm512_mask_storeu_epi8(o + 64, first_bytes(bytes - 64), permute(_mm512_loadu_si512(index.data() + 64), src));
    return o + bytes;
  }
}

template <Number Form>
KLIMP_AVX512 char* long_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Listing& form,
                              __m128i constants) {
  const int most = form.most == 0 ? w : form.most;
  for (std::size_t k = 0; k < count; ++k, data += w) {
    for (int first = 0; first < w; first += most) {
      store(o, form.head);
      o += form.head_length;
      const int n = std::min(most, w - first);
      for (int c = 0; c < n; c += 16) o = numbers16<Form>(o, data + first + c, std::min(16, n - c), constants);
      o -= !form.comma_after_last;  // the last number has no comma
      *o++ = '\n';
    }
  }
  return o;
}

// DEFB and DB lines of eight bytes or more, their numbers closed up eight
// at a time from the first byte on, wherever the lines end: where one
// starts among the eight, the comma before it becomes the line feed, the
// head goes after it, and the numbers from it on are stored again past
// the head.
struct Stream {
  std::uint64_t head;
  std::size_t head_length;
  std::size_t width;
  std::size_t next = 0;  // the byte that starts the next line
};

// The numbers of bytes first to first + pieces (up to eight), as v holds
// them closed up; bits: which of them start with a '0'.
KLIMP_AVX512 inline char* stream_group(char* o, __m512i v, unsigned bits, std::size_t first, std::size_t pieces,
                                       Stream& s) {
  const std::size_t length = 4 * pieces + std::size_t(__builtin_popcount(bits & ((1u << pieces) - 1)));
  if (s.next >= first + pieces) {
    _mm512_storeu_si512(o, v);
    return o + length;
  }
  const std::size_t j = s.next - first;
  s.next += s.width;
  if (j == 0) {
    o[-1] = '\n';  // the last number of the line before
    store(o, s.head);
    _mm512_storeu_si512(o + s.head_length, v);
    return o + s.head_length + length;
  }
  _mm512_storeu_si512(o, v);
  const std::size_t before = 4 * j + std::size_t(__builtin_popcount(bits & ((1u << j) - 1)));
  o[before - 1] = '\n';
  store(o + before, s.head);
  _mm512_mask_storeu_epi8(o + s.head_length, ~0ull << before, v);
  return o + s.head_length + length;
}

KLIMP_AVX512 inline __m512i closed(__m512i pieces, __m512i src, unsigned bits) {
  return permute(_mm512_loadu_si512(close_numbers.at[bits].data()), permute(pieces, src));
}

KLIMP_AVX512 char* defb_stream(char* o, const std::uint8_t* data, std::size_t count, int w, const Listing& form,
                               __m128i constants) {
  const std::size_t total = count * std::size_t(w);
  Stream s{form.head, form.head_length, std::size_t(w), std::size_t(w)};
  store(o, s.head);  // the first line's
  o += s.head_length;
  const auto& index = numbers_index[int(Number::h_suffix)].at;
  const __m512i pieces_lo = _mm512_loadu_si512(index.data()), pieces_hi = _mm512_loadu_si512(index.data() + 64);
  std::size_t g = 0;
  for (; g + 16 <= total; g += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + g));
    const __m512i src = digits_register(x, constants);
    const unsigned wide = _mm_cmpge_epu8_mask(x, _mm_set1_epi8(char(0xa0)));  // "0hlH,"
    o = stream_group(o, closed(pieces_lo, src, wide & 0xff), wide & 0xff, g, 8, s);
    o = stream_group(o, closed(pieces_hi, src, wide >> 8), wide >> 8, g + 8, 8, s);
  }
  if (g < total) {
    const std::size_t n = total - g;
    const __m128i x = _mm_maskz_loadu_epi8(__mmask16((1u << n) - 1), data + g);
    const __m512i src = digits_register(x, constants);
    const unsigned wide = _mm_cmpge_epu8_mask(x, _mm_set1_epi8(char(0xa0)));
    o = stream_group(o, closed(pieces_lo, src, wide & 0xff), wide & 0xff, g, std::min<std::size_t>(n, 8), s);
    if (n > 8) o = stream_group(o, closed(pieces_hi, src, wide >> 8), wide >> 8, g + 8, n - 8, s);
  }
  o[-1] = '\n';
  return o;
}

// Lines of sixteen numbers of one width, each whole from the digits and
// the head in one register, by two permutes.
template <Number Form>
KLIMP_AVX512 char* whole_lines16(char* o, const std::uint8_t* data, std::size_t count, const Listing& form,
                                 __m128i constants) {
  const std::string_view number = Form == Number::c_hex ? "0x??," : "$??,";
  alignas(64) std::uint8_t at[128] = {};
  std::size_t n = 0;
  for (std::size_t j = 0; j < form.head_length; ++j) at[n++] = std::uint8_t(j);
  for (int i = 0; i < 16; ++i) {
    for (std::size_t m = 0; m < number.size(); ++m) {
      const char c = number[m];
      const bool high = m + 3 == number.size();
      at[n++] = c == '?'   ? std::uint8_t((high ? 32 : 48) + i)
                : c == '0' ? zero_at
                : c == 'x' ? x_at
                : c == '$' ? dollar_at
                           : comma_at;
    }
  }
  n -= !form.comma_after_last;
  at[n++] = newline_at;
  const __m512i first = _mm512_load_si512(at), second = _mm512_load_si512(at + 64);
  const __mmask64 rest = first_bytes(n - 64);
  for (std::size_t k = 0; k < count; ++k, data += 16, o += n) {
    const __m512i src = digits_register(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data)), constants);
    _mm512_storeu_si512(o, permute(first, src));
    _mm512_mask_storeu_epi8(o + 64, rest, permute(second, src));
  }
  return o;
}

// DEFB and DB lines of sixteen bytes: the head, then each half's numbers
// closed up.
KLIMP_AVX512 char* defb_lines16(char* o, const std::uint8_t* data, std::size_t count, const Listing& form,
                                __m128i constants) {
  const auto& index = numbers_index[int(Number::h_suffix)].at;
  const __m512i pieces_lo = _mm512_loadu_si512(index.data()), pieces_hi = _mm512_loadu_si512(index.data() + 64);
  const std::uint64_t head = form.head;
  const std::size_t head_length = form.head_length;
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data));
    const unsigned wide = _mm_cmpge_epu8_mask(x, _mm_set1_epi8(char(0xa0)));  // "0hlH,"
    const __m512i src = digits_register(x, constants);
    store(o, head);
    o += head_length;
    close_up(o, permute(pieces_lo, src), wide & 0xff, close_numbers, 1, 4);
    close_up(o, permute(pieces_hi, src), wide >> 8, close_numbers, 1, 4);
    o[-1] = '\n';  // the last number has no comma
  }
  return o;
}

template <Number Form>
KLIMP_AVX512 char* lines_of(char* o, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  alignas(16) std::array<char, 16> c{};
  std::memcpy(c.data(), &form.head, sizeof form.head);
  c[zero_at] = '0', c[x_at] = 'x', c[h_at] = 'H', c[comma_at] = ',', c[dollar_at] = '$', c[newline_at] = '\n';
  const __m128i constants = _mm_load_si128(reinterpret_cast<const __m128i*>(c.data()));
  if (w == 16 && (form.most == 0 || form.most >= 16)) {
    if constexpr (Form != Number::h_suffix) return whole_lines16<Form>(o, data, count, form, constants);
    if (!form.comma_after_last) return defb_lines16(o, data, count, form, constants);
  }
  if (Form == Number::h_suffix && w >= 8 && form.most == 0 && !form.comma_after_last) {
    return defb_stream(o, data, count, w, form, constants);
  }
  // Runs of whole lines of about run_bytes, laid out once; the lines after
  // the last whole run, laid out for them.
  const std::size_t line_bytes = form.head_length + 6 + 5 * std::size_t(w);
  const std::size_t run = std::min(count, std::max<std::size_t>(1, run_bytes / line_bytes));
  const std::uint8_t* const end = data + count * std::size_t(w);
  Layout l;
  if (!lay_out(l, form, w, run)) return long_lines<Form>(o, data, count, w, form, constants);
  const __m512i wide_constants = _mm512_zextsi128_si512(constants);
  for (; count >= run; count -= run, data += run * std::size_t(w)) {
    o = run_of<Form == Number::h_suffix>(o, l, data, end, wide_constants);
  }
  if (count > 0 && lay_out(l, form, w, count)) o = run_of<Form == Number::h_suffix>(o, l, data, end, wide_constants);
  return o;
}

}  // namespace

char* listing(char* out, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  if (count == 0) return out;
  switch (form.number) {
    case Number::c_hex: return lines_of<Number::c_hex>(out, data, count, w, form);
    case Number::h_suffix: return lines_of<Number::h_suffix>(out, data, count, w, form);
    default: return lines_of<Number::dollar>(out, data, count, w, form);
  }
}

}  // namespace klimp::kernel::avx512

#endif
