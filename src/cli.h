// The command line: the option words after the file name become a Settings
// value, and the run is handed to the dump loop.
#pragma once

#include "settings.h"

namespace klimp {

// The whole program: returns the exit status, 0 only after a complete dump.
// A malformed option or a division by zero stops the process instead.
int run(int argc, char** argv);

// Fills settings from argv[2] onward, left to right. A malformed start or end
// expression stops the process with status 1 and no message; so does a width
// below 1 (16-bit edition), after "Illegal width.", and a long option with a
// value it does not take, after one line naming it. --help and --version end
// the walk. Unknown letters and long options are ignored.
void option(int argc, char** argv, Settings& settings);

// The edition's usage text, to standard error in one write.
void usage();

// Whether the locale's character set (LC_ALL, LC_CTYPE or LANG) is UTF-8.
bool utf8_locale();

}  // namespace klimp
