// The walk of the command line's words: long options before the file, the
// file, then the option words after it, into a Settings value.
#pragma once

#include <string_view>

#include "base/settings.h"
#include "cli/options.h"

namespace klimp {

// How a name ("--rev") picks a row of the long options, as getopt_long
// does: exactly, or as the start of one alone (an alias is the same row).
struct Lookup {
  const LongOption* row = nullptr;  // null: none, or more than one
  std::string_view spelling;        // the row's name or alias that it picks
  int candidates = 0;               // rows it starts
};
Lookup look_up(std::string_view name);

// Reads argv into settings and returns the index of the file's word, or 0
// when there is none. A first word that starts with "--" and names a long
// option is one, and so are those after it; one that starts several is
// refused as ambiguous. "--" ends them, and the word after it is the file
// whatever it holds. Every other first word is the file, and the words after the file are read as option words: the short
// ones as always, the long ones through the table. A long option's value
// follows "=", or, where it needs one, is the next word. A malformed start or
// end expression stops the process with status 1 and no message; so does a
// width below 1 (16-bit edition), after "Illegal width."; and a long option
// that is unknown or ambiguous, has a value it does not take, lacks one it
// needs or does not go with the others, after one line naming it. --help
// and --version end the walk. Unknown letters are ignored.
int read_command_line(int argc, char** argv, Settings& settings);

}  // namespace klimp
