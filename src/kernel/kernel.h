// The lines of a dump are the hot path: one kernel per instruction set
// writes many full lines at once, and the dispatch picks the best one the
// processor can run, once. Every kernel is a whole table: the portable one
// fills every slot, and each instruction set's replaces the slots it has
// code for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "kernel/view.h"
#include "text/encoding.h"

namespace klimp::kernel {

// The address fields of the lines of one call, each length bytes, the same
// for every line: the digits of each line's address in a base, at least
// eight of them in hex (ten in decimal, eleven in octal), then a blank;
// none at all in base 0. The default, lowercase hex below 4 GiB, costs
// least. A call's lines all have fields of one length, and in that default
// their addresses share the bits from 32 up. Or the view's text of each
// line's field, made before the call (line k's at text + field_room * k,
// field_room bytes of which the first length are the field). A kernel may
// store all field_room bytes of a field and write the rest of the line
// over what follows it.
inline constexpr std::size_t field_room = 32;
struct Addresses {
  std::uint64_t first = 0;     // the first line's address
  const char* text = nullptr;  // else the fields' text
  std::size_t length = 9;      // each field's bytes, with text
  unsigned base = 16;          // 16, 10, 8, or 0 for none
  bool upper = false;          // hex digits in capitals
};

// The fields of the lines after the first lines ones.
inline Addresses after_lines(const Addresses& a, std::size_t lines, int width) {
  return {a.first + lines * std::uint64_t(width), a.text ? a.text + field_room * lines : nullptr, a.length, a.base,
          a.upper};
}

// Each kind of full lines, as a function. It writes count lines of width
// bytes each, taken one after the other from data, each led by its address
// field, and returns the end of what it wrote. Every kernel takes every
// width and both kinds of address field. The caller sees to it that out has
// room for the lines and 64 bytes more.

// Hex-and-text lines with the raw text column; sjis: the Shift-JIS-aware
// one, else the plain one.
using HexLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                           const Addresses& address, bool sjis);

// The same with the ASCII text column: bytes from 0x20 to 0x7e as
// themselves, every other one a dot.
using AsciiLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                             const Addresses& address);

// The same in colour by byte class, with the raw text column or (ascii) the
// ASCII one; a line takes at most color_line_bytes(width).
using ColorLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                             const Addresses& address, bool sjis, bool ascii);

// The same with the UTF-8 text column of an encoding of pairs; a line takes
// at most utf8_line_bytes(width). The vector kernels know the Shift-JIS lead
// bytes alone: they serve the encodings whose pair_kernels says so.
using Utf8Lines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                            const Addresses& address, const text::EncodingRow& encoding);

// How source lines write a byte.
enum class Number : std::uint8_t {
  c_hex,     // 0x4b
  h_suffix,  // 4bH, with a 0 before a digit a to f: 0cdH
  dollar,    // $4b
};

// Lines of numbers: the C list's ("\t0x..,...\n") and the listings' (the
// DEFB and DB lines, GNU as', ca65's, ...). Each line of width bytes is cut
// into lines of at most most numbers (0: no limit; else at least 8): each
// its head, then each byte's number with a comma after it, the last one's
// too where comma_after_last, then a line feed.
struct Listing {
  std::uint64_t head = 0;     // packed as pack() does
  std::size_t head_length = 0;  // at most 8
  Number number = Number::c_hex;
  bool comma_after_last = false;
  int most = 0;
};

// A line of width bytes takes at most source_line_bytes(width).
using ListingLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                               const Listing& form);

// Lines of a view other than the default one (kernel/view.h), with the
// text column the layout names; a line takes at most view_line_bytes.
using ViewLines = char* (*)(char* out, const std::uint8_t* data, std::size_t count, int width,
                            const Addresses& address, const Layout& layout);

// Reads back as many lines of a 16-byte hex-and-text dump as it can from
// text (size bytes): each line_16 bytes long with its line feed, the first
// shown at address (in lowercase, eight digits), each at the one after the
// line before, with sixteen "hl " cells; the text column is not looked at.
// Writes the bytes of at most max_lines of them to out and returns how many.
using UnhexLines = std::size_t (*)(const char* text, std::size_t size, std::uint32_t address, std::uint8_t* out,
                                   std::size_t max_lines);

// The same for a peer's full lines (xxd's at any -c and -g, hexdump -C's),
// each as the layout describes it (kernel/unhex_layout.h), the first shown
// at address; out takes 16 bytes more than the lines' bytes.
struct UnhexLayout;
using UnhexPeerLines = std::size_t (*)(const UnhexLayout& layout, const char* text, std::size_t size,
                                       std::uint32_t address, std::uint8_t* out, std::size_t max_lines);

// Reads back lines of plain hex, each an even number of digits and its
// line feed, as long as they come and their bytes fit in max_bytes (out
// takes 16 more): returns how many, with the characters taken and the bytes
// written.
using UnhexPlainLines = std::size_t (*)(const char* text, std::size_t size, std::uint8_t* out, std::size_t max_bytes,
                                        std::size_t& taken, std::size_t& written);

// A C string literal, one per line: printable ASCII as itself but for '\'
// and '"', a '?' right after a '?' as "\?" (no trigraph), the short escapes,
// octal in as few digits as the byte after allows (all three before an octal
// digit); kernel/escape.h has each byte's. The bytes go in groups of 16,
// counted from the literal's first; a group that would take the line past
// literal_last_column begins a new one ("\"\n\t\"" between them), so that a
// line holds whole groups. Between groups: the line's length so far, its
// "\t\"" included, and whether the byte before was a '?'.
struct Literal {
  int column = 2;
  bool question = false;
};
constexpr int literal_last_column = 78;  // and the closing "\"\n": lines of at most 80 bytes

