#include "reverse.h"

#include <array>

#include "sjis.h"
#include "sjis_table.h"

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

std::string_view trim(std::string_view t) {
  while (!t.empty() && is_blank(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_blank(t.back())) t.remove_suffix(1);
  return t;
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

// Two hex digits at p as a byte, or -1.
inline int hex_pair(const char* p) {
  const int hi = hexval(p[0]), lo = hexval(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

DumpLine error(std::string_view why) {
  DumpLine d;
  d.kind = DumpLine::error;
  d.why = why;
  return d;
}

DumpLine data_at(std::uint64_t address) {
  DumpLine d;
  d.kind = DumpLine::data;
  d.has_address = true;
  d.address = address;
  return d;
}

DumpLine of_kind(DumpLine::Kind kind) {
  DumpLine d;
  d.kind = kind;
  return d;
}

// The terminal columns of a text column: UTF-8 characters as wide as this
// program writes them, and every byte that is no UTF-8 (a raw text column)
// one column.
struct Widths {
  // Code points of the two-byte characters shown one column wide.
  std::array<std::uint64_t, 1024> narrow{};  // a bit per code point below 0x10000
  Widths() {
    for (int k = 0; k < sjis_table::leads * sjis_table::trails; ++k) {
      if ((sjis_table::narrow[k / 64] >> (k % 64)) & 1) {
        const unsigned cp = sjis_table::code[k];
        narrow[cp / 64] |= std::uint64_t(1) << (cp % 64);
      }
    }
  }
  int of(unsigned cp) const {
    if (cp < 0x80 || (cp >= 0xff61 && cp <= 0xff9f)) return 1;
    return ((narrow[cp / 64] >> (cp % 64)) & 1) ? 1 : 2;
  }
};

std::size_t columns(std::string_view t) {
  static const Widths widths;
  std::size_t cols = 0;
  for (std::size_t i = 0; i < t.size();) {
    const auto b = std::uint8_t(t[i]);
    if (b < 0x80) {
      ++cols;
      ++i;
      continue;
    }
    // A two- or three-byte sequence, else one column for the byte.
    const std::size_t len = b >= 0xc2 && b < 0xe0 ? 2 : b >= 0xe0 && b < 0xf0 ? 3 : 0;
    bool valid = len > 0 && i + len <= t.size();
    unsigned cp = len == 2 ? b & 0x1fu : b & 0x0fu;
    for (std::size_t k = 1; valid && k < len; ++k) {
      const auto c = std::uint8_t(t[i + k]);
      valid = (c & 0xc0) == 0x80;
      cp = (cp << 6) | (c & 0x3fu);
    }
    if (valid && len == 3 && cp < 0x800) valid = false;
    if (!valid) {
      ++cols;
      ++i;
      continue;
    }
    cols += std::size_t(widths.of(cp));
    i += len;
  }
  return cols;
}

// The line without its colour: every ESC [ ... m taken out.
std::string_view without_colour(std::string_view t, std::string& scratch) {
  if (t.find('\x1b') == std::string_view::npos) return t;
  scratch.clear();
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\x1b' && i + 1 < t.size() && t[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < t.size() && ((t[j] >= '0' && t[j] <= '9') || t[j] == ';')) ++j;
      if (j < t.size() && t[j] == 'm') {
        i = j;
        continue;
      }
    }
    scratch += t[i];
  }
  return scratch;
}

DumpFormat detect(std::string_view line) {
  std::string scratch;
  const std::string_view t = without_colour(line, scratch);
  // The dumps that begin with an address.
  std::uint64_t v = 0;
  const std::size_t digits = hex_number(t, v);
  if (digits > 0 && digits < t.size()) {
    const std::string_view rest = t.substr(digits);
    if (rest.rfind(": ", 0) == 0) return DumpFormat::xxd;
    if (rest.size() >= 4 && rest.rfind("  ", 0) == 0 && hex_pair(rest.data() + 2) >= 0) return DumpFormat::hexdump;
    if (rest.size() >= 4 && rest[0] == ' ' && (hex_pair(rest.data() + 1) >= 0 || rest.substr(1, 3) == "   ") &&
        rest[3] == ' ') {
      return DumpFormat::hex;
    }
  }
  const std::string_view s = trim(t);
  static constexpr std::string_view c_starts[] = {"/*", "//", "{", "= {", "unsigned ", "static ", "const ", "char ",
                                                  "uint8_t ", "0x"};
  for (std::string_view start : c_starts) {
    if (s.rfind(start, 0) == 0) return DumpFormat::c;
  }
  if (s.find("[] =") != std::string_view::npos) return DumpFormat::c;
  if (s[0] == ';') return DumpFormat::assembly;
  std::string word(s.substr(0, s.find_first_of(" \t")));
  for (char& c : word) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (word == "DB" || word == "DEFB") return DumpFormat::assembly;
  for (char c : t) {
    if (hexval(c) < 0 && !is_blank(c)) return DumpFormat::detect;
  }
  return DumpFormat::plain;
}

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

DumpLine DumpParser::line(std::string_view text, std::string& bytes) {
  if (format_ == DumpFormat::detect) {
    if (all_blank(text)) return of_kind(DumpLine::skip);
    if (trim(text) == "*") return of_kind(DumpLine::repeat);
    format_ = detect(text);
    if (format_ == DumpFormat::detect) return error("not a dump of a kind this program reads");
  }
  switch (format_) {
    case DumpFormat::hex: return hex_line(text, bytes);
    case DumpFormat::xxd: return xxd_line(text, bytes);
    case DumpFormat::hexdump: return hexdump_line(text, bytes);
    case DumpFormat::plain: return plain_line(text, bytes);
    case DumpFormat::c: return c_line(text, bytes);
    case DumpFormat::assembly: return assembly_line(text, bytes);
    case DumpFormat::detect: break;
  }
  return error("not a dump of a kind this program reads");
}

// Address, a blank, then as many "hl " cells as the line's width, blank
// cells after the last byte of a short line, and a text column as many
// terminal columns wide: that tells the width, whatever the text column.
DumpLine DumpParser::hex_line(std::string_view raw, std::string& bytes) {
  if (all_blank(raw)) return of_kind(DumpLine::skip);
  const std::string_view t = without_colour(raw, scratch_);
  if (trim(t) == "*") return of_kind(DumpLine::repeat);
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0 || digits >= t.size() || t[digits] != ' ') return error("no address at the start of the line");
  const std::string_view rest = t.substr(digits + 1);
  // Cells from the start, then blank cells.
  std::size_t cells = 0, blanks = 0;
  while (3 * cells + 3 <= rest.size() && hex_pair(rest.data() + 3 * cells) >= 0 && rest[3 * cells + 2] == ' ') {
    ++cells;
  }
  while (3 * (cells + blanks) + 3 <= rest.size() && rest.substr(3 * (cells + blanks), 3) == "   ") ++blanks;
  if (cells == 0) return error("no hex cell after the address");
  // The width w whose text column fills w columns after 3 * w bytes of
  // cells: the columns of the rest are 4 * w, counted as UTF-8 or as bytes.
  const std::size_t as_text = columns(rest), as_bytes = rest.size();
  auto fits = [&](std::size_t w) {
    return w > 0 && w <= cells + blanks && (as_text == 4 * w || as_bytes == 4 * w);
  };
  const std::size_t known = std::size_t(width_);
  std::size_t width = 0;
  if (fits(known)) {
    width = known;
  } else if (as_text % 4 == 0 && fits(as_text / 4)) {
    width = as_text / 4;
  } else if (as_bytes % 4 == 0 && fits(as_bytes / 4)) {
    width = as_bytes / 4;
  }
  if (width == 0) {
    // Trailing blanks cut off, or a text column edited: the width seen
    // before, or all the cells there are.
    width = known > 0 && known <= cells ? known : cells;
  }
  const std::size_t n = std::min(width, cells);
  for (std::size_t i = 0; i < n; ++i) bytes += char(hex_pair(rest.data() + 3 * i));
  if (n == width) width_ = int(width);
  return data_at(address);
}

// Address and ": ", then groups of hex digits with a blank between them,
// up to two blanks before the text column.
DumpLine DumpParser::xxd_line(std::string_view t, std::string& bytes) {
  if (all_blank(t)) return of_kind(DumpLine::skip);
  if (trim(t) == "*") return of_kind(DumpLine::repeat);
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0 || t.substr(digits, 2) != ": ") return error("no address and ': ' at the start of the line");
  std::size_t i = digits + 2;
  while (i < t.size()) {
    if (t[i] == ' ') {
      if (i + 1 >= t.size() || t[i + 1] == ' ') break;  // the text column follows
      ++i;
      continue;
    }
    if (i + 1 >= t.size() || hex_pair(t.data() + i) < 0) return error("not a pair of hex digits");
    bytes += char(hex_pair(t.data() + i));
    i += 2;
  }
  return data_at(address);
}

