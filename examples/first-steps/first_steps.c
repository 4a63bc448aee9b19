/* SPDX-License-Identifier: Apache-2.0 */
#include <stdio.h>
#include <stdlib.h>

#include "vardelo.h"

int main(void) {
  const zPOINT ink[] = {{10, 10, 0},  {20, 20, 0},  {30, 30, '@'},   /* stroke 1 */
                        {100, 10, 0}, {110, 20, 0}, {120, 30, '@'}}; /* stroke 2 */
  int* starts = NULL;
#ifdef __cplusplus
  int n = SplitChar(ink, 6, starts); /* C++: the pointer by reference */
#else
  int n = SplitChar(ink, 6, &starts); /* C: its address */
#endif
  for (int i = 0; i < n; ++i) printf("character %d starts at point %d\n", i, starts ? starts[i] : 0);
  free(starts); /* NULL when the ink is one group */

  int room[20]; /* SplitChar2 writes into your array, at most 20 entries */
  n = SplitChar2(ink, 6, room);
  printf("%d characters\n", n);
  return 0;
}
