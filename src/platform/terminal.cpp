#include "platform/terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace klimp {
namespace {

// Whether name, without regard to case, holds word.
bool holds(std::string_view name, std::string_view word) {
  for (std::size_t i = 0; i + word.size() <= name.size(); ++i) {
    std::size_t k = 0;
    while (k < word.size() && (name[i + k] | 0x20) == word[k]) ++k;
    if (k == word.size()) return true;
  }
  return false;
}

}  // namespace

Charset locale_charset() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    const std::string_view s(v);
    if (holds(s, "utf-8") || holds(s, "utf8")) return Charset::utf8;
    for (std::string_view sjis : {"sjis", "shift_jis", "shift-jis", "cp932", "windows-31j", "pck"}) {
      if (holds(s, sjis)) return Charset::sjis;
    }
    return Charset::other;
  }
  return Charset::other;
}

void settle_terminal_defaults(Settings& settings, int fd) {
  const bool terminal = ::isatty(fd) == 1;
  if (settings.text == TextColumn::terminal) {
    if (!terminal) {
      settings.text = TextColumn::raw;
    } else {
      // A terminal that is not UTF-8 nor Shift-JIS would take bytes from
      // 0x80 up (C1 controls among them) as something else.
      switch (locale_charset()) {
        case Charset::utf8: settings.text = TextColumn::utf8; break;
        case Charset::sjis: settings.text = TextColumn::raw; break;
        case Charset::other: settings.text = TextColumn::ascii; break;
      }
    }
  }
  if (settings.color == Color::terminal) {
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool wanted = (no_color == nullptr || *no_color == '\0') && !(term && std::strcmp(term, "dumb") == 0);
    settings.color = terminal && wanted ? Color::always : Color::never;
  }
}

}  // namespace klimp
