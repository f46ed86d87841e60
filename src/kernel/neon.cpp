// The NEON kernel (aarch64, where NEON is always there): sixteen bytes of a
// line at a time, the hex digits by table lookup and the "hl " cells written
// by one interleaving store of three registers.
#if defined(__aarch64__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__

#include <arm_neon.h>

#include "kernel/fields.h"
#include "kernel/kernel.h"
#include "kernel/scalar.h"

namespace klimp::kernel::neon {
namespace {

inline uint8x16_t digits_of(uint8x16_t nibbles) {
  return vqtbl1q_u8(vld1q_u8(reinterpret_cast<const std::uint8_t*>(digits)), nibbles);
}

// Sixteen "hl " cells, 48 bytes.
inline void cells16(char* o, uint8x16_t x) {
  uint8x16x3_t cells;
  cells.val[0] = digits_of(vshrq_n_u8(x, 4));
  cells.val[1] = digits_of(vandq_u8(x, vdupq_n_u8(0x0f)));
  cells.val[2] = vdupq_n_u8(' ');
  vst3q_u8(reinterpret_cast<std::uint8_t*>(o), cells);
}

// Sixteen text column entries: '.' below 0x20, else the byte.
inline void text16(char* t, uint8x16_t x) {
  vst1q_u8(reinterpret_cast<std::uint8_t*>(t), vbslq_u8(vcltq_u8(x, vdupq_n_u8(0x20)), vdupq_n_u8('.'), x));
}

// Whether the last of the w bytes of a line, whose last sixteen are x, is a
// lead byte cut from its trail byte: the run of lead bytes that ends the
// line is of odd length.
inline bool cut(uint8x16_t x, const std::uint8_t* line, int w) {
  const auto& r = sjis::lead_ranges;
  const uint8x16_t lead = vorrq_u8(vcltq_u8(vsubq_u8(x, vdupq_n_u8(r[0].first)), vdupq_n_u8(r[0].size())),
                                   vcltq_u8(vsubq_u8(x, vdupq_n_u8(r[1].first)), vdupq_n_u8(r[1].size())));
  // Four bits a byte, byte 15 in the top four.
  const std::uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(lead), 4)), 0);
  if (~mask == 0) return scalar::last_is_cut_lead(line, w);
  const int run = __builtin_clzll(~mask) / 4;
  return (run & 1) != 0;
}

template <bool Sjis, typename Fields>
char* lines16(char* o, const std::uint8_t* data, std::size_t count, Fields fields) {
  for (std::size_t k = 0; k < count; ++k, data += 16) {
    char* const h = fields.put(o);
    const uint8x16_t x = vld1q_u8(data);
    cells16(h, x);
    text16(h + 48, x);
    if constexpr (Sjis) h[63] = cut(x, data, 16) ? ' ' : h[63];
    h[64] = '\n';
    o = h + 65;
  }
  return o;
}

template <bool Sjis, typename Fields>
char* lines_wide(char* o, const std::uint8_t* data, std::size_t count, int w, Fields fields) {
  const int chunks = w / 16;
  for (std::size_t k = 0; k < count; ++k, data += w) {
    char* const h = fields.put(o);
    char* const t = h + 3 * w;
    // The hex column first: a scalar cell's store runs into the text column.
    for (int c = 0; c < chunks; ++c) cells16(h + 48 * c, vld1q_u8(data + 16 * c));
    scalar::hex_cells(h, data, 16 * chunks, w, w);
    for (int c = 0; c < chunks; ++c) text16(t + 16 * c, vld1q_u8(data + 16 * c));
    if (16 * chunks == w) {
      if constexpr (Sjis) t[w - 1] = cut(vld1q_u8(data + w - 16), data, w) ? ' ' : t[w - 1];
    } else {
      scalar::text_entries<Sjis>(t, data, 16 * chunks, w, w);
    }
    t[w] = '\n';
    o = t + w + 1;
  }
  return o;
}

}  // namespace

char* hex(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address, bool sjis) {
  if (w < 16) return scalar::hex_lines(out, data, count, w, address, sjis);
  return with_fields(address, w, [&](auto f) {
    if (w == 16) return sjis ? lines16<true>(out, data, count, f) : lines16<false>(out, data, count, f);
    return sjis ? lines_wide<true>(out, data, count, w, f) : lines_wide<false>(out, data, count, w, f);
  });
}

}  // namespace klimp::kernel::neon

#endif
