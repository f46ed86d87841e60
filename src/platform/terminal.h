// What a terminal on the output asks for where the command line leaves it
// open: the text column that suits the locale's character set, its encoding,
// and colour unless NO_COLOR says no. Into files and pipes nothing changes.
#pragma once

#include "base/settings.h"
#include "text/encoding.h"

namespace klimp {

// The encoding of the locale in use, which the first of LC_ALL, LC_CTYPE
// and LANG that is set names by its character set (after the dot, or the
// whole value); null for a character set that has no row.
const text::EncodingRow* locale_charset();

// Settles the text column, its encoding and colour left to the terminal, for
// output to fd: on a terminal the text column is the locale's character
// set's (utf8 for UTF-8, raw for Shift-JIS, ascii for any other), and the
// encoding KLIMP_ENCODING's (a name --encoding takes), else auto in the
// UTF-8 column; elsewhere the column is raw, without colour.
void settle_terminal_defaults(Settings& settings, int fd);

}  // namespace klimp