// Address, two blanks, cells with one more blank after the eighth, then
// the text column between bars; an address alone ends the dump.
DumpLine DumpParser::hexdump_line(std::string_view t, std::string& bytes) {
  if (all_blank(t)) return of_kind(DumpLine::skip);
  if (trim(t) == "*") return of_kind(DumpLine::repeat);
  std::uint64_t address = 0;
  const std::size_t digits = hex_number(t, address);
  if (digits == 0) return error("no address at the start of the line");
  if (all_blank(t.substr(digits))) {
    DumpLine d = of_kind(DumpLine::end);
    d.has_address = true;
    d.address = address;
    return d;
  }
  std::size_t i = digits;
  while (i < t.size() && t[i] != '|') {
    if (t[i] == ' ') {
      ++i;
      continue;
    }
    if (i + 1 >= t.size() || hex_pair(t.data() + i) < 0 || (i + 2 < t.size() && t[i + 2] != ' ')) {
      return error("not a pair of hex digits");
    }
    bytes += char(hex_pair(t.data() + i));
    i += 2;
  }
  return data_at(address);
}

// Hex digits and blanks alone; a byte's two digits may stand on two lines.
DumpLine DumpParser::plain_line(std::string_view t, std::string& bytes) {
  for (char c : t) {
    if (is_blank(c)) continue;
    const int v = hexval(c);
    if (v < 0) return error("not a hex digit");
    if (half_ < 0) {
      half_ = v;
    } else {
      bytes += char(half_ * 16 + v);
      half_ = -1;
    }
  }
  return of_kind(bytes.empty() ? DumpLine::skip : DumpLine::data);
}

