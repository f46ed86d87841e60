// Dumps read back into bytes, a line at a time: the four formats of this
// program (hex and text at any width, with any text column, coloured or
// squeezed; C initializer; DEFB and DB listings) and the dumps of xxd
// (default, -p, -i) and hexdump -C. The parser knows nothing of files: the
// reverse run hands it lines and writes what it decides.
//
// Nothing is guessed. Where a hex line's cells end and its text column
// begins is settled by what the dump shows (the cells alone, the text column
// that renders them, the padding of a short line, the width of the lines
// before it, the address of the next line); a line that none of these
// settles is an error. A line whose reading waits for the next line's
// address comes out with it, so the lines come out in order but not always
// at the call that read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "base/settings.h"

namespace klimp {

// The format of that name ("hex", "c", "asm", "xxd", "plain", "hexdump"),
// or false.
bool dump_format_named(std::string_view name, DumpFormat& format);
// What a failed run says it read the dump as: "a hex dump", "plain hex", ...
std::string_view dump_format_title(DumpFormat format);

// What one line of a dump holds.
struct DumpLine {
  enum Kind {
    skip,       // nothing: blank, a comment, a declaration around the data
    data,       // bytes, at address when has_address
    repeat,     // "*": the line before repeats up to the next address
    end,        // an address alone: where the dump ends (hexdump -C)
    error,      // not a line this format allows; why says what is wrong
    no_memory,  // the heap has no room for the line
  } kind = skip;
  std::size_t number = 0;  // the line of the dump, from 1
  bool has_address = false;
  std::uint64_t address = 0;
  const std::uint8_t* bytes = nullptr;  // data: valid until the next call
  std::size_t size = 0;
  // data: nothing follows the cells, neither text column nor padding, so the
  // line may have lost cells at its end (cut short, or blanks taken off).
  bool bare = false;
  std::string_view why;
  std::size_t offset = 0;  // where bytes lies in the parser's memory
};

// What one call decided: up to a few lines, in the dump's order.
struct Decided {
  static constexpr int most = 32;
  DumpLine line[most];
  int count = 0;
};

struct DumpParser {
  // A reading of a hex line: n of its cells are its bytes (one more than
  // the cells: the last is cut short), and what its text column says of
  // them: 3 it renders them all, 2 with the blanks the line ends with, 1 as
  // far as it goes, at width; 0 nothing; -1 other bytes.
  struct Reading {
    std::size_t n = 0;
    int text = 0;
    int width = 0;
  };
  // What follows a hex line's cells.
  struct Shape {
    std::size_t cells = 0;
    bool rest_empty = true;       // nothing but blanks
    std::size_t rest_cols = 0;    // terminal columns
    std::size_t lead_blanks = 0;
    bool bare = true;             // not even a blank
  };

  explicit DumpParser(DumpFormat format);
  DumpParser(const DumpParser&) = delete;
  DumpParser& operator=(const DumpParser&) = delete;

  // Reads the next line of the dump (without its line feed). What it
  // returns is valid until the next call.
  const Decided& line(std::string_view text);
  // Reads a piece of a line too long to be held whole, last: the line ends
  // with it. Only plain hex has such lines; any other format is an error.
  const Decided& piece(std::string_view text, bool last);
  // At the end of the dump: what still waited, and whether the dump ended
  // in the middle of something (a byte's two digits, a comment, braces).
  const Decided& finish();

  // The format, once it is known (DumpFormat::detect before that).
  DumpFormat format() const { return format_; }
  // True when the next lines of a 16-byte hex dump may be read by a kernel
  // in bulk: the width is known to be 16 and nothing waits.
  bool bulk16() const;
  // After a kernel has read count lines in bulk.
  void took(std::size_t count);

