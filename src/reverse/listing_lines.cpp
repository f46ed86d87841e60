#include "reverse/listing_lines.h"

#include "reverse/line_text.h"
#include "source/source_format.h"

namespace klimp {
namespace {

std::string_view upper_word(std::string_view w, char (&buf)[8]) {
  if (w.size() > sizeof buf) return {};
  for (std::size_t i = 0; i < w.size(); ++i) buf[i] = char(w[i] >= 'a' && w[i] <= 'z' ? w[i] - 32 : w[i]);
  return std::string_view(buf, w.size());
}

// Where s first holds what outside quotes, or npos.
std::size_t unquoted(std::string_view s, std::string_view what) {
  char quote = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (quote != 0) {
      if (s[i] == quote) quote = 0;
    } else if (s[i] == '\'' || s[i] == '"') {
      quote = s[i];
    } else if (holds_at(s, i, what)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The code of an assembler line: after an optional label, without the
// comment.
std::string_view assembly_code(std::string_view t) {
  std::string_view code = trim(sub(t, 0, unquoted(t, ";")));
  const std::size_t colon = code.find(':');
  if (colon != std::string_view::npos && colon > 0 && sub(code, 0, colon).find_first_of(" \t") == std::string_view::npos) {
    code = trim(sub(code, colon + 1));
  }
  return code;
}

// The number forms a listing's directive takes (a bit per Number), from the
// rows of the source formats; 0 for a word that is no data directive. Sets
// octal when one of its assemblers reads a leading 0 as octal.
unsigned directive_forms(std::string_view code, bool* octal, unsigned* quoted = nullptr) {
  char word[8], directive[8];
  const std::string_view w = upper_word(sub(code, 0, code.find_first_of(" \t")), word);
  unsigned forms = 0;
  if (quoted != nullptr) *quoted = ~0u;
  for (const SourceRow& row : source_rows()) {
    if (!row.directive.empty() && !w.empty() && upper_word(row.directive, directive) == w) {
      forms |= 1u << unsigned(row.number);
      if (octal != nullptr && row.octal_zero) *octal = true;
      if (quoted != nullptr) *quoted &= row.quoted;
    }
  }
  return forms;
}

// The bytes of a quoted item ('A', 'AB', "AB") as every assembler of its
// directive reads them (rules: what they all read alike, a bit per
// Quoted), after n bytes of out; empty, or why not.
std::string_view quoted_bytes(std::string_view item, unsigned rules, std::uint8_t* out, std::size_t& n) {
  const char q = item[0];
  if (q == '"' && (rules & double_quotes) == 0) {
    return "a string in double quotes, which not all the assemblers of this directive read as its characters";
  }
  std::size_t chars = 0, i = 1;
  for (;; ++i) {
    if (i >= item.size()) return "a quote not closed";
    const char c = item[i];
    const auto b = std::uint8_t(c);
    if (c == q) {
      if (q != '\'' || (rules & doubled_quote) == 0 || i + 1 >= item.size() || item[i + 1] != '\'') break;
      ++i;  // '' is one quote
    } else if (!((b >= 0x20 && b <= 0x7e && c != '\\') || (c == '\\' && q == '\'' && (rules & backslash_plain)) ||
                 (b >= 0x80 && (rules & high_bytes)))) {
      return "a character between quotes that not all the assemblers of this directive read as itself";
    }
    out[n++] = b;
    ++chars;
  }
  if (i + 1 != item.size()) return "more after the closing quote";
  if (chars == 0) return "nothing between the quotes";
  if (chars > 1 && q == '\'' && (rules & single_string) == 0) {
    return "more than one character between quotes, which not all the assemblers of this directive read as a string";
  }
  return {};
}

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

}  // namespace

bool is_data_directive(std::string_view code) { return directive_forms(code, nullptr) != 0; }

bool listing_shaped(std::string_view s) {
  const std::string_view code = assembly_code(s);
  return (!s.empty() && s[0] == ';') || is_data_directive(code) || (code.empty() && !s.empty() && s.back() == ':') ||
         (!code.empty() && symbol_definition(code) && code.find(';') == std::string_view::npos &&
          code.find('[') == std::string_view::npos) ||
         // A comment alone, as GNU as writes one too.
         (s.rfind("/*", 0) == 0 && s.find("*/") == s.size() - 2);
}

// A data directive of one of the listings (DEFB, DB, .byte, .db, dc.b),
// after an optional label, then numbers in that directive's form, a comma
// between them; a comment after ';'. Labels and symbol definitions are
// passed over. A line that holds nothing but a comment with an address
// (; 7H, ; $7, ; 0x7, /* 0x7 */) gives the address of the first byte after it.
void ListingLines::line(std::string_view t, Lines& out) {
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
  unsigned quoted = 0;
  const unsigned forms = directive_forms(code, &octal, &quoted);
  if (forms == 0) return out.fail("not a data line: DB, DEFB, .byte, .db or dc.b");
  const std::size_t end_of_word = code.find_first_of(" \t");
  if (end_of_word == std::string_view::npos) return out.fail("no number after the directive");
  if (!cells_.reserve(code.size() + 1)) {
    out.add(DumpLine::no_memory);
    return;
  }
  std::size_t n = 0;
  std::string_view list = sub(code, end_of_word);
  const std::size_t comment_at = unquoted(list, "/*");
  if (comment_at != std::string_view::npos) list = sub(list, 0, comment_at);
  for (;;) {
    const std::size_t comma = unquoted(list, ",");
    const std::string_view item = trim(sub(list, 0, comma));
    const std::string_view why = !item.empty() && (item[0] == '\'' || item[0] == '"')
                                     ? quoted_bytes(item, quoted, cells_.data, n)
                                     : listing_number(item, forms, octal, cells_.data[n++]);
    if (!why.empty()) return out.fail(why);
    if (comma == std::string_view::npos) break;
    list = sub(list, comma + 1);
  }
  DumpLine& d = out.add_data(cells_.data, n);
  if (d.kind == DumpLine::data && has_header_) {
    d.has_address = true;
    d.address = header_address_;
    has_header_ = false;
  }
}

}  // namespace klimp
