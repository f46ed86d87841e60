// The portable kernel's reading back of the peers' full lines and of
// plain hex, and the layouts of the peers' lines.
#include <cstring>

#include "base/hex.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"
#include "kernel/tables.h"
#include "kernel/unhex_layout.h"

namespace klimp::kernel {

// Turns a sample line into a table of offsets, then reads hex dumps back into bytes with it or,
// for bare digits, without it. The pattern gives eight address characters, an "hl" pair per byte
// and literal characters elsewhere; a false return can leave the layout half filled. Both readers
// stop at the first line that is not exactly as expected and return how many they accepted, so the
// caller resumes from there.
bool make_layout(UnhexLayout& l, std::string_view pattern, char close) {
  l = UnhexLayout{};
  if (pattern.size() + 16 > UnhexLayout::head_most || pattern.rfind("AAAAAAAA", 0) != 0) return false;
  int n = 0;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    const bool digit = i < 8 || c == 'h' || c == 'l';
    if (c == 'h') {
      if (n == UnhexLayout::widest || i + 1 >= pattern.size() || pattern[i + 1] != 'l') return false;
      l.digit[n++] = std::uint16_t(i);
    }
    l.fixed[i] = digit ? 0 : std::uint8_t(c);
    l.mask[i] = digit ? 0 : 0xff;
  }
  if (n == 0) return false;
  l.width = n;
  l.text_at = pattern.size();
  l.close = close;
  l.length = l.text_at + std::size_t(n) + (close != 0 ? 1 : 0) + 1;
  // Offsets count from the chunk's first digit and are split over three 16-byte parts, -1 where
  // the digit lies in another part. With cells three characters apart, byte 5 has its high digit
  // at 15 (part 0, index 15) and its low one at 16 (part 1, index 0).
  for (int c = 0; 16 * c < n; ++c) {
    const std::size_t at = l.digit[16 * c];
    l.chunk_at[c] = std::uint16_t(at);
    for (int part = 0; part < 3; ++part) {
      for (int k = 0; k < 16; ++k) {
        l.hi[c][part][k] = l.lo[c][part][k] = -1;
        if (16 * c + k >= n) {
          // Past the line's bytes, its first digits again: a digit, not a fault.
          if (part == 0) l.hi[c][part][k] = 0, l.lo[c][part][k] = 1;
          continue;
        }
        const std::size_t h = l.digit[16 * c + k] - at, o = h + 1;
        if (o >= 48) return false;
        if (h / 16 == std::size_t(part)) l.hi[c][part][k] = std::int8_t(h % 16);
        if (o / 16 == std::size_t(part)) l.lo[c][part][k] = std::int8_t(o % 16);
      }
    }
  }
  return true;
}

namespace scalar {

std::size_t unhex_peer(const UnhexLayout& l, const char* text, std::size_t size, std::uint32_t address,
                       std::uint8_t* out, std::size_t max_lines) {
  std::size_t lines = 0;
  const std::size_t w = std::size_t(l.width);
  for (; lines < max_lines && size >= l.length; ++lines, text += l.length, size -= l.length, address += std::uint32_t(w),
                                                 out += w) {
    // The bound also keeps the address after this line within 32 bits, so the step in the loop
    // cannot wrap.
    if (address > 0xffffffffu - w || text[l.length - 1] != '\n' || (l.close != 0 && text[l.text_at + w] != l.close)) break;
    const std::uint64_t want = hex8(address);
    if (std::memcmp(text, &want, 8) != 0) break;
    unsigned bad = 0;
    // Digit positions have mask and fixed both 0 and add nothing here; hex_value judges them
    // below.
    for (std::size_t i = 8; i < l.text_at; ++i) bad |= (std::uint8_t(text[i]) & l.mask[i]) ^ l.fixed[i];
    if (bad != 0 || std::memchr(text + l.text_at, '\n', w) != nullptr) break;
    for (std::size_t i = 0; i < w; ++i) {
      const char* c = text + l.digit[i];
      // A digit's value, 0-15; any other byte's has bit 7 set.
      const unsigned hi = std::uint8_t(hex_value(c[0])), lo = std::uint8_t(hex_value(c[1]));
      bad |= hi | lo;
      out[i] = std::uint8_t(hi << 4 | lo);
    }
    // The refused line's bytes are already in out, but it is not counted.
    if (bad & 0x80) break;
  }
  return lines;
}

std::size_t unhex_plain(const char* text, std::size_t size, std::uint8_t* out, std::size_t max_bytes,
                        std::size_t& taken, std::size_t& written) {
  std::size_t lines = 0;
  taken = written = 0;
  for (;;) {
    const char* const nl = static_cast<const char*>(std::memchr(text + taken, '\n', size - taken));
    if (nl == nullptr) break;
    const std::size_t digits = std::size_t(nl - (text + taken));
    // "4a4b" and its newline give 2 bytes and take 5 characters; an empty or odd line ends the
    // run.
    if (digits == 0 || digits % 2 != 0 || written + digits / 2 > max_bytes) break;
    const char* c = text + taken;
    unsigned bad = 0;
    for (std::size_t i = 0; i < digits / 2; ++i, c += 2) {
      const unsigned hi = std::uint8_t(hex_value(c[0])), lo = std::uint8_t(hex_value(c[1]));
      bad |= hi | lo;
      out[written + i] = std::uint8_t(hi << 4 | lo);
    }
    if (bad & 0x80) break;
    // Both totals move only after a whole line has passed, so they always describe complete lines.
    written += digits / 2;
    taken += digits + 1;
    ++lines;
  }
  return lines;
}

}  // namespace scalar
}  // namespace klimp::kernel
