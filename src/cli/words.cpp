// The words, one after the other. The short option words are read as they
// always were; long ones are looked up in the table, which also says what
// each needs of the others once the walk is done.
#include "cli/words.h"

#include <algorithm>
#include <cstdint>

#include "base/edition.h"
#include "base/stop.h"
#include "base/text.h"
#include "cli/help.h"
#include "cli/refuse.h"
#include "eval/eval.h"
#include "platform/system.h"
#include "source/names.h"

namespace klimp {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Decimal, with an optional sign, wrapped to 16 bits; text after the digits
// is ignored.
[[maybe_unused]] std::int16_t width_value(const char* text) {
  while (*text == ' ' || *text == '\t') ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  std::uint16_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = std::uint16_t(v * 10u + unsigned(*text - '0'));
  if (negative) v = std::uint16_t(0u - v);
  return std::int16_t(v);
}

void evaluate_or_stop(char* text, std::uint32_t& target) {
  if (text == nullptr || eval(text, target) != 0) stop_process(1);
}

struct Walk {
  int argc;
  char** argv;
  Settings& settings;
  Given given;

  // The long option at argv[i], picked as row: its value from "=" or, where
  // one is required, the next word. Returns the index of the last word
  // taken.
  int take(int i, const LongOption& row, std::string_view spelling) {
    const std::string_view word = argv[i];
    const std::size_t eq = word.find('=');
    Value v;
    v.option = spelling;
    if (eq != std::string_view::npos) {
      if (row.takes == Takes::nothing) refuse(spelling, " takes no value");
      v.given = true;
      v.word = argv[i] + eq + 1;
      v.text = v.word;
    } else if (row.takes == Takes::required && i + 1 < argc) {
      v.given = true;
      v.word = argv[++i];
      v.text = v.word;
    }
    if (!row.choices.empty() && !row.more_names && (v.given || row.takes == Takes::required)) {
      v.choice = choice_of(row.choices, v.text);
      if (v.choice < 0 || !v.given) refuse_choice(spelling, v.given, v.text, row.choices);
    }
    row.set(v, settings);
    given.rows |= std::uint64_t(1) << (&row - long_options().data());
    return i;
  }

  // A name that is no option of ours: refused with the rows it starts, or
  // the nearest one.
  [[noreturn]] static void refuse_unnamed(std::string_view name, const Lookup& found) {
    Text what;
    if (found.candidates > 1) {
      what << "ambiguous option '" << name << "'";
      std::string_view rows[64];
      std::size_t n = 0;
      for (const LongOption& o : long_options()) {
        if (holds_at(o.name, 0, name) || holds_at(o.alias, 0, name)) rows[n++] = o.name;
      }
      std::sort(rows, rows + n);
      Text names;
      for (std::size_t k = 0; k < n; ++k) names << (k > 0 ? ", " : "") << rows[k];
      refuse(what.view(), ": ", names.view());
    }
    what << "unknown option '" << name << "'";
    refuse(what.view(), " (did you mean ", nearest_long_option(name), "?)");
  }

  // A long option after the file: what is no option of ours is refused.
  int take_after_file(int i) {
    const std::string_view word = argv[i];
    const std::string_view name = sub(word, 0, word.find('='));
    const Lookup found = look_up(name);
    if (found.row != nullptr) return take(i, *found.row, found.spelling);
    refuse_unnamed(name, found);
  }

  bool done() const { return settings.action == Action::help || settings.action == Action::version; }

  // The words after the file, from argv[first] on.
  void options(int first) {
    for (int i = first; i < argc && !done(); ++i) {
      char* word = argv[i];
      if (word[0] != '/' && word[0] != '-') continue;
      if (word[0] == '-' && word[1] == '-' && word[2] != '\0') {
        i = take_after_file(i);
        continue;
      }
      const char letter = upper(word[1]);
      const bool takes_value = letter == 'S' || letter == 'E' || (edition::has_width_option && letter == 'W');
      char* value = nullptr;
      if (takes_value) {
        if (word[2] != '\0') {
          value = word + 2;
        } else if (i + 1 < argc) {
          value = argv[++i];
        }
      }
      if (letter >= 'A' && letter <= 'Z') given.letters |= std::uint32_t(1) << (letter - 'A');
      switch (letter) {
        case 'C': settings.mode = mode_c; break;
        case 'A': settings.mode = mode_defb; break;
        case 'M': settings.mode = mode_db; break;
        case 'B': settings.bsave = true; break;
        case 'S':
          settings.sf = true;
          evaluate_or_stop(value, settings.addr);
          break;
        case 'E':
          settings.ef = true;
          evaluate_or_stop(value, settings.end_addr);
          break;
        case 'W':
          if constexpr (edition::has_width_option) {
            settings.width = value ? width_value(value) : 0;
            if (settings.width < 1) {
              sys::message("Illegal width.\n");
              stop_process(1);
            }
          }
          break;
        case 'K':
          if constexpr (edition::has_kanji_option) settings.kanji_mode = true;
          break;
        default:
          break;
      }
    }
  }

