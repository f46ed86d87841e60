// The dump loop: opens and positions the input, reads it in blocks, cuts it
// into lines for the formats, and decides the exit status.
#pragma once

#include "base/settings.h"

namespace klimp {

// Dumps the file called name as settings say, to standard output. Returns
// the exit status: 0 after a complete dump, 1 after any error, with its
// message on standard error; input_not_opened, with none, when the file
// cannot be opened.
int dump(const char* name, const Settings& settings);

}  // namespace klimp
