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
  klimp::DumpParser parser(formats[data[0] % std::size(formats)]);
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
