// Two files compared (--diff): the lines where they differ, in the view
// asked for, around them a few lines of context, and insertions and
// deletions found as such. The second file's lines are a dump that
// --reverse --at-addresses reads back onto a copy of the first.
#pragma once

#include "base/settings.h"

namespace klimp {

// Compares the file called name with settings.diff ("-": standard input
// for one of them) as settings say, and writes the differences to standard
// output (or --output). Returns 0 when the files (their ranges) are the
// same, 1 when they differ, 2 after trouble, with its message.
int compare(const char* name, const Settings& settings);

}  // namespace klimp
