// The programs' entry: everything else is the command line's to decide.
#include "cli/cli.h"

int main(int argc, char** argv) { return klimp::run(argc, argv); }
