/*
 * Turns the argument vector into a Settings value and hands it to the dump or the reverse run, or
 * writes the help or version text itself. run decides the action, option walks the words after the
 * file name, and long_option takes those that start with two dashes. A bad value ends the process
 * with status 1 from deep inside the walk, so the callers carry no error results for it.
 * Terminal-dependent defaults are settled last, and only for a dump.
 */
#include "cli.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "dump.h"
#include "dump_parser.h"
#include "edition.h"
#include "eval.h"
#include "reverse.h"
#include "stop.h"

namespace klimp {
namespace {

// ASCII letters only, so the locale has no say in which option a letter means.
char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Decimal, with an optional sign, wrapped to 16 bits; text after the digits
// is ignored.
[[maybe_unused]] std::int16_t width_value(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  // Unsigned 16-bit arithmetic makes the wrap well defined: 65537 gives 1, while 40000 comes back
  // as -25536, which the caller turns down as below 1.
  std::uint16_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = std::uint16_t(v * 10u + unsigned(*text - '0'));
  if (negative) v = std::uint16_t(0u - v);
  return std::int16_t(v);
}

// A null text means that the option was the last word and had no value; it stops the run just as a
// failed expression does.
void evaluate_or_stop(char* text, std::uint32_t& target) {
  if (text == nullptr || eval(text, target) != 0) stop_process(1);
}

// One line naming the option and what it accepts, then status 1.
[[noreturn]] void refuse(std::string_view option, std::string_view what) {
  // The line is put together first and written in one call, so that it reaches the unbuffered
  // stderr whole.
  std::string line(edition::program_name);
  line += ": ";
  line += option;
  line += what;
  line += "\n";
  (void)std::fwrite(line.data(), 1, line.size(), stderr);
  stop_process(1);
}

// One of the accepted values, or the refusal that names them.
[[noreturn]] void refuse_value(std::string_view option, bool has_value, std::string_view value,
                               std::string_view accepted) {
  // "--text" alone and "--text=" differ here: the first is told that it needs a value, the second
  // that '' is not one of those accepted.
  if (!has_value) refuse(option, std::string(" needs a value: ") + std::string(accepted));
  refuse(option, std::string(": '") + std::string(value) + "' is not one of " + std::string(accepted));
}

// A long option, "--name" or "--name=value"; an unknown name is ignored.
// Returns false when the walk should stop: --help or --version.
bool long_option(std::string_view word, Settings& settings) {
  // Without "=", eq is npos and substr(0, npos) is the whole word, so name is right in both cases;
  // has_value keeps an empty value apart from a missing one.
  const std::size_t eq = word.find('=');
  const std::string_view name = word.substr(0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : word.substr(eq + 1);
  const bool has_value = eq != std::string_view::npos;
  // For options that are plain switches: "--squeeze=1" is refused rather than taken as
  // "--squeeze".
  auto flag = [&] {
    if (has_value) refuse(name, " takes no value");
  };
  if (name == "--help" || name == "--version") {
    flag();
    settings.action = name == "--help" ? Action::help : Action::version;
    return false;
  }
  if (name == "--text") {
    if (value == "raw") {
      settings.text = TextColumn::raw;
    } else if (value == "utf8") {
      settings.text = TextColumn::utf8;
    } else if (value == "ascii") {
      settings.text = TextColumn::ascii;
    } else {
      refuse_value(name, has_value, value, "raw, utf8, ascii");
    }
  } else if (name == "--color") {
    // The value is optional here: a bare --color means auto, which stays as Color::terminal until
    // the output is looked at.
    if (!has_value || value == "auto") {
      settings.color = Color::terminal;
    } else if (value == "always") {
      settings.color = Color::always;
    } else if (value == "never") {
      settings.color = Color::never;
    } else {
      refuse_value(name, has_value, value, "auto, always, never");
    }
  } else if (name == "--squeeze") {
    flag();
    settings.squeeze = true;
  } else if (name == "--reverse") {
    settings.action = Action::reverse;
    // A bare --reverse leaves reverse_format alone, so it stays at detect unless an earlier word
    // chose a format.
    if (has_value && !dump_format_named(value, settings.reverse_format)) {
      refuse_value(name, has_value, value, "hex, c, asm, xxd, plain, hexdump");
    }
  } else if (name == "--at-addresses") {
    flag();
    settings.at_addresses = true;
  }
  return true;
}

// Writes the whole text or reports failure. write may take only part of it, so the loop goes on
// from where the last call ended.
bool write_out(const std::string& text) {
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, p, n);
    // A signal that came before any byte was written is no failure; the same call is made again.
    if (w < 0 && errno == EINTR) continue;
    // A result of zero counts as an error too, since going on without progress could loop for
    // ever.
    if (w <= 0) {
      std::fputs("Can't write output.\n", stderr);
      return false;
    }
    p += w;
    n -= std::size_t(w);
  }
  return true;
}

// The layout is shared by both editions; the name, the extra options and the operators come from
// the edition's constants.
std::string help_text() {
  const std::string name(edition::program_name);
  std::string t = "Usage: " + name + " FILE [OPTIONS...]\n";
  t += "       " + name + " --help | --version\n";
  t += "Dump FILE, or standard input for -, as hex and text, as a C initializer or\n"
       "as an assembler listing.\n\n"
       "Options, after FILE; a slash or a dash, the letter in either case, the\n"
       "value in the same word or the next:\n"
       "  /C             C initializer\n"
       "  /A             assembler listing with DEFB\n"
       "  /M             assembler listing with DB\n"
       "  /B             skip the 7-byte header of an MSX-BASIC BSAVE file\n"
       "  /S expr        start offset (default 0)\n"
       "  /E expr        last offset dumped, inclusive (default: the end of the file)\n";
  t += edition::help_extra;
  t += "  --text=raw|utf8|ascii\n"
       "                 the text column: the bytes themselves, Shift-JIS as UTF-8,\n"
       "                 or ASCII alone (default: utf8 on a UTF-8 terminal, else raw)\n"
       "  --color[=auto|always|never]\n"
       "                 colour the hex dump by byte class (default never; auto:\n"
       "                 on a terminal, unless NO_COLOR is set)\n"
       "  --squeeze      show a run of lines equal to the line before them as '*'\n"
       "  --reverse[=hex|c|asm|xxd|plain|hexdump]\n"
       "                 read FILE as a dump (this program's, xxd's or hexdump -C's)\n"
       "                 and write the bytes it shows\n"
       "  --at-addresses with --reverse: each line at its address in the output\n"
       "  --help         this text\n"
       "  --version      the name, edition and version\n\n"
       "Expressions: numbers in decimal, hex (1fh or 0x1f), binary (101b) or octal\n"
       "(17o), or a character in quotes ('A'); the operators ";
  t += edition::help_operators;
  t += ",\n"
       "parentheses and a leading sign. Values wrap modulo 2^32.\n";
  return t;
}

std::string version_text() {
  return std::string(edition::program_name) + " (" + std::string(edition::edition_name) + ") " KLIMP_VERSION "\n";
}

// The defaults that depend on where the output goes.
void settle_terminal_defaults(Settings& settings) {
  // After this neither text nor color still holds its terminal value, so the dump is handed
  // settled choices. Choices given outright are left as they are, even against NO_COLOR.
  const bool terminal = ::isatty(STDOUT_FILENO) == 1;
  if (settings.text == TextColumn::terminal) {
    settings.text = terminal && utf8_locale() ? TextColumn::utf8 : TextColumn::raw;
  }
  if (settings.color == Color::terminal) {
    // An empty NO_COLOR counts as not set, and a missing TERM does not turn colour off; only
    // "dumb" does.
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool wanted = (no_color == nullptr || *no_color == '\0') && !(term && std::strcmp(term, "dumb") == 0);
    settings.color = terminal && wanted ? Color::always : Color::never;
  }
}

}  // namespace

