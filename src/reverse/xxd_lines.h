// The dumps of xxd read back: its lines (address and ": ", groups of hex
// digits, the text column) in the file's order, in little-endian groups
// (xxd -e) or in bits (xxd -b), at any -c and -g; and plain hex (xxd -p,
// or any hex digits and blanks).
//
// The three kinds of line look alike: "6548 6c6c" is two groups in either
// order, and "01000001" a group of four bytes or a byte in bits. The text
// column tells them apart, where it shows the bytes of one reading and not
// of the other; a line that the readings give the same bytes needs no
// telling. A line that the dump has not told yet waits, with the lines after
// it, for one that tells; where none does, it is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "kernel/unhex_layout.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks at its end taken off) starts as an xxd line does,
// or is blank-separated hex digits alone, every group that a blank ends
// holding whole bytes (a group at the end may go on in the next line).
bool xxd_shaped(std::string_view t);
bool plain_shaped(std::string_view t);
// Whether plain hex starts as od -A n's lines do: a blank, then a group of
// more than one byte or a group after more blanks (a right-aligned
// number), whose order (od's is the machine's) and base (octal, decimal or
// hex) the digits do not tell.
bool od_words_shaped(std::string_view t);

// The kinds of xxd line.
enum class XxdKind : std::uint8_t { unknown, file_order, little, bits };

struct XxdLines {
  // kind: what --reverse named (unknown: told from the lines).
  explicit XxdLines(XxdKind kind = XxdKind::unknown) : kind_(kind) {}
  void line(std::string_view t, Lines& out);
  // Where the dump ends: a line still waiting is refused.
  void finish(Lines& out);
  XxdKind kind() const { return kind_; }
  bool holding() const { return held_.count > 0; }
  // The layout of the dump's full lines of bytes in the file's order, once
  // the lines have shown it and nothing waits: the lines a kernel may read
  // in bulk as this reader reads them. Null before that.
  const kernel::UnhexLayout* layout();
  // After a kernel has read such lines, where their bytes end.
  void took(std::uint64_t end);

 private:
  struct Parsed;
  bool parse(std::string_view t, XxdKind kind, Buffer& bytes, Parsed& p, std::size_t before) const;
  void read(std::string_view t, Lines& out);
  void hold(std::string_view t, Lines& out);
  void release(Lines& out);
  void reread(const HeldText& lines, Lines& out);
  void emit(const Parsed& p, Lines& out);

  XxdKind kind_;
  PeerLines peer_;
  Buffer cells_, other_;
  std::size_t text_column_ = 0;  // where the text column begins, after ": " (0: not yet known)
  int group_ = 0;                // the digits of a full group, as the first line shows them
  int width_ = 0;                // bytes of the widest line with a text column
  // The line before: where its bytes end, and where as decimal (its address
  // all decimal digits), for telling xxd -d's addresses.
  bool lines_ = false, decimal_lines_ = false;
  std::uint64_t end_ = 0, decimal_end_ = 0;
  mutable char digits_[20] = {};  // the address digits of the line parsed last
  HeldText held_;                // the lines that wait for the kind to be told
  // The columns of the widest line's cells, after ": " (0: no line yet), and
  // whether the first line waits, its text column not known when read.
  std::size_t hex_columns_ = 0;
  bool loose_ = false;
  HeldText retry_;
  kernel::UnhexLayout layout_;
  int layout_width_ = 0, layout_group_ = 0;  // what layout_ was made for (0: none)
  bool layout_ok_ = false;
};

// A byte's two digits may stand on two lines, but never on both sides of
// a blank.
struct PlainLines {
  void text(std::string_view t, Lines& out);
  // Whether the dump ends in the middle of a byte.
  bool unfinished() const { return half_ >= 0; }
  // Whether the next line may be read in bulk: no byte is cut between two.
  bool whole() const { return half_ < 0; }

 private:
  int half_ = -1;  // the first digit of a byte, from the line before
  Buffer cells_;
};

}  // namespace klimp
