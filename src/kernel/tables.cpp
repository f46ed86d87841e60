/*
 * Defines the shared four-digit table and writes hex digit by digit.
 */
#include "kernel/tables.h"

namespace klimp {

constinit const std::array<std::uint32_t, 65536> hex4 = make_hex4();

char* put_hex(char* o, std::uint64_t v, int min_digits) {
  // Starts at 1 so zero prints a digit; stopping at 16 avoids an undefined 64-bit shift.
  int n = 1;
  while (n < 16 && (v >> (4 * n)) != 0) ++n;
  if (n < min_digits) n = min_digits;
  for (int i = n - 1; i >= 0; --i) *o++ = digits[(v >> (4 * i)) & 15];
  return o;
}

}  // namespace klimp
