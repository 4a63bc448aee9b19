// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "line_segmenter.h"

namespace vardelo::line_detail {

std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count) {
  std::vector<StrokeBox> strokes;
  if (points == nullptr || count <= 0) return strokes;
  // One pass: the box grows point by point and is handed on at each '@'.
  // The inner loop finds the stroke's end and its box in locals, so that
  // nothing is stored per point.
  int p = 0;
  while (p < count) {
    const int first = p;
    int left = points[p].x, right = left, top = points[p].y, bottom = top;
    while (points[p].flag != '@' && p + 1 < count) {
      ++p;
      const int x = points[p].x, y = points[p].y;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
    if (points[p].flag != '@') break;  // points after the last '@' are dropped
    strokes.push_back(StrokeBox{first, p, left, right, top, bottom, points[first].x, points[first].y,
                                points[p].x, points[p].y});
    ++p;
  }
  return strokes;
}

}  // namespace vardelo::line_detail