// Elements 0x.. between the braces; comments, and the declaration around
// the initializer, outside them. "/* 0x.. */" before the data gives the
// address of its first byte.
DumpLine DumpParser::c_line(std::string_view t, std::string& bytes) {
  DumpLine d = of_kind(DumpLine::skip);
  for (std::size_t i = 0; i < t.size();) {
    if (in_comment_) {
      const std::size_t close = t.find("*/", i);
      if (close == std::string_view::npos) return d;
      in_comment_ = false;
      i = close + 2;
      continue;
    }
    if (t.compare(i, 2, "//") == 0) break;
    if (t.compare(i, 2, "/*") == 0) {
      const std::size_t close = t.find("*/", i + 2);
      std::string_view body = t.substr(i + 2, close == std::string_view::npos ? std::string_view::npos : close - i - 2);
      body = trim(body);
      std::uint64_t address = 0;
      if (!seen_header_ && !in_braces_ && body.size() > 2 && body.rfind("0x", 0) == 0 &&
          hex_number(body.substr(2), address) == body.size() - 2) {
        seen_header_ = true;
        header_address_ = address;
        has_header_ = true;
      }
      if (close == std::string_view::npos) {
        in_comment_ = true;
        return d;
      }
      i = close + 2;
      continue;
    }
    const char c = t[i];
    if (!in_braces_) {
      if (c == '{') in_braces_ = true;
      ++i;
      continue;
    }
    if (is_blank(c) || c == ',') {
      ++i;
      continue;
    }
    if (c == '}') {
      in_braces_ = false;
      ++i;
      continue;
    }
    if (t.compare(i, 2, "0x") != 0 && t.compare(i, 2, "0X") != 0) return error("not an element 0x..");
    std::uint64_t v = 0;
    const std::size_t digits = hex_number(t.substr(i + 2), v);
    if (digits == 0 || v > 0xff) return error("not a byte: more than two hex digits, or none");
    bytes += char(v);
    if (has_header_) {
      d = data_at(header_address_);
      has_header_ = false;
    } else {
      d.kind = DumpLine::data;
    }
    seen_header_ = true;
    i += 2 + digits;
  }
  return d;
}

// DEFB or DB, then numbers with the suffix H, a comma between them; a
// comment after ';'. "; ..H" before the data gives the address of its
// first byte.
DumpLine DumpParser::assembly_line(std::string_view t, std::string& bytes) {
  const std::size_t semicolon = t.find(';');
  std::string_view code = trim(t.substr(0, semicolon));
  if (semicolon != std::string_view::npos && !seen_header_) {
    const std::string_view comment = trim(t.substr(semicolon + 1));
    std::uint64_t address = 0;
    if (comment.size() >= 2 && (comment.back() == 'H' || comment.back() == 'h') &&
        hex_number(comment, address) == comment.size() - 1) {
      header_address_ = address;
      has_header_ = true;
      seen_header_ = true;
    }
  }
  if (code.empty()) return of_kind(DumpLine::skip);
  // An optional label.
  const std::size_t colon = code.find(':');
  if (colon != std::string_view::npos && code.substr(0, colon).find_first_of(" \t") == std::string_view::npos) {
    code = trim(code.substr(colon + 1));
    if (code.empty()) return of_kind(DumpLine::skip);
  }
  const std::size_t end_of_word = code.find_first_of(" \t");
  std::string directive(code.substr(0, end_of_word));
  for (char& c : directive) c = char(c >= 'a' && c <= 'z' ? c - 32 : c);
  if (directive != "DB" && directive != "DEFB") return error("not a DB or DEFB line");
  if (end_of_word == std::string_view::npos) return error("no number after the directive");
  std::string_view list = code.substr(end_of_word);
  for (;;) {
    const std::string_view item = trim(list.substr(0, list.find(',')));
    std::uint64_t v = 0;
    const std::size_t digits = hex_number(item, v);
    if (digits == 0 || digits + 1 != item.size() || (item.back() != 'H' && item.back() != 'h') || v > 0xff) {
      return error("not a byte: hex digits and H");
    }
    bytes += char(v);
    const std::size_t comma = list.find(',');
    if (comma == std::string_view::npos) break;
    list = list.substr(comma + 1);
  }
  seen_header_ = true;
  if (has_header_) {
    has_header_ = false;
    return data_at(header_address_);
  }
  return of_kind(DumpLine::data);
}

}  // namespace klimp
