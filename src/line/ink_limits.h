/* SPDX-License-Identifier: Apache-2.0 */
// The limits every call checks before any work: a host may forward ink it
// never looked at, and the merge rounds grow about as the square of the
// strokes.
#pragma once

#include "vardelo_line.h"

namespace vardelo::line_detail {

// Whether `count` records of ink (points valid for `count`) are beyond
// VARDELO_LINE_MAX_POINTS records or VARDELO_LINE_MAX_STROKES strokes.
inline bool beyondLimits(const zPOINT* points, int count) {
  if (count > VARDELO_LINE_MAX_POINTS) return true;
  int strokes = 0;
  for (int p = 0; p < count; ++p) strokes += points[p].flag == '@' ? 1 : 0;
  return strokes > VARDELO_LINE_MAX_STROKES;
}

}  // namespace vardelo::line_detail
