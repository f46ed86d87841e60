#include "reverse/dump_parser.h"

#include <array>
#include <utility>

#include "source/source_format.h"
#include "dump/style.h"
#include "base/text.h"
#include "text/unicode.h"

namespace klimp {
namespace {

constexpr std::array<std::int8_t, 256> make_hex_values() {
  std::array<std::int8_t, 256> v{};
  for (auto& x : v) x = -1;
  for (int c = '0'; c <= '9'; ++c) v[std::size_t(c)] = std::int8_t(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) v[std::size_t(c)] = std::int8_t(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) v[std::size_t(c)] = std::int8_t(c - 'A' + 10);
  return v;
}
constexpr std::array<std::int8_t, 256> hex_values = make_hex_values();

inline int hexval(char c) { return hex_values[std::uint8_t(c)]; }
inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

bool all_blank(std::string_view t) {
  for (char c : t) {
    if (!is_blank(c)) return false;
  }
  return true;
}

std::string_view trim_right(std::string_view t) {
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return t;
}

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  return trim_right(t);
}

// Hex digits at the start of t: their value, and how many (0 when none, or
// when more than 16).
std::size_t hex_number(std::string_view t, std::uint64_t& value) {
  std::size_t n = 0;
  value = 0;
  while (n < t.size() && hexval(t[n]) >= 0) {
    if (n == 16) return 0;
    value = value * 16 + std::uint64_t(hexval(t[n]));
    ++n;
  }
  return n;
}

// An address as the dumps with addresses write it: eight hex digits, or
// more without a 0 before them (past 4 GiB).
bool written_address(std::size_t digits, char first) { return digits == 8 || (digits > 8 && first != '0'); }

inline int hex_pair(const char* p) {
  const int hi = hexval(p[0]), lo = hexval(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// A hex cell at t[at]: two digits, then a blank or the end of the line.
inline bool cell_at(std::string_view t, std::size_t at) {
  return at + 2 <= t.size() && hex_pair(t.data() + at) >= 0 && (at + 2 == t.size() || t[at + 2] == ' ');
}

// The terminal columns of a text column: a UTF-8 character as wide as a
// terminal shows it, every byte that starts none one column, and a
// character cut off at the end none.
std::size_t columns(std::string_view t) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(t.data());
  std::size_t cols = 0;
  for (std::size_t i = 0; i < t.size();) {
    if (p[i] < 0x80) {
      ++cols;
      ++i;
      continue;
    }
    const unicode::Sequence s = unicode::sequence_at(p + i, t.size() - i);
    if (s.cut) break;
    cols += s.length > 0 ? std::size_t(s.width) : 1;
    i += s.length > 0 ? std::size_t(s.length) : 1;
  }
  return cols;
}

bool any_high(std::string_view t) {
  for (char c : t) {
    if (std::uint8_t(c) >= 0x80) return true;
  }
  return false;
}

// The line without its colour: every ESC [ ... m taken out, and an escape
// cut off by the end of the line too. False when there is no memory.
bool without_colour(std::string_view t, Buffer& scratch, std::string_view& out) {
  out = t;
  if (t.find('\x1b') == std::string_view::npos) return true;
  scratch.clear();
  if (!scratch.reserve(t.size())) return false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\x1b' && (i + 1 == t.size() || t[i + 1] == '[')) {
      std::size_t j = i + 2;
      while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == ';')) ++j;
      if (j >= t.size()) break;  // cut in the middle of the escape
      if (t[j] == 'm') {
        i = j;
        continue;
      }
    }
    scratch.data[scratch.size++] = std::uint8_t(t[i]);
  }
  out = std::string_view(scratch.chars(), scratch.size);
  return true;
}

constexpr unsigned bit(DumpFormat f) { return 1u << unsigned(f); }
constexpr unsigned address_formats = bit(DumpFormat::hex) | bit(DumpFormat::xxd) | bit(DumpFormat::hexdump);

std::string_view upper_word(std::string_view w, char (&buf)[8]) {
  if (w.size() > sizeof buf) return {};
  for (std::size_t i = 0; i < w.size(); ++i) buf[i] = char(w[i] >= 'a' && w[i] <= 'z' ? w[i] - 32 : w[i]);
  return std::string_view(buf, w.size());
}

// The code of an assembler line: after an optional label, without the
// comment.
std::string_view assembly_code(std::string_view t) {
  std::string_view code = trim(sub(t, 0, t.find(';')));
  const std::size_t colon = code.find(':');
  if (colon != std::string_view::npos && colon > 0 && sub(code, 0, colon).find_first_of(" \t") == std::string_view::npos) {
    code = trim(sub(code, colon + 1));
  }
  return code;
}

// The number forms a listing's directive takes (a bit per Number), from the
// rows of the source formats; 0 for a word that is no data directive. Sets
// octal when one of its assemblers reads a leading 0 as octal.
unsigned directive_forms(std::string_view code, bool* octal = nullptr) {
  char word[8], directive[8];
  const std::string_view w = upper_word(sub(code, 0, code.find_first_of(" \t")), word);
  unsigned forms = 0;
  for (const SourceRow& row : source_rows()) {
    if (!row.directive.empty() && !w.empty() && upper_word(row.directive, directive) == w) {
      forms |= 1u << unsigned(row.number);
      if (octal != nullptr && row.octal_zero) *octal = true;
    }
  }
  return forms;
}

bool is_data_directive(std::string_view code) { return directive_forms(code) != 0; }

// A line of a listing that defines a symbol: NAME EQU 17, NAME: EQU 17,
// NAME = 17, .equ NAME, 17 or .set NAME, 17.
bool symbol_definition(std::string_view code) {
  char word[8];
  const std::string_view first = upper_word(sub(code, 0, code.find_first_of(" \t")), word);
  if (first == ".EQU" || first == ".SET" || first == "EQU") return true;  // EQU after a label
  // An identifier, then = or EQU.
  std::size_t n = 0;
  while (n < code.size() && ((code[n] >= 'a' && code[n] <= 'z') || (code[n] >= 'A' && code[n] <= 'Z') ||
                             code[n] == '_' || code[n] == '.' || (n > 0 && code[n] >= '0' && code[n] <= '9'))) {
    ++n;
  }
  if (n == 0) return false;
  const std::string_view rest = trim(sub(code, n));
  return (!rest.empty() && rest[0] == '=' && (rest.size() == 1 || rest[1] != '=')) ||
         upper_word(sub(rest, 0, rest.find_first_of(" \t")), word) == "EQU";
}

