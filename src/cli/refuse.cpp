// Refusals, built in place and written in one write: the command line is
// read before anything is allocated.
#include "cli/refuse.h"

#include <cstring>

#include "base/edition.h"
#include "base/stop.h"
#include "base/text.h"
#include "platform/system.h"

namespace klimp {

void refuse(std::string_view option, std::string_view what, std::string_view more, std::string_view last) {
  Text line;
  line << edition::program_name << ": " << option << what << more << last << "\n";
  // A line cut where a word was too long for it still ends as a line.
  constexpr std::string_view cut = "...\n";
  if (line.full() && line.view().back() != '\n') std::memcpy(line.data + line.size - cut.size(), cut.data(), cut.size());
  sys::message(line.view());
  stop_process(1);
}

void list_choices(Text& t, std::string_view choices) {
  for (std::size_t at = 0; at <= choices.size();) {
    const std::size_t bar = std::min(choices.find('|', at), choices.size());
    if (at > 0) t << ", ";
    t << sub(choices, at, bar - at);
    at = bar + 1;
  }
}

int choice_of(std::string_view choices, std::string_view value) {
  int k = 0;
  for (std::size_t at = 0; at <= choices.size(); ++k) {
    const std::size_t bar = std::min(choices.find('|', at), choices.size());
    if (sub(choices, at, bar - at) == value) return k;
    at = bar + 1;
  }
  return -1;
}

void refuse_names(std::string_view option, bool has_value, std::string_view value, std::string_view names) {
  if (!has_value) refuse(option, " needs a value: ", names);
  Text what;
  what << ": '" << value << "' is not one of ";
  refuse(option, what.view(), names);
}

void refuse_choice(std::string_view option, bool has_value, std::string_view value, std::string_view choices) {
  Text names;
  list_choices(names, choices);
  refuse_names(option, has_value, value, names.view());
}

}  // namespace klimp
