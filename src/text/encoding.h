// The text column's encodings, one row each: how the bytes of a character
// are found, what a character shows as, which kernels serve the encoding,
// and the names it is known by. The styles of the dump, the command line,
// the terminal and the dump parser all read their encoding from here; a new
// encoding is a row (and, for one of pairs, its table in text/).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "base/settings.h"
#include "text/sjis.h"

namespace klimp::text {

// How the bytes of one character are found.
enum class Form : std::uint8_t {
  single,  // every byte a character of its own
  pairs,   // a lead byte and the byte after it; any other byte alone
  utf8,    // one to four bytes, as UTF-8 says (text/unicode.h)
};

struct EncodingRow {
  Encoding id;
  std::string_view name;     // the canonical name, as messages show it
  std::string_view aliases;  // its other names, blank-separated; any case matches
  Form form;
  // Whether a byte from 0x7f up may show as itself in the raw column: no
  // for ASCII, whose every column is the ASCII one.
  bool high_bytes;
  // The column for a terminal of this character set, and the one --text
  // takes this name for.
  TextColumn terminal_column;
  // pairs: which bytes lead a pair (1), and the table of what a pair, and a
  // byte alone, shows as in the UTF-8 column: a pair at its lead byte's
  // slot * 256 + its trail byte.
  std::array<std::uint8_t, 256> lead{};
  std::array<std::uint8_t, 256> slot{};
  const sjis::Utf8& (*utf8_text)() = nullptr;
  // The kernels that serve it: the hex kernels write its raw column (with
  // their lead-byte column where lead_kernels says so), and the pair
  // kernels its UTF-8 column (they know the Shift-JIS lead bytes).
  bool raw_kernels = false;
  bool lead_kernels = false;
  bool pair_kernels = false;
};

// Every row, in the order of Encoding's values (automatic is none: it picks
// a row for each stretch of the bytes).
std::span<const EncodingRow> encodings();
const EncodingRow& encoding(Encoding id);

// The row with that name or alias, in any case; null for none.
const EncodingRow* encoding_named(std::string_view name);

// What --encoding=name asks for: a row, or auto; false for a name of
// nothing.
bool encoding_choice(std::string_view name, Encoding& encoding);

// The text column --text=name asks for: raw, or the one written in UTF-8 or
// in ASCII, by any of their names; false for another name.
bool text_column_named(std::string_view name, TextColumn& column);

// The canonical names, comma-separated, for messages: of every encoding
// --encoding takes, and of the text columns (none among them).
std::string_view encoding_names();
std::string_view text_column_names();

// The column that shows the bytes when asked is asked for: the UTF-8 column
// of an encoding of single bytes is the ASCII one, and every column of ASCII.
TextColumn shown_column(const EncodingRow& row, TextColumn asked);

}  // namespace klimp::text
