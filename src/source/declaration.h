// The whole C declaration of an array and its length (/C --name): where it
// stands (a header of many units, the extern declarations alone, or the
// one definition), its alignment, and the form of its bytes: a list, a
// string literal in as many pieces and rows as each compiler takes, or
// #embed of the file where the compiler has it. Each compiler sees, through
// the preprocessor's branches, a form it accepts at any size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/settings.h"
#include "platform/sink.h"

namespace klimp {

// How the bytes are written.
enum class Data : std::uint8_t { list, string, embed };

struct Declaration {
  std::string_view name;    // an identifier
  std::string_view source;  // the file's name, for the comment
  std::uint64_t start = 0;  // the address of its first byte
  bool size_known = false;  // the number of bytes, known before the first
  std::uint64_t size = 0;
  unsigned align = 0;       // the array's alignment; 0: none asked
  Data data = Data::list;
  Linkage linkage = Linkage::unit;
  std::string_view include;  // --embed: the name #embed reads the file by
};

// The most bytes a string literal holds in every compiler's view: C's
// least that every compiler takes (C99's 4,095 characters). A longer one is
// one literal only where the compiler takes it (GCC and Clang at any
// length, Microsoft's up to 65,535 bytes, and at any length in C++ from
// Visual Studio 2022 on, any other C++), and elsewhere rows of this many.
constexpr std::size_t string_row = 4095;
// A string of up to this many bytes takes a form by its count (the most
// Microsoft's compilers take as one literal, with its NUL); any longer one
// the form of a count not known.
constexpr std::size_t string_counted = 65534;

// The lines before the data: the comment, and the declaration up to its
// initializer (--definition: after the declarations). Not for --header.
void declaration_head(Sink& out, const Declaration& d);
// The preprocessor's condition of the views that take a long string
// literal as rows of string_row bytes, a comma between them; empty where
// every view takes it whole.
std::string_view string_rows(const Declaration& d);
// The lines after the data (count bytes): its close, the #embed that may
// stand in its place, and NAME_len. Without a byte, the whole declaration
// of an array of one NUL.
void declaration_end(Sink& out, const Declaration& d, std::uint64_t count);
// --header: the comment and the extern declarations of an array of count
// bytes in d's form, and of NAME_len.
void header_declarations(Sink& out, const Declaration& d, std::uint64_t count);

}  // namespace klimp
