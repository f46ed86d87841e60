// What a terminal on the output asks for where the command line leaves it
// open: the text column that suits the locale's character set, and colour
// unless NO_COLOR says no. Into files and pipes nothing changes.
#pragma once

#include "base/settings.h"

namespace klimp {

enum class Charset { utf8, sjis, other };

// The character set of the locale in use: the first of LC_ALL, LC_CTYPE and
// LANG that is set names it.
Charset locale_charset();

// Settles the text column and colour left to the terminal, for output to fd:
// on a terminal the text column is utf8 for a UTF-8 locale, raw for
// Shift-JIS (CP932) and ascii for any other; elsewhere raw, without colour.
void settle_terminal_defaults(Settings& settings, int fd);

}  // namespace klimp
