#include "cli/cli.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "dump/dump.h"
#include "reverse/dump_parser.h"
#include "base/edition.h"
#include "eval/eval.h"
#include "platform/output.h"
#include "reverse/reverse.h"
#include "platform/sink.h"
#include "platform/system.h"
#include "source/source_format.h"
#include "base/stop.h"
#include "base/text.h"
#include "text/encoding.h"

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

// Text built in place, with nothing from the heap; what does not fit is cut.
struct Text {
  char data[4096];
  std::size_t size = 0;
  Text& operator<<(std::string_view s) {
    const std::size_t n = std::min(s.size(), sizeof data - size);
    if (n > 0) std::memcpy(data + size, s.data(), n);
    size += n;
    return *this;
  }
  std::string_view view() const { return std::string_view(data, size); }
};

// One line naming the option and what is wrong with it, then status 1.
[[noreturn]] void refuse(std::string_view option, std::string_view what, std::string_view more = {},
                         std::string_view last = {}) {
  Text line;
  line << edition::program_name << ": " << option << what << more << last << "\n";
  (void)std::fwrite(line.data, 1, line.size, stderr);
  stop_process(1);
}

// One of the accepted values, or the refusal that names them.
[[noreturn]] void refuse_value(std::string_view option, bool has_value, std::string_view value,
                               std::string_view accepted) {
  if (!has_value) refuse(option, " needs a value: ", accepted);
  Text what;
  what << ": '" << value << "' is not one of ";
  refuse(option, what.view(), accepted);
}

// Every long option, and whether it takes a value.
enum class Takes { nothing, maybe, value };
struct LongOption {
  std::string_view name;
  Takes takes;
};
constexpr LongOption long_options[] = {
    {"--text", Takes::value},   {"--encoding", Takes::value}, {"--color", Takes::maybe},
    {"--colour", Takes::maybe}, {"--squeeze", Takes::nothing}, {"--skip", Takes::value},
    {"--length", Takes::value}, {"--output", Takes::value},    {"--name", Takes::maybe},
    {"--align", Takes::value},  {"--string", Takes::nothing},  {"--asm", Takes::value},
    {"--reverse", Takes::maybe},
    {"--at-addresses", Takes::nothing}, {"--replace", Takes::nothing}, {"--help", Takes::nothing},
    {"--version", Takes::nothing},
};

// The edit distance between two words, for the nearest known option.
std::size_t distance(std::string_view a, std::string_view b) {
  std::size_t row[64];
  if (b.size() >= std::size(row)) return SIZE_MAX;
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// A count of bytes: decimal, 0x.. or ..h, then K, M, G or T for 2^10 to
// 2^40 of them. False when it is none, or past 2^64.
bool byte_count(std::string_view t, std::uint64_t& value) {
  unsigned shift = 0;
  if (!t.empty()) {
    switch (t.back()) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      case 'T': case 't': shift = 40; break;
      default: break;
    }
    if (shift != 0) t.remove_suffix(1);
  }
  unsigned radix = 10;
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
    radix = 16;
    t.remove_prefix(2);
  } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
    radix = 16;
    t.remove_suffix(1);
  }
  if (t.empty()) return false;
  std::uint64_t v = 0;
  for (char c : t) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = unsigned(c - '0');
    } else if (radix == 16 && c >= 'a' && c <= 'f') {
      d = unsigned(c - 'a' + 10);
    } else if (radix == 16 && c >= 'A' && c <= 'F') {
      d = unsigned(c - 'A' + 10);
    } else {
      return false;
    }
    if (v > (UINT64_MAX - d) / radix) return false;
    v = v * radix + d;
  }
  if (shift != 0 && v > (UINT64_MAX >> shift)) return false;
  value = v << shift;
  return true;
}

constexpr std::string_view count_forms = "' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be";

