// What the program says about its options: the specified usage text, --help
// and --version from the tables, and the nearest option to a word it does
// not know.
#pragma once

#include <string_view>

#include "cli/refuse.h"

namespace klimp {

// The edition's usage text, to standard error in one write.
void usage();

// --help's text, with room for many more rows; full() says it was cut.
using HelpText = Chars<32768>;
void help_text(HelpText& t);
void version_text(HelpText& t);

// The long option a user most likely meant by name: of those that share
// the longest start with it, the nearest by edit distance.
std::string_view nearest_long_option(std::string_view name);

}  // namespace klimp
