// The SSSE3 kernel: sixteen bytes of a line at a time, for lines of 16 bytes
// and wider ones.
#if defined(__x86_64__) || defined(__i386__)

#include "kernel.h"
#include "x86.h"

namespace klimp::kernel::ssse3 {
namespace {

using namespace x86;

template <bool Sjis>
KLIMP_SSSE3 char* lines16(char* o, const std::uint8_t* data, std::size_t count, std::uint32_t address) {
  for (std::size_t k = 0; k < count; ++k, data += 16, address += 16) o = line16<Sjis>(o, data, address);
  return o;
}

template <bool Sjis>
KLIMP_SSSE3 char* lines_wide(char* o, const std::uint8_t* data, std::size_t count, int w, std::uint32_t address) {
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint32_t(w)) {
    store(o, hex8(address));
    o[8] = ' ';
    char* const h = o + 9;
    char* const t = h + 3 * w;
    // The hex column first: a scalar cell's store runs into the text column.
    for (int c = 0; c < chunks; ++c) cells16(h + 48 * c, load16(data + 16 * c));
    scalar::hex_cells(h, data, 16 * chunks, w, w);
    for (int c = 0; c < chunks; ++c) text16(t + 16 * c, load16(data + 16 * c));
    if (16 * chunks == w) {
      if constexpr (Sjis) {
        const bool cut = cut_from_mask(lead_mask16(load16(data + w - 16)), data, w);
        t[w - 1] = cut ? ' ' : t[w - 1];
      }
    } else {
      scalar::text_entries<Sjis>(t, data, 16 * chunks, w, w);
    }
    t[w] = '\n';
    o = t + w + 1;
  }
  return o;
}

}  // namespace

char* hex16(char* out, const std::uint8_t* data, std::size_t count, int, std::uint32_t address, bool sjis) {
  return sjis ? lines16<true>(out, data, count, address) : lines16<false>(out, data, count, address);
}

char* hex_wide(char* out, const std::uint8_t* data, std::size_t count, int width, std::uint32_t address,
               bool sjis) {
  return sjis ? lines_wide<true>(out, data, count, width, address)
              : lines_wide<false>(out, data, count, width, address);
}

}  // namespace klimp::kernel::ssse3

#endif
