#include "text/encoding.h"

#include "base/text.h"

namespace klimp::text {
namespace {

// From the index of each lead byte (-1: none), whether it is one, or its
// slot (0 for none).
constexpr std::array<std::uint8_t, 256> leads_of(int (*index)(std::uint8_t), bool slots) {
  std::array<std::uint8_t, 256> t{};
  for (int b = 0; b < 256; ++b) {
    const int i = index(std::uint8_t(b));
    t[std::size_t(b)] = std::uint8_t(slots ? (i < 0 ? 0 : i) : i >= 0);
  }
  return t;
}

// The names are those of the IANA registry and of iconv, and the values the
// options took before they did.
constexpr EncodingRow rows[] = {
    {Encoding::sjis, "Shift_JIS", "sjis shift-jis ms_kanji csShiftJIS cp932 ms932 windows-31j csWindows31J pck",
     Form::pairs, true, TextColumn::raw, leads_of(sjis::lead_index, false),
     leads_of(sjis::lead_index, true), sjis::utf8, true, true, true},
    {Encoding::utf8, "UTF-8", "utf8 csUTF8 ISO-10646/UTF-8 ISO-10646/UTF8 cp65001", Form::utf8, true,
     TextColumn::utf8, {}, {}, nullptr, false, false, false},
    {Encoding::ascii, "US-ASCII",
     "ascii us ANSI_X3.4-1968 ANSI_X3.4-1986 ANSI_X3.4 iso-ir-6 ISO_646.irv:1991 ISO646-US IBM367 cp367 csASCII",
     Form::single, false, TextColumn::ascii, {}, {}, nullptr, false, false, false},
    {Encoding::raw, "raw", "", Form::single, true, TextColumn::raw, {}, {}, nullptr, true, false, false},
};

static_assert(std::size(rows) == std::size_t(Encoding::automatic));
static_assert([] {
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    if (rows[i].id != Encoding(i)) return false;
  }
  return true;
}());

// Whether a and b are the same name, without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::span<const EncodingRow> encodings() { return rows; }

const EncodingRow& encoding(Encoding id) { return rows[std::size_t(id)]; }

const EncodingRow* encoding_named(std::string_view name) {
  for (const EncodingRow& row : rows) {
    if (same_name(name, row.name)) return &row;
    for (std::string_view rest = row.aliases; !rest.empty();) {
      const std::size_t blank = rest.find(' ');
      if (same_name(name, sub(rest, 0, blank))) return &row;
      rest = blank == std::string_view::npos ? std::string_view() : sub(rest, blank + 1);
    }
  }
  return nullptr;
}

bool encoding_choice(std::string_view name, Encoding& encoding) {
  if (same_name(name, "auto")) {
    encoding = Encoding::automatic;
    return true;
  }
  const EncodingRow* row = encoding_named(name);
  if (row != nullptr) encoding = row->id;
  return row != nullptr;
}

bool text_column_named(std::string_view name, TextColumn& column) {
  const EncodingRow* row = encoding_named(name);
  // A column is written in bytes as they are, in UTF-8 or in ASCII.
  if (row == nullptr || row->form == Form::pairs) return false;
  column = row->terminal_column;
  return true;
}

namespace {

// A list of names made once, in static storage.
struct NameList {
  char text[160];
  std::size_t size = 0;
  void add(std::string_view name) {
    if (size > 0) add_part(", ");
    add_part(name);
  }
  void add_part(std::string_view part) {
    for (const char c : part) {
      if (size < sizeof text) text[size++] = c;
    }
  }
};
NameList all_names, column_names;

}  // namespace

std::string_view encoding_names() {
  if (all_names.size == 0) {
    for (const EncodingRow& row : rows) all_names.add(row.name);
    all_names.add("auto");
  }
  return std::string_view(all_names.text, all_names.size);
}

std::string_view text_column_names() {
  if (column_names.size == 0) {
    for (const Encoding e : {Encoding::raw, Encoding::utf8, Encoding::ascii}) column_names.add(encoding(e).name);
    column_names.add("none");
  }
  return std::string_view(column_names.text, column_names.size);
}

TextColumn shown_column(const EncodingRow& row, TextColumn asked) {
  if (!row.high_bytes) return TextColumn::ascii;
  if (row.form == Form::single && asked == TextColumn::utf8) return TextColumn::ascii;
  return asked;
}

}  // namespace klimp::text
