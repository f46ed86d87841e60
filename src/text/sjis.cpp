/*
 * Builds one table from Shift-JIS to UTF-8 on the first call of utf8() and returns that same table
 * from then on. Each entry is a character's bytes packed into a 32-bit integer in memory order,
 * beside their length.
 */
#include "text/sjis.h"

#include <bit>

#include "text/sjis_table.h"

namespace klimp::sjis {
namespace {

// UTF-8 bytes of a code point below 0x10000, packed in order.
std::uint32_t encode(std::uint32_t cp, std::uint8_t& len) {
  std::uint8_t b[4] = {};
  if (cp < 0x80) {
    b[0] = std::uint8_t(cp);
    len = 1;
  } else if (cp < 0x800) {
    b[0] = std::uint8_t(0xc0 | (cp >> 6));
    b[1] = std::uint8_t(0x80 | (cp & 0x3f));
    len = 2;
  } else {
    b[0] = std::uint8_t(0xe0 | (cp >> 12));
    b[1] = std::uint8_t(0x80 | ((cp >> 6) & 0x3f));
    b[2] = std::uint8_t(0x80 | (cp & 0x3f));
    len = 3;
  }
  // Storing v whole puts b[0] first in memory on either byte order: U+3042 (e3 81 82) is
  // 0x008281e3 on a little-endian machine and 0xe3818200 on a big-endian one.
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    const int at = std::endian::native == std::endian::little ? i : 3 - i;
    v |= std::uint32_t(b[i]) << (8 * at);
  }
  return v;
}


void fill(Utf8& t) {
  for (int b = 0; b < 256; ++b) {
    std::uint32_t cp = '.';
    if (b >= 0x20 && b < 0x7f) cp = std::uint32_t(b);
    if (katakana_range.holds(unsigned(b))) cp = 0xff61 + std::uint32_t(b - katakana_range.first);
    t.single[std::size_t(b)] = encode(cp, t.single_len[std::size_t(b)]);
  }
  for (int lead = 0; lead < sjis_table::leads; ++lead) {
    for (int trail = 0; trail < 256; ++trail) {
      const int ti = trail_index(trail);
      if (ti < 0) continue;
      // The source table has slots for valid trail bytes only, while the one filled here has 256
      // for each lead byte.
      const int k = lead * sjis_table::trails + ti;
      const std::uint32_t cp = sjis_table::code[k];
      // The entry keeps its length of 0, which marks the pair as no character.
      if (cp == 0) continue;
      const std::size_t at = std::size_t(lead * 256 + trail);
      std::uint8_t len = 0;
      std::uint32_t v = encode(cp, len);
      if ((sjis_table::narrow[k / 64] >> (k % 64)) & 1) {  // keep the second column: a blank
        // A code point below 0x10000 takes at most three bytes, so the blank fits as the last one.
        const int shift = std::endian::native == std::endian::little ? 8 * len : 8 * (3 - len);
        v |= std::uint32_t(' ') << shift;
        ++len;
      }
      t.pair[at] = v;
      t.pair_len[at] = len;
    }
  }
}

}  // namespace

namespace {
Utf8 table;  // static storage: 77 KiB, never on a stack
bool filled = false;
}  // namespace

const Utf8& utf8() {
  // Only the thread that formats asks for it.
  if (!filled) {
    fill(table);
    filled = true;
  }
  return table;
}

}  // namespace klimp::sjis
