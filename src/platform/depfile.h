// The dependency file of --depfile, as make and ninja read one: the output
// depends on the input, each name escaped as both read it.
#pragma once

#include "base/buffer.h"

namespace klimp {

// Whether make and ninja both read name as that one name once escaped: not
// where it holds what one of them reads otherwise whatever the escape (a
// control character, quotes, a glob, "=", "%", "(" and the like).
bool depfile_name_readable(const char* name);

// Puts the dependency file's line into text: "OUTPUT: INPUT", the input
// left out when it is standard input ("-"); both names readable. False
// without memory.
bool depfile_text(Buffer& text, const char* output, const char* input);

}  // namespace klimp
