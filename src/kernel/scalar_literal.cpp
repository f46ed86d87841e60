// The portable kernel's C string literal, from each byte's escape.
#include "kernel/escape.h"
#include "kernel/scalar.h"

namespace klimp::kernel::scalar {
namespace {

struct Piece {
  std::uint32_t text, len;
};

// Byte b between a '?' or not (question) and next (256: none), without a
// branch on the bytes.
inline Piece piece(unsigned b, unsigned next, bool question) {
  const Escape& e = escapes[b];
  // Selects of values already loaded, which the compilers make conditional
  // moves (the masks of and and or became vector code that cost 2.5x).
  const bool three = is_octal_digit(next);
  const bool escaped_question = b == '?' && question;
  const std::uint32_t text = three ? e.octal3 : e.text;
  const std::uint32_t len = three ? e.len3 : e.len;
  return {escaped_question ? pack<std::uint32_t>("\\?") : text, escaped_question ? 2u : len};
}

// A group of n bytes; with N, n is N and the byte after the group is
// p[N], so that the loops unroll.
template <std::size_t N>
inline char* group(char* o, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s) {
  if constexpr (N > 0) n = N;
  // The pieces first, then where the line ends, then the pieces straight
  // into place: a wide copy of narrow stores just made would wait for
  // every one of them to reach the cache.
  Piece pieces[16] = {};
  unsigned len = 0;
#pragma GCC unroll 16
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned after = N > 0 || i + 1 < n ? p[i + 1] : next;
    pieces[i] = piece(p[i], after, i == 0 ? s.question : p[i - 1] == '?');
    len += pieces[i].len;
  }
  s.question = p[n - 1] == '?';
  if (s.column + int(len) > literal_last_column) {
    store(o, pack<std::uint32_t>("\"\n\t\""));
    o += 4;
    s.column = 2;
  }
#pragma GCC unroll 16
  for (std::size_t i = 0; i < n; ++i) {
    store(o, pieces[i].text);  // what is past the piece is written over next
    o += pieces[i].len;
  }
  s.column += int(len);
  return o;
}

}  // namespace

char* literal_group(char* o, const std::uint8_t* p, std::size_t n, unsigned next, Literal& s) {
  return group<0>(o, p, n, next, s);
}

char* literal(char* o, const std::uint8_t* p, std::size_t groups, Literal& s) {
  for (std::size_t g = 0; g < groups; ++g, p += 16) o = group<16>(o, p, 16, 0, s);
  return o;
}

}  // namespace klimp::kernel::scalar