// A listing's number, read as the assemblers of its directive read it: hex
// in one of the forms the directive takes (a bit per Number), H after it
// and a digit first, or 0x or $ before it; or decimal, where a leading 0
// makes no octal number of another value when one of them reads it as
// octal. Empty, or why not.
std::string_view listing_number(std::string_view item, unsigned forms, bool octal, std::uint8_t& byte) {
  const std::string_view other =
      forms == 1u << unsigned(Number::h_suffix) ? "not a byte: hex digits and H" : "not a byte in this directive's form";
  std::uint64_t v = 0;
  std::size_t digits = 0, marks = 1;
  Number form = Number::c_hex;
  if (item.size() > 1 && item[0] == '$') {
    form = Number::dollar;
    digits = hex_number(sub(item, 1), v);
  } else if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
    marks = 2;
    digits = hex_number(sub(item, 2), v);
  } else if (item.size() > 1 && (item.back() == 'H' || item.back() == 'h')) {
    form = Number::h_suffix;
    digits = hex_number(sub(item, 0, item.size() - 1), v);
    // A letter first makes it a symbol.
    if (digits + 1 == item.size() && (item[0] < '0' || item[0] > '9')) return "not a byte: hex digits and H, the first a digit";
  } else {
    for (char c : item) {
      if (c < '0' || c > '9' || v > 0xff) return other;
      v = v * 10 + unsigned(c - '0');
    }
    if (item.empty() || v > 0xff) return other;
    if (octal && item.size() > 1 && item[0] == '0' && v >= 8) {
      return "a number with a leading 0, octal to some of its assemblers and decimal to others";
    }
    byte = std::uint8_t(v);
    return {};
  }
  if (digits == 0 || digits + marks != item.size() || v > 0xff || (forms & (1u << unsigned(form))) == 0) return other;
  byte = std::uint8_t(v);
  return {};
}

// Blank-separated hex digits alone, where every group that a blank ends
// holds whole bytes (a group at the end of the line may go on in the next).
bool plain_shape(std::string_view t) {
  std::size_t run = 0, digits = 0;
  for (char c : t) {
    if (is_blank(c)) {
      if (run % 2 != 0) return false;
      run = 0;
      continue;
    }
    if (hexval(c) < 0) return false;
    ++run;
    ++digits;
  }
  return digits > 0;
}

// The formats a line (colour taken out) can belong to; an address alone
// ends a hexdump -C dump, and never begins one.
unsigned formats_of(std::string_view line, bool first) {
  const std::string_view t = trim_right(line);
  const std::string_view s = trim(t);
  if (s == "*") return address_formats;
  unsigned kinds = 0;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits >= 8) {
    const std::string_view rest = sub(t, digits);
    const bool written = written_address(digits, t[0]);
    if (rest.rfind(": ", 0) == 0) kinds |= bit(DumpFormat::xxd);
    if (written && ((rest.empty() && !first) || (rest.rfind("  ", 0) == 0 && cell_at(rest, 2)))) {
      kinds |= bit(DumpFormat::hexdump);
    }
    if (written && !rest.empty() && rest[0] == ' ' && cell_at(rest, 1)) kinds |= bit(DumpFormat::hex);
  }
  if (plain_shape(t)) kinds |= bit(DumpFormat::plain);
  static constexpr std::string_view c_starts[] = {"/*",      "//",     "{",     "= {",      "unsigned ", "static ",
                                                  "const ",  "char ",  "uint8_t ", "0x",    "0X",        "#",
                                                  "alignas", "_Alignas", "__attribute__"};
  for (std::string_view start : c_starts) {
    if (s.rfind(start, 0) == 0) kinds |= bit(DumpFormat::c);
  }
  if (s.find("[] =") != std::string_view::npos || s.find("] = {") != std::string_view::npos || s == "=" ||
      (!s.empty() && s[0] == '"')) {
    kinds |= bit(DumpFormat::c);
  }
  if (!s.empty() && s[0] == ';') kinds |= bit(DumpFormat::assembly);
  if (s == ";") kinds |= bit(DumpFormat::c);  // the end of a declaration too
  const std::string_view code = assembly_code(s);
  if (is_data_directive(code) || (code.empty() && !s.empty() && s.back() == ':') ||
      (!code.empty() && symbol_definition(code) && code.find(';') == std::string_view::npos &&
       code.find('[') == std::string_view::npos)) {
    kinds |= bit(DumpFormat::assembly);
  }
  // A comment alone, as GNU as writes one too.
  if (s.rfind("/*", 0) == 0 && s.find("*/") == s.size() - 2) kinds |= bit(DumpFormat::assembly);
  return kinds;
}

// The k-th of the text columns this program writes (without colour): each
// encoding's raw and UTF-8 columns where they are its own, then the ASCII
// column, the same in every encoding. False past the last.
bool style_at(int k, LineStyle& s) {
  s.color = false;
  for (const text::EncodingRow& e : text::encodings()) {
    for (const TextColumn c : {TextColumn::raw, TextColumn::utf8}) {
      if (text::shown_column(e, c) != c || k-- > 0) continue;
      s.encoding = &e;
      s.text = c;
      return true;
    }
  }
  s.encoding = &text::encoding(Encoding::raw);
  s.text = TextColumn::ascii;
  return k == 0;
}

int style_count() {
  LineStyle s;
  int n = 0;
  while (style_at(n, s)) ++n;
  return n;
}

// The widest line whose text column is worth rendering.
constexpr std::size_t widest_rendered = 32767;

}  // namespace

bool dump_format_named(std::string_view name, DumpFormat& format) {
  static constexpr std::pair<std::string_view, DumpFormat> names[] = {
      {"hex", DumpFormat::hex},   {"c", DumpFormat::c},         {"asm", DumpFormat::assembly},
      {"xxd", DumpFormat::xxd},   {"plain", DumpFormat::plain}, {"hexdump", DumpFormat::hexdump}};
  for (const auto& [n, f] : names) {
    if (n == name) {
      format = f;
      return true;
    }
  }
  return false;
}

std::string_view dump_format_title(DumpFormat format) {
  switch (format) {
    case DumpFormat::hex: return "a hex dump";
    case DumpFormat::c: return "a C initializer";
    case DumpFormat::assembly: return "an assembler listing";
    case DumpFormat::xxd: return "an xxd dump";
    case DumpFormat::plain: return "plain hex";
    case DumpFormat::hexdump: return "a hexdump -C dump";
    case DumpFormat::detect: break;
  }
  return "a dump";
}

