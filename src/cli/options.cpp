// The tables of options and what each long option does with its value.
#include "cli/options.h"

#include <cstdint>

#include "base/edition.h"
#include "base/hex.h"
#include "base/text.h"
#include "cli/refuse.h"
#include "reverse/dump_parser.h"
#include "source/source_format.h"
#include "text/encoding.h"

namespace klimp {
namespace {

// A count of bytes: decimal, 0x.. or ..h, then K, M, G or T for 2^10 to
// 2^40 of them. False when it is none, or past 2^64.
bool byte_count(std::string_view t, std::uint64_t& value) {
  // The unit is taken off before the radix is looked for, so the two combine: "10hK" becomes
  // "10h", then 16, then 16 << 10 = 16384. The value is written only on success.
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
  // Each form needs at least one character besides its mark. "0x" or "h" alone therefore stays
  // decimal and fails in the loop, where x and h are no digits.
  if (t.size() > 2 && t[0] == '0' && t[1] == 'x') {
    radix = 16;
    t.remove_prefix(2);
  } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
    radix = 16;
    t.remove_suffix(1);
  }
  // Reached by an empty value and by a unit with no number, such as "K"; without this test both
  // would count as 0.
  if (t.empty()) return false;
  std::uint64_t v = 0;
  for (char c : t) {
    const int digit = hex_value(c);
    if (digit < 0 || unsigned(digit) >= radix) return false;
    const auto d = unsigned(digit);
    // Tested before the multiplication, which would wrap silently. With radix 10 and v =
    // 1844674407370955161, a last digit of 5 gives exactly 2^64 - 1 and passes, while 6 lowers the
    // limit to ...160 and fails.
    if (v > (UINT64_MAX - d) / radix) return false;
    v = v * radix + d;
  }
  // The bits the shift would push out must be zero: 16777215T fits, and 16777216T, which is 2^64,
  // is refused.
  if (shift != 0 && v > (UINT64_MAX >> shift)) return false;
  value = v << shift;
  return true;
}

// A small count in decimal, for messages.
Chars<8> small_decimal(unsigned n) {
  // The digits are filled in from the right, so 4096 takes the last four places and k ends at 4.
  // The body runs once even for 0, which gives "0". Eight digits are the most it holds, enough for
  // the word sizes and widths passed to it.
  char d[8];
  std::size_t k = sizeof d;
  do {
    d[--k] = char('0' + n % 10);
    n /= 10;
  } while (n > 0 && k > 0);
  Chars<8> t;
  t << std::string_view(d + k, sizeof d - k);
  return t;
}

// It starts with the quote that closes the user's value, so it must directly follow a text opened
// with ": '".
constexpr std::string_view count_forms = "' is not a count of bytes: decimal, 0x.. or ..h, then K, M, G or T if need be";

// The setters, in the order of the rows. A row with choices is handed only
// one of them, or (an optional value) none.
void set_text(const Value& v, Settings& s) {
  // "none" only hides the column and leaves s.text as it was. The flag is assigned either way, so
  // a later --text=raw shows the column again.
  s.view.text = v.text != "none";
  if (!s.view.text) return;
  if (!text::text_column_named(v.text, s.text)) refuse_names(v.option, v.given, v.text, text::text_column_names());
}

void set_encoding(const Value& v, Settings& s) {
  if (!text::encoding_choice(v.text, s.encoding)) refuse_names(v.option, v.given, v.text, text::encoding_names());
  s.encoding_set = true;
}

// In the order of --color's choices, "auto|always|never", since v.choice is the index. A bare
// --color has no choice to look up and means the same as auto.
constexpr Color colors[] = {Color::terminal, Color::always, Color::never};
void set_color(const Value& v, Settings& s) { s.color = v.given ? colors[v.choice] : Color::terminal; }

void set_squeeze(const Value&, Settings& s) { s.squeeze = true; }

// The dash is cut off before the count is read: "-1K" gives skip 1024 with skip_from_end set, and
// "-" alone leaves an empty count, which is refused. Both fields are written each time, so a
// repeated --skip leaves nothing of the one before. The lines after a refusal rely on the process
// having stopped.
void set_skip(const Value& v, Settings& s) {
  if (!v.given) refuse(v.option, " needs a value: a count of bytes, or -N for N before the end");
  const bool from_end = !v.text.empty() && v.text[0] == '-';
  if (!byte_count(from_end ? sub(v.text, 1) : v.text, s.skip)) refuse(v.option, ": '", v.text, count_forms);
  s.has_skip = true;
  s.skip_from_end = from_end;
}

void set_length(const Value& v, Settings& s) {
  if (!v.given) refuse(v.option, " needs a value: a count of bytes");
  if (!byte_count(v.text, s.length)) refuse(v.option, ": '", v.text, count_forms);
  s.has_length = true;
}

// Null stands for standard output, and facts_of takes it as no output file. So --depfile with
// --output=- is refused in the same way as --depfile with no --output.
void set_output(const Value& v, Settings& s) {
  if (v.text.empty()) refuse(v.option, " needs a value: the file to write");
  // "-" is standard output, as the input "-" is standard input.
  s.output = v.text == "-" ? nullptr : v.word;
}

void set_depfile(const Value& v, Settings& s) {
  if (v.text.empty()) refuse(v.option, " needs a value: the dependency file to write");
  s.depfile = v.word;
}

// The flag and the name are separate because a bare --name is valid: named is then true with a
// null name, and the name is to come from FILE's. Test named, not the pointer, to learn whether
// the option was given.
void set_name(const Value& v, Settings& s) {
  s.named = true;
  s.name = v.given ? v.word : nullptr;
}

void set_align(const Value& v, Settings& s) {
  std::uint64_t n = 0;
  if (!v.given) refuse(v.option, " needs a value: a power of two from 1 to 4096");
  // A power of two has a single bit set, so n & (n - 1) clears it to 0: 64 & 63 is 0, but 48 & 47
  // is 32 and is refused. Zero would pass that test too, hence its own. Units work here as well,
  // so "4K" is the largest value.
  if (!byte_count(v.text, n) || n == 0 || n > 4096 || (n & (n - 1)) != 0) {
    refuse(v.option, ": '", v.text, "' is not a power of two from 1 to 4096");
  }
  s.align = unsigned(n);
}

void set_string(const Value&, Settings& s) { s.string_form = true; }
// --header and --definition, each refused after the other.
void set_header(const Value& v, Settings& s) {
  // The conflict is caught while the words are read, not through the Needs table, so the message
  // names whichever of the two came second. Giving the same one twice is harmless.
  if (s.linkage == Linkage::definition) refuse(v.option, " cannot be given with --definition");
  s.linkage = Linkage::header;
}
void set_definition(const Value& v, Settings& s) {
  if (s.linkage == Linkage::header) refuse(v.option, " cannot be given with --header");
  s.linkage = Linkage::definition;
}

// The name the compiler or the assembler is to read the file by, if given.
void set_include_name(const Value& v, Settings& s) {
  // --embed and --incbin share include_name. They cannot both pass check_needs, since one needs /C
  // and the other a listing, which facts_of never reports together. The bare form leaves the name
  // alone; "--embed=" with nothing after it is refused rather than read as the bare form.
  if (v.given && v.text.empty()) refuse(v.option, "= needs the name the file is read by");
  if (v.given) s.include_name = v.word;
}
void set_embed(const Value& v, Settings& s) {
  s.embed = true;
  set_include_name(v, s);
}
void set_incbin(const Value& v, Settings& s) {
  s.incbin = true;
  set_include_name(v, s);
}

void set_asm(const Value& v, Settings& s) {
  // What is stored is the row's index in source_rows(). Each of --asm's choices must have a row
  // there, or the subtraction has no meaning. Index 0 is read by facts_of as no listing chosen.
  s.listing = int(listing_named(v.text) - source_rows().data());
}

void set_reverse(const Value& v, Settings& s) {
  s.action = Action::reverse;
  // The result is dropped because the value is already one of the row's choices; a choice added to
  // the row must be known to dump_format_named too. With no value the format is left alone, and
  // facts_of reads DumpFormat::detect as no kind named.
  if (v.given) (void)dump_format_named(v.text, s.reverse_format);
}

// --type's choices, in the order of the row: a kind of cell and its size.
struct TypeName {
  CellKind kind;
  std::uint8_t size;
};
// v.choice indexes this table, so it must match the choices of --type entry for entry: "u2" is
// choice 9, and entry 9 is unsigned_decimal of 2 bytes. An entry inserted in one list alone shifts
// the meaning of all that follow.
constexpr TypeName type_names[] = {
    {CellKind::hex, 1},   {CellKind::hex, 2},   {CellKind::hex, 4},   {CellKind::hex, 8},
    {CellKind::octal, 1}, {CellKind::octal, 2}, {CellKind::octal, 4}, {CellKind::octal, 8},
    {CellKind::unsigned_decimal, 1}, {CellKind::unsigned_decimal, 2}, {CellKind::unsigned_decimal, 4},
    {CellKind::unsigned_decimal, 8}, {CellKind::signed_decimal, 1},   {CellKind::signed_decimal, 2},
    {CellKind::signed_decimal, 4},   {CellKind::signed_decimal, 8},   {CellKind::floating, 4},
    {CellKind::floating, 8},         {CellKind::bits, 1}};

void set_type(const Value& v, Settings& s) {
  s.view.kind = type_names[v.choice].kind;
  s.view.size = type_names[v.choice].size;
}

// In the order of --group's choices. Up to 8 bytes a group equals the hex type of that size, so
// --group=4 sets what --type=x4 does; 16 is a size that --type does not offer. Both options write
// the same two fields, which is why --group is refused beside --type.
constexpr std::uint8_t group_sizes[] = {1, 2, 4, 8, 16};
void set_group(const Value& v, Settings& s) {
  s.view.kind = CellKind::hex;
  s.view.size = group_sizes[v.choice];
}

// Choice 1 is "little" in the row's "big|little"; swapping the two words there would turn the
// meaning round.
void set_endian(const Value& v, Settings& s) { s.view.little = v.choice == 1; }
void set_upper(const Value&, Settings& s) { s.view.upper = true; }

// In the order of --address's choices, "hex|dec|oct|none".
constexpr AddressBase address_bases[] = {AddressBase::hex, AddressBase::decimal, AddressBase::octal,
                                         AddressBase::none};
void set_address(const Value& v, Settings& s) { s.view.address = address_bases[v.choice]; }

void set_width(const Value& v, Settings& s) {
  // Where /W writes wider lines, --reverse reads them back.
  constexpr std::string_view widths =
      edition::widest_line > 4096 ? "1 to 4096, or to 32767 with --reverse" : "1 to 4096";
  // The wording above covers just these two limits, so an edition with another one must not build
  // until its text is written. Both limits also fit the 16-bit width that the value is narrowed to
  // below.
  static_assert(edition::widest_line == 4096 || edition::widest_line == 32767);
  std::uint64_t n = 0;
  if (!v.given) refuse(v.option, " needs a value: the bytes a line, ", widths);
  // In an edition that reads wide lines, a width such as 8000 passes here even for a dump.
  // --reverse may still follow on the command line, so check_view decides once everything is read.
  if (!byte_count(v.text, n) || n == 0 || n > unsigned(edition::widest_line)) {
    Text t;
    t << ": '" << v.text << "' is not a width from " << widths;
    refuse(v.option, t.view());
  }
  s.width = std::int16_t(n);
}

void set_origin(const Value& v, Settings& s) {
  if (!v.given) refuse(v.option, " needs a value: the address of the first byte of the file, or bsave");
  // Assigned on each call, so a later --origin=N cancels an earlier bsave. With bsave no number is
  // read, and s.origin keeps what it held.
  s.origin_bsave = v.text == "bsave";
  if (!s.origin_bsave && !byte_count(v.text, s.origin)) refuse(v.option, ": '", v.text, count_forms);
  // A file's offsets stay below 2^63, so that an origin below it keeps every
  // address shown within 64 bits, where the lines after 2^64 had wrapped.
  if (s.origin >> 63 != 0) refuse(v.option, ": '", v.text, "' is past 2^63 - 1 (7fffffffffffffff): the addresses would pass 64 bits");
}

void set_plain(const Value&, Settings& s) { s.view.plain = true; }

// Null means no comparison here, so "-" is kept as the word itself, unlike in set_output. Once
// diff is set, run calls compare and neither dump nor reverse.
void set_diff(const Value& v, Settings& s) {
  if (v.text.empty()) refuse(v.option, " needs a value: the file to compare FILE with");
  s.diff = v.word;
}

void set_context(const Value& v, Settings& s) {
  std::uint64_t n = 0;
  if (!v.given) refuse(v.option, " needs a value: the lines shown around a change, 0 to 1000");
  // Zero is a valid count, showing the changes alone, so only the upper end is tested. The units
  // of byte_count apply: "1K" is 1024 and is refused.
  if (!byte_count(v.text, n) || n > 1000) refuse(v.option, ": '", v.text, "' is not a count of lines from 0 to 1000");
  s.context = std::uint32_t(n);
}

void set_at_addresses(const Value&, Settings& s) { s.at_addresses = true; }
void set_replace(const Value&, Settings& s) { s.replace = true; }
// Help, version and reverse share the one action field, and the last to be set wins: --reverse
// followed by --help prints the help.
void set_help(const Value&, Settings& s) { s.action = Action::help; }
void set_version(const Value&, Settings& s) { s.action = Action::version; }

// What shapes a dump does nothing when a dump is read back: refused there.
constexpr Needs dump_only = {.without = fact_reverse};
// What shapes the hex dump's lines does nothing to plain hex, nor to the
// C initializer and the listings.
constexpr Needs dump_lines = {.without = fact_reverse | fact_plain};
// A view is read back by its own options, which a kind named does not take.
constexpr Needs view_only = {.without = fact_source | fact_plain | fact_kind};

// Two orders matter. A row's position is its bit in Given::rows and its place in --help; a word's
// position in .choices is the index its setter looks up, so "4" of --group is choice 2 and
// group_sizes[2]. In .needs, every fact of .with must hold, while a single fact of .without is
// enough to refuse: --align needs both /C and --name.
constexpr LongOption long_rows[] = {
    {.name = "--text", .takes = Takes::required, .choices = "raw|utf8|ascii|none", .more_names = true,
     .help = "the text column: the bytes themselves, characters as UTF-8,\n"
             "or ASCII alone (default on a terminal: utf8 for a UTF-8\n"
             "locale, raw for Shift-JIS, else ascii; elsewhere raw);\n"
             "utf8 and ascii by any name of UTF-8 and US-ASCII; none: no\n"
             "text column",
     .needs = dump_lines, .set = set_text},
    {.name = "--encoding", .takes = Takes::required, .choices = "sjis|utf8|ascii|raw|auto", .more_names = true,
     .value = "NAME",
     .help = "the text column's encoding: Shift_JIS (the default), UTF-8,\n"
             "US-ASCII or raw (each byte alone), by the names of iconv\n"
             "and IANA in any case (sjis, cp932, utf-8, ascii...); auto:\n"
             "each stretch of FILE in its own, dots where it is in none\n"
             "(default on a UTF-8 terminal; KLIMP_ENCODING sets another)",
     .needs = dump_only, .set = set_encoding},
    {.name = "--color", .alias = "--colour", .takes = Takes::optional, .choices = "auto|always|never",
     .help = "colour the hex dump by byte class (default never; auto:\n"
             "on a terminal, unless NO_COLOR is set or TERM is dumb);\n"
             "or --colour",
     .needs = dump_lines, .set = set_color},
    {.name = "--squeeze", .help = "show a run of lines equal to the line before them as '*'",
     .needs = dump_lines, .set = set_squeeze},
    {.name = "--type", .takes = Takes::required,
     .choices = "x1|x2|x4|x8|o1|o2|o4|o8|u1|u2|u4|u8|d1|d2|d4|d8|f4|f8|b1", .value = "T",
     .help = "the cells as od -t shows them: words of 1, 2, 4 or 8 bytes\n"
             "in hex (x), octal (o), unsigned (u) or signed (d) decimal,\n"
             "floats (f4, f8) or bits (b1)",
     .needs = view_only, .set = set_type},
    {.name = "--group", .takes = Takes::required, .choices = "1|2|4|8|16", .value = "N",
     .help = "hex words of N bytes, as xxd -g", .needs = {.without = fact_source | fact_plain | fact_type | fact_kind},
     .set = set_group},
    {.name = "--endian", .takes = Takes::required, .choices = "big|little",
     .help = "the order of a word's bytes: big (the default, the file's\n"
             "order, as xxd -g shows it) or little (the last byte first)",
     .needs = view_only, .set = set_endian},
    {.name = "--width", .takes = Takes::required, .value = "N",
     .help = "N bytes a line, 1 to 4096 (default 16)",
     .needs = {.without = fact_width_letter}, .set = set_width},
    {.name = "--upper", .help = "hex digits in capitals", .needs = {.without = fact_source | fact_reverse},
     .set = set_upper},
    {.name = "--origin", .takes = Takes::required, .value = "N",
     .help = "show addresses from N at the file's first byte, as xxd -o;\n"
             "bsave: with /B, the load address of the BSAVE header",
     .needs = {.without = fact_plain}, .set = set_origin},
    {.name = "--address", .takes = Takes::required, .choices = "hex|dec|oct|none",
     .help = "the address of a line in hex (the default), in decimal, in\n"
             "octal, or none, as od -A",
     .needs = view_only, .set = set_address},
    {.name = "--plain", .help = "the bytes as bare hex, as xxd -p, --width bytes a line",
     .needs = {.without = fact_source | fact_reverse}, .set = set_plain},
    {.name = "--skip", .takes = Takes::required, .value = "[-]N",
     .help = "start N bytes in (-N: N bytes before the end), in place of /S",
     .needs = {.without = fact_range | fact_reverse}, .set = set_skip},
    {.name = "--length", .takes = Takes::required, .value = "N",
     .help = "dump at most N bytes, in place of /E; N is decimal, 0x.. or\n"
             "..h, with K, M, G or T after it for 2^10 to 2^40, 64-bit",
     .needs = {.without = fact_range | fact_reverse}, .set = set_length},
    {.name = "--output", .takes = Takes::required, .value = "FILE",
     .help = "write FILE instead of standard output (never the input; -:\n"
             "standard output); a new file takes its place when the run\n"
             "succeeds, and only where it holds other bytes",
     .set = set_output},
    {.name = "--depfile", .takes = Takes::required, .value = "FILE",
     .help = "with --output: write FILE as make and ninja read it, the\n"
             "output depending on the input",
     .needs = {.with = fact_output}, .set = set_depfile},
    {.name = "--name", .takes = Takes::optional, .value = "NAME",
     .help = "with /C: the whole declaration of NAME (default: from FILE's\n"
             "name) and NAME_len, for a header of many units",
     .needs = {.with = fact_source, .without = fact_reverse}, .set = set_name},
    {.name = "--string", .help = "with /C: the bytes as a string literal, quick to compile",
     .needs = {.with = fact_c, .without = fact_reverse}, .set = set_string},
    {.name = "--align", .takes = Takes::required, .value = "N",
     .help = "with /C --name: the array at a multiple of N, a power of two\n"
             "from 1 to 4096",
     .needs = {.with = fact_c | fact_named, .without = fact_reverse}, .set = set_align},
    {.name = "--header",
     .help = "with /C --name: the declarations alone (extern), for the\n"
             "units that use them; --definition defines them once",
     .needs = {.with = fact_c | fact_named, .without = fact_reverse}, .set = set_header},
    {.name = "--definition",
     .help = "with /C --name: the one definition of NAME and NAME_len, for\n"
             "one unit of the program; --header declares them for the rest",
     .needs = {.with = fact_c | fact_named, .without = fact_reverse}, .set = set_definition},
    {.name = "--embed", .takes = Takes::optional, .value = "PATH",
     .help = "with /C --name: #embed where the compiler has it, the string\n"
             "literal elsewhere; PATH: the name it reads (default: FILE's\n"
             "full name)",
     .needs = {.with = fact_c | fact_named, .without = fact_reverse}, .set = set_embed},
    {.name = "--asm", .takes = Takes::required, .choices = "defb|db|gas|ca65|sdas|motorola",
     .help = "a listing for that assembler; --name: a label and NAME_len",
     .needs = {.without = fact_c | fact_reverse}, .set = set_asm},
    {.name = "--incbin", .takes = Takes::optional, .value = "PATH",
     .help = "in a listing: the assembler's own include of the bytes, from\n"
             "the range's offset; PATH: the name it reads (default: FILE's\n"
             "full name)",
     .needs = {.with = fact_listing, .without = fact_reverse}, .set = set_incbin},
    {.name = "--reverse", .takes = Takes::optional, .choices = "hex|c|asm|xxd|xxd-e|xxd-b|plain|hexdump|od|hexyl",
     .help = "read FILE as a dump (this program's, xxd's, hexdump -C's,\n"
             "od's or hexyl's) and write the bytes it shows",
     .set = set_reverse},
    {.name = "--diff", .takes = Takes::required, .value = "OTHER",
     .help = "compare FILE with OTHER (-: standard input): the lines that\n"
             "differ, of both, around them --context lines; status 0 the\n"
             "same, 1 different, 2 trouble",
     .needs = {.without = fact_source | fact_reverse}, .set = set_diff},
    {.name = "--context", .takes = Takes::required, .value = "N",
     .help = "with --diff: N lines around each change (default 3)",
     .needs = {.with = fact_diff}, .set = set_context},
    {.name = "--at-addresses",
     .help = "with --reverse: each line at its address in the output,\n"
             "which --output then updates in place",
     .needs = {.with = fact_reverse}, .set = set_at_addresses},
    {.name = "--replace",
     .help = "with --reverse: --output writes FILE anew though it holds\n"
             "bytes (else refused)",
     .needs = {.with = fact_reverse_file, .without = fact_at_addresses}, .set = set_replace},
    {.name = "--help", .help = "this text", .set = set_help},
    {.name = "--version", .help = "the name, edition and version", .set = set_version},
};
// A 65th row would be tested by shifting a 64-bit value by 64, which is undefined.
static_assert(std::size(long_rows) <= 64, "Given holds a bit for each row");

// The letters must be capitals from A to Z, as each one's bit in Given::letters is its distance
// from 'A'. The last field of /W and /K takes them out of the help and the checks in editions
// without them.
constexpr ShortOption short_rows[] = {
    {'C', "", "C initializer", dump_only},
    {'A', "", "assembler listing with DEFB", dump_only},
    {'M', "", "assembler listing with DB", dump_only},
    {'B', "", "skip the 7-byte header of an MSX-BASIC BSAVE file", dump_only},
    {'S', "expr", "start offset (default 0)", dump_only},
    {'E', "expr", "last offset dumped, inclusive (default: the end of the file)", dump_only},
    {'W', "n", "bytes per line, 1 to 32767 (default 16)", dump_only, edition::has_width_option},
    {'K', "", "keep Shift-JIS characters together in the text column", dump_only, edition::has_kanji_option},
};

// What a refusal says of each fact: that the option needs it, or that it
// cannot be given with it.
struct FactText {
  // One bit, the one that check compares. Both texts begin with a blank because they are appended
  // to the option's name, as in "--align needs --name".
  unsigned fact;
  std::string_view needed, excluded;
};
// The order sets which refusal is reported when several apply, as the first match stops the
// process. Every fact used in a Needs must have a row here; one without a row would never be
// enforced.
constexpr FactText fact_texts[] = {
    {fact_reverse, " is for --reverse", " is for dumps, not --reverse"},
    {fact_c, " is for the C initializer, /C", " cannot be given with /C"},
    {fact_source, " is for the C initializer (/C) and the listings (/A, /M, --asm)",
     " cannot be given with /C, /A, /M or --asm"},
    {fact_range, " needs /S or /E", " cannot be given with /S or /E"},
    {fact_named, " needs --name", " cannot be given with --name"},
    {fact_reverse_file, " is for --reverse with --output=FILE", " cannot be given with --reverse --output"},
    {fact_at_addresses, " needs --at-addresses", " cannot be given with --at-addresses, which patches FILE"},
    {fact_output, " needs --output=FILE", " cannot be given with --output"},
    {fact_listing, " is for the listings (/A, /M, --asm)", " cannot be given with a listing"},
    {fact_type, " needs --type", " cannot be given with --type"},
    {fact_plain, " needs --plain", " cannot be given with --plain, which writes the bytes alone"},
    {fact_width_letter, " needs /W", " cannot be given with /W"},
    {fact_kind, " needs --reverse=KIND",
     " cannot be given with --reverse=KIND: a view is read back by its own options, not by a kind named"},
    {fact_diff, " needs --diff=OTHER", " cannot be given with --diff"},
};

// There is no end test: the name must be spelled exactly as in long_rows, or the loop runs past
// the table. Aliases such as --colour are not found. Call it with fixed names of rows, not with
// words of the user.
std::size_t row_named(std::string_view name) {
  std::size_t k = 0;
  while (long_rows[k].name != name) ++k;
  return k;
}

// The facts come from the settings after all words are read, so the order of the options does not
// matter. --type and /W are looked up in given instead, because the settings cannot tell them from
// --group and --width, which write the same fields.
unsigned facts_of(const Settings& s, const Given& given) {
  const bool source = s.mode == mode_c || s.mode == mode_defb || s.mode == mode_db || s.listing != 0;
  const bool reverse = s.action == Action::reverse;
  // /C outranks --asm here, so fact_c and fact_listing are never both set; fact_source covers
  // either.
  const bool listing = s.mode != mode_c && (s.mode == mode_defb || s.mode == mode_db || s.listing != 0);
  const bool type = (given.rows >> row_named("--type") & 1) != 0;
  const bool width_letter = edition::has_width_option && (given.letters >> ('W' - 'A') & 1) != 0;
  // An output of "-" is null and so sets neither fact_output nor fact_reverse_file; --replace with
  // it is refused for want of a file.
  return (reverse ? fact_reverse : 0u) | (s.mode == mode_c ? fact_c : 0u) | (source ? fact_source : 0u) |
         (s.sf || s.ef ? fact_range : 0u) | (s.named ? fact_named : 0u) |
         (reverse && s.output != nullptr ? fact_reverse_file : 0u) | (s.at_addresses ? fact_at_addresses : 0u) |
         (s.output != nullptr ? fact_output : 0u) | (listing ? fact_listing : 0u) | (type ? fact_type : 0u) |
         (s.view.plain ? fact_plain : 0u) | (width_letter ? fact_width_letter : 0u) |
         (reverse && s.reverse_format != DumpFormat::detect ? fact_kind : 0u) |
         (s.diff != nullptr ? fact_diff : 0u);
}

// What the view's values ask of each other: words that fill the lines, a
// BSAVE header to take the origin from, addresses to end a squeezed run.
void check_view(const Settings& s, const Given& given) {
  // --group and --type have already been refused together, so this one bit tells which of them set
  // the size and should be named.
  const bool grouped = (given.rows >> row_named("--group") & 1) != 0;
  const std::string_view words = grouped ? "--group" : "--type";
  const int w = s.line_length();
  // A line must hold whole words: --type=x8 with --width=20 leaves 20 % 8 = 4 bytes over and is
  // refused, while 24 holds three words.
  if (w % s.view.size != 0) {
    Text t;
    t << ": words of " << small_decimal(s.view.size).view() << " bytes do not fill lines of "
      << small_decimal(unsigned(w)).view() << " bytes; the width must be a multiple of "
      << small_decimal(s.view.size).view();
    refuse(words, t.view());
  }
  // Past 4096 only to read back the widest lines of /W.
  if ((given.rows >> row_named("--width") & 1) != 0 && w > 4096 && s.action != Action::reverse) {
    refuse("--width", ": '", small_decimal(unsigned(w)).view(), "' is not a width from 1 to 4096");
  }
  // A single byte has no order to turn, so --endian beside --group=1 or --type=b1 would change
  // nothing.
  if ((given.rows >> row_named("--endian") & 1) != 0 && s.view.size == 1) {
    refuse("--endian", " is for words of more than one byte, from --type or --group");
  }
  // This comes before the test for /B on purpose: /B is itself refused with --reverse, so asking
  // for it would send the user from one refusal to the next.
  if (s.origin_bsave && s.action == Action::reverse) {
    refuse("--origin", "=bsave is for dumps, not --reverse: give the load address, --origin=N");
  }
  if (s.origin_bsave && !s.bsave) refuse("--origin", "=bsave needs /B, whose header holds the load address");
  if (s.view.address == AddressBase::none && (given.rows >> row_named("--origin") & 1) != 0) {
    refuse("--origin", " cannot be given with --address=none, whose lines show no address");
  }
  if (s.view.address == AddressBase::none && s.at_addresses) {
    refuse("--at-addresses", " cannot be given with --address=none, whose lines show no address");
  }
  // A plain --skip=N remains valid with --diff, as it means the same offset in both files.
  if (s.diff != nullptr && s.skip_from_end) refuse("--skip", "=-N cannot be given with --diff: the files' ends differ");
  if (s.diff != nullptr && s.origin_bsave) refuse("--origin", "=bsave cannot be given with --diff");
  if (s.squeeze && s.view.address == AddressBase::none) {
    refuse("--squeeze", " cannot be given with --address=none: a run of '*' ends at the next line's address");
  }
}

// Exclusions go first, as they explain more. --string with --reverse and no /C breaks both rules,
// and the user is told that it is for dumps, not that /C is needed. In the second loop ~facts
// leaves the facts that do not hold: for --align with /C alone that is fact_named, hence " needs
// --name".
void check(std::string_view option, const Needs& needs, unsigned facts) {
  for (const FactText& f : fact_texts) {
    if ((needs.without & facts & f.fact) != 0) refuse(option, f.excluded);
  }
  for (const FactText& f : fact_texts) {
    if ((needs.with & ~facts & f.fact) != 0) refuse(option, f.needed);
  }
}

}  // namespace

// The spans refer to constant tables that last as long as the program, so callers may keep them
// and pointers to their rows.
std::span<const LongOption> long_options() { return long_rows; }
std::span<const ShortOption> short_options() { return short_rows; }

// Call this once the whole command line is read, since an option may depend on one that comes
// after it. Letters are checked before long options, each in table order, so the refusal reported
// does not depend on the order typed. check_view must stay last: it relies on the pairs that
// exclude each other having been refused.
void check_needs(const Settings& settings, const Given& given) {
  const unsigned facts = facts_of(settings, given);
  for (const ShortOption& o : short_rows) {
    if (!o.in_edition || (given.letters >> (o.letter - 'A') & 1) == 0) continue;
    // Two characters without a closing zero, so the length has to be passed along with them.
    const char name[2] = {'/', o.letter};
    check(std::string_view(name, 2), o.needs, facts);
  }
  for (std::size_t k = 0; k < std::size(long_rows); ++k) {
    if ((given.rows >> k & 1) != 0) check(long_rows[k].name, long_rows[k].needs, facts);
  }
  check_view(settings, given);
}

}  // namespace klimp
