#include "dump/format.h"

#include <algorithm>
#include <string_view>

#include "kernel/fields.h"
#include "kernel/scalar.h"
#include "kernel/tables.h"
#include "platform/system.h"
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
// the kernels make from the address: a call's lines have fields of one
// length, and in the default (lowercase hex) they share the bits of their
// addresses from 32 up. line_bytes is the bound with eight digits.
template <typename Write>
void fill(Format& f, const kernel::Kernel& k, const std::uint8_t* data, std::size_t count, std::uint64_t address,
          std::size_t line_bytes, std::size_t first, Write write) {
  const std::size_t w = std::size_t(f.settings.line_length());
  kernel::Addresses a{address};
  if (f.view_fields) {
    const AddressBase b = f.layout.address;
    a.base = b == AddressBase::hex ? 16 : b == AddressBase::decimal ? 10 : b == AddressBase::octal ? 8 : 0;
    a.upper = f.layout.upper;
  }
  line_bytes += 16;  // up to 24 digits
  fill_lines(f, count, line_bytes, first, [&](char* o, std::size_t n) {
    // The lines before the next multiple of 4 GiB, or before the address
    // whose field has a digit more.
    const std::uint64_t next = f.view_fields ? kernel::longer_field_from(a.first, f.layout) : (a.first | 0xffffffffull) + 1;
    if (next > a.first) n = std::size_t(std::min<std::uint64_t>(n, (next - a.first + w - 1) / w));
    if (f.view_fields) {
      n = std::min(n, Format::field_lines);
      char* const text = f.fields.chars_mut();
      // Counted on from the call before where it ended there, with as many
      // digits.
      if (a.first != f.counted_to || kernel::field_length(a) != f.counter.length()) {
        f.counter = kernel::CountedFields::counted_fields(a, int(w));
      }
      const std::size_t length = kernel::fill_fields(text, n, f.counter);
      f.counted_to = a.first + n * w;
      f.out.cursor = write(k, o, data, n, kernel::Addresses{a.first, text, length});
    } else {
      f.out.cursor = write(k, o, data, n, a);
    }
    data += n * w;
    a.first += n * w;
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

// --- the views ----------------------------------------------------------

kernel::ViewLines view_slot(const kernel::Kernel& k, CellKind kind) {
  return kind == CellKind::hex ? k.words : kind == CellKind::floating ? k.floats : k.numbers;
}

void view_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  const kernel::Layout& l = f.layout;
  fill(f, f.kernel, data, count, address, kernel::view_line_bytes(l, w), 0,
       [&](const kernel::Kernel& k, char* o, const std::uint8_t* d, std::size_t n, const kernel::Addresses& a) {
         return view_slot(k, l.kind)(o, d, n, w, a, l);
       });
}

// The dresses no kernel writes, line by line.
void styled_view_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address) {
  const int w = f.settings.line_length();
  for (std::size_t k = 0; k < count; ++k, data += w, address += std::uint64_t(w)) {
    f.out.cursor = styled_view_line(f.out.room(), data, w, w, address, f.style, f.layout);
  }
}

// A view's lines in the dress of the style: the kernels write them with the
// raw column of an encoding whose characters they know, with the ASCII
// column, or with none.
Format::Lines view_lines_of(Format& f) {
  const LineStyle& style = f.style;
  const text::EncodingRow& e = *style.encoding;
  kernel::Layout& l = f.layout;
  if (!style.color && (l.bare || !f.settings.view.text)) {
    l.text = kernel::ViewText::none;
  } else if (!style.color && style.plain() && (e.form != text::Form::pairs || e.lead_kernels)) {
    l.text = e.form == text::Form::pairs ? kernel::ViewText::sjis : kernel::ViewText::plain;
  } else if (!style.color && style.text == TextColumn::ascii) {
    l.text = kernel::ViewText::ascii;
  } else {
    l.text = f.settings.view.text ? kernel::ViewText::plain : kernel::ViewText::none;
    return styled_view_lines;
  }
  return view_lines;
}

Format::Lines dress_lines_of(const LineStyle& style);

// The cells of the default view with its addresses in another base go by
// the dresses' kernels, whose fields take the view's; the lines no kernel
// writes go line by line as the view's.
Format::Lines hex_lines_of(Format& f) {
  if (f.view && !f.default_cells) return view_lines_of(f);
  const Format::Lines lines = dress_lines_of(f.style);
  return f.view && lines == styled_lines ? styled_view_lines : lines;
}

Format::Lines dress_lines_of(const LineStyle& style) {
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

// Before the first byte of a whole declaration, its head (and a string's
// rows, if it has them); and the count of its bytes.
void declaration_bytes(Format& f, std::size_t n) {
  if (f.header_pending) {
    declaration_head(f.out, f.declaration);
    literal_rows(f.literal, string_rows(f.declaration), string_row);
    f.header_pending = false;
  }
  f.count += n;
}

// The C list and the listings, in the kernel's lines of the row's form.
void source_lines(Format& f, const std::uint8_t* data, std::size_t count) {
  const int w = f.settings.line_length();
  fill_lines(f, count, kernel::source_line_bytes(w), 0, [&](char* o, std::size_t n) {
    f.out.cursor = f.kernel.listing(o, data, n, w, f.listing);
    data += n * std::size_t(w);
    return n;
  });
}

void c_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  if (f.whole && count > 0) declaration_bytes(f, count * std::size_t(f.settings.line_length()));
  source_lines(f, data, count);
}

void string_bytes_of(Format& f, const std::uint8_t* data, std::size_t n) {
  if (n == 0) return;
  declaration_bytes(f, n);
  string_bytes(f.out, f.literal, data, n, f.kernel.literal);
}

// The held bytes out, in the form they have told: of their count at the
// end, else of a count not known.
void release_held(Format& f, bool ended) {
  f.holding = false;
  if (ended) {
    f.declaration.size_known = true;
    f.declaration.size = f.held.size;
  }
  string_bytes_of(f, f.held.data, f.held.size);
}

void string_lines_of(Format& f, const std::uint8_t* data, std::size_t n) {
  if (f.holding) {
    const std::size_t k = std::min(n, string_counted + 1 - f.held.size);
    (void)f.held.append(data, k);  // room for them all, had with the source
    if (f.held.size <= string_counted) return;
    release_held(f, false);
    data += k;
    n -= k;
  }
  string_bytes_of(f, data, n);
}

void string_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  string_lines_of(f, data, count * std::size_t(f.settings.line_length()));
}

