#include "platform/depfile.h"

#include <cstring>
#include <string_view>

namespace klimp {
namespace {

// Characters that one of the two reads otherwise in a name, whatever stands
// before them: ninja ends a name at them, make reads a recipe (;), an
// order-only list (|), a glob (* ? [), an assignment (=), a pattern (%) or
// an archive member (parentheses).
bool unescapable(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::strchr("\"'`;|&<>?*^()=%[", c) != nullptr;
}

// The name as make and ninja read it: a blank as "\ " with the backslashes
// before it doubled (both read 2N+1 of them as N and the blank), '#' and
// ':' after a backslash, '$' as "$$"; a backslash before anything else
// stands as it is.
bool append_name(Buffer& text, std::string_view name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    bool built = true;
    switch (c) {
      case ' ':
        for (std::size_t j = i; j > 0 && name[j - 1] == '\\'; --j) built = built && text.append("\\", 1);
        built = built && text.append("\\ ", 2);
        break;
      case '#':
      case ':': built = text.append("\\", 1) && text.append(&c, 1); break;
      case '$': built = text.append("$$", 2); break;
      default: built = text.append(&c, 1); break;
    }
    if (!built) return false;
  }
  return true;
}

}  // namespace

bool depfile_name_readable(const char* name) {
  const std::string_view n(name);
  // make's home folder (~), and a line continued (a backslash at the end).
  if (n.empty() || n[0] == '~' || n.back() == '\\') return false;
  for (std::size_t i = 0; i < n.size(); ++i) {
    const auto c = static_cast<unsigned char>(n[i]);
    if (unescapable(c)) return false;
    // Where a backslash would escape the escape.
    if ((c == '#' || c == ':' || c == '$') && i > 0 && n[i - 1] == '\\') return false;
  }
  return true;
}

bool depfile_text(Buffer& text, const char* output, const char* input) {
  text.clear();
  const bool from_file = std::strcmp(input, "-") != 0;
  return append_name(text, output) && text.append(":", 1) &&
         (!from_file || (text.append(" ", 1) && append_name(text, input))) && text.append("\n", 1);
}

}  // namespace klimp
