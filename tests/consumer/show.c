/*
 * Prints the asset's length, its bytes in hex, and other_len()'s count.
 */
#include <stdio.h>

#include "asset.h"

unsigned other_len(void);

int main(void) {
  printf("%u:", asset_len);
  for (unsigned i = 0; i < asset_len; ++i) printf(" %02x", asset[i]);
  printf(" (%u)\n", other_len());
  return 0;
}