// The first variable that is set and not empty decides alone: with LC_ALL=C and LANG=en_US.UTF-8
// the answer is false.
bool utf8_locale() {
  // The first of these that is set names the character set in use.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    std::string s(v);
    // Lowercased so that the spellings UTF-8, utf-8, UTF8 and utf8 all match.
    for (char& c : s) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return s.find("utf-8") != std::string::npos || s.find("utf8") != std::string::npos;
  }
  return false;
}

void usage() {
  std::string text = "Usage:\n";
  text += edition::usage_name;
  text +=
      " File_name [Options...]\n"
      "Options:\n"
      "/C C format Output\n"
      "/A Assembler format output 1(DEFB)\n"
      "/M Assembler format output 2(DB)\n"
      "/B Skip MSX-BASIC's Bsave file header\n"
      "/S Start address\n"
      "/E End address\n";
  text += edition::usage_extra;
  (void)std::fwrite(text.data(), 1, text.size(), stderr);  // in one write: stderr is unbuffered
}

// The walk starts at 2 because argv[1] is the file's name. Words are taken in order, so of /C, /A
// and /M the last one given wins.
void option(int argc, char** argv, Settings& settings) {
  for (int i = 2; i < argc; ++i) {
    char* word = argv[i];
    if (word[0] != '/' && word[0] != '-') continue;
    // A lone "--" fails this test and falls through to the switch, where it is ignored. Each
    // character is looked at only once the one before it is known not to be the end of the word.
    if (word[0] == '-' && word[1] == '-' && word[2] != '\0') {
      if (!long_option(word, settings)) return;
      continue;
    }
    const char letter = upper(word[1]);
    // In the edition without /W the letter takes no value, so the word after it is read as a word
    // of its own.
    const bool takes_value =
        letter == 'S' || letter == 'E' || (edition::has_width_option && letter == 'W');
    char* value = nullptr;
    if (takes_value) {
      if (word[2] != '\0') {
        value = word + 2;
      } else if (i + 1 < argc) {
        // The next word is taken whatever it starts with, so in "/S -1" the "-1" goes to the
        // expression and is not read as an option.
        value = argv[++i];
      }
    }
    switch (letter) {
      case 'C': settings.mode = mode_c; break;
      case 'A': settings.mode = mode_defb; break;
      case 'M': settings.mode = mode_db; break;
      case 'B': settings.bsave = true; break;
      case 'S': evaluate_or_stop(value, settings.addr); break;
      case 'E':
        settings.ef = true;
        evaluate_or_stop(value, settings.end_addr);
        break;
      case 'W':
        if constexpr (edition::has_width_option) {
          // A missing value becomes 0 and so meets the same message as a width that is zero or
          // negative.
          settings.width = value ? width_value(value) : 0;
          if (settings.width < 1) {
            std::fputs("Illegal width.\n", stderr);
            stop_process(1);
          }
        }
        break;
      case 'K':
        if constexpr (edition::has_kanji_option) settings.kanji_mode = true;
        break;
      // Unknown letters are passed over without a message, as unknown long names are.
      default:
        break;
    }
  }
}

int run(int argc, char** argv) {
  if (argc < 2) {
    usage();
    return 1;
  }
  Settings settings;
  const std::string_view first = argv[1];
  // These two are recognised in the file's place as whole words only; anything else there is taken
  // as the file's name.
  if (first == "--help") {
    settings.action = Action::help;
  } else if (first == "--version") {
    settings.action = Action::version;
  } else {
    option(argc, argv, settings);
  }
  switch (settings.action) {
    case Action::help: return write_out(help_text()) ? 0 : 1;
    case Action::version: return write_out(version_text()) ? 0 : 1;
    case Action::reverse: return reverse(argv[1], settings);
    case Action::dump: break;
  }
  settle_terminal_defaults(settings);
  return dump(argv[1], settings);
}

}  // namespace klimp
