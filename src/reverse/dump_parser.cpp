/*
 * Turns the text of a dump into decided lines, working out the dump's format first if none was
 * given. While the format is unknown, line() holds each line and intersects the sets of formats
 * that the lines allow. decide_format() then picks one and replays the held lines through parse(),
 * which hands each to that format's reader. The readers put their results in the shared out_,
 * which each call begins anew and from which the origin is subtracted before it is returned.
 * finish() has to come last, since readers may still hold lines and a short dump may still be
 * undecided.
 */
#include "reverse/dump_parser.h"

#include <utility>

#include "reverse/line_text.h"

namespace klimp {
namespace {

// A set of formats is an unsigned with one bit for each, so the sets of two lines are intersected
// with a plain &.
constexpr unsigned bit(DumpFormat f) { return 1u << unsigned(f); }
constexpr unsigned address_formats = bit(DumpFormat::hex) | bit(DumpFormat::xxd) | bit(DumpFormat::hexdump) |
                                    bit(DumpFormat::od) | bit(DumpFormat::hexyl);

// Anything but the three xxd formats gives unknown, which the constructor also takes to mean that
// no xxd format was asked for.
XxdKind xxd_kind(DumpFormat f) {
  return f == DumpFormat::xxd           ? XxdKind::file_order
         : f == DumpFormat::xxd_little ? XxdKind::little
         : f == DumpFormat::xxd_bits   ? XxdKind::bits
                                       : XxdKind::unknown;
}

// The formats a line (colour taken out) can belong to; an address alone
// ends a hexdump -C dump, and never begins one.
unsigned formats_of(std::string_view line, bool first) {
  // The blanks at the start are kept in t, and only the C and listing checks get the line without
  // them.
  const std::string_view t = trim_right(line);
  const std::string_view s = trim(t);
  if (s == "*") return address_formats;
  unsigned kinds = 0;
  if (xxd_shaped(t)) kinds |= bit(DumpFormat::xxd);
  if (hexdump_shaped(t, first)) kinds |= bit(DumpFormat::hexdump);
  if (od_shaped(t, first)) kinds |= bit(DumpFormat::od);
  if (hexyl_shaped(t)) kinds |= bit(DumpFormat::hexyl);
  if (hex_shaped(t)) kinds |= bit(DumpFormat::hex);
  if (words_shaped(t)) kinds |= bit(DumpFormat::view);
  if (plain_shaped(t)) kinds |= bit(DumpFormat::plain);
  if (c_shaped(s)) kinds |= bit(DumpFormat::c);
  if (listing_shaped(s)) kinds |= bit(DumpFormat::assembly);
  return kinds;
}

}  // namespace

// Names must match exactly. DumpFormat::view and DumpFormat::detect have no name here, and format
// is left untouched when false is returned.
bool dump_format_named(std::string_view name, DumpFormat& format) {
  static constexpr std::pair<std::string_view, DumpFormat> names[] = {
      {"hex", DumpFormat::hex},   {"c", DumpFormat::c},         {"asm", DumpFormat::assembly},
      {"xxd", DumpFormat::xxd},   {"plain", DumpFormat::plain}, {"hexdump", DumpFormat::hexdump},
      {"xxd-e", DumpFormat::xxd_little}, {"xxd-b", DumpFormat::xxd_bits}, {"od", DumpFormat::od},
      {"hexyl", DumpFormat::hexyl}};
  for (const auto& [n, f] : names) {
    if (n == name) {
      format = f;
      return true;
    }
  }
  return false;
}

std::string_view dump_format_title(DumpFormat format) {
  switch (format) {
    case DumpFormat::hex: return "a hex dump";
    case DumpFormat::c: return "a C initializer";
    case DumpFormat::assembly: return "an assembler listing";
    case DumpFormat::xxd: return "an xxd dump";
    case DumpFormat::plain: return "plain hex";
    case DumpFormat::hexdump: return "a hexdump -C dump";
    case DumpFormat::xxd_little: return "an xxd -e dump";
    case DumpFormat::xxd_bits: return "an xxd -b dump";
    case DumpFormat::od: return "an od dump";
    case DumpFormat::hexyl: return "a hexyl dump";
    case DumpFormat::view: return "a dump of the view given";
    case DumpFormat::detect: break;
  }
  return "a dump";
}

// The three xxd formats become one format_, with their kind kept in xxd_; format() turns them
// back. This is why parse() has no reader for xxd_little and xxd_bits.
DumpParser::DumpParser(DumpFormat format, const View& view, int width, std::uint64_t origin)
    : format_(xxd_kind(format) != XxdKind::unknown ? DumpFormat::xxd : format), xxd_(xxd_kind(format)),
      width_(width), origin_(origin) {
  // Any view but the default one is read as given.
  if (view.kind != CellKind::hex || view.size != 1 || view.little || view.address != AddressBase::hex) {
    format_ = DumpFormat::view;
    view_.set(kernel::layout_of(view), width, false);
  }
}

DumpFormat DumpParser::format() const {
  if (format_ != DumpFormat::xxd) return format_;
  switch (xxd_.kind()) {
    case XxdKind::little: return DumpFormat::xxd_little;
    case XxdKind::bits: return DumpFormat::xxd_bits;
    default: return DumpFormat::xxd;
  }
}

std::string_view DumpParser::title() const {
  if (format_ == DumpFormat::detect) return "";
  return view_told_ ? "a dump of hex words" : dump_format_title(format());
}

const Decided& DumpParser::line(std::string_view text) {
  out_.begin();
  if (failed_) return out_.decided;
  // Blank lines leave diff_ at -1, so the first line with something on it settles whether this is
  // a comparison.
  if (diff_ < 0 && !all_blank(text)) diff_ = holds_at(text, 0, "--- ") ? 1 : 0;
  if (diff_ == 1) {
    // Of a comparison, lines starting with a blank or '+' are read, but not the "+++ " header. The
    // others are only counted, so that line numbers stay those of the input.
    const bool second = !text.empty() && (text[0] == ' ' || (text[0] == '+' && !holds_at(text, 0, "+++ ")));
    if (!second) {
      ++out_.number;
      return out_.decided;
    }
    text.remove_prefix(1);
  }
  if (format_ == DumpFormat::detect) {
    std::string_view t;
    if (!without_colour(text, scratch_, t)) {
      out_.add(DumpLine::no_memory);
    } else if (all_blank(t) && held_lines_ == 0) {
      // Held lines are not counted here: parse() counts them when they are replayed.
      ++out_.number;  // nothing to tell from yet
    } else if (!held_.append(text.data(), text.size()) || !held_.append("\n", 1)) {
      out_.add(DumpLine::no_memory);
    } else {
      ++held_lines_;
      // A blank line among the held ones allows every format (~0u), so it narrows nothing. It is
      // still held, so that the replay counts it.
      unsigned kinds = all_blank(t) ? ~0u : formats_of(t, held_lines_ == 1);
      // An address alone closes od's dump: no line of od's comes after it.
      if (od_closed_) kinds &= ~bit(DumpFormat::od);
      od_closed_ = od_closed_ || ((kinds & bit(DumpFormat::od)) && kinds != ~0u &&
                                  trim(t).find_first_of(" \t") == std::string_view::npos);
      const unsigned narrowed = held_lines_ == 1 ? kinds : candidates_ & kinds;
      hex_seen_ = hex_seen_ || (kinds != ~0u && (kinds & bit(DumpFormat::hex)));
      if (held_lines_ == 1 && kinds == 0) {
        ++out_.number;
        out_.fail("not a dump of a kind this program reads");
      } else if (narrowed == 0) {
        // candidates_ still has what the earlier lines allowed, and the format is chosen from
        // that.
        decide_format();  // this line is read, and refused, as that format
      } else {
        candidates_ = narrowed;
        // Plain hex waits for more lines: a hex line among them makes the
        // others hex lines gone wrong.
        const bool settled = (candidates_ & (candidates_ - 1)) == 0 && candidates_ != bit(DumpFormat::plain);
        if (settled || held_lines_ >= held_most) decide_format();
      }
    }
  } else {
    parse(text);
  }
  // One call may put out several lines when held ones are replayed, so the origin is taken off
  // here, once for all of them.
  subtract_origin(out_, origin_);
  out_.settle(failed_);
  return out_.decided;
}

// The best of the formats the held lines allow, then the held lines read
// as that format.
void DumpParser::decide_format() {
  // The first format here that is still a candidate wins, so the order is the precedence: lines
  // that pass both as a C initializer and as plain hex are read as C.
  static constexpr DumpFormat order[] = {DumpFormat::c,       DumpFormat::assembly, DumpFormat::hex,
                                         DumpFormat::view,    DumpFormat::xxd,      DumpFormat::hexdump,
                                         DumpFormat::hexyl,   DumpFormat::od,       DumpFormat::plain};
  format_ = DumpFormat::detect;
  for (DumpFormat f : order) {
    if (candidates_ & bit(f)) {
      format_ = f;
      break;
    }
  }
  // If a hex line was seen but only plain hex fits all the lines, they are read as hex. Otherwise
  // the addresses would be taken for bytes of the dump.
  if (format_ == DumpFormat::detect || (format_ == DumpFormat::plain && hex_seen_)) {
    format_ = hex_seen_ ? DumpFormat::hex : DumpFormat::plain;
  }
  // Only the first held line is looked at. A format given as plain never comes here, as this runs
  // only while the format is undecided.
  if (format_ == DumpFormat::plain && od_words_shaped(sub(std::string_view(held_.chars(), held_.size), 0,
                                                          std::string_view(held_.chars(), held_.size).find('\n')))) {
    ++out_.number;
    out_.fail("words after a blank, as od -A n writes them in an order and base its lines do not tell: "
              "--reverse=plain reads them as hex in the file's order");
    held_.clear();
    held_lines_ = 0;
    return;
  }
  // Hex words told from the lines: their size from the first.
  view_told_ = format_ == DumpFormat::view;
  if (view_told_) view_.set(kernel::layout_of(View{}), width_, true);
  std::string_view held(held_.chars(), held_.size);
  // Each held line was stored with its '\n', so find() succeeds on every round and nl + 1 stays
  // within the text.
  while (!held.empty()) {
    const std::size_t nl = held.find('\n');
    parse(sub(held, 0, nl));
    held.remove_prefix(nl + 1);
  }
  held_.clear();
  held_lines_ = 0;
  od_closed_ = false;
}

const Decided& DumpParser::piece(std::string_view text, bool last) {
  out_.begin();
  if (failed_) return out_.decided;
  if (format_ == DumpFormat::detect) {
    // Only plain hex has lines this long.
    if (formats_of(text, held_lines_ == 0) == bit(DumpFormat::plain) &&
        (held_lines_ == 0 || (candidates_ & bit(DumpFormat::plain)))) {
      candidates_ = bit(DumpFormat::plain);
    }
    // The held lines are replayed before the long line is counted below, which keeps the numbers
    // in order. With nothing held and no candidate the format stays detect, and the line is
    // refused as too long.
    if (held_lines_ > 0 || candidates_ != 0) decide_format();
  }
  // A long line counts once, at its first piece; in_piece_ is set until the piece marked last.
  if (!in_piece_) ++out_.number;
  // A comparison's long line is refused even as plain hex, because its leading mark is taken off
  // only in line().
  if (format_ != DumpFormat::plain || diff_ == 1) {
    out_.fail("line too long");
  } else {
    plain_.text(text, out_);
  }
  in_piece_ = !last;
  subtract_origin(out_, origin_);
  out_.settle(failed_);
  return out_.decided;
}

const Decided& DumpParser::finish() {
  out_.begin();
  if (failed_) return out_.decided;
  // A dump that ends before its format was settled is decided now, before the readers finish,
  // since the replay may leave lines waiting in them.
  if (format_ == DumpFormat::detect && held_lines_ > 0) decide_format();
  // Called for any format: hex_ gets lines only from parse() under DumpFormat::hex.
  hex_.finish(out_);
  if (format_ == DumpFormat::xxd) xxd_.finish(out_);
  if (format_ == DumpFormat::od) od_.finish(out_);
  const bool unfinished = (format_ == DumpFormat::plain && plain_.unfinished()) ||
                          (format_ == DumpFormat::c && c_.unfinished());
  if (unfinished) out_.fail("the dump ends in the middle of a byte, a comment or an initializer");
  subtract_origin(out_, origin_);
  out_.settle(failed_);
  return out_.decided;
}

// Counts the line before its reader sees it, so that out_.number is already the line's own number
// when the reader adds data or an error.
void DumpParser::parse(std::string_view text) {
  ++out_.number;
  switch (format_) {
    case DumpFormat::hex: return hex_.line(text, out_);
    case DumpFormat::xxd: return xxd_.line(text, out_);
    case DumpFormat::hexdump: return hexdump_.line(text, out_);
    case DumpFormat::plain: return plain_.text(text, out_);
    case DumpFormat::od: return od_.line(text, out_);
    case DumpFormat::hexyl: return hexyl_.line(text, out_);
    case DumpFormat::view: return view_.line(text, out_);
    case DumpFormat::xxd_little:
    case DumpFormat::xxd_bits: break;
    case DumpFormat::c: return c_.line(text, out_);
    case DumpFormat::assembly: return listing_.line(text, out_);
    case DumpFormat::detect: break;
  }
  out_.fail("not a dump of a kind this program reads");
}

const kernel::UnhexLayout* DumpParser::bulk_layout() {
  // Refuses both -1 and 1: line() must first see a line to tell a comparison, and a comparison's
  // lines start with a mark that it has to strip.
  if (diff_ != 0) return nullptr;
  if (format_ == DumpFormat::xxd) return xxd_.layout();
  if (format_ == DumpFormat::hexdump) return hexdump_.layout();
  return nullptr;
}

// The reader did not see the lines the kernel took, so it is told the address where they ended
// before it gets another line.
void DumpParser::took_peer(std::size_t count, std::uint64_t end) {
  out_.number += count;
  if (format_ == DumpFormat::hexdump) hexdump_.took(end);
  if (format_ == DumpFormat::xxd) xxd_.took(end);
}

}  // namespace klimp
