// Dumps read back into bytes, one line at a time: the four formats of this
// program (hex and text at any width, with any text column, coloured or
// squeezed; C initializer; DEFB and DB listings) and the dumps of xxd
// (default, -p, -i) and hexdump -C. The parser knows nothing of files: the
// reverse run hands it lines and writes what it finds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings.h"

namespace klimp {

// The format of that name ("hex", "c", "asm", "xxd", "plain", "hexdump"),
// or false.
bool dump_format_named(std::string_view name, DumpFormat& format);

// What one line of a dump holds.
struct DumpLine {
  enum Kind {
    skip,     // nothing: blank, a comment, a declaration around the data
    data,     // bytes, at address when has_address
    repeat,   // "*": the line before repeats up to the next address
    end,      // an address alone: where the dump ends (hexdump -C)
    error,    // not a line this format allows; why says what is wrong
  } kind = skip;
  bool has_address = false;
  std::uint64_t address = 0;
  std::string_view why;
};

struct DumpParser {
  explicit DumpParser(DumpFormat format) : format_(format) {}

  // Reads one line (without its line feed). Data bytes are appended to
  // bytes; a data line without an address follows the one before it.
  DumpLine line(std::string_view text, std::string& bytes);

  DumpFormat format() const { return format_; }
  // hex: the width of the full lines seen so far (0: none yet).
  int width() const { return width_; }
  // Whether the input ended in the middle of something: a byte's two
  // digits, a comment or the braces of an initializer.
  bool unfinished() const { return half_ >= 0 || in_comment_ || in_braces_; }

 private:
  DumpLine hex_line(std::string_view text, std::string& bytes);
  DumpLine xxd_line(std::string_view text, std::string& bytes);
  DumpLine hexdump_line(std::string_view text, std::string& bytes);
  DumpLine plain_line(std::string_view text, std::string& bytes);
  DumpLine c_line(std::string_view text, std::string& bytes);
  DumpLine assembly_line(std::string_view text, std::string& bytes);

  DumpFormat format_;
  int width_ = 0;             // hex: the width of the full lines seen
  int half_ = -1;             // plain: the first digit of a byte, from the line before
  bool in_braces_ = false;    // c: inside the initializer
  bool in_comment_ = false;   // c: inside /* ... */
  bool seen_header_ = false;  // c and assembly: past the place for the header
  bool has_header_ = false;   // c and assembly: a header address waits for its first byte
  std::uint64_t header_address_ = 0;
  std::string scratch_;
};

}  // namespace klimp
