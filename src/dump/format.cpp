#include "dump/format.h"

#include <algorithm>
#include <string_view>

#include "kernel/scalar.h"
#include "kernel/tables.h"

namespace klimp {
namespace {

inline char* put_text(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}


// Before the first byte of a whole declaration, its head; true when the
// bytes go into the string literal.
bool declaration_bytes(Format& f, const std::uint8_t* data, std::size_t n) {
  if (f.header_pending) {
    declaration_head(f.out, f.declaration, false);
    f.header_pending = false;
  }
  f.count += n;
  if (!f.settings.string_form) return false;
  string_bytes(f.out, f.literal, data, n, f.kernel.literal);
  return true;
}

// Formats count full lines in one mode, the mode chosen once.
template <typename LineFn>
void each_line(Sink& out, const std::uint8_t* data, std::size_t count, int w, LineFn fn) {
  for (std::size_t k = 0; k < count; ++k, data += w) out.cursor = fn(out.room(), data);
}

// Full hex-and-text lines as the kernels write them, as many at once as the
// buffer holds, by the kernel where the width and the addresses allow, else
// by the scalar path.
void plain_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const bool sjis = f.style.encoding->lead_kernels;
  const bool below_4gib = address + std::uint64_t(w) * count <= 0x100000000ull;
  const std::size_t line_bytes = 10 + 4 * std::size_t(w) + (below_4gib ? 0 : 8);  // up to 16 digits
  const kernel::HexLines lines = !below_4gib ? nullptr
                                 : w == 16     ? f.kernel.hex16
                                 : w > 16      ? f.kernel.hex_wide
                                 : w > 1       ? f.kernel.hex_narrow
                                               : f.kernel.hex1;
  while (count > 0) {
    char* const o = f.out.room();
    const std::size_t n = std::min(count, f.out.fits(line_bytes));
    f.out.cursor = lines ? lines(o, data, n, w, std::uint32_t(address), sjis)
                         : kernel::scalar::hex_lines(o, data, n, w, address, sjis);
    data += n * std::size_t(w);
    address += n * std::uint64_t(w);
    count -= n;
  }
}

void styled_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const bool below_4gib = address + std::uint64_t(w) * count <= 0x100000000ull;
  const bool kernel_column = f.style.text == TextColumn::ascii || (f.style.text == TextColumn::raw && f.style.encoding->raw_kernels);
  if (f.style.color && kernel_column && w == 16 && below_4gib && f.kernel.color16) {
    while (count > 0) {
      char* const o = f.out.room();
      const std::size_t n = std::min(count, f.out.fits(longest_styled_line(16)));
      f.out.cursor = f.kernel.color16(o, data, n, std::uint32_t(address), f.style.encoding->lead_kernels,
                                      f.style.text == TextColumn::ascii);
      data += 16 * n;
      address += 16 * n;
      count -= n;
    }
    return;
  }
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint64_t(w)) {
    f.out.cursor = styled_line(f.out.room(), data, w, w, address, f.style);
  }
}

// Full hex-and-text lines in the style of the dump. Without colour, a line
// with no byte from 0x7f up reads the same in every text column: those go
// to the kernels too.
// Eight bytes at once as the ASCII column shows them: 0x20 to 0x7e as
// themselves, every other byte a dot.
inline std::uint64_t ascii8(std::uint64_t x) {
  constexpr std::uint64_t high = 0x8080808080808080ull;
  const std::uint64_t from_blank = ((x | high) - 0x2020202020202020ull) & ~x & high;  // 0x20 <= b < 0x80
  const std::uint64_t below_del = ~((x | high) - 0x7f7f7f7f7f7f7f7full) & high;       // (b & 0x7f) < 0x7f
  const std::uint64_t shown = ((from_blank & below_del) >> 7) * 0xff;
  return (x & shown) | (0x2e2e2e2e2e2e2e2eull & ~shown);
}

