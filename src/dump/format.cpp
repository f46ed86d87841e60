#include "dump/format.h"

#include <algorithm>
#include <string_view>

#include "kernel/scalar.h"
#include "kernel/tables.h"
#include "source/names.h"

namespace klimp {
namespace {

inline char* put_text(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}


// count full lines, as many at a time as the buffer holds, each at most
// line_bytes long; first: the room asked before each call. write(o, n)
// writes n of them at o and returns their end.
template <typename Write>
void fill_lines(Format& f, std::size_t count, std::size_t line_bytes, std::size_t first, Write write) {
  while (count > 0) {
    char* const o = f.out.room(first);
    const std::size_t n = write(o, std::min(count, f.out.fits(line_bytes)));
    count -= n;
  }
}

// The same for hex-and-text lines, each led by its address field, which
// the kernels make from the address: a call's lines share the bits of
// their addresses from 32 up. line_bytes is the bound with eight digits.
template <typename Write>
void fill(Format& f, const kernel::Kernel& k, const std::uint8_t* data, std::size_t count, std::uint64_t address,
          std::size_t line_bytes, std::size_t first, Write write) {
  const std::size_t w = std::size_t(f.settings.line_length());
  if (address + std::uint64_t(count) * w > 0x100000000ull) line_bytes += 8;  // up to 16 digits
  fill_lines(f, count, line_bytes, first, [&](char* o, std::size_t n) {
    // The lines before the next multiple of 4 GiB.
    const std::uint64_t next = (address | 0xffffffffull) + 1;
    if (next != 0) n = std::size_t(std::min<std::uint64_t>(n, (next - address + w - 1) / w));
    f.out.cursor = write(k, o, data, n, kernel::Addresses{address});
    data += n * w;
    address += n * w;
    return n;
  });
}

// --- mode 0 in each dress ---------------------------------------------------

void raw_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const bool sjis = f.style.encoding->lead_kernels;
  fill(f, f.kernel, data, count, address, kernel::line_length(w), 0,
       [&](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, const kernel::Addresses& a) {
         return k.hex(o, d, n, w, a, sjis);
       });
}

void ascii_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  fill(f, f.kernel, data, count, address, kernel::line_length(w), 0,
       [&](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, const kernel::Addresses& a) {
         return k.ascii(o, d, n, w, a);
       });
}

void color_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const bool sjis = f.style.encoding->lead_kernels, ascii = f.style.text == TextColumn::ascii;
  fill(f, f.kernel, data, count, address, kernel::color_line_bytes(w), 0,
       [&](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, const kernel::Addresses& a) {
         return k.color(o, d, n, w, a, sjis, ascii);
       });
}

void utf8_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const text::EncodingRow& e = *f.style.encoding;
  // Room for a few dozen lines at least: calls for fewer cost more than the
  // lines.
  const std::size_t line_bytes = kernel::utf8_line_bytes(w);
  fill(f, e.pair_kernels ? f.kernel : kernel::portable(), data, count, address, line_bytes, 32 * line_bytes,
       [&](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, const kernel::Addresses& a) {
         return k.utf8(o, d, n, w, a, e);
       });
}

// The other dresses (the UTF-8 characters' column, colour with a UTF-8
// column), line by line; without colour, runs of lines of bytes below 0x7f
// alone read as the raw ones, which the kernel writes.
void styled_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const std::size_t w = std::size_t(f.settings.line_length());
  while (count > 0) {
    std::size_t k = 0;
    while (!f.style.color && k < count && kernel::scalar::below_0x7f(data + k * w, w)) ++k;
    raw_lines(f, data, k, address);
    if (k == count) return;
    f.out.cursor = styled_line(f.out.room(), data + k * w, int(w), int(w), address + k * w, f.style);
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
    f.fresh_lines(f, p, fresh, address + i * std::uint64_t(w));
    i += fresh;
  }
  sq.remember(data + (count - 1) * std::size_t(w), address + (count - 1) * std::uint64_t(w));
}

Format::Lines hex_lines_of(const LineStyle& style) {
  if (style.plain()) return raw_lines;
  const text::EncodingRow& e = *style.encoding;
  // The kernels' own columns: the ASCII one, and the raw one of an encoding
  // whose characters they know.
  const bool kernel_column = style.text == TextColumn::ascii || (style.text == TextColumn::raw && e.raw_kernels);
  const bool kernel_leads = e.form != text::Form::pairs || e.lead_kernels;
  if (!style.color && style.text == TextColumn::ascii) return ascii_lines;
  if (style.color && kernel_column && kernel_leads) return color_lines;
  if (!style.color && style.text == TextColumn::utf8 && e.form == text::Form::pairs) return utf8_lines;
  return styled_lines;
}

// --- modes 1 to 3 --------------------------------------------------------

// Before the first byte of a whole declaration, its head; and the count of
// its bytes.
void declaration_bytes(Format& f, std::size_t n) {
  if (f.header_pending) {
    declaration_head(f.out, f.declaration, false);
    f.header_pending = false;
  }
  f.count += n;
}

template <typename Write>
void source_lines(Format& f, const std::uint8_t* data, std::size_t count, Write write) {
  const int w = f.settings.line_length();
  fill_lines(f, count, kernel::source_line_bytes(w), 0, [&](char* o, std::size_t n) {
    f.out.cursor = write(f.kernel, o, data, n, w);
    data += n * std::size_t(w);
    return n;
  });
}

