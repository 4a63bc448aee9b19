// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "line_segmenter.h"
#include "point_box.h"

namespace vardelo::line_detail {

Box boxOf(const StrokeBox& s) { return Box{s.left, s.right, s.top, s.bottom}; }

void extend(Box& box, const StrokeBox& s) {
  box.left = std::min(box.left, s.left);
  box.right = std::max(box.right, s.right);
  box.top = std::min(box.top, s.top);
  box.bottom = std::max(box.bottom, s.bottom);
}

std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count) {
  std::vector<StrokeBox> strokes;
  if (points == nullptr || count <= 0) return strokes;
  int first = 0;
  for (int p = 0; p < count; ++p) {
    if (points[p].flag != '@') continue;
    const detail::PointBox<int> box = detail::boxOfPoints<int>(points, first, p + 1);
    strokes.push_back(StrokeBox{first, p, box.left, box.right, box.top, box.bottom, points[first].x,
                                points[first].y, points[p].x, points[p].y});
    first = p + 1;
  }
  return strokes;
}

}  // namespace vardelo::line_detail
