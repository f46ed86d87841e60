// The tables of options against what is made from them and what describes
// them: --help, the manual page and the bash completion, once for each
// edition.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/edition.h"
#include "cli/help.h"
#include "cli/options.h"
#include "reverse/dump_parser.h"
#include "source/source_format.h"

namespace {

using namespace klimp;

std::vector<std::string> choices_of(const LongOption& o) {
  std::vector<std::string> out;
  std::stringstream in{std::string(o.choices)};
  for (std::string c; std::getline(in, c, '|');) out.push_back(c);
  return out;
}

// The forms the completion offers for an option: alone where it may stand
// alone, with "=" where a value follows, with each value of a fixed set.
std::vector<std::string> forms_of(const LongOption& o) {
  const std::string name(o.name);
  std::vector<std::string> out;
  if (o.takes != Takes::required) out.push_back(name);
  if (o.takes == Takes::nothing) return out;
  if (o.choices.empty()) out.push_back(name + "=");
  for (const auto& c : choices_of(o)) out.push_back(name + "=" + c);
  return out;
}

std::string help() {
  static HelpText t;
  t.size = 0;
  help_text(t);
  EXPECT_FALSE(t.full());
  return std::string(t.view());
}

// How many lines of text start with start.
int lines_starting(const std::string& text, const std::string& start) {
  int n = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    if (text.compare(at, start.size(), start) == 0) ++n;
    if (text.find('\n', at) == std::string::npos) break;
  }
  return n;
}

TEST(OptionsTable, NamesAreUniqueAndEachRowComplete) {
  std::vector<std::string_view> names;
  for (const LongOption& o : long_options()) {
    names.push_back(o.name);
    if (!o.alias.empty()) names.push_back(o.alias);
    EXPECT_TRUE(o.name.substr(0, 2) == "--" && o.name.size() > 3) << o.name;
    EXPECT_FALSE(o.help.empty()) << o.name;
    EXPECT_NE(o.set, nullptr) << o.name;
    EXPECT_EQ(o.takes == Takes::nothing, o.choices.empty() && o.value.empty()) << o.name;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

// Every option on a line of its own, its value or values shown as the
// table says, and no line wider than a terminal.
TEST(OptionsTable, HelpShowsEveryOption) {
  const std::string text = help();
  for (const LongOption& o : long_options()) {
    const std::string value(o.value.empty() ? o.choices : o.value);
    const std::string synopsis = std::string(o.name) + (o.takes == Takes::optional   ? "[=" + value + "]"
                                                        : o.takes == Takes::required ? "=" + value
                                                                                     : "");
    EXPECT_EQ(lines_starting(text, "  " + synopsis + " "), int(synopsis.size() < 15)) << synopsis;
    EXPECT_EQ(lines_starting(text, "  " + synopsis + "\n"), int(synopsis.size() >= 15)) << synopsis;
    EXPECT_NE(text.find(o.help.substr(0, o.help.find('\n'))), std::string::npos) << o.name;
  }
  for (const ShortOption& o : short_options()) {
    EXPECT_EQ(lines_starting(text, std::string("  /") + o.letter + " "), int(o.in_edition)) << o.letter;
  }
  std::stringstream lines(text);
  for (std::string l; std::getline(lines, l);) EXPECT_LT(l.size(), 80u) << l;
  EXPECT_EQ(text.substr(0, 7 + edition::program_name.size() + 19),
            "Usage: " + std::string(edition::program_name) + " FILE [OPTIONS...]\n");
}

// The manual page of this edition names every option, by every spelling,
// and every letter.
TEST(OptionsTable, ManualPageNamesEveryOption) {
  std::ifstream in(MAN_PAGE);
  ASSERT_TRUE(in) << MAN_PAGE;
  std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t at; (at = page.find("\\-")) != std::string::npos;) page.replace(at, 2, "-");
  for (const LongOption& o : long_options()) {
    for (const std::string_view name : {o.name, o.alias}) {
      if (!name.empty()) {
        EXPECT_NE(page.find(std::string(name)), std::string::npos) << MAN_PAGE << ": " << name;
      }
    }
  }
  for (const ShortOption& o : short_options()) {
    if (o.in_edition) {
      EXPECT_NE(page.find(std::string(".B /") + o.letter), std::string::npos) << MAN_PAGE << ": /" << o.letter;
    }
  }
}

// What the completion offers, for each command line, one offer a line and
// sorted; bash runs the script once for all of them.
std::vector<std::string> completions(const std::vector<std::vector<std::string>>& lines) {
  const std::filesystem::path where =
      std::filesystem::temp_directory_path() / ("klimp-options-" + std::to_string(std::random_device{}()));
  EXPECT_TRUE(std::filesystem::create_directory(where));
  const std::string dir = where.string();
  const std::string script = dir + "/offers.sh";
  std::ofstream out(script);
  out << "cd " << dir << " && source " << SOURCE_DIR << "/completion/klimp.bash || exit 1\n"
      << "offers() { COMP_WORDS=(\"$@\"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _klimp;\n"
      << "  ((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort; echo .; }\n";
  for (const auto& words : lines) {
    out << "offers " << edition::program_name;
    for (const auto& w : words) out << " '" << w << "'";
    out << "\n";
  }
  out.close();
  std::vector<std::string> offers(1);
  FILE* bash = popen(("bash " + script).c_str(), "r");
  char buf[4096];
  while (bash != nullptr && std::fgets(buf, sizeof buf, bash) != nullptr) {
    if (std::string(buf) == ".\n") {
      offers.emplace_back();
    } else {
      offers.back() += buf;
    }
  }
  if (bash != nullptr) pclose(bash);
  std::filesystem::remove_all(where);
  offers.pop_back();
  return offers;
}

std::string sorted_lines(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  std::string s;
  for (const auto& x : v) s += x + "\n";
  return s;
}

TEST(OptionsTable, CompletionOffersExactlyTheTable) {
  if (std::getenv("KLIMP_EMULATOR")) GTEST_SKIP() << "the completion runs in the build's own bash, not here";
  if (std::system("command -v bash > /dev/null") != 0) GTEST_SKIP() << "no bash here";
  // After the file, and before it.
  std::vector<std::vector<std::string>> lines = {{"f.bin", "--"}, {"--"}};
  std::vector<std::string> all;
  std::vector<std::string> want = {"", ""};
  for (const LongOption& o : long_options()) {
    for (const auto& f : forms_of(o)) all.push_back(f);
    // The values of a fixed set, after "=".
    if (!o.choices.empty()) {
      lines.push_back({"f.bin", std::string(o.name), "="});
      want.push_back(sorted_lines(choices_of(o)));
    }
  }
  want[0] = want[1] = sorted_lines(all);
  const auto got = completions(lines);
  ASSERT_EQ(got.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    EXPECT_EQ(got[k], want[k]) << testing::PrintToString(lines[k]);
  }
}

// The values that other modules read are theirs: every dialect --asm names
// is a listing row, and every form --reverse names is one it reads.
TEST(OptionsTable, ValuesOfOtherModules) {
  for (const LongOption& o : long_options()) {
    if (o.name == "--asm") {
      std::vector<std::string> rows;
      for (const SourceRow& r : source_rows().subspan(1)) rows.emplace_back(r.name);
      EXPECT_EQ(choices_of(o), rows);
    }
    if (o.name == "--reverse") {
      for (const auto& c : choices_of(o)) {
        DumpFormat f = DumpFormat::detect;
        EXPECT_TRUE(dump_format_named(c, f)) << c;
      }
    }
  }
}

}  // namespace
