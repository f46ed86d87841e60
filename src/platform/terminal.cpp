#include "platform/terminal.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/text.h"
#include "platform/system.h"

namespace klimp {

const text::EncodingRow* locale_charset() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') continue;
    // language_TERRITORY.charset@modifier
    std::string_view s(v);
    const std::size_t dot = s.find('.');
    if (dot != std::string_view::npos) s = sub(s, dot + 1);
    return text::encoding_named(sub(s, 0, s.find('@')));
  }
  return nullptr;
}

void settle_terminal_defaults(Settings& settings, int fd) {
  const bool terminal = sys::is_terminal(fd);
  if (settings.text == TextColumn::terminal) {
    // A terminal that is not UTF-8 nor Shift-JIS would take bytes from
    // 0x80 up (C1 controls among them) as something else.
    const text::EncodingRow* charset = !terminal                      ? nullptr
                                       : sys::terminal_shows_utf8(fd) ? &text::encoding(Encoding::utf8)
                                                                      : locale_charset();
    settings.text = !terminal ? TextColumn::raw : charset ? charset->terminal_column : TextColumn::ascii;
  }
  // The encoding left open: at a terminal, the one KLIMP_ENCODING names, or
  // for the UTF-8 column the one read from the bytes themselves.
  bool encoding_open = !settings.encoding_set;
  if constexpr (edition::has_kanji_option) encoding_open = encoding_open && !settings.kanji_mode;
  if (terminal && encoding_open) {
    const char* wanted = std::getenv("KLIMP_ENCODING");
    Encoding e = Encoding::automatic;
    const bool named = wanted != nullptr && text::encoding_choice(wanted, e);
    if (named || settings.text == TextColumn::utf8) {
      settings.encoding = e;
      settings.encoding_set = true;
    }
  }
  if (settings.color == Color::terminal) {
    const char* no_color = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    const bool wanted = (no_color == nullptr || *no_color == '\0') && !(term && std::strcmp(term, "dumb") == 0);
    settings.color = terminal && wanted && sys::terminal_colors(fd) ? Color::always : Color::never;
  }
}

}  // namespace klimp
