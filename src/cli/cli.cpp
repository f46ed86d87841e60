// The run: the command line read, then help, the version, a dump or the
// reading back of one.
#include "cli/cli.h"

#include <cstdio>
#include <string_view>

#include "cli/help.h"
#include "cli/words.h"
#include "dump/dump.h"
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
    std::fputs("No enough memory.\n", stderr);
    return 1;
  }
  out.put(text.data(), text.size());
  if (!out.finish()) {
    report_write_failure(nullptr);
    return 1;
  }
  return 0;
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
  return settings.action == Action::reverse ? reverse(argv[file], settings) : dump(argv[file], settings);
}

}  // namespace klimp
