// The text of a dump's lines as every reader takes it: blanks, hex digits
// and cells, addresses as the dumps with addresses write them, the terminal
// columns of a text column, and colour taken out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "base/hex.h"
#include "base/text.h"

namespace klimp {

inline bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool all_blank(std::string_view t);
std::string_view trim_right(std::string_view t);
std::string_view trim(std::string_view t);

// Hex digits at the start of t: their value, and how many (0 when none, or
// when more than 16).
std::size_t hex_number(std::string_view t, std::uint64_t& value);

// An address as the dumps with addresses write it: eight hex digits, or
// more without a 0 before them (past 4 GiB).
inline bool written_address(std::size_t digits, char first) { return digits == 8 || (digits > 8 && first != '0'); }

// The byte of two hex digits at p, or -1.
inline int hex_pair(const char* p) {
  const int hi = hex_value(p[0]), lo = hex_value(p[1]);
  return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// A hex cell at t[at]: two digits, then a blank or the end of the line.
inline bool cell_at(std::string_view t, std::size_t at) {
  return at + 2 <= t.size() && hex_pair(t.data() + at) >= 0 && (at + 2 == t.size() || t[at + 2] == ' ');
}

// The terminal columns of a text column: a UTF-8 character as wide as a
// terminal shows it, every byte that starts none one column, and a
// character cut off at the end none.
std::size_t columns(std::string_view t);
bool any_high(std::string_view t);

// The line without its colour: every ESC [ ... m taken out, and an escape
// cut off by the end of the line too. False when there is no memory.
bool without_colour(std::string_view t, Buffer& scratch, std::string_view& out);

}  // namespace klimp
