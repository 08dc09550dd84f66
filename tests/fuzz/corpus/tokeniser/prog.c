/*
 * Returns 38 from main: 7 + 31 + 0.0015, truncated to int.
 */
#include <stdio.h>
#define X(a) \
  (a + 1)
int main() { return 07 + 0x1fu + 1.5e-3f; } // done
