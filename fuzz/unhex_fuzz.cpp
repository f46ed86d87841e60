// Arbitrary text as an xxd, hexdump -C or plain hex dump (the first byte
// picks which), read as the reverse run reads it, each kernel's bulk lines
// where the parser offers them, and by the parser alone: the two readings
// give the same bytes at the same addresses, and the same error line.
#include <cstdint>
#include <string>

#include "../tests/unhex_walk.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static constexpr klimp::DumpFormat formats[] = {klimp::DumpFormat::xxd, klimp::DumpFormat::hexdump,
                                                  klimp::DumpFormat::plain};
  const klimp::DumpFormat format = formats[data[0] % 3];
  // The text in a buffer of its own, so that a read past its end is caught.
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const unhex_walk::Walked want = unhex_walk::walk(text, format, nullptr);
  for (const klimp::kernel::Kernel& k : klimp::kernel::kernels()) {
    if (!k.supported()) continue;
    const unhex_walk::Walked got = unhex_walk::walk(text, format, &k);
    if (got.bytes != want.bytes || got.addresses != want.addresses || got.error_line != want.error_line) __builtin_trap();
  }
  return 0;
}
