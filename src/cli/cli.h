// The command line: the option words after the file name become a Settings
// value, and the run is handed to the dump loop.
#pragma once

#include "base/settings.h"

namespace klimp {

// The whole program: returns the exit status, 0 only after a complete dump.
// A malformed option or a division by zero stops the process instead.
int run(int argc, char** argv);

// Fills settings from argv[2] onward, left to right. A malformed start or end
// expression stops the process with status 1 and no message; so does a width
// below 1 (16-bit edition), after "Illegal width.", and a long option with a
// value it does not take, and an unknown long option, after one line naming
// it. --help and --version end the walk. Unknown letters are ignored.
void option(int argc, char** argv, Settings& settings);

// The edition's usage text, to standard error in one write.
void usage();

}  // namespace klimp