// groups * 16 bytes of data into an open literal line; data[16 * groups],
// the byte after them, is read too. Each group takes at most 72 bytes of
// out, and 64 more past the end may be written.
using LiteralGroups = char* (*)(char* out, const std::uint8_t* data, std::size_t groups, Literal& s);

// The layout of a hex-and-text line of width bytes: the address of eight
// digits (more from 4 GiB on) and a blank, a cell of three for each byte, a
// text column position for each byte, the line feed.
constexpr std::size_t cells_at = 9;
constexpr std::size_t text_at(int width) { return cells_at + 3 * std::size_t(width); }
constexpr std::size_t line_length(int width) { return text_at(width) + std::size_t(width) + 1; }
// A 16-byte line's, for the kernels that write them whole.
constexpr std::size_t text_16 = text_at(16);      // 57
constexpr std::size_t line_16 = line_length(16);  // 74, its line feed the last

// The bounds of one line of each kind with an address of eight digits (8
// more with up to 16); a hex-and-text line takes line_length(width).
constexpr std::size_t utf8_line_bytes(int width) { return 16 + 7 * std::size_t(width); }
constexpr std::size_t source_line_bytes(int width) { return 8 + 6 * std::size_t(width); }
// A cell and a text entry each led by an escape of five bytes; the reset.
constexpr std::size_t color_line_bytes(int width) { return 23 + 17 * std::size_t(width); }

// The portable kernel's slots, which every other kernel starts from.
namespace scalar {
char* hex_lines(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool);
char* ascii_lines(char*, const std::uint8_t*, std::size_t, int, const Addresses&);
char* color_lines(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool, bool);
char* utf8_lines(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const text::EncodingRow&);
char* listing(char*, const std::uint8_t*, std::size_t, int, const Listing&);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
std::size_t unhex16(const char*, std::size_t, std::uint32_t, std::uint8_t*, std::size_t);
std::size_t unhex_peer(const UnhexLayout&, const char*, std::size_t, std::uint32_t, std::uint8_t*, std::size_t);
std::size_t unhex_plain(const char*, std::size_t, std::uint8_t*, std::size_t, std::size_t&, std::size_t&);
char* view_lines(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const Layout&);
}  // namespace scalar

inline bool always() { return true; }

struct Kernel {
  std::string_view name;
  bool (*supported)() = always;  // whether this processor can run it
  HexLines hex = scalar::hex_lines;
  AsciiLines ascii = scalar::ascii_lines;
  ColorLines color = scalar::color_lines;
  Utf8Lines utf8 = scalar::utf8_lines;
  ListingLines listing = scalar::listing;
  LiteralGroups literal = scalar::literal;
  UnhexLines unhex16 = scalar::unhex16;
  UnhexPeerLines unhex_peer = scalar::unhex_peer;
  UnhexPlainLines unhex_plain = scalar::unhex_plain;
  // The views: hex words of any size, octal, decimal and bit cells, floats.
  ViewLines words = scalar::view_lines;
  ViewLines numbers = scalar::view_lines;
  ViewLines floats = scalar::view_lines;
};

// Each instruction set's entry points, in files of their own; a build for
// another processor has none of them. Each writes the widths it has code
// for and hands the others to the kernel it builds on. Their utf8 writes
// every line by the pairs' lookups: the dispatch sends the runs of lines of
// ASCII alone to a kernel's hex lines (kernel/runs.h).
namespace ssse3 {
char* hex(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool);
char* ascii(char*, const std::uint8_t*, std::size_t, int, const Addresses&);
char* utf8(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const text::EncodingRow&);
char* listing(char*, const std::uint8_t*, std::size_t, int, const Listing&);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
std::size_t unhex16(const char*, std::size_t, std::uint32_t, std::uint8_t*, std::size_t);
std::size_t unhex_peer(const UnhexLayout&, const char*, std::size_t, std::uint32_t, std::uint8_t*, std::size_t);
std::size_t unhex_plain(const char*, std::size_t, std::uint8_t*, std::size_t, std::size_t&, std::size_t&);
char* words(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const Layout&);
char* numbers(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const Layout&);
}  // namespace ssse3
namespace avx2 {
char* hex(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool);
char* ascii(char*, const std::uint8_t*, std::size_t, int, const Addresses&);
char* utf8(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const text::EncodingRow&);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
char* words(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const Layout&);
char* numbers(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const Layout&);
}  // namespace avx2
namespace avx512 {
char* hex(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool);
char* ascii(char*, const std::uint8_t*, std::size_t, int, const Addresses&);
char* color(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool, bool);
char* utf8(char*, const std::uint8_t*, std::size_t, int, const Addresses&, const text::EncodingRow&);
char* listing(char*, const std::uint8_t*, std::size_t, int, const Listing&);
char* literal(char*, const std::uint8_t*, std::size_t, Literal&);
}  // namespace avx512
namespace neon {
char* hex(char*, const std::uint8_t*, std::size_t, int, const Addresses&, bool);
}  // namespace neon

// Every kernel of this build, the best first; the last, "scalar", runs on
// any processor.
std::span<const Kernel> kernels();
// The best kernel this processor can run, chosen on the first call; the
// environment variable KLIMP_KERNEL may name another one it can run.
const Kernel& best();
// The kernel of that name, or null.
const Kernel* find(std::string_view name);
// The portable kernel, which takes addresses of any length.
const Kernel& portable();

}  // namespace klimp::kernel
