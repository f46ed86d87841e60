// The programs' entry: everything else is the command line's to decide.
#include <cstdio>
#include <new>

#include "cli.h"

int main(int argc, char** argv) {
  // The run's own paths never throw; this is for the words of the command
  // line, taken apart before the run starts.
  try {
    return klimp::run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }
}
