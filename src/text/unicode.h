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

// The character that starts at p, of the n bytes there (n >= 1).
Sequence sequence_at(const std::uint8_t* p, std::size_t n);

// The columns of code point cp, which is a character; 0 for one that a
// terminal would not show as itself.
int width_of(std::uint32_t cp);

}  // namespace klimp::unicode
