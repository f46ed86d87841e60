// The reverse run: reads a dump in blocks, cuts it into lines for the dump
// parser, and writes the bytes it describes, one after the other or each at
// its address.
#pragma once

#include "settings.h"

namespace klimp {

// Writes the bytes of the dump in the file called name ("-": standard
// input) to standard output. Returns the exit status: 0 when the whole dump
// was read; 1 after "NAME:LINE: what is wrong" (every byte of the lines
// before it written) or a read or write error.
int undump(const char* name, const Settings& settings);

}  // namespace klimp
