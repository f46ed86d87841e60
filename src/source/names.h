// The names of declarations and labels: what keeps a name from standing in
// a source form, and the name a file's name gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "source/source_format.h"

namespace klimp {

// What keeps a name from standing in a row's source.
enum class NameFault : std::uint8_t {
  none,
  shape,     // not letters, digits and _, or a digit first
  length,    // longer than the row's longest
  capital,   // C's and C++'s reserved: _ and a capital letter first
  twice,     // C++'s reserved: two _ in a row
  trailing,  // a _ last, which puts two in a row in NAME_len
  macro,     // nasm's own form: __ first and last
  word,      // one of the reader's words
};
NameFault name_fault(const SourceRow& row, std::string_view name);

// The room identifier_of needs for a file's name.
inline std::size_t identifier_room(std::string_view file) { return (file.size() > 16 ? file.size() : 16) + 1; }

// The name a file's name gives in a row's source: every run of characters
// that cannot be in a name, and of _, as one _, with none last and none
// before a capital letter first; a _ before a leading digit or one of the
// reader's words; no longer than the row takes. Standard input ("-") is
// "standard_input", a name of no letters or digits "data". Written to out
// (identifier_room(file) bytes); returns its length.
std::size_t identifier_of(const SourceRow& row, std::string_view file, char* out);

// Whether a file's name can stand between the quotes of #embed and of the
// assemblers' includes: none of '"', which ends it, '\', which GNU as reads
// as an escape, and control characters.
bool includable(std::string_view file);

}  // namespace klimp
