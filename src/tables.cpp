#include "tables.h"

namespace klimp {

std::uint32_t hex4[65536];

namespace {

// Static storage filled at start: nothing to allocate, so nothing to fail.
[[maybe_unused]] const bool hex4_filled = [] {
  for (std::uint32_t v = 0; v < 65536; ++v) {
    const char four[] = {digits[v >> 12], digits[(v >> 8) & 15], digits[(v >> 4) & 15], digits[v & 15], 0};
    hex4[v] = pack<std::uint32_t>(four);
  }
  return true;
}();

}  // namespace

char* put_hex(char* o, std::uint64_t v, int min_digits) {
  int n = 1;
  while (n < 16 && (v >> (4 * n)) != 0) ++n;
  if (n < min_digits) n = min_digits;
  for (int i = n - 1; i >= 0; --i) *o++ = digits[(v >> (4 * i)) & 15];
  return o;
}

}  // namespace klimp