  // The long options before the file; returns the file's index, argc when
  // there is none.
  int leading() {
    int i = 1;
    for (; i < argc && !done(); ++i) {
      const std::string_view word = argv[i];
      if (word == "--") return i + 1;
      if (!holds_at(word, 0, "--")) break;
      // A start of several of ours tries to name one, as it does after the
      // file; a name of none is the file.
      const std::string_view name = sub(word, 0, word.find('='));
      const Lookup found = look_up(name);
      if (found.candidates > 1) refuse_unnamed(name, found);
      if (found.row == nullptr) break;
      i = take(i, *found.row, found.spelling);
    }
    return i;
  }
};

// --asm picks a listing: without /A or /M it asks for the first.
void settle_listing(Settings& settings) {
  if (settings.listing == 0 || settings.action != Action::dump) return;
  if (settings.mode != mode_defb && settings.mode != mode_db) settings.mode = mode_defb;
}

// n in decimal.
Chars<24> decimal(std::size_t n) {
  char digits[24];
  std::size_t k = sizeof digits;
  do {
    digits[--k] = char('0' + n % 10);
    n /= 10;
  } while (n > 0);
  Chars<24> t;
  t << std::string_view(digits + k, sizeof digits - k);
  return t;
}

// A name given to --name that the reader of the source would take for
// something else, reserves or cannot hold.
void check_name(const Settings& settings) {
  if (!settings.named || settings.name == nullptr || settings.action != Action::dump) return;
  const SourceRow& row =
      settings.listing != 0 ? source_rows()[std::size_t(settings.listing)] : row_of_mode(settings.mode);
  const std::string_view name = settings.name;
  const NameFault fault = name_fault(row, name);
  if (fault == NameFault::none) return;
  Text t;
  if (fault == NameFault::length) {
    t << ": a name of " << decimal(name.size()).view() << " characters is too long for " << row.reader << ": "
      << decimal(row.longest_name).view() << " at most";
    refuse("--name", t.view());
  }
  t << ": '" << name << "' ";
  const std::string_view reserved = "is reserved to the compilers: ";
  switch (fault) {
    case NameFault::shape: t << "is not an identifier: letters, digits and _, and no digit first"; break;
    case NameFault::capital: t << reserved << "it begins with _ and a capital letter"; break;
    case NameFault::twice: t << reserved << "it holds two _ in a row"; break;
    case NameFault::trailing: t << "ends in _: its NAME_len would hold two _ in a row, reserved to the compilers"; break;
    case NameFault::macro:
      t << "means something else to " << row.reader << ": nasm's own names begin and end with __";
      break;
    default: t << "means something else to " << row.reader; break;
  }
  refuse("--name", t.view());
}

// --embed and --incbin: a name the compiler or the assembler can read the
// file by, and a range that the assembler's directive takes.
void check_include(const Settings& settings, std::string_view file) {
  if (settings.action != Action::dump) return;
  const bool embed = settings.embed && settings.mode == mode_c;
  if (!embed && !(settings.incbin && (settings.mode == mode_defb || settings.mode == mode_db))) return;
  const std::string_view option = embed ? "--embed" : "--incbin";
  if (settings.include_name != nullptr && !includable(settings.include_name)) {
    refuse(option, ": '", settings.include_name, "' holds '\"', '\\' or a control character, which the source cannot");
  }
  if (settings.include_name == nullptr && file == "-") {
    refuse(option, ": standard input has no name to be read by: give it one, ", option, "=PATH");
  }
  const SourceRow& row =
      settings.listing != 0 ? source_rows()[std::size_t(settings.listing)] : row_of_mode(settings.mode);
  const bool ranged = settings.bsave || settings.sf || settings.ef || settings.has_skip || settings.has_length;
  if (!embed && ranged && !row.include_range) {
    refuse(option, ": pasmo and z80asm include whole files: /A and --asm=defb take no /S, /E, /B, --skip or --length "
                   "with it (nasm's DB, /M, does)");
  }
}

}  // namespace

Lookup look_up(std::string_view name) {
  Lookup found;
  if (name.size() <= 2) return found;  // "--" starts them all, and names none
  for (const LongOption& o : long_options()) {
    if (name == o.name || (!o.alias.empty() && name == o.alias)) return {&o, name, 1};
    const bool by_name = holds_at(o.name, 0, name);
    if (by_name || (!o.alias.empty() && holds_at(o.alias, 0, name))) {
      ++found.candidates;
      found.row = &o;
      found.spelling = by_name ? o.name : o.alias;
    }
  }
  if (found.candidates != 1) found.row = nullptr;
  return found;
}

int read_command_line(int argc, char** argv, Settings& settings) {
  Walk walk{argc, argv, settings, {}};
  const int file = walk.leading();
  if (walk.done()) return 0;
  if (file >= argc) return 0;
  walk.options(file + 1);
  if (walk.done()) return 0;
  check_needs(settings, walk.given);
  settle_listing(settings);
  check_name(settings);
  check_include(settings, argv[file]);
  return file;
}

}  // namespace klimp
