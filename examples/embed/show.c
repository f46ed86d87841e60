/*
 * Prints code_len, then that many elements of code in hex.
 */
#include <stdio.h>

#include "code.h"

int main(void) {
  printf("%u bytes:", code_len);
  for (unsigned i = 0; i < code_len; ++i) printf(" %02x", code[i]);
  printf("\n");
  return 0;
}