// The ASCII text column is the raw one with a dot for every byte from 0x7f
// up: 16-byte lines come from a kernel of their own where there is one;
// otherwise the kernels write the lines, and each text column is made again
// from its bytes (without a branch, so that the compiler may vectorize it).
void ascii_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const std::size_t w = std::size_t(f.settings.line_length());
  if (w == 16 && f.kernel.ascii16) {
    while (count > 0) {
      char* const o = f.out.room();
      const std::size_t n = std::min(count, f.out.fits(74));
      f.out.cursor = f.kernel.ascii16(o, data, n, std::uint32_t(address));
      data += 16 * n;
      address += 16 * n;
      count -= n;
    }
    return;
  }
  while (count > 0) {
    char* const first = f.out.room();
    const std::size_t n = std::min(count, f.out.fits(10 + 4 * w));
    plain_lines(f, data, n, address);
    for (std::size_t k = 0; k < n; ++k) {
      char* const text = first + k * (10 + 4 * w) + 9 + 3 * w;
      const std::uint8_t* const line = data + k * w;
      std::size_t i = 0;
      for (; i + 8 <= w; i += 8) {
        std::uint64_t x;
        std::memcpy(&x, line + i, 8);
        x = ascii8(x);
        std::memcpy(text + i, &x, 8);
      }
      for (; i < w; ++i) {
        const unsigned b = line[i];
        text[i] = char(b - 0x20u < 0x5fu ? b : '.');
      }
    }
    data += n * w;
    address += n * w;
    count -= n;
  }
}

void hex_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  if (f.style.plain()) return plain_lines(f, data, count, address);
  if (f.style.color) return styled_lines(f, data, count, address);
  // Below 4 GiB every line has the same length: the ASCII column in place.
  const std::uint64_t w64 = std::uint64_t(f.settings.line_length());
  if (f.style.text == TextColumn::ascii && address + w64 * count <= 0x100000000ull) {
    return ascii_lines(f, data, count, address);
  }
  const text::EncodingRow& encoding = *f.style.encoding;
  if (f.style.text == TextColumn::utf8 && encoding.form == text::Form::pairs && address + w64 * count <= 0x100000000ull) {
    // Runs of lines of ASCII alone from the kernels, the others as UTF-8.
    // In a binary file nearly every line has a byte from 0x7f up: after a
    // run of asked_run such lines, the next unasked_run go to the UTF-8 path
    // without asking, which shows a line of ASCII alone as the plain one does.
    constexpr std::size_t asked_run = 64, unasked_run = 1024;
    const int w = f.settings.line_length();
    while (count > 0) {
      std::size_t ascii = 0;
      while (ascii < count && below_0x7f(data + ascii * w64, std::size_t(w))) ++ascii;
      plain_lines(f, data, ascii, address);
      data += ascii * w64;
      address += ascii * w64;
      count -= ascii;
      std::size_t other = 0;
      while (other < count && other < asked_run && !below_0x7f(data + other * w64, std::size_t(w))) ++other;
      if (other == asked_run) other = std::min(count, asked_run + unasked_run);
      // The kernel's own bound on a line, not the styled one's, and room for
      // a few dozen lines at least: calls for fewer cost more than the lines.
      const bool kernel = w == 16 && f.kernel.utf8_16 && encoding.pair_kernels;
      const std::size_t line_bytes = kernel ? kernel::utf8_line_bytes : longest_styled_line(w);
      while (other > 0) {
        char* const o = kernel ? f.out.room(32 * line_bytes) : f.out.room();
        const std::size_t n = std::min(other, f.out.fits(line_bytes));
        if (kernel) {
          f.out.cursor = f.kernel.utf8_16(o, data, n, std::uint32_t(address), encoding.utf8_text().pair.data());
        } else {
          f.out.cursor = utf8_pair_lines(o, data, n, w, std::uint32_t(address), encoding);
        }
        data += n * w64;
        address += n * w64;
        count -= n;
        other -= n;
      }
    }
    return;
  }
  const std::size_t w = std::size_t(f.settings.line_length());
  while (count > 0) {
    std::size_t k = 0;
    while (k < count && below_0x7f(data + k * w, w)) ++k;
    plain_lines(f, data, k, address);
    if (k == count) return;
    styled_lines(f, data + k * w, 1, address + k * w);
    data += (k + 1) * w;
    address += (k + 1) * w;
    count -= k + 1;
  }
}