DumpParser::DumpParser(DumpFormat format) : format_(format) {}

DumpLine& DumpParser::add(Decided& out, DumpLine::Kind kind) {
  DumpLine& d = out.line[out.count < Decided::most ? out.count++ : Decided::most - 1];
  d = DumpLine{};
  d.kind = kind;
  d.number = number_;
  return d;
}

// The bytes are copied out: they may lie in the line being read.
DumpLine& DumpParser::add_data(Decided& out, const std::uint8_t* bytes, std::size_t size) {
  const std::size_t at = out_bytes_.size;
  if (!out_bytes_.append(bytes, size)) return add(out, DumpLine::no_memory);
  DumpLine& d = add(out, DumpLine::data);
  d.size = size;
  d.offset = at;
  return d;
}

void DumpParser::fail(Decided& out, std::string_view why) { add(out, DumpLine::error).why = why; }

namespace {

// Points each data line at its bytes, and stops the list at its first
// error: nothing after one is read.
void settle_bytes(Decided& d, const Buffer& bytes, bool& failed) {
  for (int i = 0; i < d.count; ++i) {
    DumpLine& l = d.line[i];
    if (l.kind == DumpLine::error || l.kind == DumpLine::no_memory) {
      d.count = i + 1;
      failed = true;
      return;
    }
    if (l.kind == DumpLine::data) l.bytes = bytes.data + l.offset;
  }
}

}  // namespace

bool DumpParser::bulk16() const { return format_ == DumpFormat::hex && width_ == 16 && pending_ < 0; }

void DumpParser::took(std::size_t count) { number_ += count; }

const Decided& DumpParser::line(std::string_view text) {
  Decided& out = out_;
  out.count = 0;
  out_bytes_.clear();
  if (failed_) return out;
  if (format_ == DumpFormat::detect) {
    std::string_view t;
    if (!without_colour(text, scratch_, t)) {
      add(out, DumpLine::no_memory);
    } else if (all_blank(t) && held_lines_ == 0) {
      ++number_;  // nothing to tell from yet
    } else if (!held_.append(text.data(), text.size()) || !held_.append("\n", 1)) {
      add(out, DumpLine::no_memory);
    } else {
      ++held_lines_;
      const unsigned kinds = all_blank(t) ? ~0u : formats_of(t, held_lines_ == 1);
      const unsigned narrowed = held_lines_ == 1 ? kinds : candidates_ & kinds;
      hex_seen_ = hex_seen_ || (kinds != ~0u && (kinds & bit(DumpFormat::hex)));
      if (held_lines_ == 1 && kinds == 0) {
        ++number_;
        fail(out, "not a dump of a kind this program reads");
      } else if (narrowed == 0) {
        decide_format(out);  // this line is read, and refused, as that format
      } else {
        candidates_ = narrowed;
        // Plain hex waits for more lines: a hex line among them makes the
        // others hex lines gone wrong.
        const bool settled = (candidates_ & (candidates_ - 1)) == 0 && candidates_ != bit(DumpFormat::plain);
        if (settled || held_lines_ >= held_most) decide_format(out);
      }
    }
  } else {
    parse(text, out);
  }
  settle_bytes(out, out_bytes_, failed_);
  return out;
}

// The best of the formats the held lines allow, then the held lines read
// as that format.
void DumpParser::decide_format(Decided& out) {
  static constexpr DumpFormat order[] = {DumpFormat::c,       DumpFormat::assembly, DumpFormat::hex,
                                         DumpFormat::xxd,     DumpFormat::hexdump,  DumpFormat::plain};
  format_ = DumpFormat::detect;
  for (DumpFormat f : order) {
    if (candidates_ & bit(f)) {
      format_ = f;
      break;
    }
  }
  if (format_ == DumpFormat::detect || (format_ == DumpFormat::plain && hex_seen_)) {
    format_ = hex_seen_ ? DumpFormat::hex : DumpFormat::plain;
  }
  std::string_view held(held_.chars(), held_.size);
  while (!held.empty()) {
    const std::size_t nl = held.find('\n');
    parse(sub(held, 0, nl), out);
    held.remove_prefix(nl + 1);
  }
  held_.clear();
  held_lines_ = 0;
}

const Decided& DumpParser::piece(std::string_view text, bool last) {
  Decided& out = out_;
  out.count = 0;
  out_bytes_.clear();
  if (failed_) return out;
  if (format_ == DumpFormat::detect) {
    // Only plain hex has lines this long.
    if (formats_of(text, held_lines_ == 0) == bit(DumpFormat::plain) && (held_lines_ == 0 || (candidates_ & bit(DumpFormat::plain)))) {
      candidates_ = bit(DumpFormat::plain);
    }
    if (held_lines_ > 0 || candidates_ != 0) decide_format(out);
  }
  if (!in_piece_) ++number_;
  if (format_ != DumpFormat::plain) {
    fail(out, "line too long");
  } else {
    plain_text(text, last, out);
  }
  in_piece_ = !last;
  settle_bytes(out, out_bytes_, failed_);
  return out;
}

const Decided& DumpParser::finish() {
  Decided& out = out_;
  out.count = 0;
  out_bytes_.clear();
  if (failed_) return out;
  if (format_ == DumpFormat::detect && held_lines_ > 0) decide_format(out);
  release(true, out);
  const bool unfinished = (format_ == DumpFormat::plain && half_ >= 0) ||
                          (format_ == DumpFormat::c && (in_comment_ || in_braces_));
  if (unfinished) fail(out, "the dump ends in the middle of a byte, a comment or an initializer");
  settle_bytes(out, out_bytes_, failed_);
  return out;
}

void DumpParser::parse(std::string_view text, Decided& out) {
  ++number_;
  switch (format_) {
    case DumpFormat::hex: return hex_line(text, out);
    case DumpFormat::xxd: return xxd_line(text, out);
    case DumpFormat::hexdump: return hexdump_line(text, out);
    case DumpFormat::plain: return plain_text(text, true, out);
    case DumpFormat::c: return c_line(text, out);
    case DumpFormat::assembly: return assembly_line(text, out);
    case DumpFormat::detect: break;
  }
  fail(out, "not a dump of a kind this program reads");
}

