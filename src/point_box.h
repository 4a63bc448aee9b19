/* SPDX-License-Identifier: Apache-2.0 */
// The box of a set of points, for the companions: the line segmenter, the
// tool and its ink readers. One rule everywhere, so that a character's box
// is the box of all points of its strokes wherever it is measured or drawn.
// (The core's own boxes, zBOX, are of stroke end points and stay with it.)
#pragma once

#include <limits>

namespace vardelo::detail {

template <class T>
struct PointBox {
  T left = 0, top = 0, right = 0, bottom = 0;

  // A box that the first point or box added makes the right size.
  static constexpr PointBox empty() {
    constexpr T most = std::numeric_limits<T>::has_infinity ? std::numeric_limits<T>::infinity()
                                                            : std::numeric_limits<T>::max();
    constexpr T least = std::numeric_limits<T>::has_infinity ? -std::numeric_limits<T>::infinity()
                                                             : std::numeric_limits<T>::lowest();
    return PointBox{most, most, least, least};
  }
  constexpr void add(T x, T y) {
    left = x < left ? x : left;
    top = y < top ? y : top;
    right = x > right ? x : right;
    bottom = y > bottom ? y : bottom;
  }
  constexpr void add(const PointBox& other) {
    add(other.left, other.top);
    add(other.right, other.bottom);
  }
  [[nodiscard]] constexpr T width() const { return right - left; }
  [[nodiscard]] constexpr T height() const { return bottom - top; }
};

// The box of the points of zPOINT-like records [first, end).
template <class T, class Point>
constexpr PointBox<T> boxOfPoints(const Point* points, int first, int end) {
  PointBox<T> box = PointBox<T>::empty();
  for (int p = first; p < end; ++p) box.add(points[p].x, points[p].y);
  return box;
}

}  // namespace vardelo::detail