// Full lines with squeezing: a run of lines each equal to the one before it
// becomes "*"; the copy of the last line bridges the blocks.
void squeezed_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  if (count == 0) return;
  Squeeze& sq = f.squeeze;
  const int w = f.settings.line_length();
  std::size_t i = 0;
  while (i < count) {
    const std::uint8_t* p = data + i * std::size_t(w);
    const std::uint8_t* before = i > 0 ? p - w : sq.last;
    const std::size_t repeats = before ? lines_equal_to(p, count - i, w, before) : 0;
    if (repeats > 0) {
      if (!sq.in_run) {
        char* o = f.out.room();
        o[0] = '*';
        o[1] = '\n';
        f.out.cursor = o + 2;
        sq.in_run = true;
      }
      i += repeats;
      continue;
    }
    const std::size_t fresh = lines_each_new(p, count - i, w);
    sq.in_run = false;
    hex_lines(f, p, fresh, address + i * std::uint64_t(w));
    i += fresh;
  }
  sq.remember(data + (count - 1) * std::size_t(w), address + (count - 1) * std::uint64_t(w));
}

}  // namespace

Format::Format(const Settings& s, Sink& o, const kernel::Kernel& k)
    : settings(s), out(o), kernel(k),
      row(s.listing != 0 && s.mode != mode_c ? &source_rows()[std::size_t(s.listing)] : &row_of_mode(s.mode)) {
  style.encoding = &text::encoding(s.text_encoding());
  style.text = text::shown_column(*style.encoding, s.text == TextColumn::terminal ? TextColumn::raw : s.text);
  style.color = s.color == Color::always;
  squeeze.on = s.squeeze && s.mode == mode_hex;
  if (squeeze.on) ready_ = squeeze.open(s.line_length());
  whole = s.mode == mode_c && (s.named || s.string_form);
  declaration.align = s.align;
  declaration.string_form = s.string_form;
}

bool set_source(Format& f, const char* file, bool size_known, std::uint64_t size) {
  f.declaration.source = file;
  f.declaration.size_known = size_known;
  f.declaration.size = size;
  if (!f.settings.named) return true;
  const std::string_view given = f.settings.name ? f.settings.name : file;
  if (!f.name.reserve(given.size() + 2)) return false;
  const std::size_t n = f.settings.name ? (std::memcpy(f.name.data, given.data(), given.size()), given.size())
                                        : identifier_of(given, f.name.chars_mut());
  f.declaration.name = std::string_view(f.name.chars(), n);
  return true;
}

std::size_t longest_line(const Settings& settings) {
  // "\tDEFB\t" and five bytes a value, or a 16-digit address, four bytes a
  // value and the line end; a styled line takes more.
  const int w = settings.line_length();
  const std::size_t plain = 32 + 6 * std::size_t(w);
  const bool styled = settings.text != TextColumn::raw || settings.color != Color::never;
  return styled ? std::max(plain, longest_styled_line(w)) : plain;
}

int iskanji(std::uint8_t b) { return tab.lead[b]; }

void n_disp(Format& f, const std::uint8_t* line, int n, std::uint64_t address) {
  const int w = f.settings.line_length();
  if (f.squeeze.on && n == w) return squeezed_lines(f, line, 1, address);
  f.squeeze.in_run = false;  // a short last line differs from every full one
  char* const o = f.out.room();
  f.out.cursor = f.style.plain() ? kernel::scalar::hex_line(o, line, n, w, address, f.style.encoding->lead_kernels)
                                 : styled_line(o, line, n, w, address, f.style);
}

void c_disp(Format& f, const std::uint8_t* line, int n) {
  if (f.whole && declaration_bytes(f, line, std::size_t(n))) return;
  f.out.cursor = source_line(f.out.room(), *f.row, line, n);
}

