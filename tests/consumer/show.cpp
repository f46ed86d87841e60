/*
 * Prints one asset's length and bytes, then a second as text.
 */
#include <cstdint>
#include <cstdio>

#include "asset.bin.h"
#include "my Ünï--note.txt.h"

unsigned other_len();

int main() {
  std::printf("%u:", asset_bin_len);
  for (unsigned i = 0; i < asset_bin_len; ++i) std::printf(" %02x", asset_bin[i]);
  // Aligned is 1 at a multiple of 64; the int precision bounds %.*s without a NUL.
  std::printf(" (%u, aligned: %d, %.*s)\n", other_len(), int(reinterpret_cast<std::uintptr_t>(asset_bin) % 64 == 0),
              int(my_n_note_txt_len), reinterpret_cast<const char*>(my_n_note_txt));
  return 0;
}
