// SPDX-License-Identifier: Apache-2.0
#include "line_segmenter.h"
#include "point_box.h"

namespace vardelo::line_detail {

std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count) {
  std::vector<StrokeBox> strokes;
  if (points == nullptr || count <= 0) return strokes;
  // One pass: the inner loop grows the stroke's box (in registers) up to
  // its '@', points after the last '@' are dropped.
  int p = 0;
  while (p < count) {
    const int first = p;
    auto box = detail::PointBox<int>::empty();
    box.add(points[p].x, points[p].y);
    while (points[p].flag != '@' && p + 1 < count) {
      ++p;
      box.add(points[p].x, points[p].y);
    }
    if (points[p].flag != '@') break;
    strokes.push_back(StrokeBox{first, p, box.left, box.right, box.top, box.bottom, points[first].x,
                                points[first].y, points[p].x, points[p].y});
    ++p;
  }
  return strokes;
}

}  // namespace vardelo::line_detail
