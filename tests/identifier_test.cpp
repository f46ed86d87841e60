// The names made from files' names: the documented cases in C and in the
// listings, and that every name made, from any file's name, is one the
// form's reader takes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "source/names.h"
#include "source/source_format.h"

namespace {

using klimp::NameFault;
using klimp::SourceRow;

// Looks a row up by its exact name. An unknown name gives the first row, so a case with a
// misspelled row name would be checked by that row's rules.
const SourceRow& row(std::string_view name) {
  for (const SourceRow& r : klimp::source_rows()) {
    if (r.name == name) return r;
  }
  return klimp::source_rows()[0];
}

std::string made(const SourceRow& r, std::string_view file) {
  // The buffer gets its full room first. identifier_of then writes into it and returns the length,
  // which cuts the string to the name alone.
  std::string out(klimp::identifier_room(file), '\0');
  out.resize(klimp::identifier_of(r, file, out.data()));
  return out;
}

TEST(Identifier, FromFileNames) {
  struct Case {
    std::string_view row, file, name;
  };
  // The cases hold views of these two strings, so both must outlive the list. In run, 120
  // underscores become one before the length is cut: a_b, not an a with 99 underscores.
  const std::string f150(150, 'f'), run = "a" + std::string(120, '_') + "b";
  const std::vector<Case> cases = {
      {"c", "3d-model.bin", "_3d_model_bin"}, {"c", "for", "_for"},       {"c", "main", "_main"},
      {"c", "_Foo.bin", "Foo_bin"},           {"c", "x__y.bin", "x_y_bin"}, {"c", "a - b.c", "a_b_c"},
      {"c", "sp.", "sp"},                     {"c", "__FILE__", "FILE"},    {"c", "...", "data"},
      {"c", "-", "standard_input"},           {"c", ".bashrc", "_bashrc"},  {"c", "Int", "Int"},
      {"c", "hl", "hl"},                      {"defb", "HL", "_HL"},        {"defb", "a", "_a"},
      {"defb", "ld.bin", "ld_bin"},           {"db", "eax", "_eax"},        {"db", "__x__", "_x"},
      {"ca65", "nop", "_nop"},                {"ca65", "for", "for"},       {"motorola", "d0", "_d0"},
      {"sdas", f150, std::string_view(f150).substr(0, 100)},
      {"sdas", run, "a_b"},
  };
  for (const Case& c : cases) EXPECT_EQ(made(row(c.row), c.file), c.name) << c.row << " " << c.file;
  // Cut to the longest, with room for the _ before a leading digit.
  const std::string digits(150, '7');
  // The underscore counts towards the 100 characters, so 99 of the 150 digits stay.
  EXPECT_EQ(made(row("sdas"), digits), "_" + digits.substr(0, 99));
}

TEST(Identifier, EveryNameMadeIsTaken) {
  // The fixed seed gives the same file names on every run.
  std::mt19937 rng(12);
  const std::string some = "aAzZ09_-. hlHLldeax__D0\x80\xff";
  for (int k = 0; k < 20000; ++k) {
    // Most names have 1 to 12 characters, and every fiftieth has up to 400, to go past a row's
    // longest name.
    std::string file(1 + rng() % (k % 50 == 0 ? 400 : 12), ' ');
    for (char& c : file) c = some[rng() % some.size()];
    for (const SourceRow& r : klimp::source_rows()) {
      const std::string name = made(r, file);
      EXPECT_EQ(klimp::name_fault(r, name), NameFault::none) << r.name << " '" << file << "' -> '" << name << "'";
    }
  }
}

}  // namespace
