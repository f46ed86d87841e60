// The command line: its words become a Settings value, and the run is
// handed to the dump loop or to the reading back of a dump.
#pragma once

namespace klimp {

// The whole program: returns the exit status, 0 only after a complete dump.
// A malformed option or a division by zero stops the process instead.
int run(int argc, char** argv);

}  // namespace klimp
