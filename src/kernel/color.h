// The colours of a dump by byte class, once for every kernel: grey for
// zero, cyan for printable ASCII, green for blanks and other controls,
// yellow from 0x80 up; each an escape of five bytes, and a reset at the end
// of each coloured line.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "kernel/tables.h"

namespace klimp::kernel::color {

enum Class : std::uint8_t { zero, printable, control, high, no_class };

constexpr std::uint8_t class_of(int b) {
  return b == 0 ? zero : b >= 0x80 ? high : b >= 0x20 && b < 0x7f ? printable : control;
}

// By class, one after the other.
inline constexpr char escapes[] = "\x1b[90m\x1b[36m\x1b[32m\x1b[33m";
constexpr int escape_len = 5;
inline constexpr char reset[] = "\x1b[0m";
constexpr int reset_len = 4;

struct Tables {
  std::array<std::uint8_t, 256> cls{};
  std::array<std::uint64_t, 4> escape{};
  // An escape and then a hex cell "hl ", eight bytes; or a text entry, six.
  std::array<std::array<std::uint64_t, 256>, 4> escaped_cell{};
  std::array<std::array<std::uint64_t, 256>, 4> escaped_raw{};
  std::array<std::array<std::uint64_t, 256>, 4> escaped_ascii{};
};

constexpr Tables make_tables() {
  Tables t;
  for (int c = 0; c < 4; ++c) {
    char e[9] = {};
    for (int i = 0; i < escape_len; ++i) e[i] = escapes[escape_len * c + i];
    t.escape[std::size_t(c)] = pack<std::uint64_t>(e);
    for (int b = 0; b < 256; ++b) {
      e[5] = digits[b >> 4];
      e[6] = digits[b & 15];
      e[7] = ' ';
      t.escaped_cell[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
      e[6] = e[7] = 0;
      e[5] = tab.text[std::size_t(b)];
      t.escaped_raw[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
      e[5] = tab.ascii[std::size_t(b)];
      t.escaped_ascii[std::size_t(c)][std::size_t(b)] = pack<std::uint64_t>(e);
    }
  }
  for (int b = 0; b < 256; ++b) t.cls[std::size_t(b)] = class_of(b);
  return t;
}

inline constexpr Tables ct = make_tables();

// Where the text goes, and the colour it is in now.
struct Pen {
  char* o;
  std::uint8_t state = no_class;
};

// Paints class c from here on, where colour is on and c is not the colour
// already in use.
template <bool Color>
inline void paint(Pen& pen, std::uint8_t c) {
  if constexpr (Color) {
    store(pen.o, ct.escape[c]);
    pen.o += c != pen.state ? escape_len : 0;
    pen.state = c;
  }
}

}  // namespace klimp::kernel::color
