// SPDX-License-Identifier: Apache-2.0
#include "point_box.h"
#include "stages.h"

namespace vardelo::line_detail {

std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count) {
  std::vector<StrokeBox> strokes;
  if (points == nullptr || count <= 0) return strokes;
  // Points after the last '@' are dropped; up to it every stroke ends in
  // one, so the inner loop, which grows the stroke's box in registers,
  // needs no bound of its own.
  int end = count;
  while (end > 0 && points[end - 1].flag != '@') --end;
  int p = 0;
  while (p < end) {
    const int first = p;
    auto box = detail::PointBox<int>::empty();
    box.add(points[p].x, points[p].y);
    while (points[p].flag != '@') {
      ++p;
      box.add(points[p].x, points[p].y);
    }
    strokes.push_back(StrokeBox{first, p, box.left, box.right, box.top, box.bottom, points[first].x,
                                points[first].y, points[p].x, points[p].y});
    ++p;
  }
  return strokes;
}

}  // namespace vardelo::line_detail