// ---------------------------------------------------------------------------
// This program's hex lines.
//
// A line is the address, a blank, W slots of three bytes (a cell "hl " for
// each of its n bytes, then blanks for the rest of a short line), and a text
// column of W positions. A line read back may have lost its end anywhere
// (cut, or blanks taken off), and its cells may have been edited beside the
// old text column. So of the C cells at its start, the first n are its
// bytes for one n of these readings:
//   n = C       its cells end where the line does, or a full line's text
//               column follows them, or a short line's blank slots and then
//               its text column;
//   n < C       a full line of width n whose text column begins with
//               something that looks like cells, and renders its bytes;
//   n = C + 1   a last cell cut after its first digit: an error.
// The reading taken is the one the width of the lines before allows; or the
// line's one reading, where its text column renders its bytes; or the one
// whose bytes reach the next line's address; or the one the width a later
// line shows allows (a line waits for it, one at a time); or, where the dump
// ends, the one whose text column renders all its bytes. A reading whose
// text column does not render all its bytes never reaches past the next
// line's address. A line that none of them settles is an error.

namespace {

constexpr std::string_view too_wide = "more text after the cells than the line has bytes";
constexpr std::string_view not_width = "the cells do not fill a line as wide as the lines before";
constexpr std::string_view cut_short = "the last cell is cut short";
constexpr std::string_view cannot_tell = "cannot tell where the hex cells end and the text column begins";

// Whether a dump of width w has a line of n of the cells: a full line
// holds w and its text column; a short one fewer, then a blank slot for
// each missing cell before its text column; one cut short, fewer than w.
bool fits_width(std::size_t n, const DumpParser::Shape& s, std::size_t w) {
  if (n > s.cells) return n <= w;
  if (n >= w || n < s.cells) return n == w;
  const std::size_t blanks = 3 * (w - n);
  return s.rest_empty || (s.lead_blanks >= blanks && s.rest_cols - blanks <= n);
}

// Whether a reading leaves the line's end open: no text column after it.
bool open_end(const DumpParser::Reading* readings, int count) {
  for (int i = 0; i < count; ++i) {
    if (readings[i].text == 0) return true;
  }
  return false;
}

// The one reading whose text column says at least level, or -1.
int sole(const DumpParser::Reading* readings, int count, int level) {
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (readings[i].text < level) continue;
    if (found >= 0) return -1;
    found = i;
  }
  return found;
}

}  // namespace

void DumpParser::hex_line(std::string_view raw, Decided& out) {
  if (all_blank(raw)) return;
  std::string_view t;
  if (!without_colour(raw, scratch_, t)) {
    add(out, DumpLine::no_memory);
    return;
  }
  if (!t.empty() && t.back() == '\r') t.remove_suffix(1);
  const std::size_t untrimmed = t.size();
  t = trim_right(t);
  const std::size_t trimmed = t.size();
  if (trim(t) == "*") {
    if (pending_ >= 0) {
      held_line_[pending_].star = true;
      held_line_[pending_].star_number = number_;
    } else {
      add(out, DumpLine::repeat);
    }
    return;
  }
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  std::string_view why;
  if (digits == 0 || (digits < t.size() && t[digits] != ' ')) {
    why = "no address at the start of the line";
  } else if (!written_address(digits, t[0])) {
    why = "no address of eight hex digits at the start of the line";
  }
  if (digits == t.size()) t = std::string_view();  // an address alone
  const std::string_view r = t.empty() ? t : sub(t, digits + 1);
  std::size_t cells = 0;
  while (why.empty() && cell_at(r, 3 * cells)) ++cells;
  if (why.empty() && cells == 0) why = "no hex cell after the address";
  if (!why.empty()) {
    release(false, out);
    return fail(out, why);
  }
  if (pending_ >= 0) by_address(address, out);
  if (out.count > 0 && out.line[out.count - 1].kind == DumpLine::error) return;

  const std::string_view rest = sub(r, std::min(r.size(), 3 * cells));
  Shape shape;
  shape.cells = cells;
  shape.rest_empty = rest.empty();
  shape.rest_cols = any_high(rest) ? columns(rest) : rest.size();
  shape.lead_blanks = std::min(rest.find_first_not_of(' '), rest.size());
  // Nothing at all after the cells, not even the blanks of padding.
  shape.bare = rest.empty() && untrimmed <= digits + 1 + 3 * cells;
  // The narrowest text column the line can have: its bytes, or its
  // terminal columns when it holds UTF-8; and the blanks at its end.
  trailing_ = untrimmed - trimmed;
  std::size_t shown = r.size();
  if (any_high(rest)) shown = std::min(shown, 3 * cells + columns(rest));
  shown += trailing_;
  const std::size_t low = std::max<std::size_t>(1, (shown + 3) / 4);
  HeldLine& h = held_line_[waiting_ == 0 ? 1 : 0];
  if (!cells_.reserve(cells + 1) || !h.bytes.reserve(cells + 1)) {
    release(false, out);
    add(out, DumpLine::no_memory);
    return;
  }
  for (std::size_t i = 0; i < cells; ++i) cells_.data[i] = std::uint8_t(hex_pair(r.data() + 3 * i));
  h.bytes.assign(cells_.data, cells);
  h.number = number_;
  h.address = address;
  h.shape = shape;
  h.star = false;
  h.count = 0;

  // The readings the line's shape and the width allow, widest first.
  bool shaped = false, too_many = false;
  auto keep = [&](std::size_t n, int text, int w) {
    shaped = true;
    if (width_ > 0 && !fits_width(n, shape, std::size_t(width_))) return;
    if (h.count == readings_most) too_many = true;
    if (h.count < readings_most) h.readings[h.count++] = Reading{n, text, w};
  };
  if (rest.size() == 1 && hexval(rest[0]) >= 0) keep(cells + 1, 0, 0);
  // All the cells, where nothing could hide more of them: a line as wide as
  // the dump, or text no wider than the line's text column.
  if (rest.empty() || std::size_t(width_) == cells || shape.rest_cols - 3 * (shape.lead_blanks / 3) <= cells) {
    int w = 0;
    const int text = evidence(cells, true, rest, &w);
    keep(cells, text, w);
  }
  for (std::size_t n = cells; n-- > low;) {
    int w = 0;
    const std::string_view text = sub(r, 3 * n);
    const int e = quick_match(n, text) ? evidence(n, false, text, &w) : -1;
    if (e > 0) keep(n, e, w);
  }

  // Taken now: the one reading the width allows, or the one reading, whose
  // text column renders its bytes; else it waits for the next address.
  std::string_view refusal;
  if (h.count == 0) {
    refusal = shaped && width_ > 0 ? not_width : too_wide;
  } else if (too_many) {
    refusal = cannot_tell;
  } else if (h.count == 1 && (width_ > 0 || h.readings[0].text > 0)) {
    learn(h, 0, false);
    flush_waiting(out);
    return emit(h, 0, {}, out);
  } else {
    pending_ = waiting_ == 0 ? 1 : 0;
    return;
  }
  flush_waiting(out);
  fail(out, refusal);
}

