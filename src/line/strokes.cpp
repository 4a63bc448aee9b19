// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "line_segmenter.h"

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
  StrokeBox current;
  bool open = false;
  for (int p = 0; p < count; ++p) {
    const int x = points[p].x;
    const int y = points[p].y;
    if (!open) {
      current = StrokeBox{p, p, x, x, y, y, x, y, x, y};
      open = true;
    } else {
      current.left = std::min(current.left, x);
      current.right = std::max(current.right, x);
      current.top = std::min(current.top, y);
      current.bottom = std::max(current.bottom, y);
    }
    if (points[p].flag == '@') {
      current.last = p;
      current.endX = x;
      current.endY = y;
      strokes.push_back(current);
      open = false;
    }
  }
  return strokes;
}

}  // namespace vardelo::line_detail
