// The portable kernel's lines of the views other than the default one:
// words in hex, octal, decimal, bits and floats, in either byte order, with
// addresses in any base, and plain hex.
#include <algorithm>
#include <bit>
#include <cstring>

#include "kernel/decimal.h"
#include "kernel/fields.h"
#include "kernel/scalar.h"
#include "kernel/view.h"

namespace klimp::kernel {
namespace {

constexpr char upper_digits[] = "0123456789ABCDEF";

// v in base 2^shift (1 << shift), exactly n digits, ending at end.
inline void power_digits(char* end, std::uint64_t v, int n, int shift, const char* set) {
  const std::uint64_t mask = (std::uint64_t(1) << shift) - 1;
  for (int k = 0; k < n; ++k, v >>= shift) *--end = set[v & mask];
}

// v in decimal, right-aligned in the n characters before end, blanks before
// it; a '-' before the digits when negative.
inline void decimal_cell(char* end, std::uint64_t v, int n, bool negative) {
  char* p = end;
  do {
    *--p = char('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) *--p = '-';
  std::memset(end - n, ' ', std::size_t(p - (end - n)));
}

// The word's value: its bytes in the file's order, or the last first.
inline std::uint64_t word_value(const std::uint8_t* p, int size, bool little) {
  std::uint64_t v = 0;
  for (int i = 0; i < size; ++i) v = v << 8 | p[little ? size - 1 - i : i];
  return v;
}

// The characters of an unsigned value of that many digits in a base.
int digits_of(std::uint64_t v, int shift) {
  int n = 1;
  while (shift * n < 64 && (v >> (shift * n)) != 0) ++n;
  return n;
}

}  // namespace

namespace scalar {

char* view_address(char* o, std::uint64_t a, const Layout& l) {
  switch (l.address) {
    case AddressBase::hex:
      if (!l.upper) return put_address(o, a);
      {
        const int n = std::max(8, digits_of(a, 4));
        power_digits(o + n, a, n, 4, upper_digits);
        o += n;
      }
      break;
    case AddressBase::decimal: {
      if (a < 10000000000ull) {
        // Ten digits: two, then eight from a register.
        const std::uint64_t hi = a / 100000000;
        o[0] = char('0' + hi / 10);
        o[1] = char('0' + hi % 10);
        store(o + 2, in_memory_order(digits8(std::uint32_t(a % 100000000))));
        o[10] = ' ';
        return o + 11;
      }
      const int n = std::max(10, decimal_digits(a));
      char* const end = o + n;
      char* p = end;
      for (int k = 0; k < n; ++k, a /= 10) *--p = char('0' + a % 10);
      o = end;
      break;
    }
    case AddressBase::octal: {
      const int n = std::max(11, digits_of(a, 3));
      power_digits(o + n, a, n, 3, digits);
      o += n;
      break;
    }
    case AddressBase::none: return o;
  }
  *o++ = ' ';
  return o;
}

char* view_cell(char* o, const std::uint8_t* p, int n, const Layout& l) {
  const char* const set = l.upper ? upper_digits : digits;
  const int size = l.size;
  char* const end = o + l.cell;
  if (l.kind == CellKind::hex) {
    // The digits of the bytes there, where the whole word has them.
    std::memset(o, ' ', std::size_t(l.cell));
    for (int i = 0; i < n; ++i) {
      char* at = o + 2 * (l.little ? size - 1 - i : i);
      at[0] = set[p[i] >> 4];
      at[1] = set[p[i] & 15];
    }
    return end;
  }
  if (n < size) {
    // "0x" and the digits of the bytes there, in the word's order.
    const int len = 2 + 2 * n;
    std::memset(o, ' ', std::size_t(l.cell - len));
    char* at = end - len;
    *at++ = '0';
    *at++ = 'x';
    for (int i = 0; i < n; ++i, at += 2) {
      const std::uint8_t b = p[l.little ? n - 1 - i : i];
      at[0] = set[b >> 4];
      at[1] = set[b & 15];
    }
    return end;
  }
  const std::uint64_t v = word_value(p, size, l.little);
  switch (l.kind) {
    case CellKind::octal: power_digits(end, v, l.cell, 3, digits); break;
    case CellKind::unsigned_decimal: decimal_cell(end, v, l.cell, false); break;
    case CellKind::signed_decimal: {
      const int unused = 64 - 8 * size;
      const std::int64_t s = std::int64_t(v << unused) >> unused;
      decimal_cell(end, s < 0 ? 0 - std::uint64_t(s) : std::uint64_t(s), l.cell, s < 0);
      break;
    }
    case CellKind::floating: {
      char text[32];
      const std::size_t len = std::size_t(float_text(text, v, size) - text);
      std::memset(o, ' ', std::size_t(l.cell) - len);
      std::memcpy(end - len, text, len);
      break;
    }
    case CellKind::bits: power_digits(end, v, l.cell, 1, digits); break;
    case CellKind::hex: break;
  }
  return end;
}

namespace {

// A view's line after its address field.
char* view_body(char* o, const std::uint8_t* line, int n, int w, const Layout& l) {
  const int words = (n + l.size - 1) / l.size;
  for (int k = 0; k < words; ++k) {
    o = view_cell(o, line + k * l.size, std::min(l.size, n - k * l.size), l);
    *o++ = ' ';
  }
  if (l.text == ViewText::none) {
    o[-1] = '\n';  // a line ends at its last cell
    return o;
  }
  const std::size_t blanks = std::size_t(w / l.size - words) * std::size_t(l.cell + 1);
  std::memset(o, ' ', blanks);
  return view_text(o + blanks, line, n, w, l.text);
}

char* bare_line(char* o, const std::uint8_t* line, int n, bool upper) {
  const char* const set = upper ? upper_digits : digits;
  for (int i = 0; i < n; ++i, o += 2) {
    o[0] = set[line[i] >> 4];
    o[1] = set[line[i] & 15];
  }
  *o++ = '\n';
  return o;
}

}  // namespace

char* view_line(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address, const Layout& l) {
  if (l.bare) return bare_line(o, line, n, l.upper);
  return view_body(view_address(o, address, l), line, n, w, l);
}

char* view_text(char* o, const std::uint8_t* line, int n, int w, ViewText text) {
  switch (text) {
    case ViewText::plain: text_entries<false>(o, line, 0, n, w); break;
    case ViewText::sjis: text_entries<true>(o, line, 0, n, w); break;
    case ViewText::ascii:
      for (int i = 0; i < n; ++i) o[i] = tab.ascii[line[i]];
      for (int i = n; i < w; ++i) o[i] = ' ';
      break;
    case ViewText::none: return o;
  }
  o += w;
  *o++ = '\n';
  return o;
}

char* cell_lines(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a, const Layout& l) {
  if (l.bare) {
    for (std::size_t k = 0; k < count; ++k, data += w) o = bare_line(o, data, w, l.upper);
    return o;
  }
  return with_fields(a, w, [&](auto fields) {
    for (std::size_t k = 0; k < count; ++k, data += w) o = view_body(fields.put(o), data, w, w, l);
    return o;
  });
}

}  // namespace scalar
}  // namespace klimp::kernel
