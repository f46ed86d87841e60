// The walk of the command line's words: long options before the file, the
// file, then the option words after it, into a Settings value.
#pragma once

#include <string_view>

#include "base/settings.h"
#include "cli/options.h"

namespace klimp {

// The row of the long options that a name ("--text") picks, by its name
// or its alias.
struct Lookup {
  const LongOption* row = nullptr;  // null: none
  std::string_view spelling;        // the row's name or alias that it picks
};
Lookup look_up(std::string_view name);

// Reads argv into settings and returns the index of the file's word, or 0
// when there is none. The first word is the file, unless it is --help or
// --version; the words after the file are read as option words: the short
// ones as always, the long ones through the table. A malformed start or
// end expression stops the process with status 1 and no message; so does a
// width below 1 (16-bit edition), after "Illegal width."; and a long option
// that is unknown, has a value it does not take, lacks one it
// needs or does not go with the others, after one line naming it. --help
// and --version end the walk. Unknown letters are ignored.
int read_command_line(int argc, char** argv, Settings& settings);

}  // namespace klimp
