// The options, one row each. The parser, --help, the suggestions, the checks
// of what goes together and the tests of the completion and the manual
// pages all read these tables; a new long option is one row here.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/settings.h"

namespace klimp {

// What a whole command line holds, for the options that need or exclude it.
enum Fact : unsigned {
  fact_reverse = 1u << 0,       // --reverse
  fact_c = 1u << 1,             // the C initializer, /C
  fact_source = 1u << 2,        // the C initializer or a listing: /C, /A, /M, --asm
  fact_range = 1u << 3,         // /S or /E
  fact_named = 1u << 4,         // --name
  fact_reverse_file = 1u << 5,  // --reverse with --output
  fact_at_addresses = 1u << 6,  // --at-addresses
  fact_output = 1u << 7,        // --output
  fact_listing = 1u << 8,       // a listing: /A, /M, --asm
  fact_type = 1u << 9,          // --type
  fact_plain = 1u << 10,        // --plain
  fact_width_letter = 1u << 11,  // /W
  fact_kind = 1u << 12,          // --reverse=KIND: the kind of dump named
  fact_diff = 1u << 13,          // --diff
};

// What an option needs: every fact of with, and none of without.
struct Needs {
  unsigned with = 0;
  unsigned without = 0;
};

enum class Takes { nothing, optional, required };

// A long option's value, as the command line gave it.
struct Value {
  std::string_view option;  // the option's full name, as the table spells it
  bool given = false;
  std::string_view text;    // empty when not given
  char* word = nullptr;     // the same text, NUL-terminated, in the argument vector
  int choice = -1;          // its place among the row's choices
};

struct LongOption {
  std::string_view name = {};     // "--text"
  std::string_view alias = {};    // another spelling of it, or empty
  Takes takes = Takes::nothing;
  // "raw|utf8|ascii": the values the completion offers, and the only ones
  // it takes unless more_names; --help shows them where value is empty.
  std::string_view choices = {};
  bool more_names = false;        // the setter takes other names too (aliases, any case)
  std::string_view value = {};    // what the value is, in --help ("N", "FILE")
  std::string_view help = {};     // --help's lines, '\n' between them
  Needs needs = {};
  void (*set)(const Value& value, Settings& settings) = nullptr;
};

// An option letter after the file name: read by the walk of the words as
// specified; the table gives its help and its needs.
struct ShortOption {
  char letter;
  std::string_view value;  // what its value is, in --help; empty for a flag
  std::string_view help;
  Needs needs;
  bool in_edition = true;  // false: the letter is ignored in this edition
};

std::span<const LongOption> long_options();
std::span<const ShortOption> short_options();

// Which options a command line gave: a bit for each long row and each
// letter from A to Z.
struct Given {
  std::uint64_t rows = 0;
  std::uint32_t letters = 0;
};

// Refuses, with one line naming them, the first option given that lacks a
// fact it needs or has one it excludes; returns when all agree.
void check_needs(const Settings& settings, const Given& given);

}  // namespace klimp