 private:
  static constexpr std::size_t held_most = 8;  // lines read before a format is chosen
  void decide_format(Decided& out);
  void parse(std::string_view text, Decided& out);
  void hex_line(std::string_view text, Decided& out);
  bool peer_line(std::string_view& text, Decided& out);
  void add_peer_data(Decided& out, std::size_t n, std::uint64_t address, bool bare);
  void xxd_line(std::string_view text, Decided& out);
  void hexdump_line(std::string_view text, Decided& out);
  void plain_text(std::string_view text, bool line_ends, Decided& out);
  void c_line(std::string_view text, Decided& out);
  void assembly_line(std::string_view text, Decided& out);
  static constexpr int readings_most = 8;
  // A hex line whose reading waits: for the next line's address, then for
  // the width a later line shows.
  struct HeldLine {
    std::size_t number = 0, star_number = 0;
    bool star = false;  // a "*" came after it
    std::uint64_t address = 0;
    Shape shape;
    Reading readings[readings_most];
    int count = 0;
    Buffer bytes;
  };
  void by_address(std::uint64_t next_address, Decided& out);
  int reaching(HeldLine& h, std::uint64_t next_address, std::string_view& why);
  int decide(const HeldLine& h, bool at_end, std::string_view& why) const;
  void learn(const HeldLine& h, int reading, bool by_step);
  void flush_waiting(Decided& out);
  void release(bool at_end, Decided& out);
  void emit(const HeldLine& h, int reading, std::string_view why, Decided& out);
  int evidence(std::size_t n, bool all, std::string_view text, int* w);
  bool quick_match(std::size_t n, std::string_view text) const;
  int renders(const std::uint8_t* bytes, std::size_t n, std::size_t w, std::string_view text);
  std::string_view text_column(const std::uint8_t* bytes, std::size_t n, std::size_t w, int style);
  DumpLine& add(Decided& out, DumpLine::Kind kind);
  DumpLine& add_data(Decided& out, const std::uint8_t* bytes, std::size_t size);
  void fail(Decided& out, std::string_view why);

  DumpFormat format_;
  std::size_t number_ = 0;     // lines read
  bool failed_ = false;        // an error was handed out: nothing more is read
  bool in_piece_ = false;      // between the pieces of one long line
  // Telling the format: the lines read so far, and the formats they allow.
  Buffer held_;                // the held lines, each ended by '\n'
  std::size_t held_lines_ = 0;
  unsigned candidates_ = 0;    // a bit per DumpFormat
  bool hex_seen_ = false;      // a held line was a hex line
  // What a call hands out, and the bytes of its data lines.
  Decided out_;
  Buffer out_bytes_;
  Buffer scratch_, render_, cells_;
  // hex
  int width_ = 0;              // the width of the dump's full lines, once shown (0: not yet)
  int style_hint_ = 0;         // the text column that rendered the last line
  std::size_t trailing_ = 0;   // the blanks the line being read ends with
  // The lines held: the one pending the next line's address, and an
  // earlier one waiting for the width (indexes into held_line_; -1: none).
  HeldLine held_line_[2];
  int pending_ = -1, waiting_ = -1;
  // xxd: where the text column begins, after ": " (0: not yet known)
  std::size_t text_column_ = 0;
  // hexdump -C: where the last line's bytes end, and whether a "*" came after it
  bool peer_lines_ = false, peer_star_ = false;
  std::uint64_t peer_end_ = 0;
  // plain
  int half_ = -1;              // the first digit of a byte, from the line before
  // c
  bool in_braces_ = false;
  bool in_comment_ = false;
  int pp_depth_ = 0;   // preprocessor conditionals open
  int skip_from_ = 0;  // the conditional whose other branches are passed over; 0: none
  // The declaration outside the braces, up to its ';': parentheses open,
  // its '=' seen, an array's ']' before it, anything before it at all.
  int parens_ = 0;
  bool assigned_ = false, array_ = false, declared_ = false;
  // c and assembly: a header's address waits for the first byte after it
  bool has_header_ = false;
  std::uint64_t header_address_ = 0;
};

}  // namespace klimp
