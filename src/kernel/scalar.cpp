// The portable kernel's hex-and-text lines, with the raw and the ASCII text
// column, its source lines and its reading back.
#include "kernel/scalar.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/hex.h"
#include "kernel/fields.h"

namespace klimp::kernel::scalar {
namespace {

// A line after its address field.
template <bool Sjis>
inline char* body_of(char* o, const std::uint8_t* line, int n, int w) {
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
  for (std::size_t k = 0; k < count; ++k, ++address, o += line_length(1)) {
    store(o, hex8(address));
    store(o + 8, rest[data[k]]);
  }
  return o;
}

// Fixed is the width when it is known at compile time, else 0.
template <bool Sjis, int Fixed, typename Fields>
char* lines_of(char* o, const std::uint8_t* data, std::size_t count, int runtime_w, Fields fields) {
  const int w = Fixed ? Fixed : runtime_w;
  for (std::size_t k = 0; k < count; ++k, data += w) o = body_of<Sjis>(fields.put(o), data, w, w);
  return o;
}

template <bool Sjis>
char* lines_by_width(char* o, const std::uint8_t* data, std::size_t count, int w, const Addresses& a) {
  return with_fields(a, w, [&](auto fields) {
    if constexpr (decltype(fields)::hex) {
      if (w == 1 && fields.length() == 9) return one_byte_lines<Sjis>(o, data, count, fields.address);
    }
    if (w == 1) return lines_of<Sjis, 1>(o, data, count, w, fields);
    if (w == 16) return lines_of<Sjis, 16>(o, data, count, w, fields);
    return lines_of<Sjis, 0>(o, data, count, w, fields);
  });
}

// Eight bytes at once as the ASCII column shows them: 0x20 to 0x7e as
// themselves, every other byte a dot.
inline std::uint64_t ascii8(std::uint64_t x) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  const std::uint64_t from_blank = ((x | high) - 0x2020202020202020ull) & ~x & high;  // 0x20 <= b < 0x80
  const std::uint64_t below_del = ~((x | high) - 0x7f7f7f7f7f7f7f7full) & high;       // (b & 0x7f) < 0x7f
  const std::uint64_t shown = ((from_blank & below_del) >> 7) * 0xff;
  return (x & shown) | (0x2e2e2e2e2e2e2e2eull & ~shown);
}

// The text column of one line made the ASCII one, without a branch, so
// that the compiler may vectorize it.
inline void ascii_column(char* text, const std::uint8_t* line, std::size_t w) {
  std::size_t i = 0;
  for (; i + 8 <= w; i += 8) {
    std::uint64_t x;
    std::memcpy(&x, line + i, 8);
    x = ascii8(x);
    std::memcpy(text + i, &x, 8);
  }
  for (; i < w; ++i) text[i] = tab.ascii[line[i]];
}

}  // namespace

char* hex_line(char* out, const std::uint8_t* line, int n, int w, std::uint64_t address, bool sjis) {
  out = put_address(out, address);
  if (n == 16 && w == 16) return sjis ? body_of<true>(out, line, 16, 16) : body_of<false>(out, line, 16, 16);
  return sjis ? body_of<true>(out, line, n, w) : body_of<false>(out, line, n, w);
}

char* hex_lines(char* out, const std::uint8_t* data, std::size_t count, int width, const Addresses& address,
                bool sjis) {
  return sjis ? lines_by_width<true>(out, data, count, width, address)
              : lines_by_width<false>(out, data, count, width, address);
}

void ascii_columns(char* first, const std::uint8_t* data, std::size_t count, int w, std::size_t field) {
  const std::size_t width = std::size_t(w), line = field + line_length(w) - cells_at;
  for (std::size_t k = 0; k < count; ++k) {
    ascii_column(first + k * line + field + 3 * width, data + k * width, width);
  }
}

char* ascii_lines(char* out, const std::uint8_t* data, std::size_t count, int w, const Addresses& address) {
  // The raw lines, then each text column made again from its bytes.
  const std::size_t width = std::size_t(w);
  return with_fields(address, w, [&](auto fields) {
    for (std::size_t k = 0; k < count; ++k, data += width) {
      char* const end = body_of<false>(fields.put(out), data, w, w);
      ascii_column(end - 1 - width, data, width);
      out = end;
    }
    return out;
  });
}

char* listing(char* out, const std::uint8_t* data, std::size_t count, int w, const Listing& form) {
  const Numbers& t = numbers[int(form.number)];
  const int most = form.most == 0 ? w : form.most;
  for (std::size_t k = 0; k < count; ++k, data += w) {
    for (int first = 0; first < w; first += most) {
      store(out, form.head);
      out += form.head_length;
      for (int i = first, end = std::min(w, first + most); i < end; ++i) {
        store(out, t.text[data[i]]);
        out += t.len[data[i]];
      }
      if (!form.comma_after_last) --out;  // the last number has no comma
      *out++ = '\n';
    }
  }
  return out;
}

std::size_t unhex16(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                    std::size_t max_lines) {
  std::size_t lines = 0;
  for (; lines < max_lines && size >= line_16; ++lines, text += line_16, size -= line_16, address += 16, out += 16) {
    if (address > 0xffffffefu || text[8] != ' ' || text[line_16 - 1] != '\n') break;
    const std::uint64_t want = hex8(address);
    if (std::memcmp(text, &want, 8) != 0 || std::memchr(text + text_at(16), '\n', 16) != nullptr) break;
    unsigned bad = 0;
    for (int i = 0; i < 16; ++i) {
      const char* c = text + cells_at + 3 * i;
      // A digit's value, 0-15; any other byte's has bit 7 set.
      const unsigned hi = std::uint8_t(hex_value(c[0])), lo = std::uint8_t(hex_value(c[1]));
      bad |= hi | lo | unsigned(c[2] != ' ') << 7;
      out[i] = std::uint8_t(hi << 4 | lo);
    }
    if (bad & 0x80) break;
  }
  return lines;
}

}  // namespace klimp::kernel::scalar
