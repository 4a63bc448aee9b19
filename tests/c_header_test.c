/* SPDX-License-Identifier: Apache-2.0 */
/* A C99 host: the header compiles as C and the calls link and run. */
#include <stdio.h>
#include <stdlib.h>

#include "vardelo.h"

static const zPOINT kTwoCharacters[] = {
    {10, 10, 0}, {20, 20, 0}, {30, 30, '@'}, {100, 10, 0}, {110, 20, 0}, {120, 30, '@'},
};

int main(void) {
  int* starts = NULL;
  int room[20];
  int n = SplitChar(kTwoCharacters, 6, &starts);
  int n2;
  if (n != 2 || starts == NULL || starts[0] != 0 || starts[1] != 3) {
    fprintf(stderr, "SplitChar returned %d\n", n);
    return 1;
  }
  free(starts);
  n2 = SplitChar2(kTwoCharacters, 6, room);
  if (n2 != 2 || room[0] != 0 || room[1] != 3) {
    fprintf(stderr, "SplitChar2 returned %d\n", n2);
    return 1;
  }
  SetSplitThreshold(50);
  /* One stroke: a single group, so no array comes back. */
  starts = room;
  n = SplitChar(kTwoCharacters, 3, &starts);
  if (n != 1 || starts != NULL) {
    fprintf(stderr, "single group: %d\n", n);
    return 1;
  }
  return 0;
}
