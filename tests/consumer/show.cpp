#include <cstdint>
#include <cstdio>

#include "asset.bin.h"

unsigned other_len();

int main() {
  std::printf("%u:", asset_bin_len);
  for (unsigned i = 0; i < asset_bin_len; ++i) std::printf(" %02x", asset_bin[i]);
  std::printf(" (%u, aligned: %d)\n", other_len(), int(reinterpret_cast<std::uintptr_t>(asset_bin) % 64 == 0));
  return 0;
}
