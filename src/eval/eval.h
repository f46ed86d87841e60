// Address expressions: the text of /S and /E evaluated to a 32-bit value.
//
// Numbers in radix 2, 8, 10 and 16 (suffix b, o, h or prefix 0x), one
// character between quotes, + - * / ^ (and % in the 16-bit edition),
// parentheses and a leading sign. Everything wraps modulo 2^32.
#pragma once

#include <cstdint>

namespace klimp {

// Evaluates text, which it cuts up in place (NUL bytes are written into it).
// Returns 0 and stores the value in result, or 1 when the text is malformed,
// leaving result untouched. A division by zero writes "\nDivision by 0\n" to
// standard error and stops the process with status 1.
int eval(char* text, std::uint32_t& result);

}  // namespace klimp