// What the text column says of n of the line's cells (all: every cell, so
// that blank slots may come first): 3 or 2 it renders them all (2 with the
// blanks the line ends with), 1 as far as it goes (the line's width in
// *w), 0 there is none, -1 it shows other bytes.
int DumpParser::evidence(std::size_t n, bool all, std::string_view text, int* w) {
  if (n > widest_rendered) return 0;
  if (text.empty()) {
    // Blanks alone after the blank of the last cell: the blank slots and
    // the text column of a line of width (blanks + 3n) / 4, if its bytes
    // show as blanks.
    const std::size_t blanks = trailing_ - 1, width = (blanks + 3 * n) / 4;
    if (!all || trailing_ < 2 || (blanks + 3 * n) % 4 != 0 || width < n || width > widest_rendered ||
        !render_.reserve(longest_styled_line(int(width))) || !all_blank(text_column(cells_.data, n, width, style_hint_))) {
      return 0;
    }
    *w = int(width);
    return 2;
  }
  if (all && text[0] == ' ') {
    // A full line whose text column begins with a blank, or a short one:
    // blank slots, then the text column of a wider line.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    int best = 0;
    for (std::size_t width = n; width <= n + first / 3 && width <= widest_rendered && best < 3; ++width) {
      const int e = renders(cells_.data, n, width, sub(text, 3 * (width - n)));
      if (e > best) {
        best = e;
        *w = int(width);
      }
    }
    return best > 0 ? best : -1;
  }
  const int e = renders(cells_.data, n, n, text);
  *w = int(n);
  return e > 0 ? e : -1;
}

// A first look at whether the text column after n cells could show the
// line's first bytes: printable ASCII shows as itself in every column.
bool DumpParser::quick_match(std::size_t n, std::string_view text) const {
  const std::size_t k = std::min<std::size_t>(text.size(), 4);
  for (std::size_t i = 0; i < k && i < n; ++i) {
    const std::uint8_t b = cells_.data[i];
    if (b >= 0x20 && b < 0x7f && char(b) != text[i]) return false;
    if (b >= 0x7f) return true;  // columns differ from here on
  }
  return true;
}

// The text column of n bytes in a line of width w in the style s, made in
// render_ (room for the line reserved).
std::string_view DumpParser::text_column(const std::uint8_t* bytes, std::size_t n, std::size_t w, int s) {
  LineStyle style;
  style_at(s, style);
  char* const o = reinterpret_cast<char*>(render_.data);
  const char* const end = styled_line(o, bytes, int(n), int(w), 0, style);
  return std::string_view(o + 9 + 3 * w, std::size_t(end - o) - 10 - 3 * w);
}

// Whether text is the text column of n bytes in a line of width w, in one
// of the columns this program writes: 3 all of it, 2 all of it with the
// blanks the line ends with (the last bytes' own, or a cell's), 1 as far as
// it goes, 0 not.
int DumpParser::renders(const std::uint8_t* bytes, std::size_t n, std::size_t w, std::string_view text) {
  if (n == 0 || n > w || w > widest_rendered) return 0;
  if (!render_.reserve(longest_styled_line(int(w)))) return 0;
  int best = 0, best_style = 0;
  const int styles = style_count();
  for (int k = 0; k < styles && best < 3; ++k) {
    const int s = (style_hint_ + k) % styles;
    const std::string_view column = text_column(bytes, n, w, s);
    if (sub(column, 0, text.size()) != text) continue;
    const std::size_t own = column.size() - (w - n);  // without a short line's padding
    const int e = own <= text.size() ? 3 : own <= text.size() + trailing_ ? 2 : 1;
    if (e > best) {
      best = e;
      best_style = s;
    }
  }
  if (best > 0) style_hint_ = best_style;
  return best;
}

// The line pending, now that the next line's address is known: the one
// reading whose bytes reach it is taken; else the line waits for the width
// a later line shows, one line at a time.
void DumpParser::by_address(std::uint64_t next_address, Decided& out) {
  HeldLine& p = held_line_[pending_];
  std::string_view why;
  const int r = reaching(p, next_address, why);
  if (r < 0 && why.empty()) {
    flush_waiting(out);
    waiting_ = pending_;
    pending_ = -1;
    return;
  }
  if (r >= 0) learn(p, r, true);
  flush_waiting(out);
  emit(p, r, why, out);
  pending_ = -1;
}

// The reading of a held line whose bytes reach the next address, or -1:
// why says when none can.
int DumpParser::reaching(HeldLine& h, std::uint64_t next_address, std::string_view& why) {
  if (next_address <= h.address) return -1;
  const std::uint64_t step = next_address - h.address;
  int found = -1, matches = 0;
  for (int i = 0; i < h.count; ++i) {
    const std::size_t n = h.readings[i].n;
    if (h.star ? step % n == 0 && step / n >= 2 : step == n) {
      found = i;
      ++matches;
    }
  }
  if (matches == 1) return found;
  if (matches > 1) {
    why = cannot_tell;
    return -1;
  }
  // A reading whose text column does not render all its bytes cannot
  // reach past the next line's address: its last cells may as well be a
  // text column whose line was edited.
  int kept = 0;
  for (int i = 0; i < h.count; ++i) {
    if (h.readings[i].n <= step || h.readings[i].text >= 2) h.readings[kept++] = h.readings[i];
  }
  h.count = kept;
  if (kept == 0) why = "the next line's address does not follow from this line's cells";
  return -1;
}

