#include "reverse/c_lines.h"

#include <algorithm>
#include <cstring>

#include "reverse/line_text.h"
#include "reverse/listing_lines.h"

namespace klimp {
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

// The byte of an escape of C whose backslash is before t[i]; i moves past
// it. Null, or why not.
const char* escape(std::string_view t, std::size_t& i, std::uint8_t& byte) {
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
      while (i < t.size() && hex_value(t[i]) >= 0) {
        v = v * 16 + unsigned(hex_value(t[i++]));
        if (v > 0xff) return "an escape past 0xff";
        ++k;
      }
      if (k == 0) return "\\x without hex digits";
      break;
    }
    default:
      if (e < '0' || e > '7') return "an escape C does not know";
      v = unsigned(e - '0');
      for (int k = 0; k < 2 && i < t.size() && t[i] >= '0' && t[i] <= '7'; ++k) v = v * 8 + unsigned(t[i++] - '0');
      if (v > 0xff) return "an escape past 0xff";
      break;
  }
  byte = std::uint8_t(v);
  return nullptr;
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
    if (const char* why = escape(t, i, bytes.data[bytes.size++])) return why;
  }
  return "a string literal not closed on its line";
}

// The byte of a character constant that starts at t[i] (a '\''), one
// character or escape; i moves past it. Null, or why not.
const char* character_constant(std::string_view t, std::size_t& i, std::uint8_t& byte) {
  ++i;
  if (i >= t.size() || t[i] == '\'') return "an empty character constant";
  if (t[i] == '\\') {
    if (++i >= t.size()) return "a character constant not closed on its line";
    if (const char* why = escape(t, i, byte)) return why;
  } else {
    byte = std::uint8_t(t[i++]);
  }
  if (i >= t.size() || t[i] != '\'') return "a character constant of more than one character, or not closed";
  ++i;
  return nullptr;
}

// A number of C (0x.., octal after a 0, or decimal) that starts at t[i],
// which must be a byte; i moves past it. Null, or why not.
const char* c_number(std::string_view t, std::size_t& i, std::uint8_t& byte) {
  std::uint64_t v = 0;
  if (holds_at(t, i, "0x") || holds_at(t, i, "0X")) {
    const std::size_t digits = hex_number(sub(t, i + 2), v);
    if (digits == 0 || v > 0xff) return "not a byte: more than two hex digits, or none";
    i += 2 + digits;
  } else {
    const bool octal = t[i] == '0';
    for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
      if (octal && t[i] > '7') return "8 or 9 in a number with a leading 0, which C reads as octal";
      v = v * (octal ? 8 : 10) + unsigned(t[i] - '0');
      if (v > 0xff) return "not a byte: more than 255";
    }
  }
  if (i < t.size() && !is_blank(t[i]) && t[i] != ',' && t[i] != '}') return "not an element: a number or a character constant";
  byte = std::uint8_t(v);
  return nullptr;
}

}  // namespace

bool c_shaped(std::string_view s) {
  static constexpr std::string_view starts[] = {"/*",      "//",     "{",     "= {",      "unsigned ", "static ",
                                                "const ",  "char ",  "uint8_t ", "0x",    "0X",        "#",
                                                "alignas", "_Alignas", "__attribute__"};
  for (std::string_view start : starts) {
    if (s.rfind(start, 0) == 0) return true;
  }
  return s.find("[] =") != std::string_view::npos || s.find("] = {") != std::string_view::npos || s == "=" ||
         (!s.empty() && s[0] == '"') || s == ";";  // the end of a declaration too
}

// Elements 0x.. and string literals between the braces, string literals as
// the initializer of an array, comments, and the declarations around the
// initializer outside them; a line of elements alone is data wherever it
// stands (xxd -i of standard input has no braces). Of a preprocessor
// conditional only the first branch is read. A comment with an address
// outside the braces gives that of the first byte after it.
void CLines::line(std::string_view t, Lines& out) {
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
    out.add(DumpLine::no_memory);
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
    if (t[i] == '"' || t[i] == '\'') {
      const char quote = t[i];
      const std::size_t begin = i++;
      while (i < t.size() && t[i] != quote) i += t[i] == '\\' ? 2 : 1;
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
  if (!in_braces_ && is_data_directive(trim(code))) return out.fail("an assembler's data line, not C");

  if (!cells_.reserve(code.size() + 1)) {
    out.add(DumpLine::no_memory);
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
        if (const char* why = string_literal(code, i, cells_)) return out.fail(why);
      } else {
        for (++i; i < code.size() && code[i] != '"';) i += code[i] == '\\' ? 2 : 1;
        i = std::min(i + 1, code.size());
      }
      continue;
    }
    if (!inside) {
      if (c == '\'') {  // another declaration's character constant
        for (++i; i < code.size() && code[i] != '\'';) i += code[i] == '\\' ? 2 : 1;
        i = std::min(i + 1, code.size());
        continue;
      }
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
    // An element: a number or a character constant.
    const char* why = c == '\''                  ? character_constant(code, i, cells_.data[cells_.size])
                      : c >= '0' && c <= '9' ? c_number(code, i, cells_.data[cells_.size])
                                             : "not an element: a number or a character constant";
    if (why != nullptr) return out.fail(why);
    ++cells_.size;
  }
  if (cells_.size == 0) return;
  DumpLine& d = out.add_data(cells_.data, cells_.size);
  if (d.kind == DumpLine::data && has_header_) {
    d.has_address = true;
    d.address = header_address_;
    has_header_ = false;
  }
}

}  // namespace klimp
