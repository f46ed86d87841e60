// The programs' entry: everything else is the command line's to decide.
#include "cli/cli.h"
#include "platform/system.h"

int main(int argc, char** argv) { return klimp::sys::start(argc, argv, klimp::run); }