// A held line's reading by the width, when the dump has shown one; else by
// its text column, or as the one reading its shape allows; -1 and why when
// none. Where the dump ends (at_end), a text column that renders all the
// bytes of a reading, without the blanks the line ends with, settles it.
int DumpParser::decide(const HeldLine& h, bool at_end, std::string_view& why) const {
  const Reading* const rs = h.readings;
  int take = -1;
  why = cannot_tell;
  if (width_ > 0) {
    int fits = 0;
    for (int i = 0; i < h.count; ++i) {
      if (fits_width(rs[i].n, h.shape, std::size_t(width_))) {
        take = i;
        ++fits;
      }
    }
    if (fits != 1) take = -1;
    if (fits == 0) why = not_width;
  } else {
    // A text column that renders the bytes, where no other reading leaves
    // the line's end open; or the one reading the line allows.
    const bool open = open_end(rs, h.count);
    const int full = sole(rs, h.count, 3), rendered = sole(rs, h.count, 1);
    take = at_end && full >= 0 ? full : rendered >= 0 && !open ? rendered : h.count == 1 ? 0 : -1;
  }
  for (int i = 0; i < h.count && take < 0; ++i) {
    if (rs[i].n > h.shape.cells && why == cannot_tell) why = cut_short;
  }
  return take;
}

// The width a reading's text column renders at is the dump's; so is that of
// a line with a text column that the next line's address follows (by_step).
void DumpParser::learn(const HeldLine& h, int reading, bool by_step) {
  const Reading& rd = h.readings[reading];
  if (rd.text > 0) width_ = rd.width;
  if (rd.text < 0 && by_step && !h.star) width_ = int(std::min<std::size_t>(rd.n, INT32_MAX));
}

// The line that waits for the width, decided as it stands.
void DumpParser::flush_waiting(Decided& out) {
  if (waiting_ < 0) return;
  HeldLine& h = held_line_[waiting_];
  std::string_view why;
  const int r = decide(h, false, why);
  if (r >= 0) learn(h, r, false);
  emit(h, r, why, out);
  waiting_ = -1;
}

// Every held line, decided as it stands: where the dump ends, or before a
// line that cannot be read.
void DumpParser::release(bool at_end, Decided& out) {
  std::string_view why;
  int r = -1;
  if (pending_ >= 0) {
    const HeldLine& h = held_line_[pending_];
    r = decide(h, at_end, why);
    // A reading taken over one that leaves the line's end open shows no width.
    if (r >= 0 && !(at_end && open_end(h.readings, h.count))) learn(h, r, false);
  }
  flush_waiting(out);
  if (pending_ >= 0) emit(held_line_[pending_], r, why, out);
  pending_ = -1;
}

// A held line as its reading, and the "*" after it; or refused.
void DumpParser::emit(const HeldLine& h, int reading, std::string_view why, Decided& out) {
  const std::size_t saved = number_;
  number_ = h.number;
  if (reading < 0 || h.readings[reading].n > h.shape.cells) {
    fail(out, reading < 0 ? why : cut_short);
  } else {
    const std::size_t n = h.readings[reading].n;
    DumpLine& d = add_data(out, h.bytes.data, n);
    if (d.kind == DumpLine::data) {
      d.has_address = true;
      d.address = h.address;
      // A line as wide as the others has lost nothing.
      d.bare = n == h.shape.cells && h.shape.bare && (width_ == 0 || n < std::size_t(width_));
      if (h.star) {
        number_ = h.star_number;
        add(out, DumpLine::repeat);
      }
    }
  }
  number_ = saved;
}

// ---------------------------------------------------------------------------
// The peers' dumps.

// A line of the peers' dumps as far as its address: false when that is all
// there is to it (a blank line or "*"), or no room for its bytes.
bool DumpParser::peer_line(std::string_view& t, Decided& out) {
  if (all_blank(t)) return false;
  t = trim_right(t);
  if (trim(t) == "*") {
    add(out, DumpLine::repeat);
    peer_star_ = true;
    return false;
  }
  if (!cells_.reserve(t.size() / 2 + 1)) {
    add(out, DumpLine::no_memory);
    return false;
  }
  return true;
}

// bare: no text column. The widest line with one gives the dump's width.
void DumpParser::add_peer_data(Decided& out, std::size_t n, std::uint64_t address, bool bare) {
  DumpLine& d = add_data(out, cells_.data, n);
  if (d.kind != DumpLine::data) return;
  d.has_address = true;
  d.address = address;
  if (!bare && n > std::size_t(width_)) width_ = int(std::min<std::size_t>(n, INT32_MAX));
  d.bare = bare && (width_ == 0 || n < std::size_t(width_));
}

// Address and ": ", then groups of hex digits with a blank between them, up
// to two blanks before the text column, which shows a character for each
// byte and starts in the same column on every line.
void DumpParser::xxd_line(std::string_view t, Decided& out) {
  if (!peer_line(t, out)) return;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0 || sub(t, digits, 2) != ": ") return fail(out, "no address and ': ' at the start of the line");
  std::size_t n = 0, i = digits + 2;
  while (i < t.size()) {
    if (t[i] == ' ') {
      if (i + 1 >= t.size() || t[i + 1] == ' ') break;  // the text column follows
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < t.size() && hexval(t[i + run]) >= 0) ++run;
    if (i + run < t.size() && t[i + run] != ' ') return fail(out, "not a pair of hex digits");
    if (run % 2 != 0) return fail(out, "a byte's two hex digits cut apart");
    for (std::size_t k = 0; k < run; k += 2) cells_.data[n++] = std::uint8_t(hex_pair(t.data() + i + k));
    i += run;
  }
  const std::string_view after = sub(t, std::min(i, t.size()));
  const bool bare = all_blank(after);
  if (!bare) {
    if (trim(after).size() > n) return fail(out, "more text after the hex digits than the line has bytes");
    // Where the hex digits end and the text column begins, after ": ".
    const std::size_t hex_end = i - digits - 2, text_at = i + after.find_first_not_of(' ') - digits - 2;
    if (text_column_ == 0) {
      text_column_ = text_at;
    } else if (hex_end + 2 > text_column_) {
      return fail(out, "the text column is not where the lines before have it");
    }
  }
  add_peer_data(out, n, address, bare);
}