void listing_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t) {
  f.count += count * std::size_t(f.settings.line_length());
  source_lines(f, data, count);
}

void no_lines(Format&, const std::uint8_t*, std::size_t, std::uint64_t) {}

// The bytes of --header's declarations and of --incbin's listing, counted
// and not written.
void counted_lines(Format& f, const std::uint8_t*, std::size_t count, std::uint64_t) {
  f.count += count * std::size_t(f.settings.line_length());
}

// --encoding=auto: the style of lines in encoding e, in the column asked for.
void use_encoding(Format& f, Encoding e) {
  f.style.encoding = &text::encoding(e);
  f.style.text = text::shown_column(*f.style.encoding, f.column);
  f.fresh_lines = hex_lines_of(f);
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

Format::Lines lines_of(Format& f) {
  const Settings& s = f.settings;
  switch (s.mode) {
    case mode_hex: return f.detecting ? detected_lines : s.squeeze ? squeezed_lines : hex_lines_of(f);
    case mode_c: return f.declaration.linkage == Linkage::header ? counted_lines : f.string_form ? string_lines : c_lines;
    case mode_defb:
    case mode_db: return s.incbin ? counted_lines : listing_lines;
    default: return no_lines;
  }
}

}  // namespace


Format::Format(const Settings& s, Sink& o, const kernel::Kernel& k)
    : settings(s), out(o), kernel(k),
      row(s.listing != 0 && s.mode != mode_c ? &source_rows()[std::size_t(s.listing)] : &row_of_mode(s.mode)),
      listing(listing_of(*row)) {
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
  string_form = s.string_form || (s.embed && s.named);
  whole = s.mode == mode_c && (s.named || string_form);
  declaration.align = s.align;
  declaration.data = !string_form ? Data::list : s.embed && s.named ? Data::embed : Data::string;
  declaration.linkage = s.named ? s.linkage : Linkage::unit;
  view = s.mode == mode_hex && !s.view.is_default();
  layout = kernel::layout_of(s.view);
  default_cells = layout.kind == CellKind::hex && layout.size == 1 && !layout.upper && s.view.text && !layout.bare;
  view_fields = view && !layout.bare && (layout.address != AddressBase::hex || layout.upper);
  if (view_fields) ready_ = ready_ && fields.reserve(field_lines * kernel::field_room);
  fresh_lines = hex_lines_of(*this);
  lines = lines_of(*this);
}

