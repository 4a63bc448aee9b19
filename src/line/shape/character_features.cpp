// SPDX-License-Identifier: Apache-2.0
#include "character_features.h"

#include <algorithm>
#include <cmath>

namespace vardelo::line_shape {

namespace {

// Ink is spread in pieces no longer than this share of the box, so a long
// straight stroke weighs on every cell it crosses.
constexpr double kPiece = 1.0 / 12.0;
// A box side is at least this share of the longer one: a bar or a dot is
// not stretched across the grid.
constexpr double kLeastSide = 0.3;
// What a stroke of one point (a dot) weighs, in box units of ink.
constexpr double kDot = 0.03;

struct Box {
  double left, top, width, height;
};

Box boxOf(const zPOINT* points, int count) {
  int left = points[0].x, right = points[0].x, top = points[0].y, bottom = points[0].y;
  for (int i = 1; i < count; ++i) {
    left = std::min<int>(left, points[i].x);
    right = std::max<int>(right, points[i].x);
    top = std::min<int>(top, points[i].y);
    bottom = std::max<int>(bottom, points[i].y);
  }
  return {double(left), double(top), double(right - left), double(bottom - top)};
}

// Bilinear spreading of ink at (u, v) in 0..1 over the grid cells, each
// orientation plane taking `weight[plane]` of it.
void spread(double* grid, double u, double v, const double* weight) {
  const double gx = std::clamp(u * kGrid - 0.5, 0.0, double(kGrid - 1));
  const double gy = std::clamp(v * kGrid - 0.5, 0.0, double(kGrid - 1));
  const int x0 = std::min(int(gx), kGrid - 2);
  const int y0 = std::min(int(gy), kGrid - 2);
  const double fx = gx - x0;
  const double fy = gy - y0;
  const double corner[4] = {(1.0 - fx) * (1.0 - fy), fx * (1.0 - fy), (1.0 - fx) * fy, fx * fy};
  const int offset[4] = {0, 1, kGrid, kGrid + 1};
  for (int plane = 0; plane < kOrientations; ++plane) {
    if (weight[plane] == 0.0) continue;
    double* cell = grid + plane * kGrid * kGrid + y0 * kGrid + x0;
    for (int k = 0; k < 4; ++k) cell[offset[k]] += weight[plane] * corner[k];
  }
}

}  // namespace

void characterFeatures(const zPOINT* points, int count, int strokes, double lineSize, double* out) {
  std::fill(out, out + kFeatures, 0.0);
  // Only points up to the last stroke end are ink.
  while (count > 0 && points[count - 1].flag != '@') --count;
  if (count <= 0) return;
  const Box box = boxOf(points, count);
  const double longer = std::max({box.width, box.height, 1.0});
  const double spanX = std::max(box.width, kLeastSide * longer);
  const double spanY = std::max(box.height, kLeastSide * longer);
  const double middleX = box.left + 0.5 * box.width;
  const double middleY = box.top + 0.5 * box.height;
  const auto u = [&](int x) { return (x - middleX) / spanX + 0.5; };
  const auto v = [&](int y) { return (y - middleY) / spanY + 0.5; };

  double* grid = out;
  double ink = 0.0;
  double rawInk = 0.0;
  int strokeCount = 0;
  int first = 0;
  for (int i = 0; i < count; ++i) {
    if (points[i].flag != '@') continue;
    ++strokeCount;
    if (i == first) {
      // A dot: no orientation, a little of each.
      const double each[kOrientations] = {kDot / kOrientations, kDot / kOrientations, kDot / kOrientations,
                                          kDot / kOrientations};
      spread(grid, u(points[i].x), v(points[i].y), each);
      ink += kDot;
    }
    for (int k = first; k < i; ++k) {
      const double x0 = u(points[k].x), y0 = v(points[k].y);
      const double dx = u(points[k + 1].x) - x0, dy = v(points[k + 1].y) - y0;
      const double squared = dx * dx + dy * dy;
      if (squared <= 0.0) continue;
      const double length = std::sqrt(squared);
      // The doubled angle's cosine and sine say the orientation modulo a
      // half turn; each of the four planes (0, 45, 90, 135 degrees) takes
      // its share without a call to atan2.
      const double c = (dx * dx - dy * dy) / squared;
      const double s = 2.0 * dx * dy / squared;
      const double norm = std::abs(c) + std::abs(s);
      const double share[kOrientations] = {std::max(c, 0.0) / norm, std::max(s, 0.0) / norm,
                                           std::max(-c, 0.0) / norm, std::max(-s, 0.0) / norm};
      const int pieces = std::max(1, int(std::ceil(length / kPiece)));
      const double each = length / pieces;
      const double weight[kOrientations] = {each * share[0], each * share[1], each * share[2],
                                            each * share[3]};
      for (int p = 0; p < pieces; ++p) {
        const double t = (p + 0.5) / pieces;
        spread(grid, x0 + t * dx, y0 + t * dy, weight);
      }
      ink += length;
      const double rx = points[k + 1].x - points[k].x, ry = points[k + 1].y - points[k].y;
      rawInk += std::sqrt(rx * rx + ry * ry);
    }
    first = i + 1;
  }
  // Shares of the ink, square-rooted so that a few long strokes do not
  // drown the rest, scaled to about one.
  if (ink > 0.0) {
    for (int f = 0; f < kGridFeatures; ++f) grid[f] = std::sqrt(grid[f] / ink) * kGrid;
  }
  const double width = std::max(box.width, 1.0), height = std::max(box.height, 1.0);
  out[kGridFeatures] = std::clamp(std::log(width / height), -3.0, 3.0);
  out[kGridFeatures + 1] = std::log(double(strokes > 0 ? strokes : strokeCount));
  // Ink length in units of the box's longer side.
  out[kGridFeatures + 2] = std::log(std::max(rawInk / longer, kDot));
  if (lineSize > 0.0) {
    double* context = out + kGridFeatures + kGlobalFeatures;
    context[0] = 1.0;
    context[1] = std::clamp(std::log(height / lineSize), -4.0, 2.0);
    context[2] = std::clamp(std::log(width / lineSize), -4.0, 2.0);
  }
}

}  // namespace vardelo::line_shape
