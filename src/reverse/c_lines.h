// The C forms read back: the elements of an initializer (numbers and
// character constants, as C reads them: this
// program's /C and --name, xxd -i) and string literals (--string), with the
// comments, preprocessor conditionals and declarations around them.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/buffer.h"
#include "reverse/dump_line.h"

namespace klimp {

// Whether a line (blanks around it taken off) can be one of C source.
bool c_shaped(std::string_view s);

struct CLines {
  void line(std::string_view t, Lines& out);
  // Whether the dump ends in the middle of a comment or an initializer.
  bool unfinished() const { return in_comment_ || in_braces_; }

 private:
  Buffer scratch_, cells_;
  bool in_braces_ = false;
  bool in_comment_ = false;
  int pp_depth_ = 0;   // preprocessor conditionals open
  int skip_from_ = 0;  // the conditional whose other branches are passed over; 0: none
  // The declaration outside the braces, up to its ';': parentheses open,
  // its '=' seen, an array's ']' before it, anything before it at all.
  int parens_ = 0;
  bool assigned_ = false, array_ = false, declared_ = false;
  // A header's address waits for the first byte after it.
  bool has_header_ = false;
  std::uint64_t header_address_ = 0;
};

}  // namespace klimp
