// --help is laid out from the tables: each option with its value, and its
// help beside it, or below it where the option is too long.
#include "cli/help.h"

#include <cstring>

#include "base/edition.h"
#include "base/text.h"
#include "cli/options.h"
#include "platform/system.h"

namespace klimp {
namespace {

// The column where the help of an option starts, after two blanks.
constexpr std::size_t help_column = 17;

// A synopsis of up to 14 characters is padded so that its help starts in column 17; from 15 on the
// help starts on the next line, since no blank would be left between them. "--squeeze" has 9, so
// 17 - 2 - 9 = 6 blanks follow it. The literal of blanks has to be exactly help_column long, as it
// indents the later lines too.
void option_lines(HelpText& t, std::string_view synopsis, std::string_view help) {
  constexpr std::string_view blanks = "                 ";
  t << "  " << synopsis;
  if (synopsis.size() + 2 < help_column) {
    t << sub(blanks, 0, help_column - 2 - synopsis.size());
  } else {
    t << "\n" << blanks;
  }
  // When no line break is left, find gives npos and min cuts it to the size; at then becomes size
  // + 1, which ends the loop. Only the lines after the first are indented here, as the first is
  // already in place.
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = std::min(help.find('\n', at), help.size());
    if (at > 0) t << blanks;
    t << sub(help, at, end - at) << "\n";
    at = end + 1;
  }
}

// A value's short name wins over the list of choices: --type shows "=T" and leaves its 19 choices
// to the help beside it, while --endian, which has no such name, shows "=big|little".
void long_option_lines(HelpText& t, const LongOption& o) {
  Text synopsis;
  synopsis << o.name;
  const std::string_view value = o.value.empty() ? o.choices : o.value;
  if (o.takes == Takes::optional) synopsis << "[=" << value << "]";
  if (o.takes == Takes::required) synopsis << "=" << value;
  option_lines(t, synopsis.view(), o.help);
}

}  // namespace

void usage() {
  // Nothing from the heap: this also runs where there is none to spare.
  constexpr std::string_view lines =
      " File_name [Options...]\n"
      "Options:\n"
      "/C C format Output\n"
      "/A Assembler format output 1(DEFB)\n"
      "/M Assembler format output 2(DB)\n"
      "/B Skip MSX-BASIC's Bsave file header\n"
      "/S Start address\n"
      "/E End address\n";
  // The copies are not checked against the size, so the four parts together must stay within 512
  // bytes in every edition; a longer usage text needs a larger array.
  char text[512];
  std::size_t n = 0;
  for (std::string_view part : {std::string_view("Usage:\n"), edition::usage_name, lines, edition::usage_extra}) {
    std::memcpy(text + n, part.data(), part.size());
    n += part.size();
  }
  sys::message(std::string_view(text, n));  // in one write
}

void help_text(HelpText& t) {
  const std::string_view name = edition::program_name;
  t << "Usage: " << name << " FILE [OPTIONS...]\n";
  t << "       " << name << " [LONG OPTIONS...] [--] FILE [OPTIONS...]\n";
  t << "       " << name << " --help | --version\n";
  t << "Dump FILE, or standard input for -, as hex and text, as a C initializer or\n"
       "as an assembler listing; the hex dump in other views too (words, numbers,\n"
       "bare hex); or read a dump back into its bytes (--reverse).\n\n"
       "Option letters, after FILE only; a slash or a dash, the letter in either\n"
       "case, the value in the same word or the next:\n";
  // The blank after the letter is taken only where a value follows: "/C" uses two characters of
  // the array, "/S expr" three. Letters the edition lacks are left out.
  for (const ShortOption& o : short_options()) {
    if (!o.in_edition) continue;
    Text synopsis;
    const char letter[3] = {'/', o.letter, ' '};
    synopsis << std::string_view(letter, o.value.empty() ? 2 : 3) << o.value;
    option_lines(t, synopsis.view(), o.help);
  }
  t << "\n"
       "Long options, after FILE or before it; a prefix that names one alone will\n"
       "do; the value after '=' or, where one is needed, as the next word. A FILE\n"
       "that starts with -- is written ./--FILE, or after --:\n";
  for (const LongOption& o : long_options()) long_option_lines(t, o);
  t << "\n"
       "Expressions: numbers in decimal, hex (1fh or 0x1f), binary (101b) or octal\n"
       "(17o), or a character in quotes ('A'); the operators ";
  t << edition::help_operators;
  t << ",\n"
       "parentheses and a leading sign. Values wrap modulo 2^32.\n";
}

void version_text(HelpText& t) { t << edition::program_name << " (" << edition::edition_name << ") " KLIMP_VERSION "\n"; }

// The null test takes the first row whatever it scores, so the result is valid as long as the
// table has a row. Both comparisons are strict, so of two rows that score the same the earlier one
// stays.
std::string_view nearest_long_option(std::string_view name) {
  const LongOption* nearest = nullptr;
  std::size_t shared = 0, distance = 0;
  for (const LongOption& o : long_options()) {
    const std::size_t s = common_prefix(name, o.name), d = edit_distance(name, o.name);
    if (nearest == nullptr || s > shared || (s == shared && d < distance)) {
      nearest = &o;
      shared = s;
      distance = d;
    }
  }
  return nearest->name;
}

}  // namespace klimp