// A long option, "--name" or "--name=value". Returns false when the walk
// should stop: --help or --version.
bool long_option(std::string_view word, Settings& settings) {
  const std::size_t eq = word.find('=');
  const std::string_view name = sub(word, 0, eq);
  const std::string_view value = eq == std::string_view::npos ? std::string_view() : sub(word, eq + 1);
  const bool has_value = eq != std::string_view::npos;
  const LongOption* known = nullptr;
  for (const LongOption& o : long_options) {
    if (o.name == name) known = &o;
  }
  if (known == nullptr) {
    // A word that means nothing is refused: no caller can rely on it.
    const LongOption* nearest = &long_options[0];
    for (const LongOption& o : long_options) {
      if (distance(name, o.name) < distance(name, nearest->name)) nearest = &o;
    }
    Text unknown;
    unknown << "unknown option '" << name << "'";
    refuse(unknown.view(), " (did you mean ", nearest->name, "?)");
  }
  if (known->takes == Takes::nothing && has_value) refuse(name, " takes no value");
  if (name == "--help" || name == "--version") {
    settings.action = name == "--help" ? Action::help : Action::version;
    return false;
  }
  if (name == "--text") {
    if (!text::text_column_named(value, settings.text)) refuse_value(name, has_value, value, text::text_column_names());
  } else if (name == "--encoding") {
    if (!text::encoding_choice(value, settings.encoding)) refuse_value(name, has_value, value, text::encoding_names());
    settings.encoding_set = true;
  } else if (name == "--color" || name == "--colour") {
    if (!has_value || value == "auto") {
      settings.color = Color::terminal;
    } else if (value == "always") {
      settings.color = Color::always;
    } else if (value == "never") {
      settings.color = Color::never;
    } else {
      refuse_value(name, has_value, value, "auto, always, never");
    }
  } else if (name == "--squeeze") {
    settings.squeeze = true;
  } else if (name == "--skip") {
    const bool from_end = !value.empty() && value[0] == '-';
    if (!has_value) refuse(name, " needs a value: a count of bytes, or -N for N before the end");
    if (!byte_count(from_end ? sub(value, 1) : value, settings.skip)) refuse(name, ": '", value, count_forms);
    settings.has_skip = true;
    settings.skip_from_end = from_end;
  } else if (name == "--length") {
    if (!has_value) refuse(name, " needs a value: a count of bytes");
    if (!byte_count(value, settings.length)) refuse(name, ": '", value, count_forms);
    settings.has_length = true;
  } else if (name == "--output") {
    if (!has_value || value.empty()) refuse(name, " needs a value: the file to write");
    settings.output = word.data() + eq + 1;  // the rest of the argument, NUL-terminated
  } else if (name == "--name") {
    if (has_value && !is_identifier(value)) {
      refuse(name, ": '", value, "' is not an identifier of C and C++ that is no keyword");
    }
    settings.named = true;
    settings.name = has_value ? word.data() + eq + 1 : nullptr;
  } else if (name == "--align") {
    std::uint64_t n = 0;
    if (!has_value || !byte_count(value, n) || n == 0 || n > 4096 || (n & (n - 1)) != 0) {
      if (!has_value) refuse(name, " needs a value: a power of two from 1 to 4096");
      refuse(name, ": '", value, "' is not a power of two from 1 to 4096");
    }
    settings.align = unsigned(n);
  } else if (name == "--asm") {
    const SourceRow* row = has_value ? listing_named(value) : nullptr;
    if (row == nullptr) refuse_value(name, has_value, value, listing_names());
    settings.listing = int(row - source_rows().data());
  } else if (name == "--string") {
    settings.string_form = true;
  } else if (name == "--reverse") {
    settings.action = Action::reverse;
    if (has_value && !dump_format_named(value, settings.reverse_format)) {
      refuse_value(name, has_value, value, "hex, c, asm, xxd, plain, hexdump");
    }
  } else if (name == "--at-addresses") {
    settings.at_addresses = true;
  } else if (name == "--replace") {
    settings.replace = true;
  }
  return true;
}

// What the options ask for together, checked once the walk is done.
void check_together(const Settings& settings) {
  const bool range = settings.has_skip || settings.has_length;
  if (range && (settings.sf || settings.ef)) refuse("--skip and --length", " cannot be given with /S or /E");
  if (range && settings.action == Action::reverse) refuse("--skip and --length", " are for dumps, not --reverse");
  if (settings.replace && (settings.action != Action::reverse || settings.output == nullptr)) {
    refuse("--replace", " is for --reverse with --output=FILE");
  }
  if (settings.replace && settings.at_addresses) refuse("--replace", " cannot be given with --at-addresses, which patches FILE");
}

// --asm picks a listing: /C has none, and without /A or /M it asks for one.
void settle_listing(Settings& settings) {
  if (settings.listing == 0 || settings.action != Action::dump) return;
  if (settings.mode == mode_c) refuse("--asm", " cannot be given with /C");
  if (settings.mode != mode_defb && settings.mode != mode_db) settings.mode = mode_defb;
}

void check_source(const Settings& settings) {
  if (settings.action != Action::dump) return;
  const bool listing = settings.mode == mode_defb || settings.mode == mode_db;
  if (settings.named && settings.mode != mode_c && !listing) {
    refuse("--name", " is for the C initializer (/C) and the listings (/A, /M, --asm)");
  }
  if ((settings.string_form || settings.align != 0) && settings.mode != mode_c) {
    refuse(settings.string_form ? "--string" : "--align", " is for the C initializer, /C");
  }
  if (settings.align != 0 && !settings.named) refuse("--align", " needs --name: it aligns the array it declares");
}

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

