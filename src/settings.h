// The run settings: defaults set by the driver, filled from the command line,
// read by the driver and the output formats.
#pragma once

#include <cstdint>

#include "edition.h"

namespace klimp {

enum OutputMode : int { mode_hex = 0, mode_c = 1, mode_defb = 2, mode_db = 3 };

struct RunSettings {
  edition::word mode;       // OutputMode
  std::uint8_t bsave;       // skip the 7-byte BSAVE header
  std::uint32_t addr;       // start offset, modulo 2^32
  std::uint8_t ef;          // an end address was given
  std::uint32_t end_addr;   // last offset dumped, inclusive
  std::uint64_t disp_addr;  // address shown for the next line
  std::int16_t width;       // 16-bit edition: bytes per line
  std::uint8_t kanji_mode;  // 16-bit edition: Shift-JIS text column
};

extern RunSettings settings;

// Bytes per output line.
inline int line_length() {
  if constexpr (edition::has_width_option) {
    return settings.width;
  } else {
    return edition::fixed_width;
  }
}

// Whether the text column keeps Shift-JIS characters together.
inline bool sjis_text() {
  if constexpr (edition::has_kanji_option) {
    return settings.kanji_mode != 0;
  } else {
    return true;
  }
}

}  // namespace klimp
