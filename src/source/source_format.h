// Source text for programs: the C initializer as a list of elements or as a
// string literal, the whole declaration around it (--name, --align), and the
// assembler listings. Each form is a row of one table: how its lines start,
// how it writes a byte, what comes between the bytes, what starts a comment
// and how long a line its compiler or assembler takes. The dump parser reads
// the listings back by the same rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/kernel.h"
#include "platform/sink.h"

namespace klimp {

// How a row writes a byte, and an address in its header (h_suffix's
// without the 0 before a digit a to f).
using kernel::Number;

// The character constants in a listing's data line that every assembler of
// a row reads as the bytes of its characters, a bit each. The characters
// between the quotes are printable ASCII but for the quote and '\'.
enum Quoted : unsigned {
  single_char = 1,      // 'A'
  single_string = 2,    // 'AB': as many as a line holds
  double_quotes = 4,    // "A" and "AB"
  backslash_plain = 8,  // '\' between single quotes is itself, no escape
  doubled_quote = 16,   // '' between single quotes is one '
  high_bytes = 32,      // bytes from 0x80 on between quotes are themselves
};

// How a listing defines NAME_len.
enum class Symbol : std::uint8_t {
  none,        // C: the declaration has its own
  colon_equ,   // NAME_len: EQU 17
  equals,      // NAME_len = 17
  dot_equ,     // .equ NAME_len, 17
  column_equ,  // NAME_len EQU 17, the name in the first column
};

// The names a reader keeps for itself by their form.
enum class Reserved : std::uint8_t {
  none,
  c,     // C's and C++'s: _ and a capital letter first, two _ in a row anywhere
  nasm,  // nasm's macros: __ first and last
};

struct SourceRow {
  std::string_view name;       // what --asm calls it; "c" for the C list
  std::string_view head;       // each data line starts with it
  std::string_view directive;  // the directive of a listing's lines; empty for C
  Number number;
  bool comma_after_last;       // C: every element ends with a comma
  std::string_view comment;    // what opens the header comment
  std::string_view comment_end;
  std::size_t longest_line;    // the longest line its reader takes, line end included; 0: no limit
  Symbol symbol;
  // The names that --name may not give: the reader's own words (in any
  // case, for the assemblers), those of a reserved form, and those longer
  // than the longest (0: no limit). The reader, for the messages.
  std::span<const std::string_view> words;
  bool any_case;
  Reserved reserved;
  std::size_t longest_name;
  std::string_view reader;
  bool octal_zero = false;  // one of its assemblers reads a number with a leading 0 as octal
  // --incbin: the directive that includes a file's bytes, and whether it
  // takes an offset and a length after the name (defb: z80asm would pass
  // them over, and pasmo refuses them; db: nasm takes them, pasmo refuses).
  std::string_view include = {};
  bool include_range = false;
  unsigned quoted = 0;      // the quoted characters all its assemblers read as their bytes (Quoted)
};

// Every row: the C list first, then the listings (/A's DEFB and /M's DB
// first of them).
std::span<const SourceRow> source_rows();
// The row of mode 1 to 3: /C, /A or /M.
const SourceRow& row_of_mode(int mode);
// The row --asm names, or null.
const SourceRow* listing_named(std::string_view name);

// The lines of a row's form for the kernels: cut as short as its reader
// needs.
kernel::Listing listing_of(const SourceRow& row);

// One line of n bytes in a row's form; the end of what was written (at
// most kernel::source_line_bytes(n)).
char* source_line(char* o, const SourceRow& row, const std::uint8_t* line, int n);

// v in decimal.
void put_decimal(Sink& out, std::uint64_t v);

// A listing's header comment with the address of its first byte, and with
// a name the label before that byte; its tail, the symbol NAME_len.
void listing_head(Sink& out, const SourceRow& row, std::uint64_t address, std::string_view name);
void listing_tail(Sink& out, const SourceRow& row, std::string_view name, std::uint64_t count);
// --incbin: the line that includes the file by its name: ranged, count
// bytes from offset on (for a row that takes a range), else all of it.
void listing_include(Sink& out, const SourceRow& row, std::string_view file, bool ranged, std::uint64_t offset,
                     std::uint64_t count);

// The C string-literal form: lines of at most 80 bytes, each one literal,
// as kernel::Literal describes them; where rows are asked for, a row of
// row bytes is closed and the lines "#if ROWS", ",", "#endif" follow it,
// ROWS being the preprocessor's condition.
struct StringLiteral {
  bool open = false;  // a line is begun
  kernel::Literal line;
  // The group begun, or a whole one that waits for the byte after it.
  std::uint8_t held[16] = {};
  std::size_t held_count = 0;
  std::string_view rows;      // ROWS; empty: one row of any length
  std::uint64_t row = 0;       // the bytes of a row
  std::uint64_t row_left = 0;  // before the next row begins
};
// Starts the rows of row bytes, or none where rows is empty.
void literal_rows(StringLiteral& s, std::string_view rows, std::uint64_t row);
// Adds n bytes, whole groups of them by groups (a kernel's); up to sixteen
// are held back until the next call or the end.
void string_bytes(Sink& out, StringLiteral& s, const std::uint8_t* p, std::size_t n, kernel::LiteralGroups groups);
// Writes the held bytes and closes the line; an empty literal when nothing
// was written.
void string_end(Sink& out, StringLiteral& s);

}  // namespace klimp
