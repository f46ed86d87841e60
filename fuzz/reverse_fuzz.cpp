// Arbitrary text as a dump to read back, in a format the first byte picks
// (or told from the text): it never crashes, reads out of bounds or loops,
// every error says why, and the bytes decided never outnumber the
// characters read. Lines past 4 KiB go in pieces, as the reverse run hands
// over lines too long to hold.
#include <cstdint>
#include <iterator>
#include <string_view>

#include "reverse/dump_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr klimp::DumpFormat formats[] = {
      klimp::DumpFormat::detect, klimp::DumpFormat::hex,   klimp::DumpFormat::c,       klimp::DumpFormat::assembly,
      klimp::DumpFormat::xxd,    klimp::DumpFormat::plain, klimp::DumpFormat::hexdump,
      klimp::DumpFormat::xxd_little, klimp::DumpFormat::xxd_bits, klimp::DumpFormat::od, klimp::DumpFormat::hexyl,
  };
  // From 128 up, the first byte picks a view of this program's too: its
  // type, byte order, address base and width.
  klimp::View view;
  const unsigned pick = data[0];
  if (pick >= 128) {
    static constexpr std::uint8_t sizes[] = {1, 2, 4, 8};
    view.kind = klimp::CellKind(pick % 6);
    view.size = view.kind == klimp::CellKind::floating ? std::uint8_t(4 << (pick / 6 % 2))
                : view.kind == klimp::CellKind::bits   ? 1
                                                       : sizes[pick / 6 % 4];
    view.little = (pick / 24) % 2 != 0;
    view.address = klimp::AddressBase(pick / 48 % 4);
  }
  klimp::DumpParser parser(formats[pick % std::size(formats)], view, pick >= 128 ? 8 * view.size : 16,
                           pick % 3 == 0 ? 0x100 : 0);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::size_t decided = 0;
  auto check = [&](const klimp::Decided& d) {
    for (int i = 0; i < d.count; ++i) {
      const klimp::DumpLine& l = d.line[i];
      if (l.kind == klimp::DumpLine::error && l.why.empty()) __builtin_trap();
      if (l.kind == klimp::DumpLine::data) {
        decided += l.size;
        if (l.size > 0 && l.bytes == nullptr) __builtin_trap();
        unsigned touched = 0;  // every byte handed out is readable
        for (std::size_t k = 0; k < l.size; ++k) touched += l.bytes[k];
        if (touched == ~0u) __builtin_trap();
      }
    }
    if (decided > text.size()) __builtin_trap();
  };
  constexpr std::size_t piece = 4096;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view line = text.substr(at, nl - at);
    if (line.size() <= piece) {
      check(parser.line(line));
    } else {
      for (std::size_t p = 0; p < line.size(); p += piece) {
        check(parser.piece(line.substr(p, piece), p + piece >= line.size()));
      }
    }
    at = nl + 1;
  }
  check(parser.finish());
  return 0;
}
