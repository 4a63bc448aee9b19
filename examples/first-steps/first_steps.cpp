// SPDX-License-Identifier: Apache-2.0
#include <cstdio>

#include "vardelo_line.hpp"

int main() {
  const zPOINT ink[] = {{10, 10, 0},  {20, 20, 0},  {30, 30, '@'},    // stroke 1
                        {100, 10, 0}, {110, 20, 0}, {120, 30, '@'}};  // stroke 2
  // The line segmenter: each character's strokes and box.
  for (const vardelo::line::Character& c : vardelo::line::segmentLine(ink, 6).characters) {
    std::printf("character at point %d, x %d..%d\n", c.firstPoint, c.left, c.right);
  }
  // The core's method at a sensitivity for this call only (0..100).
  for (int start : vardelo::line::coreSplit(ink, 6, 70)) std::printf("core: starts at %d\n", start);
  std::printf("libvardelo_line %s\n", VardeloVersion());
  return 0;
}