SourceSet set_source(Format& f, const char* file, bool size_known, std::uint64_t size) {
  const Settings& s = f.settings;
  f.declaration.source = file;
  f.declaration.size_known = size_known;
  f.declaration.size = size;
  const bool includes = s.mode == mode_c ? f.declaration.data == Data::embed : s.incbin;
  if (includes) {
    char* full = s.include_name ? nullptr : sys::full_path(file);
    const std::string_view name = s.include_name ? s.include_name : full ? full : "";
    const bool had = f.include.assign(name.data(), name.size());
    std::free(full);
    if (!had) return SourceSet::no_memory;
    f.declaration.include = std::string_view(f.include.chars(), f.include.size);
    if (f.declaration.include.empty() || !includable(f.declaration.include)) return SourceSet::unnamed;
  }
  // A string of a count not known is held until it tells its form.
  f.holding = f.whole && s.named && f.string_form && !size_known && f.declaration.linkage != Linkage::header;
  if (f.holding && !f.held.reserve(string_counted + 1)) return SourceSet::no_memory;
  if (!s.named) return SourceSet::ok;
  const std::string_view given = s.name ? s.name : file;
  if (!f.name.reserve(identifier_room(given))) return SourceSet::no_memory;
  const std::size_t n = s.name ? (std::memcpy(f.name.data, given.data(), given.size()), given.size())
                               : identifier_of(*f.row, given, f.name.chars_mut());
  f.declaration.name = std::string_view(f.name.chars(), n);
  return SourceSet::ok;
}

std::size_t longest_line(const Settings& settings) {
  // "\tDEFB\t" and five bytes a value, or a 16-digit address, four bytes a
  // value and the line end; a styled line takes more, and so may a view's.
  const int w = settings.line_length();
  const std::size_t plain = 32 + 6 * std::size_t(w);
  const bool styled = settings.text != TextColumn::raw || settings.color != Color::never;
  const std::size_t line = styled ? std::max(plain, longest_styled_line(w)) : plain;
  if (settings.view.is_default()) return line;
  const kernel::Layout l = kernel::layout_of(settings.view);
  return std::max(line, styled ? longest_styled_view_line(l, w) : kernel::view_line_bytes(l, w));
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
  if (f.view) {
    // The lines function chosen says whether a kernel writes them.
    f.out.cursor = f.fresh_lines == view_lines ? kernel::scalar::view_line(o, line, n, w, address, f.layout)
                                               : styled_view_line(o, line, n, w, address, f.style, f.layout);
    return;
  }
  f.out.cursor = f.style.plain() ? kernel::scalar::hex_line(o, line, n, w, address, f.style.encoding->lead_kernels)
                                 : styled_line(o, line, n, w, address, f.style);
}

}  // namespace

void disp(Format& f, const std::uint8_t* line, int n, std::uint64_t address) {
  switch (f.settings.mode) {
    case mode_hex: return short_hex_line(f, line, n, address);
    case mode_c:
      if (f.declaration.linkage == Linkage::header) {
        f.count += std::size_t(n);
        return;
      }
      if (f.string_form) return string_lines_of(f, line, std::size_t(n));
      if (f.whole) declaration_bytes(f, std::size_t(n));
      break;
    case mode_defb:
    case mode_db:
      f.count += std::size_t(n);
      if (f.settings.incbin) return;
      break;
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
      o = put_text(o, f.string_form ? " */\n=\n" : " */\n= {\n");
      break;
    case mode_defb:
    case mode_db:
      f.out.cursor = o;
      f.declaration.start = address;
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
  const Settings& s = f.settings;
  if (s.mode == mode_defb || s.mode == mode_db) {
    if (s.incbin) {
      const bool ranged = s.bsave || s.sf || s.ef || s.has_skip || s.has_length;
      listing_include(f.out, *f.row, f.declaration.include, ranged, f.declaration.start, f.count);
    }
    if (s.named) listing_tail(f.out, *f.row, f.declaration.name, f.count);
  }
  if (s.mode != mode_c) return;
  if (s.named) {
    if (f.declaration.linkage == Linkage::header) return header_declarations(f.out, f.declaration, f.count);
    if (f.holding) release_held(f, true);
    if (f.string_form && !f.header_pending) string_end(f.out, f.literal);
    return declaration_end(f.out, f.declaration, f.header_pending ? 0 : f.count);
  }
  if (f.string_form) {
    string_end(f.out, f.literal);
    f.out.cursor = put_text(f.out.room(), ";\n");
  } else {
    f.out.cursor = put_text(f.out.room(), "};\n");
  }
}

}  // namespace klimp
