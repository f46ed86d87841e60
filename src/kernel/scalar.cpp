#include "scalar.h"

#include <array>
#include <cstring>

#include "kernel.h"

namespace klimp::kernel::scalar {
namespace {

template <bool Sjis>
inline char* line_of(char* o, const std::uint8_t* line, int n, int w, std::uint64_t address) {
  o = put_address(o, address);
  char* const t = o + 3 * w;
  hex_cells(o, line, 0, n, w);
  text_entries<Sjis>(t, line, 0, n, w);
  t[w] = '\n';
  return t + w + 1;
}

// A one-byte line is two stores: the address, then all the rest.
template <bool Sjis>
char* one_byte_lines(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  const auto& rest = Sjis ? tab.one_sjis : tab.one_plain;
  for (std::size_t k = 0; k < count; ++k, ++address, o += 14) {
    store(o, hex8(address));
    store(o + 8, rest[data[k]]);
  }
  return o;
}

// Fixed is the width when it is known at compile time, else 0.
template <bool Sjis, int Fixed>
char* lines_of(char* o, const std::uint8_t* data, std::size_t count, int runtime_w, std::uint64_t address) {
  const int w = Fixed ? Fixed : runtime_w;
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint64_t(w)) {
    o = line_of<Sjis>(o, data, w, w, address);
  }
  return o;
}

template <bool Sjis>
char* lines_by_width(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint64_t address) {
  const bool below_4gib = address + std::uint64_t(w) * count <= 0x100000000ull;
  if (w == 1 && below_4gib) return one_byte_lines<Sjis>(o, data, count, std::uint32_t(address));
  if (w == 1) return lines_of<Sjis, 1>(o, data, count, w, address);
  if (w == 16) return lines_of<Sjis, 16>(o, data, count, w, address);
  return lines_of<Sjis, 0>(o, data, count, w, address);
}

// The value of a hex digit, or 0x80 and more for any other byte.
constexpr std::array<std::uint8_t, 256> make_nibbles() {
  std::array<std::uint8_t, 256> v{};
  for (auto& x : v) x = 0xf0;
  for (int c = '0'; c <= '9'; ++c) v[std::size_t(c)] = std::uint8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) v[std::size_t(c)] = std::uint8_t(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) v[std::size_t(c)] = std::uint8_t(c - 'A' + 10);
  return v;
}
constexpr std::array<std::uint8_t, 256> nibbles = make_nibbles();

}  // namespace

std::size_t unhex16(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                    std::size_t max_lines) {
  std::size_t lines = 0;
  for (; lines < max_lines && size >= 74; ++lines, text += 74, size -= 74, address += 16, out += 16) {
    if (address > 0xffffffefu || text[8] != ' ' || text[73] != '\n') break;
    const std::uint64_t want = hex8(address);
    if (std::memcmp(text, &want, 8) != 0 || std::memchr(text + 57, '\n', 16) != nullptr) break;
    unsigned bad = 0;
    for (int i = 0; i < 16; ++i) {
      const char* c = text + 9 + 3 * i;
      const unsigned hi = nibbles[std::uint8_t(c[0])], lo = nibbles[std::uint8_t(c[1])];
      bad |= hi | lo | unsigned(c[2] != ' ') << 7;
      out[i] = std::uint8_t(hi << 4 | lo);
    }
    if (bad & 0x80) break;
  }
  return lines;
}

char* hex_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, bool sjis) {
  if (n == 16 && w == 16) {
    return sjis ? line_of<true>(out, line, 16, 16, address) : line_of<false>(out, line, 16, 16, address);
  }
  return sjis ? line_of<true>(out, line, n, w, address) : line_of<false>(out, line, n, w, address);
}

char* hex_lines(char* out, const std::uint8_t* data, std::size_t count, int width, std::uint64_t address,
                bool sjis) {
  return sjis ? lines_by_width<true>(out, data, count, width, address)
              : lines_by_width<false>(out, data, count, width, address);
}

}  // namespace klimp::kernel::scalar