// Address, two blanks, cells with one more blank after the eighth, then the
// text column between bars, a character for each cell; an address alone
// ends the dump where its bytes end.
void DumpParser::hexdump_line(std::string_view t, Decided& out) {
  if (!peer_line(t, out)) return;
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0) return fail(out, "no address at the start of the line");
  if (!written_address(digits, t[0])) return fail(out, "no address of eight hex digits at the start of the line");
  if (all_blank(sub(t, digits))) {
    if (peer_lines_ && !peer_star_ && address != peer_end_) {
      return fail(out, "the closing address is not where the bytes end: is a line cut short?");
    }
    DumpLine& d = add(out, DumpLine::end);
    d.has_address = true;
    d.address = address;
    return;
  }
  std::size_t n = 0, i = digits;
  while (i < t.size() && t[i] != '|') {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    // Sixteen cells, two blanks after the address and one more after the
    // eighth: the text column's bar comes after the 50 columns they take.
    if (n == 16 || i >= digits + 50) return fail(out, "a cell where the text column begins");
    std::size_t run = 0;
    while (i + run < t.size() && hexval(t[i + run]) >= 0) ++run;
    if (run == 1 && i + 1 == t.size()) return fail(out, "a byte's two hex digits cut apart");
    if (run != 2 || (i + 2 < t.size() && t[i + 2] != ' ')) return fail(out, "not a pair of hex digits");
    cells_.data[n++] = std::uint8_t(hex_pair(t.data() + i));
    i += 2;
  }
  if (i < t.size()) {
    std::string_view text = sub(t, i + 1);
    const bool closed = !text.empty() && text.back() == '|';
    if (closed) text.remove_suffix(1);
    if (closed ? text.size() != n : text.size() > n) {
      return fail(out, "the text column does not hold one character for each cell");
    }
  }
  add_peer_data(out, n, address, i >= t.size());
  peer_lines_ = true;
  peer_star_ = false;
  peer_end_ = address + n;
}

// Hex digits and blanks alone; a byte's two digits may stand on two lines,
// but never on both sides of a blank.
void DumpParser::plain_text(std::string_view t, bool, Decided& out) {
  if (!cells_.reserve(t.size() / 2 + 1)) {
    add(out, DumpLine::no_memory);
    return;
  }
  std::size_t n = 0;
  for (char c : t) {
    if (is_blank(c)) {
      if (half_ >= 0) return fail(out, "a byte's two hex digits split by a blank");
      continue;
    }
    const int v = hexval(c);
    if (v < 0) return fail(out, "not a hex digit");
    if (half_ < 0) {
      half_ = v;
    } else {
      cells_.data[n++] = std::uint8_t(half_ * 16 + v);
      half_ = -1;
    }
  }
  if (n > 0) add_data(out, cells_.data, n);
}

// ---------------------------------------------------------------------------
// Source text.

namespace {

// The address a C comment gives: "0x.." alone (the /C header), or "... from
// 0x.." at its end (the comment of a whole declaration).
bool comment_address(std::string_view body, std::uint64_t& address) {
  body = trim(body);
  const std::size_t from = body.rfind("from 0x");
  const std::size_t at = body.rfind("0x", 0) == 0 ? 0 : from == std::string_view::npos ? from : from + 5;
  if (at == std::string_view::npos || (at == 0 && body.size() <= 2 && from == std::string_view::npos)) return false;
  const std::string_view digits = sub(body, at + 2);
  return !digits.empty() && hex_number(digits, address) == digits.size();
}

// The bytes of a string literal that starts at t[i] (a '"'), with every
// escape of C; i moves past it. Null, or why not.
const char* string_literal(std::string_view t, std::size_t& i, Buffer& bytes) {
  ++i;
  while (i < t.size()) {
    const char c = t[i++];
    if (c == '"') return nullptr;
    if (c != '\\') {
      bytes.data[bytes.size++] = std::uint8_t(c);
      continue;
    }
    if (i >= t.size()) break;
    const char e = t[i++];
    unsigned v = 0;
    switch (e) {
      case 'a': v = 7; break;
      case 'b': v = 8; break;
      case 't': v = 9; break;
      case 'n': v = 10; break;
      case 'v': v = 11; break;
      case 'f': v = 12; break;
      case 'r': v = 13; break;
      case '\\': case '\'': case '"': case '?': v = std::uint8_t(e); break;
      case 'x': {
        std::size_t k = 0;
        while (i < t.size() && hexval(t[i]) >= 0) {
          v = v * 16 + unsigned(hexval(t[i++]));
          if (v > 0xff) return "an escape past 0xff in a string literal";
          ++k;
        }
        if (k == 0) return "\\x without hex digits in a string literal";
        break;
      }
      default:
        if (e < '0' || e > '7') return "an escape C does not know in a string literal";
        v = unsigned(e - '0');
        for (int k = 0; k < 2 && i < t.size() && t[i] >= '0' && t[i] <= '7'; ++k) v = v * 8 + unsigned(t[i++] - '0');
        if (v > 0xff) return "an escape past 0xff in a string literal";
        break;
    }
    bytes.data[bytes.size++] = std::uint8_t(v);
  }
  return "a string literal not closed on its line";
}

}  // namespace

