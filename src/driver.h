// The command line and the dump driver: reads the options into the run
// settings, opens and positions the input, cuts it into lines for the output
// formats, and decides the exit status.
#pragma once

namespace klimp {

// The whole program: returns the exit status, 0 only after a complete dump.
// A malformed option or a division by zero stops the process instead.
int run(int argc, char** argv);

// Fills the run settings from argv[2] onward.
void option(int argc, char** argv);
// The edition's usage text, to standard error.
void usage();

}  // namespace klimp