void c_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  if (f.whole && count > 0) declaration_bytes(f, count * std::size_t(f.settings.line_length()));
  source_lines(f, data, count, [](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, int w) {
    return k.c(o, d, n, w);
  });
}

void string_lines_of(Format& f, const std::uint8_t* data, std::size_t n) {
  if (n == 0) return;
  declaration_bytes(f, n);
  string_bytes(f.out, f.literal, data, n, f.kernel.literal);
}

void string_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  string_lines_of(f, data, count * std::size_t(f.settings.line_length()));
}

template <bool Db>
void defb_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  f.count += count * std::size_t(f.settings.line_length());
  source_lines(f, data, count, [](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, int w) {
    return k.defb(o, d, n, w, Db);
  });
}

// The listings of other assemblers, from their rows.
void listing_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  const int w = f.settings.line_length();
  f.count += count * std::size_t(w);
  for (std::size_t k = 0; k < count; ++k, data += w) f.out.cursor = source_line(f.out.room(), *f.row, data, w);
}

void no_lines(Format&, const std::uint8_t*, std::size_t, std::uint64_t) {}

// --encoding=auto: the style of lines in encoding e, in the column asked for.
void use_encoding(Format& f, Encoding e) {
  f.style.encoding = &text::encoding(e);
  f.style.text = text::shown_column(*f.style.encoding, f.column);
  f.fresh_lines = hex_lines_of(f.style);
}

// Runs of lines in one encoding each, as their bytes read.
void detected_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  f.detector.take(data, count, w);
  Encoding e = Encoding::ascii;
  for (std::size_t n; (n = f.detector.next_run(e)) > 0; data += n * std::size_t(w), address += n * std::uint64_t(w)) {
    use_encoding(f, e);
    (f.squeeze.on ? squeezed_lines : f.fresh_lines)(f, data, n, address);
  }
}

Format::Lines lines_of(const Format& f) {
  const Settings& s = f.settings;
  switch (s.mode) {
    case mode_hex: return f.detecting ? detected_lines : s.squeeze ? squeezed_lines : hex_lines_of(f.style);
    case mode_c: return s.string_form ? string_lines : c_lines;
    case mode_defb:
    case mode_db:
      return f.row == &row_of_mode(mode_db) ? defb_lines<true>
             : f.row == &row_of_mode(mode_defb) ? defb_lines<false>
                                                : listing_lines;
    default: return no_lines;
  }
}

}  // namespace

Format::Format(const Settings& s, Sink& o, const kernel::Kernel& k)
    : settings(s), out(o), kernel(k),
      row(s.listing != 0 && s.mode != mode_c ? &source_rows()[std::size_t(s.listing)] : &row_of_mode(s.mode)) {
  const Encoding encoding = s.text_encoding();
  column = s.text == TextColumn::terminal ? TextColumn::raw : s.text;
  // In the ASCII column every encoding shows alike.
  detecting = encoding == Encoding::automatic && s.mode == mode_hex && column != TextColumn::ascii;
  style.encoding = &text::encoding(encoding == Encoding::automatic ? Encoding::ascii : encoding);
  style.text = text::shown_column(*style.encoding, column);
  style.color = s.color == Color::always;
  squeeze.on = s.squeeze && s.mode == mode_hex;
  if (squeeze.on) ready_ = squeeze.open(s.line_length());
  if (detecting) ready_ = ready_ && detector.open(s.line_length());
  whole = s.mode == mode_c && (s.named || s.string_form);
  declaration.align = s.align;
  declaration.string_form = s.string_form;
  fresh_lines = hex_lines_of(style);
  lines = lines_of(*this);
}

bool set_source(Format& f, const char* file, bool size_known, std::uint64_t size) {
  f.declaration.source = file;
  f.declaration.size_known = size_known;
  f.declaration.size = size;
  if (!f.settings.named) return true;
  const std::string_view given = f.settings.name ? f.settings.name : file;
  if (!f.name.reserve(identifier_room(given))) return false;
  const std::size_t n = f.settings.name ? (std::memcpy(f.name.data, given.data(), given.size()), given.size())
                                        : identifier_of(*f.row, given, f.name.chars_mut());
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

namespace {

void short_hex_line(Format& f, const std::uint8_t* line, int n, std::uint64_t address) {
  const int w = f.settings.line_length();
  if (f.detecting) {
    f.detector.take(line, 1, n);
    Encoding e = Encoding::ascii;
    f.detector.next_run(e);
    use_encoding(f, e);
  }
  if (f.squeeze.on && n == w) return squeezed_lines(f, line, 1, address);
  f.squeeze.in_run = false;  // a short last line differs from every full one
  char* const o = f.out.room();
  f.out.cursor = f.style.plain() ? kernel::scalar::hex_line(o, line, n, w, address, f.style.encoding->lead_kernels)
                                 : styled_line(o, line, n, w, address, f.style);
}

}  // namespace

void disp(Format& f, const std::uint8_t* line, int n, std::uint64_t address) {
  switch (f.settings.mode) {
    case mode_hex: return short_hex_line(f, line, n, address);
    case mode_c:
      if (f.settings.string_form) return string_lines_of(f, line, std::size_t(n));
      if (f.whole) declaration_bytes(f, std::size_t(n));
      break;
    case mode_defb:
    case mode_db: f.count += std::size_t(n); break;
    default: return;
  }
  f.out.cursor = source_line(f.out.room(), *f.row, line, n);
}

void disp_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  f.lines(f, data, count, address);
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
  if (f.squeeze.in_run) f.fresh_lines(f, f.squeeze.last, 1, f.squeeze.last_address);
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