// Elements 0x.. and string literals between the braces, string literals as
// the initializer of an array, comments, and the declarations around the
// initializer outside them; a line of elements alone
// is data wherever it stands (xxd -i of standard input has no braces). Of a
// preprocessor conditional only the first branch is read. A comment with an
// address outside the braces gives that of the first byte after it.
void DumpParser::c_line(std::string_view t, Decided& out) {
  const std::string_view directive = in_comment_ ? std::string_view() : trim(t);
  if (!directive.empty() && directive[0] == '#') {
    const std::string_view word = sub(trim(sub(directive, 1)), 0, trim(sub(directive, 1)).find_first_of(" \t("));
    if (word == "if" || word == "ifdef" || word == "ifndef") {
      ++pp_depth_;
    } else if ((word == "elif" || word == "else") && skip_from_ == 0 && pp_depth_ > 0) {
      skip_from_ = pp_depth_;  // the first branch is read, the others not
    } else if (word == "endif" && pp_depth_ > 0) {
      if (skip_from_ == pp_depth_) skip_from_ = 0;
      --pp_depth_;
    }
    return;
  }
  if (skip_from_ != 0) return;
  // The code of the line, comments taken out; string literals kept whole.
  scratch_.clear();
  if (!scratch_.reserve(t.size() + 1)) {
    add(out, DumpLine::no_memory);
    return;
  }
  for (std::size_t i = 0; i < t.size();) {
    if (in_comment_) {
      const std::size_t close = t.find("*/", i);
      if (close == std::string_view::npos) break;
      in_comment_ = false;
      i = close + 2;
      continue;
    }
    if (t[i] == '"') {
      const std::size_t begin = i++;
      while (i < t.size() && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
      i = std::min(i + 1, t.size());
      std::memcpy(scratch_.data + scratch_.size, t.data() + begin, i - begin);
      scratch_.size += i - begin;
      continue;
    }
    if (holds_at(t, i, "//")) break;
    if (holds_at(t, i, "/*")) {
      const std::size_t close = t.find("*/", i + 2);
      std::uint64_t address = 0;
      if (!in_braces_ &&
          comment_address(sub(t, i + 2, close == std::string_view::npos ? std::string_view::npos : close - i - 2),
                          address)) {
        has_header_ = true;
        header_address_ = address;
      }
      if (close == std::string_view::npos) {
        in_comment_ = true;
        break;
      }
      scratch_.data[scratch_.size++] = ' ';
      i = close + 2;
      continue;
    }
    scratch_.data[scratch_.size++] = std::uint8_t(t[i++]);
  }
  const std::string_view code(scratch_.chars(), scratch_.size);

  // A line of elements alone: "0x.." with blanks and commas between them.
  bool elements_only = !in_braces_;
  bool any = false;
  for (std::size_t i = 0; elements_only && i < code.size();) {
    if (is_blank(code[i]) || code[i] == ',' || code[i] == '}' || code[i] == ';') {
      ++i;
      continue;
    }
    std::uint64_t v = 0;
    const std::size_t digits =
        holds_at(code, i, "0x") || holds_at(code, i, "0X") ? hex_number(sub(code, i + 2), v) : 0;
    if (digits == 0 || digits > 2) elements_only = false;
    any = true;
    i += 2 + digits;
  }
  const bool reading_elements = in_braces_ || (elements_only && any);
  // An assembler's line is no C, though it would pass as a declaration.
  if (!in_braces_ && is_data_directive(trim(code))) return fail(out, "an assembler's data line, not C");

  if (!cells_.reserve(code.size() + 1)) {
    add(out, DumpLine::no_memory);
    return;
  }
  cells_.size = 0;
  bool inside = reading_elements;
  for (std::size_t i = 0; i < code.size();) {
    const char c = code[i];
    if (c == '"') {
      // Data between the braces, or as the initializer of an array; any
      // other literal (an attribute's, another declaration's) is passed over.
      if (inside || (parens_ == 0 && assigned_ && (array_ || !declared_))) {
        if (const char* why = string_literal(code, i, cells_)) return fail(out, why);
      } else {
        for (++i; i < code.size() && code[i] != '"';) i += code[i] == '\\' ? 2 : 1;
        i = std::min(i + 1, code.size());
      }
      continue;
    }
    if (!inside) {
      if (c == '{') {
        inside = in_braces_ = true;
      } else if (c == '(') {
        ++parens_;
      } else if (c == ')') {
        parens_ -= parens_ > 0;
      } else if (parens_ == 0 && c == ';') {
        assigned_ = array_ = declared_ = false;
      } else if (parens_ == 0 && !assigned_) {
        assigned_ = c == '=';
        array_ = array_ || c == ']';
        declared_ = declared_ || (!is_blank(c) && c != '=');
      }
      ++i;
      continue;
    }
    if (is_blank(c) || c == ',') {
      ++i;
      continue;
    }
    if (c == '}') {
      inside = in_braces_ = false;
      ++i;
      continue;
    }
    if (!holds_at(code, i, "0x") && !holds_at(code, i, "0X")) return fail(out, "not an element 0x..");
    std::uint64_t v = 0;
    const std::size_t digits = hex_number(sub(code, i + 2), v);
    if (digits == 0 || v > 0xff) return fail(out, "not a byte: more than two hex digits, or none");
    cells_.data[cells_.size++] = std::uint8_t(v);
    i += 2 + digits;
  }
  if (cells_.size == 0) return;
  DumpLine& d = add_data(out, cells_.data, cells_.size);
  if (d.kind == DumpLine::data && has_header_) {
    d.has_address = true;
    d.address = header_address_;
    has_header_ = false;
  }
}

// A data directive of one of the listings (DEFB, DB, .byte, .db, dc.b),
// after an optional label, then numbers in that directive's form, a comma
// between them; a comment after ';'. Labels and symbol definitions are
// passed over. A line that holds nothing but a comment with an address
// (; 7H, ; $7, ; 0x7, /* 0x7 */) gives the address of the first byte after it.
void DumpParser::assembly_line(std::string_view t, Decided& out) {
  const std::string_view s = trim(t);
  const bool semicolon = !s.empty() && s[0] == ';';
  const bool c_comment = s.rfind("/*", 0) == 0 && s.size() >= 4 && sub(s, s.size() - 2) == "*/";
  if (semicolon || c_comment) {
    // The number forms of the headers, $7, 0x7 or 7H; an address may pass 0xff.
    std::string_view digits = semicolon ? trim(sub(s, 1)) : trim(sub(s, 2, s.size() - 4));
    if (!digits.empty() && digits[0] == '$') {
      digits.remove_prefix(1);
    } else if (digits.rfind("0x", 0) == 0) {
      digits.remove_prefix(2);
    } else if (!digits.empty() && (digits.back() == 'H' || digits.back() == 'h')) {
      digits.remove_suffix(1);
    } else {
      digits = std::string_view();
    }
    std::uint64_t address = 0;
    if (!digits.empty() && hex_number(digits, address) == digits.size()) {
      header_address_ = address;
      has_header_ = true;
    }
    return;
  }
  const std::string_view code = assembly_code(t);
  if (code.empty() || symbol_definition(code)) return;
  bool octal = false;
  const unsigned forms = directive_forms(code, &octal);
  if (forms == 0) return fail(out, "not a data line: DB, DEFB, .byte, .db or dc.b");
  const std::size_t end_of_word = code.find_first_of(" \t");
  if (end_of_word == std::string_view::npos) return fail(out, "no number after the directive");
  if (!cells_.reserve(code.size() / 2 + 1)) {
    add(out, DumpLine::no_memory);
    return;
  }
  std::size_t n = 0;
  std::string_view list = sub(code, end_of_word);
  const std::size_t comment_at = list.find("/*");
  if (comment_at != std::string_view::npos) list = sub(list, 0, comment_at);
  for (;;) {
    const std::string_view item = trim(sub(list, 0, list.find(',')));
    if (const std::string_view why = listing_number(item, forms, octal, cells_.data[n]); !why.empty()) {
      return fail(out, why);
    }
    ++n;
    const std::size_t comma = list.find(',');
    if (comma == std::string_view::npos) break;
    list = sub(list, comma + 1);
  }
  DumpLine& d = add_data(out, cells_.data, n);
  if (d.kind == DumpLine::data && has_header_) {
    d.has_address = true;
    d.address = header_address_;
    has_header_ = false;
  }
}

}  // namespace klimp
