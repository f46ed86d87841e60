// Dumps read back into bytes, a line at a time: the four formats of this
// program (hex and text at any width, with any text column, coloured or
// squeezed; C initializer; DEFB and DB listings) and the dumps of xxd
// (default, -e, -b, -p, -i), hexdump -C, od and hexyl. The parser knows nothing of files: the
// reverse run hands it lines and writes what it decides. It tells the
// format from the first lines, then hands each line to that format's reader.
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
#include "reverse/c_lines.h"
#include "reverse/dump_line.h"
#include "reverse/hex_lines.h"
#include "reverse/hexdump_lines.h"
#include "reverse/hexyl_lines.h"
#include "reverse/listing_lines.h"
#include "reverse/od_lines.h"
#include "reverse/view_lines.h"
#include "reverse/xxd_lines.h"

namespace klimp {

// The format of that name ("hex", "c", "asm", "xxd", "plain", "hexdump",
// "xxd-e", "xxd-b", "od", "hexyl"), or false.
bool dump_format_named(std::string_view name, DumpFormat& format);
// What a failed run says it read the dump as: "a hex dump", "plain hex", ...
std::string_view dump_format_title(DumpFormat format);

struct DumpParser {
  // The dump's view, where it is not the default one, and its width (for
  // a view's lines) and origin (subtracted from every address) as given.
  explicit DumpParser(DumpFormat format, const View& view = {}, int width = 16, std::uint64_t origin = 0);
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

  // The format, once it is known (DumpFormat::detect before that); xxd's
  // lines as the kind they were told to be.
  DumpFormat format() const;
  // What a failed run says it read the dump as (empty before the format is
  // known): hex words told from the lines are not a view given.
  std::string_view title() const;
  // True when the next lines of a 16-byte hex dump may be read by a kernel
  // in bulk: the width is known to be 16 and nothing waits.
  bool bulk16() const { return format_ == DumpFormat::hex && hex_.width() == 16 && !hex_.holding() && diff_ == 0; }
  // After a kernel has read count lines in bulk.
  void took(std::size_t count) { out_.number += count; }
  // The layout of the full lines of a peer's dump that a kernel may read
  // in bulk now (xxd's, hexdump -C's), or null; after it has read count of
  // them, ending at end.
  const kernel::UnhexLayout* bulk_layout();
  void took_peer(std::size_t count, std::uint64_t end);
  // True when the next lines of plain hex may be read by a kernel in bulk.
  bool bulk_plain() const { return format_ == DumpFormat::plain && plain_.whole() && !in_piece_ && diff_ == 0; }

 private:
  static constexpr std::size_t held_most = 8;  // lines read before a format is chosen
  void decide_format();
  void parse(std::string_view text);

  DumpFormat format_;
  // A comparison's lines (--diff), told by its first line, "--- FILE":
  // each line's first character says whose it is, and only the second
  // file's lines (' ' and '+') are read. -1 before the first line, which
  // no kernel takes: its lines would leave it untold.
  int diff_ = -1;
  bool failed_ = false;    // an error was handed out: nothing more is read
  bool in_piece_ = false;  // between the pieces of one long line
  // Telling the format: the lines read so far, and the formats they allow.
  Buffer held_;            // the held lines, each ended by '\n'
  std::size_t held_lines_ = 0;
  unsigned candidates_ = 0;  // a bit per DumpFormat
  bool hex_seen_ = false;    // a held line was a hex line
  bool od_closed_ = false;   // a held line was an address alone, as closes od's dump
  Buffer scratch_;
  // What a call hands out.
  Lines out_;
  // The readers, one for each format.
  HexLines hex_;
  XxdLines xxd_;
  PlainLines plain_;
  HexdumpLines hexdump_;
  OdLines od_;
  HexylLines hexyl_;
  CLines c_;
  ListingLines listing_;
  ViewLines view_;
  bool view_told_ = false;  // the view's hex words told from the lines
  int width_;
  std::uint64_t origin_;
};

}  // namespace klimp
