// The run settings: what the command line asks for, as one value that the
// dump loop and the formats are handed and never change.
#pragma once

#include <cstdint>

#include "base/edition.h"

namespace klimp {

enum OutputMode : int { mode_hex = 0, mode_c = 1, mode_defb = 2, mode_db = 3 };

// How the text column of mode 0 shows the bytes.
enum class TextColumn {
  terminal,  // utf8 when standard output is a UTF-8 terminal, else raw
  raw,       // the bytes themselves ('.' below 0x20)
  utf8,      // Shift-JIS characters as UTF-8, everything else unprintable as '.'
  ascii,     // '.' from 0x7f up too
};

enum class Color { never, always, terminal };

// The text column's encoding: a row of text/encoding.h's table (raw: every
// byte a character of its own), or a row chosen for each stretch of the
// bytes (automatic).
enum class Encoding : std::uint8_t { sjis, utf8, ascii, raw, automatic };

// Where a declaration (/C --name) stands: a header that every unit
// includes and each has its own of (an inline variable from C++17 on), the
// extern declarations alone (--header), or the one definition of them for
// one unit (--definition).
enum class Linkage : std::uint8_t { unit, header, definition };

// What the command line asks the program to do.
enum class Action { dump, reverse, help, version };

// The kinds of dump that --reverse reads.
enum class DumpFormat {
  detect,    // told from the first line that is not blank
  hex,       // this program's hex and text
  c,         // a C initializer: this program's /C, or xxd -i
  assembly,  // this program's /A and /M: DEFB and DB lines
  xxd,       // xxd's dump in the file's order (told from xxd -e's and -b's where detected)
  plain,     // xxd -p: hex digits alone
  hexdump,   // hexdump -C
  xxd_little,  // xxd -e: little-endian groups
  xxd_bits,    // xxd -b: bytes in binary digits
  od,          // od, with any address base and one type of field
  hexyl,       // hexyl, with or without its border
  view,        // this program's views: --type, --group, --endian, --address
};

// What mode 0's cells show (--type, --group): od's kinds of word.
enum class CellKind : std::uint8_t { hex, octal, unsigned_decimal, signed_decimal, floating, bits };
// How a line's address is written (--address): od's bases, or none.
enum class AddressBase : std::uint8_t { hex, decimal, octal, none };

// How mode 0's lines show the bytes. The default is what the program always
// wrote: one-byte hex cells in lowercase, eight-digit hex addresses and a
// text column.
struct View {
  CellKind kind = CellKind::hex;
  std::uint8_t size = 1;  // bytes a cell: 1, 2, 4, 8; hex 16 too
  bool little = false;    // --endian=little: a word's last byte first
  bool upper = false;     // --upper: hex digits in capitals
  AddressBase address = AddressBase::hex;
  bool text = true;    // false: --text=none, no text column
  bool plain = false;  // --plain: the bytes as bare hex, a line of width bytes

  // Whether the lines are the program's own default ones.
  bool is_default() const {
    return kind == CellKind::hex && size == 1 && !upper && address == AddressBase::hex && text && !plain;
  }
};

struct Settings {
  Action action = Action::dump;
  edition::word mode = mode_hex;  // OutputMode; other values write no lines
  bool bsave = false;             // skip the 7-byte BSAVE header
  std::uint32_t addr = 0;         // start offset, modulo 2^32
  bool sf = false;                // a start address was given
  bool ef = false;                // an end address was given
  std::uint32_t end_addr = 0;     // last offset dumped, inclusive
  std::int16_t width = edition::fixed_width;  // bytes per line: /W (16-bit edition), --width
  bool kanji_mode = false;                    // 16-bit edition: Shift-JIS text column
  TextColumn text = TextColumn::terminal;     // mode 0's text column
  Color color = Color::never;                 // mode 0 coloured by byte class
  bool squeeze = false;                       // mode 0: repeated lines as one "*"
  DumpFormat reverse_format = DumpFormat::detect;  // --reverse: the kind of dump read
  bool at_addresses = false;                       // --reverse: each line at its address
  bool replace = false;                            // --reverse --output: FILE written anew though it holds bytes
  // --skip and --length: a 64-bit range, in place of /S and /E.
  bool has_skip = false;
  bool skip_from_end = false;  // a negative --skip: that many bytes before the end
  std::uint64_t skip = 0;
  bool has_length = false;
  std::uint64_t length = 0;
  const char* output = nullptr;  // --output FILE; null: standard output
  const char* depfile = nullptr;  // --depfile FILE: make's and ninja's dependencies of the output
  // /A and /M: the dialect --asm names, a row of the source formats (0: the
  // mode's own).
  int listing = 0;
  // /C: a whole declaration (--name), its alignment, the string form; a
  // label and a length symbol in a listing.
  bool named = false;
  const char* name = nullptr;  // --name=NAME; null: from the file's name
  unsigned align = 0;          // --align=N; 0: not asked
  bool string_form = false;    // --string
  Linkage linkage = Linkage::unit;  // --header, --definition
  bool embed = false;               // --embed: #embed where the compiler has it, else the string
  bool incbin = false;              // --incbin: the listing has its assembler include the file
  // --embed=PATH, --incbin=PATH: the name the compiler or the assembler
  // finds the file by; null: the file's full name.
  const char* include_name = nullptr;
  bool encoding_set = false;     // --encoding given
  Encoding encoding = Encoding::sjis;
  View view;                     // mode 0: --type, --group, --endian, --upper, --address, --text=none, --plain
  // --origin: added to every address shown; with bsave, the load address of
  // the BSAVE header less its 7 bytes, found when the file is read.
  std::uint64_t origin = 0;
  bool origin_bsave = false;
  // --diff=OTHER: the file compared with FILE (null: a dump), and the lines
  // of context around each change (--context).
  const char* diff = nullptr;
  std::uint32_t context = 3;

  // Bytes per output line: /W in the 16-bit edition, --width in both.
  int line_length() const { return width; }

  // The text column's encoding: always the one chosen in the 32-bit
  // edition; in the 16-bit one, each byte alone unless /K or --encoding
  // asks for one.
  Encoding text_encoding() const {
    if constexpr (edition::has_kanji_option) {
      if (!kanji_mode && !encoding_set) return Encoding::raw;
    }
    return encoding;
  }
};

}  // namespace klimp
