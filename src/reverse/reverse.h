// The reverse run: reads a dump in blocks, cuts it into lines for the dump
// parser, and writes the bytes it decides, one after the other or (patching)
// each at its address.
#pragma once

#include "base/settings.h"

namespace klimp {

// Writes the bytes of the dump in the file called name ("-": standard
// input) to standard output. Returns the exit status: 0 when the whole dump
// was read; 1 after "PROGRAM: NAME:LINE: what is wrong" (the bytes of every
// line before it written, none of its own), "No enough memory." or a read
// or write error, each of them the moment it is met; input_not_opened, with
// no message, when the file cannot be opened.
int reverse(const char* name, const Settings& settings);

}  // namespace klimp
