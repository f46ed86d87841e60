// Arbitrary text as a dump to read back, in a format the first byte picks
// (or told from the text): it never crashes, reads out of bounds or loops,
// and a line adds no more bytes than it has characters.
#include <cstdint>
#include <string>
#include <string_view>

#include "dump_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr klimp::DumpFormat formats[] = {
      klimp::DumpFormat::detect, klimp::DumpFormat::hex,   klimp::DumpFormat::c,       klimp::DumpFormat::assembly,
      klimp::DumpFormat::xxd,    klimp::DumpFormat::plain, klimp::DumpFormat::hexdump,
  };
  klimp::DumpParser parser(formats[data[0] % 7]);
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string bytes;
  std::size_t at = 0;
  while (at <= text.size()) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    const std::size_t before = bytes.size();
    const klimp::DumpLine d = parser.line(text.substr(at, nl - at), bytes);
    if (bytes.size() - before > nl - at) __builtin_trap();
    if (d.kind == klimp::DumpLine::error && d.why.empty()) __builtin_trap();
    at = nl + 1;
  }
  return 0;
}
