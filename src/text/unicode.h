// UTF-8 in the text column: which byte sequences are characters, and how
// many terminal columns each takes. What a terminal would act on instead of
// showing (C1 controls, format characters, combining marks, overlong forms,
// surrogates) counts as no character.
#pragma once

#include <cstddef>
#include <cstdint>

namespace klimp::unicode {

struct Sequence {
  int length = 0;  // bytes of the character; 0: the byte starts none
  int width = 0;   // its columns: 1 or 2
  bool cut = false;  // a character the end of the bytes cut short
};

// What a byte starts: a sequence of length bytes (0: none, 1: ASCII), whose
// second byte lies from low to high (not overlong, no surrogates, nothing
// past U+10FFFF) and every later one from 0x80 to 0xbf.
struct Lead {
  int length = 0;
  std::uint8_t low = 0x80, high = 0xbf;
};
constexpr Lead lead_of(std::uint8_t b) {
  if (b < 0x80) return {1};
  if (b >= 0xc2 && b <= 0xdf) return {2};
  if (b >= 0xe0 && b <= 0xef) return {3, std::uint8_t(b == 0xe0 ? 0xa0 : 0x80), std::uint8_t(b == 0xed ? 0x9f : 0xbf)};
  if (b >= 0xf0 && b <= 0xf4) return {4, std::uint8_t(b == 0xf0 ? 0x90 : 0x80), std::uint8_t(b == 0xf4 ? 0x8f : 0xbf)};
  return {};
}

// The character that starts at p, of the n bytes there (n >= 1).
Sequence sequence_at(const std::uint8_t* p, std::size_t n);

// The columns of code point cp, which is a character; 0 for one that a
// terminal would not show as itself.
int width_of(std::uint32_t cp);

}  // namespace klimp::unicode
