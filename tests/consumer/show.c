#include <stdio.h>

#include "asset.h"

int main(void) {
  printf("%u:", asset_len);
  for (unsigned i = 0; i < asset_len; ++i) printf(" %02x", asset[i]);
  printf("\n");
  return 0;
}
