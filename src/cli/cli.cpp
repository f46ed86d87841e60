// The run: the command line read, then help, the version, a dump or the
// reading back of one.
#include "cli/cli.h"

#include <string_view>

#include "base/edition.h"
#include "cli/help.h"
#include "cli/options.h"
#include "cli/words.h"
#include "diff/diff.h"
#include "dump/dump.h"
#include "platform/input.h"
#include "platform/output.h"
#include "platform/sink.h"
#include "platform/system.h"
#include "reverse/reverse.h"

namespace klimp {
namespace {

// --help and --version, through the sink like every dump.
int write_out(std::string_view text) {
  Sink out;
  if (!out.open(sys::standard_output, 64)) {
    sys::message("No enough memory.\n");
    return 1;
  }
  out.put(text.data(), text.size());
  if (!out.finish()) {
    report_write_failure(nullptr);
    return 1;
  }
  return 0;
}

// Whether a word looks like an option, not a file: a dash and more ("-h",
// "--x"), or a slash and a letter of this edition or '?' with no further
// slash ("/?", "/C", not "/tmp/x").
bool looks_like_option(std::string_view word) {
  if (word.size() >= 2 && word[0] == '-') return true;
  if (word.size() < 2 || word[0] != '/' || word.find('/', 1) != std::string_view::npos) return false;
  const char letter = word[1] >= 'a' && word[1] <= 'z' ? char(word[1] - 'a' + 'A') : word[1];
  if (letter == '?') return true;
  for (const ShortOption& o : short_options()) {
    if (o.in_edition && o.letter == letter) return true;
  }
  return false;
}

// "Can't open X ."; for a first word that was meant as an option, a
// second line at a terminal says where the file goes, while files and pipes
// get the message alone.
void cannot_open(const char* word, bool first) {
  constexpr int standard_error = 2;
  sys::message("Can't open %s .\n", word);
  if (!first || !looks_like_option(word) || !sys::is_terminal(standard_error)) return;
  Text line;
  line << edition::program_name << ": the file comes first, then the options; see " << edition::program_name
       << " --help\n";
  sys::message(line.view());
}

}  // namespace

int run(int argc, char** argv) {
  Settings settings;
  const int file = argc < 2 ? 0 : read_command_line(argc, argv, settings);
  switch (settings.action) {
    case Action::help:
    case Action::version: {
      HelpText t;
      settings.action == Action::help ? help_text(t) : version_text(t);
      return write_out(t.view());
    }
    case Action::reverse:
    case Action::dump: break;
  }
  if (file == 0) {
    usage();
    return 1;
  }
  if (settings.diff != nullptr) return compare(argv[file], settings);
  const int status = settings.action == Action::reverse ? reverse(argv[file], settings) : dump(argv[file], settings);
  if (status != input_not_opened) return status;
  cannot_open(argv[file], file == 1);
  return 1;
}

}  // namespace klimp
