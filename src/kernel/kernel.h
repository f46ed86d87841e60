// The hex-and-text line is the hot path of a dump: one kernel per
// instruction set formats many full lines at once, and the dispatch picks
// the best one the processor can run, once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace klimp::kernel {

// Writes count full hex-and-text lines of width bytes each, taken one after
// the other from data, the first shown at address, and returns the end of
// what it wrote. The caller sees to it that the addresses keep eight digits
// (address + count * width <= 2^32) and that out has room for the lines and
// 64 bytes more. sjis: the Shift-JIS-aware text column, else the plain one.
using HexLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                           std::uint32_t address, bool sjis);

// The same in colour, 16-byte lines only, with the raw text column or
// (ascii) one with a dot for every byte from 0x7f up; each line takes at most
// 300 bytes.
using ColorLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, std::uint32_t address,
                             bool sjis, bool ascii);

// Reads back as many lines of a 16-byte hex-and-text dump as it can from
// text (size bytes): each 74 bytes long with its line feed, the first shown
// at address (in lowercase, eight digits), each at the one after the line
// before, with sixteen "hl " cells; the text column is not looked at. Writes
// the bytes of at most max_lines of them to out and returns how many.
using UnhexLines = std::size_t (*)(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                                   std::size_t max_lines);

// count C initializer lines of 16 bytes ("\t0x..,...\n"), or DEFB lines
// (DB lines with db), from data; the end of what was written. Each line
// takes at most 100 bytes.
using SourceLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count);
using AsmLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, bool db);

// A C string literal, one per line: printable ASCII as itself but for '\'
// and '"', a '?' right after a '?' as "\?" (no trigraph), the short escapes,
// octal in as few digits as the byte after allows (all three before an octal
// digit). The bytes go in groups of 16, counted from the literal's first; a
// group that would take the line past literal_last_column begins a new one
// ("\"\n\t\"" between them), so that a line holds whole groups. Between
// groups: the line's length so far, its "\t\"" included, and whether the
// byte before was a '?'.
struct Literal {
  int column = 2;
  bool question = false;
};
constexpr int literal_last_column = 78;  // and the closing "\"\n": lines of at most 80 bytes

// groups * 16 bytes of data into an open literal line; data[16 * groups],
// the byte after them, is read too. Each group takes at most 72 bytes of
// out, and 64 more past the end may be written.
using LiteralGroups = char* (*)(char* out, const std::uint8_t* data, std::size_t groups, Literal& s);

// count 16-byte lines with the UTF-8 text column of Shift-JIS: pair holds
// the characters of a lead byte (its row, 0-59) and the byte after it, at
// row * 256 + byte, packed as four bytes, zero where unused and where the
// two are no character. Each line takes at most utf8_line_bytes.
using Utf8Lines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, std::uint32_t address,
                            const std::uint32_t* pair);
constexpr std::size_t utf8_line_bytes = 128;

// count 16-byte hex-and-text lines with the ASCII text column: bytes from
// 0x20 to 0x7e as themselves, every other one a dot. As HexLines.
using AsciiLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, std::uint32_t address);

struct Kernel {
  std::string_view name;
  bool (*supported)();  // whether this processor can run it
  HexLines hex16;       // lines of 16 bytes
  HexLines hex_wide;    // lines of more than 16 bytes
  HexLines hex_narrow;  // lines of 2 to 15 bytes
  HexLines hex1;        // lines of one byte; null: the portable path's
  ColorLines color16;   // coloured lines of 16 bytes; null: the portable path's
  UnhexLines unhex16;   // 16-byte lines read back
  SourceLines c16;      // C lines of 16 bytes; null: the portable path's
  AsmLines asm16;       // DEFB and DB lines of 16 bytes; null: the portable path's
  LiteralGroups literal;  // string literals; null: the portable path's
  Utf8Lines utf8_16;      // UTF-8 text columns of 16-byte lines; null: the portable path's
  AsciiLines ascii16;     // ASCII text columns of 16-byte lines; null: the portable path's
};

// Each instruction set's entry points, in a file of its own; a build for
// another processor has none of them.
namespace ssse3 {
char* hex16(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* hex_wide(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* hex_narrow(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
std::size_t unhex16(const char*, std::size_t, std::uint32_t, std::uint8_t*, std::size_t);
char* ascii16(char*, const std::uint8_t*, std::size_t, std::uint32_t);
char* utf8_16(char*, const std::uint8_t*, std::size_t, std::uint32_t, const std::uint32_t*);
char* c16(char*, const std::uint8_t*, std::size_t);
char* asm16(char*, const std::uint8_t*, std::size_t, bool);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
}  // namespace ssse3
namespace avx2 {
char* hex16(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* ascii16(char*, const std::uint8_t*, std::size_t, std::uint32_t);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
}  // namespace avx2
namespace neon {
char* hex16(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* hex_wide(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
}  // namespace neon
namespace avx512 {
char* hex16(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* hex1(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* ascii16(char*, const std::uint8_t*, std::size_t, std::uint32_t);
char* color16(char*, const std::uint8_t*, std::size_t, std::uint32_t, bool, bool);
char* c16(char*, const std::uint8_t*, std::size_t);
char* asm16(char*, const std::uint8_t*, std::size_t, bool);
char* hex_narrow(char*, const std::uint8_t*, std::size_t, int, std::uint32_t, bool);
char* utf8_16(char*, const std::uint8_t*, std::size_t, std::uint32_t, const std::uint32_t*);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
}  // namespace avx512

// Every kernel of this build, the best first; the last, "scalar", runs on
// any processor and serves every width.
std::span<const Kernel> kernels();
// The best kernel this processor can run, chosen on the first call; the
// environment variable KLIMP_KERNEL may name another one it can run.
const Kernel& best();
// The kernel of that name, or null.
const Kernel* find(std::string_view name);

}  // namespace klimp::kernel
