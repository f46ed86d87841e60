// The output formats: each line of bytes becomes one line of text in the
// sink's buffer.
//
//   mode 0  hex-and-text line: address, hex column, text column
//   mode 1  C initializer elements, between a "/* 0x... */ = {" header and "};"
//   mode 2  assembler "DEFB" lines, after a "; ...H" header
//   mode 3  assembler "DB" lines, after the same header
//
// A line is a pointer to its bytes and their count n, 1 <= n <= the line
// length, and the address of its first byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/buffer.h"
#include "kernel/fields.h"
#include "kernel/kernel.h"
#include "base/settings.h"
#include "platform/sink.h"
#include "source/declaration.h"
#include "source/source_format.h"
#include "dump/squeeze.h"
#include "dump/style.h"
#include "text/detect.h"

namespace klimp {

// What the formats of one dump work with: the settings (their terminal
// defaults settled), where the text goes, the kernel that makes the full
// hex-and-text lines, and the state of squeezing.
struct Format {
  Format(const Settings& settings, Sink& out, const kernel::Kernel& kernel = kernel::best());
  // False when there is no memory for what the settings ask.
  bool ready() const { return ready_; }

  const Settings& settings;
  Sink& out;
  const kernel::Kernel& kernel;
  LineStyle style;
  // --encoding=auto: the encoding of each run of lines read from its bytes,
  // shown in the text column asked for.
  bool detecting = false;
  text::Detector detector;
  TextColumn column = TextColumn::raw;
  Squeeze squeeze;
  // Mode 0 in a view other than the default one: how its lines are laid
  // out, their text column as the style has it.
  bool view = false;
  kernel::Layout layout;
  bool default_cells = true;  // one-byte hex cells in lowercase and a text column
  // The lines' address fields in the view's base (or in capitals), made
  // before each call into a kernel, for up to field_lines lines: few
  // enough to stay in the first cache beside the lines.
  bool view_fields = false;
  static constexpr std::size_t field_lines = 256;
  Buffer fields;
  kernel::CountedFields counter{};  // the next line's, at counted_to
  std::uint64_t counted_to = ~0ull;
  const SourceRow* row;  // the source format of modes 1 to 3
  kernel::Listing listing;  // its lines, for the kernel
  // How full lines are written in the mode and dress of the settings, and
  // (squeezed) the lines that are not squeezed away, each chosen once.
  using Lines = void (*)(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address);
  Lines lines;
  Lines fresh_lines;
  // /C with --name or --string: the declaration, written at the first byte
  // (or at the end, when there is none), and the literal being written.
  bool whole = false;
  bool string_form = false;  // --string, or --embed's string
  Declaration declaration;
  bool header_pending = false;
  std::uint64_t count = 0;
  StringLiteral literal;
  Buffer name;  // the declaration's name
  Buffer include;  // --embed's and --incbin's name of the file
  // A string of a count not known: its first bytes, held until they tell
  // its form (at most string_counted of them, or the end).
  bool holding = false;
  Buffer held;

 private:
  bool ready_ = true;
};

// What a declaration says of its source: the file's name, and how many
// bytes the dump will hold where that is known before it starts; for
// --embed and --incbin, the name the file is read by.
enum class SourceSet { ok, no_memory, unnamed };
// no_memory: none for the names; unnamed: the file has no full name, or
// one that the source cannot hold (the include name is left in f.include).
SourceSet set_source(Format& f, const char* file, bool size_known, std::uint64_t size);

// The longest line any mode writes with these settings.
std::size_t longest_line(const Settings& settings);

// The line in the settings' mode; nothing for a mode outside 0..3.
void disp(Format& f, const std::uint8_t* line, int n, std::uint64_t address);
// The same for count full lines lying one after the other in data, the
// first at address.
void disp_lines(Format& f, const std::uint8_t* data, std::size_t count, std::uint64_t address);

// The mode's header, before the first line (address: that of the first byte
// to be dumped), and its footer, after the last.
void start(Format& f, std::uint64_t address);
void end(Format& f);

}  // namespace klimp
