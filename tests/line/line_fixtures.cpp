// SPDX-License-Identifier: Apache-2.0
#include "line_fixtures.h"

#include <cstdlib>

namespace vardelo::line_testing {

// Builds synthetic handwriting for the line tests: strokes are sampled from straight segments,
// grouped into characters, joined in writing order and flattened into flagged points, while stages
// that need no ink get stroke boxes directly.
std::vector<zPOINT> inkFrom(const std::vector<Stroke>& strokes) {
  std::vector<zPOINT> ink;
  for (const Stroke& stroke : strokes) {
    for (std::size_t i = 0; i < stroke.size(); ++i) {
      // Only a stroke's last point carries '@', so a one-point stroke is flagged at once and an
      // empty stroke leaves no trace.
      ink.push_back(zPOINT{static_cast<std::int16_t>(stroke[i].first),
                           static_cast<std::int16_t>(stroke[i].second),
                           static_cast<unsigned char>(i + 1 == stroke.size() ? '@' : 0)});
    }
  }
  return ink;
}

Stroke line(int x0, int y0, int x1, int y1) {
  Stroke s;
  // At least one step, since the loop divides by it: a zero-length stroke yields the same point
  // twice. A length of 100 gives 12 steps, hence 13 points, the last exactly at the end.
  const int steps = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 8);
  for (int i = 0; i <= steps; ++i) s.emplace_back(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
  return s;
}

std::vector<Stroke> squareCharacter(int left, int top, int size) {
  return {line(left, top, left + size, top), line(left + size / 2, top, left + size / 2, top + size),
          line(left, top + size, left + size, top + size)};
}

std::vector<Stroke> twoPartCharacter(int left, int top, int size) {
  // At size 100 from left 0, the stem stands at 10, its crossbar spans 0 to 20 and the box 30 to
  // 100, leaving a space of 10. The left part is the first two strokes, the box the other four.
  const int stem = left + size / 10;
  const int boxLeft = left + size * 3 / 10;
  const int right = left + size;
  return {line(stem, top, stem, top + size),   line(left, top + size / 3, left + size / 5, top + size / 3),
          line(boxLeft, top, right, top),      line(boxLeft, top, boxLeft, top + size),
          line(right, top, right, top + size), line(boxLeft, top + size, right, top + size)};
}

std::vector<Stroke> concat(const std::vector<std::vector<Stroke>>& characters) {
  std::vector<Stroke> all;
  for (const auto& c : characters) all.insert(all.end(), c.begin(), c.end());
  return all;
}

std::vector<line_detail::StrokeBox> boxes(const std::vector<line_detail::Box>& edges) {
  std::vector<line_detail::StrokeBox> strokes;
  int point = 0;
  for (const auto& e : edges) {
    // Each box claims two consecutive point indices, 0 and 1, then 2 and 3, so strokes stay in
    // order without sharing points; no ink lies behind them.
    strokes.push_back(line_detail::StrokeBox{point, point + 1, e.left, e.right, e.top, e.bottom});
    point += 2;
  }
  return strokes;
}

line_detail::Weights fitted() {
  line_detail::Weights p = line_detail::kFittedWeights;
  return p;
}

}  // namespace vardelo::line_testing
