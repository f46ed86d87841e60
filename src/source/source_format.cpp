#include "source/source_format.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "kernel/scalar.h"
#include "kernel/tables.h"
#include "source/words.h"

namespace klimp {
namespace {

// The quoted characters are those that all the assemblers of a row read
// alike, as measured here: pasmo, z80asm and GNU as for Z80 for DEFB (z80asm
// reads escapes, the others not); pasmo and nasm for DB (nasm's '' is a zero,
// pasmo's a quote; "\n" is an escape to pasmo alone); GNU as for x86, Z80 and
// m68k for .byte (no strings, "A" is a symbol); ca65 (no 'AB'); sdas ('AB'
// refused, escapes read); GNU as --mri for dc.b ("A" refused, '' a quote).
//
// The limits of ca65, the Motorola assemblers (Devpac, vasm, AsmOne) and
// sdas are their families' classic ones; newer versions take more. A name
// is as long as leaves room in the line of NAME_len for a count of 20
// digits; nasm holds names of up to 4094 characters, NAME_len's among them.
constexpr SourceRow rows[] = {
    {"c", "\t", "", Number::c_hex, true, "/* ", " */", 0, Symbol::none, words::c, false, Reserved::c, 0,
     "C and C++"},
    {"defb", "\tDEFB\t", "DEFB", Number::h_suffix, false, "; ", "", 0, Symbol::colon_equ, words::defb, true,
     Reserved::none, 0, "the DEFB assemblers", true, "	INCBIN	", false,
     single_char | single_string | double_quotes | high_bytes},
    {"db", "	DB	", "DB", Number::h_suffix, false, "; ", "", 0, Symbol::colon_equ, words::db, true, Reserved::nasm,
     4090, "the DB assemblers", true, "	INCBIN	", true,
     single_char | single_string | double_quotes | backslash_plain | high_bytes},
    {"gas", "	.byte	", ".byte", Number::c_hex, false, "/* ", " */", 0, Symbol::dot_equ, words::z80_registers, true,
     Reserved::none, 0, "GNU as", true, "	.incbin	", true, single_char},
    {"ca65", "	.byte	", ".byte", Number::dollar, false, "; ", "", 255, Symbol::equals, words::ca65, true,
     Reserved::none, 255 - 28, "ca65", false, "	.incbin	", true, single_char | double_quotes},
    {"sdas", "	.db	", ".db", Number::c_hex, false, "; ", "", 128, Symbol::equals, words::z80_registers, true,
     Reserved::none, 128 - 28, "sdas", false, "	.incbin	", true, single_char},
    {"motorola", "	dc.b	", "dc.b", Number::dollar, false, "; ", "", 255, Symbol::column_equ, words::motorola, true,
     Reserved::none, 255 - 30, "the Motorola assemblers", false, "	incbin	", true,
     single_char | single_string | backslash_plain | doubled_quote},
};

inline char* put(char* o, std::string_view s) {
  std::memcpy(o, s.data(), s.size());
  return o + s.size();
}

// The line begun where none is.
char* open_line(char* o, StringLiteral& s) {
  if (s.open) return o;
  s.open = true;
  s.line = kernel::Literal{};
  return put(o, "\t\"");
}

}  // namespace

std::span<const SourceRow> source_rows() { return rows; }

const SourceRow& row_of_mode(int mode) { return rows[mode == 2 ? 1 : mode == 3 ? 2 : 0]; }

const SourceRow* listing_named(std::string_view name) {
  for (std::size_t k = 1; k < std::size(rows); ++k) {
    if (rows[k].name == name) return &rows[k];
  }
  return nullptr;
}

kernel::Listing listing_of(const SourceRow& row) {
  kernel::Listing form;
  std::memcpy(&form.head, row.head.data(), std::min(row.head.size(), sizeof form.head));
  form.head_length = row.head.size();
  form.number = row.number;
  form.comma_after_last = row.comma_after_last;
  // As many bytes a line as the widest numbers leave room for.
  const std::size_t widest = row.number == Number::dollar ? 4 : 5;
  if (row.longest_line != 0) form.most = int((row.longest_line - row.head.size() - 1) / widest);
  return form;
}

char* source_line(char* o, const SourceRow& row, const std::uint8_t* line, int n) {
  return kernel::scalar::listing(o, line, 1, n, listing_of(row));
}

void put_decimal(Sink& out, std::uint64_t v) {
  char digits[24];
  std::size_t k = sizeof digits;
  do {
    digits[--k] = char('0' + v % 10);
    v /= 10;
  } while (v > 0);
  out.put(digits + k, sizeof digits - k);
}

namespace {

void put(Sink& out, std::string_view s) { out.put(s.data(), s.size()); }

void put_number(Sink& out, Number form, std::uint64_t v) {
  char text[24];
  char* o = text;
  if (form == Number::c_hex) o = put(o, "0x");
  if (form == Number::dollar) o = put(o, "$");
  o = put_hex(o, v, 1);
  if (form == Number::h_suffix) *o++ = 'H';
  out.put(text, std::size_t(o - text));
}

}  // namespace

void listing_head(Sink& out, const SourceRow& row, std::uint64_t address, std::string_view name) {
  out.put(row.comment.data(), row.comment.size());
  put_number(out, row.number, address);
  out.put(row.comment_end.data(), row.comment_end.size());
  out.put("\n", 1);
  if (name.empty()) return;
  out.put(name.data(), name.size());
  out.put(":\n", 2);
}

void listing_tail(Sink& out, const SourceRow& row, std::string_view name, std::uint64_t count) {
  static constexpr std::string_view before[] = {"", "", "", "\t.equ\t", ""};
  static constexpr std::string_view between[] = {"", "_len: EQU ", "_len = ", "_len, ", "_len\tEQU\t"};
  const int k = int(row.symbol);
  out.put(before[k].data(), before[k].size());
  out.put(name.data(), name.size());
  out.put(between[k].data(), between[k].size());
  put_decimal(out, count);
  out.put("\n", 1);
}

namespace {

// The bytes of one row, or of part of one.
void row_bytes(Sink& out, StringLiteral& s, const std::uint8_t* p, std::size_t n, kernel::LiteralGroups groups) {
  if (n == 0) return;
  std::size_t i = 0;
  if (s.held_count > 0) {
    i = std::min(n, sizeof s.held - s.held_count);
    std::memcpy(s.held + s.held_count, p, i);
    s.held_count += i;
    if (i == n) return;  // the group, or the byte after it, still to come
    out.cursor = kernel::scalar::literal_group(open_line(out.room(), s), s.held, 16, p[i], s.line);
    s.held_count = 0;
  }
  // Whole groups, each with the byte after it, as many at a time as the
  // buffer has room for; it is written out rather than filled by ever
  // shorter runs.
  constexpr std::size_t group_room = 72 + 64;
  std::size_t whole = (n - i - 1) / 16;
  while (whole > 0) {
    // Room for 64 groups, or for the ones left; first: room() may write out what is there.
    char* const o = open_line(out.room((std::min<std::size_t>(whole, 64) - 1) * group_room), s);
    const std::size_t k = std::min(whole, out.fits(group_room));
    out.cursor = groups(o, p + i, k, s.line);
    i += 16 * k;
    whole -= k;
  }
  std::memcpy(s.held, p + i, n - i);
  s.held_count = n - i;
}

// The held bytes written and the line closed: the next byte is another
// literal's, which an escape cannot reach; an empty literal when nothing
// was written.
void close_piece(Sink& out, StringLiteral& s) {
  char* o = out.room();
  if (s.held_count > 0) o = kernel::scalar::literal_group(open_line(o, s), s.held, s.held_count, 256, s.line);
  o = put(o, s.open ? "\"\n" : "\t\"\"\n");
  out.cursor = o;
  s.open = false;
  s.held_count = 0;
}

}  // namespace

void literal_rows(StringLiteral& s, std::string_view rows, std::uint64_t row) {
  s.rows = rows;
  s.row = rows.empty() ? 0 : row;
  s.row_left = s.row;
}

void listing_include(Sink& out, const SourceRow& row, std::string_view file, bool ranged, std::uint64_t offset,
                     std::uint64_t count) {
  put(out, row.include);
  put(out, "\"");
  put(out, file);
  put(out, "\"");
  if (ranged && row.include_range) {
    put(out, ",");
    put_decimal(out, offset);
    put(out, ",");
    put_decimal(out, count);
  }
  put(out, "\n");
}

void string_bytes(Sink& out, StringLiteral& s, const std::uint8_t* p, std::size_t n, kernel::LiteralGroups groups) {
  // A row ends where its last byte is, the next one begun, though no byte
  // may follow: there are as many rows as whole ones and one more.
  while (s.row > 0 && n >= s.row_left) {
    const std::size_t k = std::size_t(s.row_left);
    row_bytes(out, s, p, k, groups);
    close_piece(out, s);
    put(out, "#if ");
    put(out, s.rows);
    put(out, "\n,\n#endif\n");
    p += k;
    n -= k;
    s.row_left = s.row;
  }
  row_bytes(out, s, p, n, groups);
  s.row_left -= n;
}

void string_end(Sink& out, StringLiteral& s) {
  close_piece(out, s);
  s = StringLiteral{};
}

}  // namespace klimp