void help_text(Text& t) {
  const std::string_view name = edition::program_name;
  t << "Usage: " << name << " FILE [OPTIONS...]\n";
  t << "       " << name << " --help | --version\n";
  t << "Dump FILE, or standard input for -, as hex and text, as a C initializer or\n"
       "as an assembler listing.\n\n"
       "Options, after FILE; a slash or a dash, the letter in either case, the\n"
       "value in the same word or the next:\n"
       "  /C             C initializer\n"
       "  /A             assembler listing with DEFB\n"
       "  /M             assembler listing with DB\n"
       "  /B             skip the 7-byte header of an MSX-BASIC BSAVE file\n"
       "  /S expr        start offset (default 0)\n"
       "  /E expr        last offset dumped, inclusive (default: the end of the file)\n";
  t << edition::help_extra;
  t << "  --text=raw|utf8|ascii\n"
       "                 the text column: the bytes themselves, characters as UTF-8,\n"
       "                 or ASCII alone (default on a terminal: utf8 for a UTF-8\n"
       "                 locale, raw for Shift-JIS, else ascii; elsewhere raw);\n"
       "                 utf8 and ascii by any name of UTF-8 and US-ASCII\n"
       "  --encoding=NAME\n"
       "                 the text column's encoding: Shift_JIS (the default), UTF-8,\n"
       "                 US-ASCII or raw (each byte alone), by the names of iconv\n"
       "                 and IANA in any case (sjis, cp932, utf-8, ascii...)\n"
       "  --color[=auto|always|never]\n"
       "                 colour the hex dump by byte class (default never; auto:\n"
       "                 on a terminal, unless NO_COLOR is set); or --colour\n"
       "  --squeeze      show a run of lines equal to the line before them as '*'\n"
       "  --skip=[-]N    start N bytes in (-N: N bytes before the end), in place of /S\n"
       "  --length=N     dump at most N bytes, in place of /E; N is decimal, 0x.. or\n"
       "                 ..h, with K, M, G or T after it for 2^10 to 2^40, 64-bit\n"
       "  --output=FILE  write FILE instead of standard output (never the input)\n"
       "  --name[=NAME]  with /C: the whole declaration of NAME (default: from FILE's\n"
       "                 name) and NAME_len, for a header of many units\n"
       "  --string       with /C: the bytes as a string literal, quick to compile\n"
       "  --align=N      with /C --name: the array at a multiple of N, 1 to 4096\n"
       "  --asm=defb|db|gas|ca65|sdas|motorola\n"
       "                 a listing for that assembler; --name: a label and NAME_len\n"
       "  --reverse[=hex|c|asm|xxd|plain|hexdump]\n"
       "                 read FILE as a dump (this program's, xxd's or hexdump -C's)\n"
       "                 and write the bytes it shows\n"
       "  --at-addresses with --reverse: each line at its address in the output,\n"
       "                 which --output then updates in place\n"
       "  --replace      with --reverse: --output writes FILE anew though it holds\n"
       "                 bytes (else refused)\n"
       "  --help         this text\n"
       "  --version      the name, edition and version\n\n"
       "Expressions: numbers in decimal, hex (1fh or 0x1f), binary (101b) or octal\n"
       "(17o), or a character in quotes ('A'); the operators ";
  t << edition::help_operators;
  t << ",\n"
       "parentheses and a leading sign. Values wrap modulo 2^32.\n";
}

void version_text(Text& t) { t << edition::program_name << " (" << edition::edition_name << ") " KLIMP_VERSION "\n"; }

}  // namespace

void usage() {
  // Nothing from the heap: this also runs where there is none to spare.
  constexpr std::string_view lines =
      " File_name [Options...]\n"
      "Options:\n"
      "/C C format Output\n"
      "/A Assembler format output 1(DEFB)\n"
      "/M Assembler format output 2(DB)\n"
      "/B Skip MSX-BASIC's Bsave file header\n"
      "/S Start address\n"
      "/E End address\n";
  char text[512];
  std::size_t n = 0;
  for (std::string_view part : {std::string_view("Usage:\n"), edition::usage_name, lines, edition::usage_extra}) {
    std::memcpy(text + n, part.data(), part.size());
    n += part.size();
  }
  (void)std::fwrite(text, 1, n, stderr);  // in one write: stderr is unbuffered
}

void option(int argc, char** argv, Settings& settings) {
  for (int i = 2; i < argc; ++i) {
    char* word = argv[i];
    if (word[0] != '/' && word[0] != '-') continue;
    if (word[0] == '-' && word[1] == '-' && word[2] != '\0') {
      if (!long_option(word, settings)) return;
      continue;
    }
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
  const std::string_view first = argv[1];
  if (first == "--help") {
    settings.action = Action::help;
  } else if (first == "--version") {
    settings.action = Action::version;
  } else {
    option(argc, argv, settings);
    check_together(settings);
    settle_listing(settings);
    check_source(settings);
  }
  switch (settings.action) {
    case Action::help:
    case Action::version: {
      Text t;
      settings.action == Action::help ? help_text(t) : version_text(t);
      return write_out(t.view());
    }
    case Action::reverse: return reverse(argv[1], settings);
    case Action::dump: break;
  }
  return dump(argv[1], settings);
}

}  // namespace klimp
