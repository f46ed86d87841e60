#include "cli.h"

#include <cstdio>
#include <string>

#include "dump.h"
#include "edition.h"
#include "eval.h"
#include "stop.h"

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

}  // namespace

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

void option(int argc, char** argv, Settings& settings) {
  for (int i = 2; i < argc; ++i) {
    char* word = argv[i];
    if (word[0] != '/' && word[0] != '-') continue;
    const char letter = upper(word[1]);
    const bool takes_value =
        letter == 'S' || letter == 'E' || (edition::has_width_option && letter == 'W');
    char* value = nullptr;
    if (takes_value) {
      if (word[2] != '\0') {
        value = word + 2;
      } else if (i + 1 < argc) {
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
  option(argc, argv, settings);
  return dump(argv[1], settings);
}

}  // namespace klimp
