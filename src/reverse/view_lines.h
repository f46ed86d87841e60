// This program's views read back (--type, --group, --endian, --address,
// --width, with a text column or none, coloured or squeezed): the lines of
// kernel/view.h. A view's cells stand in fixed slots, one a word, after the
// address, so the width of the lines places every cell and the text column
// after them: nothing is told from the text column, which may be cut or
// gone, and cells may be edited in place. A slot of blanks ends the words
// of a short line; a word cut short by the end of the dump is the last.
//
// What the dump cannot show is given as the dump's own options: the type,
// the byte order, the address base and the width (16 unless --width says).
// Big-endian hex words with hex addresses are told from the lines
// themselves, their size from the first cell; a text column that shows each
// word's bytes the other way round is refused there, as is, in every view, a
// line whose address lies inside the bytes of the line before: both are the
// marks of a dump read with other options than its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "kernel/view.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (colour and blanks at its end taken off) starts as a line
// of hex words does: an address of eight hex digits or more, a blank, and a
// word of 2, 4, 8 or 16 bytes in hex digits, then a blank or the end.
bool words_shaped(std::string_view t);

struct ViewLines {
  // The view's layout and the dump's width; a layout of one-byte words
  // that are hex words learns their size from the first line.
  void set(const kernel::Layout& layout, int width, bool learn_size);
  void line(std::string_view raw, Lines& out);

 private:
  bool cell(std::string_view slot, bool last_word, std::uint8_t* bytes, std::size_t& n, std::string_view& why);

  kernel::Layout layout_;
  int width_ = 16;
  bool learn_size_ = false, learned_ = false;
  bool before_ = false;          // a data line came before, no '*' after it
  std::uint64_t before_end_ = 0;  // the address after its bytes
  Buffer scratch_, bytes_;
};

// --origin read back: each address of the lines decided less origin; one
// below it is an error, and the lines after it are not handed out.
void subtract_origin(Lines& out, std::uint64_t origin);

}  // namespace klimp