void a_disp(Format& f, const std::uint8_t* line, int n) {
  f.count += std::size_t(n);
  f.out.cursor = source_line(f.out.room(), *f.row, line, n);
}

void a2_disp(Format& f, const std::uint8_t* line, int n) { a_disp(f, line, n); }

void disp(Format& f, const std::uint8_t* line, int n, std::uint64_t address) {
  switch (f.settings.mode) {
    case mode_hex: n_disp(f, line, n, address); break;
    case mode_c: c_disp(f, line, n); break;
    case mode_defb: a_disp(f, line, n); break;
    case mode_db: a2_disp(f, line, n); break;
    default: break;
  }
}

// Full source-text lines of 16 bytes from the kernel, as many at once as
// the buffer holds; false when the kernel has none.
template <typename Lines>
bool kernel_source_lines(Format& f, const std::uint8_t* data, std::size_t count, Lines lines) {
  if (f.settings.line_length() != 16) return false;
  while (count > 0) {
    char* const o = f.out.room();
    const std::size_t n = std::min(count, f.out.fits(100));
    f.out.cursor = lines(o, data, n);
    data += 16 * n;
    count -= n;
  }
  return true;
}

void disp_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const bool db = f.row == &row_of_mode(mode_db);
  if (f.whole && count > 0 && declaration_bytes(f, data, count * std::size_t(w))) return;
  if (f.settings.mode == mode_defb || f.settings.mode == mode_db) f.count += count * std::size_t(w);
  if (f.settings.mode == mode_c && f.kernel.c16 && kernel_source_lines(f, data, count, f.kernel.c16)) return;
  // The kernels write the seed's own DEFB and DB lines.
  const bool seed_listing = f.row == &row_of_mode(mode_defb) || f.row == &row_of_mode(mode_db);
  if (seed_listing && f.kernel.asm16 &&
      kernel_source_lines(f, data, count, [&](char* o, const std::uint8_t* d, std::size_t n) {
        return f.kernel.asm16(o, d, n, db);
      })) {
    return;
  }
  switch (f.settings.mode) {
    case mode_hex:
      f.squeeze.on ? squeezed_lines(f, data, count, address) : hex_lines(f, data, count, address);
      break;
    case mode_c:
    case mode_defb:
    case mode_db:
      each_line(f.out, data, count, w, [&](char* o, const std::uint8_t* l) { return source_line(o, *f.row, l, w); });
      break;
    default:
      break;
  }
}

void start(Format& f, std::uint64_t address) {
  char* o = f.out.room();
  switch (f.settings.mode) {
    case mode_c:
      if (f.settings.named) {
        f.declaration.start = address;
        f.header_pending = true;  // the head waits for the first byte
        break;
      }
      o = put_text(o, "/* 0x");
      o = put_hex(o, address, 1);
      o = put_text(o, f.settings.string_form ? " */\n=\n" : " */\n= {\n");
      break;
    case mode_defb:
    case mode_db:
      f.out.cursor = o;
      listing_head(f.out, *f.row, address, f.declaration.name);
      return;
    default:
      break;
  }
  f.out.cursor = o;
}

void end(Format& f) {
  // A dump that ends in a squeezed run still shows its last line.
  if (f.squeeze.in_run) hex_lines(f, f.squeeze.last, 1, f.squeeze.last_address);
  f.squeeze.in_run = false;
  if ((f.settings.mode == mode_defb || f.settings.mode == mode_db) && f.settings.named) {
    listing_tail(f.out, *f.row, f.declaration.name, f.count);
  }
  if (f.settings.mode != mode_c) return;
  if (f.header_pending) {
    declaration_head(f.out, f.declaration, true);  // an empty array: a literal of no bytes
  } else if (f.settings.string_form) {
    string_end(f.out, f.literal);
    f.out.cursor = put_text(f.out.room(), ";\n");
  } else {
    f.out.cursor = put_text(f.out.room(), "};\n");
  }
  if (f.settings.named) declaration_tail(f.out, f.declaration, f.count);
}

}  // namespace klimp
