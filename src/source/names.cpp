#include "source/names.h"

#include <cstring>

namespace klimp {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_capital(char c) { return c >= 'A' && c <= 'Z'; }
char lower(char c) { return is_capital(c) ? char(c - 'A' + 'a') : c; }
bool name_char(char c) { return (c >= 'a' && c <= 'z') || is_capital(c) || is_digit(c) || c == '_'; }

bool is_word(const SourceRow& row, std::string_view name) {
  for (const std::string_view w : row.words) {
    if (w.size() != name.size()) continue;
    std::size_t i = 0;
    while (i < w.size() && (row.any_case ? lower(name[i]) : name[i]) == w[i]) ++i;
    if (i == w.size()) return true;
  }
  return false;
}

}  // namespace

NameFault name_fault(const SourceRow& row, std::string_view name) {
  if (name.empty() || is_digit(name[0])) return NameFault::shape;
  for (const char c : name) {
    if (!name_char(c)) return NameFault::shape;
  }
  if (row.longest_name != 0 && name.size() > row.longest_name) return NameFault::length;
  if (row.reserved == Reserved::c) {
    if (name.size() > 1 && name[0] == '_' && is_capital(name[1])) return NameFault::capital;
    if (name.find("__") != std::string_view::npos) return NameFault::twice;
    if (name.back() == '_') return NameFault::trailing;
  }
  if (row.reserved == Reserved::nasm && name.size() > 4 && name.substr(0, 2) == "__" &&
      name.substr(name.size() - 2) == "__") {
    return NameFault::macro;
  }
  return is_word(row, name) ? NameFault::word : NameFault::none;
}

std::size_t identifier_of(const SourceRow& row, std::string_view file, char* out) {
  if (file == "-") file = "standard_input";
  std::size_t n = 0;
  for (const char c : file) {
    const char k = name_char(c) ? c : '_';
    if (k != '_' || n == 0 || out[n - 1] != '_') out[n++] = k;
  }
  std::size_t first = n >= 2 && out[0] == '_' && is_capital(out[1]) ? 1 : 0;
  auto trim = [&] {
    while (n > first && out[n - 1] == '_') --n;
  };
  trim();
  if (n == first) {
    std::memcpy(out, "data", 4);
    first = 0;
    n = 4;
  }
  // The name from first on, cut to the row's longest, with room for a _
  // before it where it needs one.
  std::size_t most = row.longest_name != 0 ? row.longest_name : file.size() + 1;
  auto cut = [&] {
    if (n - first > most) n = first + most;
    trim();
  };
  cut();
  if (is_digit(out[first]) || is_word(row, std::string_view(out + first, n - first))) {
    most -= 1;
    cut();
    if (first == 0) {
      std::memmove(out + 1, out, n);
      ++n;
    }
    out[first = 0] = '_';
  }
  if (first > 0) {
    std::memmove(out, out + first, n - first);
    n -= first;
  }
  return n;
}

bool includable(std::string_view file) {
  for (const char c : file) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\' || b < 0x20 || b == 0x7f) return false;
  }
  return true;
}

}  // namespace klimp
