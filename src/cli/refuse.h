// The command line's refusals: one line on standard error that names the
// option and what is wrong with it, then status 1, before any file is opened.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace klimp {

// Text built in place, with nothing from the heap; what does not fit is cut.
template <std::size_t capacity>
struct Chars {
  char data[capacity];
  std::size_t size = 0;
  Chars& operator<<(std::string_view s) {
    const std::size_t n = std::min(s.size(), capacity - size);
    if (n > 0) std::memcpy(data + size, s.data(), n);
    size += n;
    return *this;
  }
  std::string_view view() const { return std::string_view(data, size); }
  bool full() const { return size == capacity; }
};
using Text = Chars<4096>;

// "program: " and the parts, as one line.
[[noreturn]] void refuse(std::string_view option, std::string_view what, std::string_view more = {},
                         std::string_view last = {});

// A value that is not one of choices ("a|b|c"), or none where one is needed;
// the message names them all.
[[noreturn]] void refuse_choice(std::string_view option, bool has_value, std::string_view value,
                                std::string_view choices);

// The same, with the names already listed as "a, b, c".
[[noreturn]] void refuse_names(std::string_view option, bool has_value, std::string_view value,
                               std::string_view names);

// The choices "a|b|c" as "a, b, c".
void list_choices(Text& t, std::string_view choices);

// The place of value among choices ("a|b|c"), or -1.
int choice_of(std::string_view choices, std::string_view value);

}  // namespace klimp
