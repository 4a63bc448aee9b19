/* SPDX-License-Identifier: Apache-2.0 */
/* The line header compiles as C99 and its calls work from C against the
 * shared library: two strokes far apart are two characters, by the line
 * segmenter and by the core's method at a sensitivity of the call's own. */
#include <stdio.h>
#include <string.h>

#include "vardelo_line.h"

int main(void) {
  const zPOINT ink[] = {{10, 10, 0}, {50, 50, '@'}, {200, 10, 0}, {240, 50, '@'}};
  int starts[4] = {-7, -7, -7, -7};
  int strokes[2] = {-7, -7};
  int characters = 0;
  VardeloLineBounds bounds;
  double value = 0.0;
  VardeloLineOptions* options = VardeloLineOptionsCreate();
  int split = 0;
  if (options == NULL) return 1;
  /* A parameter by name, its bounds and its default, and a value set. */
  if (VardeloLineParameterNumber("maxWidth") != VARDELO_LINE_MAX_WIDTH ||
      VardeloLineParameterBounds(VARDELO_LINE_MAX_WIDTH, &bounds) != 0 || !bounds.lowestExcluded ||
      VardeloLineOptionsSet(options, VARDELO_LINE_MAX_WIDTH, 0.0) != VARDELO_LINE_INVALID ||
      VardeloLineOptionsSet(options, VARDELO_LINE_MAX_WIDTH, 2.0) != 0 ||
      VardeloLineOptionsGet(options, VARDELO_LINE_MAX_WIDTH, &value) != 0 || value != 2.0 ||
      strcmp(VardeloLineParameterName(VARDELO_LINE_MAX_WIDTH), "maxWidth") != 0) {
    fprintf(stderr, "options: bounds %g .. %g, value %g\n", bounds.lowest, bounds.highest, value);
    VardeloLineOptionsFree(options);
    return 1;
  }
  split = VardeloLineSplit(ink, 4, options, starts, 4);
  VardeloLineOptionsFree(options);
  if (split != 2 || starts[0] != 0 || starts[1] != 2 || starts[2] != -7) {
    fprintf(stderr, "split: %d %d %d\n", starts[0], starts[1], starts[2]);
    return 1;
  }
  if (VardeloLineAssign(ink, 4, NULL, strokes, 2, &characters) != 2 || characters != 2 || strokes[0] != 0 ||
      strokes[1] != 1) {
    fprintf(stderr, "assign: %d %d (%d)\n", strokes[0], strokes[1], characters);
    return 1;
  }
  if (VardeloLineSplit(NULL, 3, NULL, starts, 4) != VARDELO_LINE_INVALID) return 1;
  starts[0] = starts[1] = -7;
  /* Room for one: the full count comes back, one start is written. */
  if (VardeloCoreSplit(ink, 4, 70, starts, 1) != 2 || starts[0] != 0 || starts[1] != -7) {
    fprintf(stderr, "core split: %d %d\n", starts[0], starts[1]);
    return 1;
  }
  if (VardeloCoreSplit(ink, 4, 101, starts, 4) != VARDELO_LINE_INVALID) return 1;
  if (strcmp(VardeloVersion(), VARDELO_VERSION_STRING) != 0) {
    fprintf(stderr, "version %s, header %s\n", VardeloVersion(), VARDELO_VERSION_STRING);
    return 1;
  }
  return 0;
}
