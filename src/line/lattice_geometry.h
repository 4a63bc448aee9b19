/* SPDX-License-Identifier: Apache-2.0 */
// What the lattice and the learned model read of a line's pieces, worked out
// once per lattice so that every segment's terms are read in constant time:
// the positive gaps as running sums (a segment's inner gaps are one
// difference), the logs of whole sides from a table, the line's top and
// bottom, and the rightmost ink before each piece.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "segment_costs.h"
#include "types.h"

namespace vardelo::line_detail {

// A voicing mark's strokes are no longer than this share of the size.
constexpr double kMarkSide = 0.15;
// A voicing mark begins no further right of the ink before it (see
// marksEnd) than this share of the size.
constexpr double kMarkReach = 0.1;
// How far left of a mark (in sizes) the ink it ends may reach, and how
// many pieces back it may be seen.
constexpr double kMarkWindow = 0.5;
constexpr int kMarkPieces = 6;

class LineGeometry {
 public:
  // `maxWidth` (in sizes) bounds the table of sides.
  LineGeometry(const Pieces& pieces, double size, double maxWidth)
      : pieces_(pieces),
        size_(size),
        innerSum_(pieces.boxes.size() + 1, 0.0),
        open_(pieces.boxes.size() + 1, 1) {
    for (std::size_t k = 1; k < pieces.boxes.size(); ++k) {
      innerSum_[k] = innerSum_[k - 1] + std::max(0.0, pieces.gaps[k]);
      open_[k] = pieces.gaps[k] < -kDeepestCut ? 0 : 1;
    }
    // Sides are whole units: their logs are read from a table as long as the
    // line's height or the widest character, whichever is longer (within
    // reason; longer sides are computed).
    if (pieces.boxes.empty()) return;
    int top = pieces.boxes.front().top, bottom = pieces.boxes.front().bottom;
    int left = pieces.boxes.front().left, right = pieces.boxes.front().right;
    for (const Box& b : pieces.boxes) {
      top = std::min(top, b.top);
      bottom = std::max(bottom, b.bottom);
      left = std::min(left, b.left);
      right = std::max(right, b.right);
    }
    top_ = top;
    bottom_ = bottom;
    width_ = right - left;
    rightBefore_.resize(pieces.boxes.size());
    int furthest = pieces.boxes.front().right;
    for (std::size_t k = 1; k < pieces.boxes.size(); ++k) {
      rightBefore_[k] = furthest;
      furthest = std::max(furthest, pieces.boxes[k].right);
    }
    const double longest = std::max<double>(bottom - top, maxWidth * size);
    const auto entries = static_cast<std::size_t>(std::min(longest, static_cast<double>(kLongestTable))) + 1;
    sides_.resize(entries);
    for (std::size_t length = 0; length < entries; ++length)
      sides_[length] = sideOf(static_cast<int>(length), size);
    // Whether a piece is a voicing mark depends on it alone: found when
    // first asked, read by every segment that begins there.
    marks_.assign(pieces.boxes.size(), kUnknown);
  }

  [[nodiscard]] const Pieces& pieces() const { return pieces_; }
  [[nodiscard]] int count() const { return static_cast<int>(pieces_.boxes.size()); }
  [[nodiscard]] double size() const { return size_; }
  [[nodiscard]] int top() const { return top_; }
  [[nodiscard]] int bottom() const { return bottom_; }
  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int rightBefore(int i) const { return rightBefore_[static_cast<std::size_t>(i)]; }
  [[nodiscard]] const std::vector<Side>& sides() const { return sides_; }

  [[nodiscard]] Side side(int length) const {
    return static_cast<std::size_t>(length) < sides_.size() ? sides_[static_cast<std::size_t>(length)]
                                                            : sideOf(length, size_);
  }

  // The positive gaps between the pieces of segment i .. j-1, summed.
  [[nodiscard]] double inner(int i, int j) const {
    return j - 1 > i ? innerSum_[static_cast<std::size_t>(j - 1)] - innerSum_[static_cast<std::size_t>(i)]
                     : 0.0;
  }

  // Whether a character may begin (or end) before piece k (see kDeepestCut).
  [[nodiscard]] bool open(int k) const { return open_[static_cast<std::size_t>(k)] != 0; }

  [[nodiscard]] Box boxOf(int i, int j) const {
    Box box = pieces_.boxes[static_cast<std::size_t>(i)];
    for (int p = i + 1; p < j; ++p) extend(box, pieces_.boxes[static_cast<std::size_t>(p)]);
    return box;
  }

  // Whether piece i is a small mark above the middle of the ink just before
  // it and right of its centre: the end of that ink's character. The ink
  // just before is that of the last few pieces (kMarkPieces) reaching
  // within kMarkWindow sizes left of the mark, as much of its character as
  // one can tell: a mark may lie above that character's last stroke (the
  // dot of ふ in ぶ). Only a pass of the square kind alone reads it: letters
  // know no such marks (an apostrophe after a t is a character).
  [[nodiscard]] bool marksEnd(int i) const {
    signed char& mark = marks_[static_cast<std::size_t>(i)];
    if (mark == kUnknown) mark = findMark(i) ? 1 : 0;
    return mark != 0;
  }

 private:
  static constexpr int kLongestTable = 1 << 16;
  static constexpr signed char kUnknown = -1;

  [[nodiscard]] bool findMark(int i) const {
    if (i == 0) return false;
    const Box& mark = pieces_.boxes[static_cast<std::size_t>(i)];
    if (std::max(mark.width(), mark.height()) > kMarkSide * size_) return false;
    // A dot with the next stroke begun below it and to its left heads a
    // character (文, 六).
    if (static_cast<std::size_t>(i) + 1 < pieces_.starts.size()) {
      const auto [x, y] = pieces_.starts[static_cast<std::size_t>(i) + 1];
      if (x < mark.left && y > mark.bottom) return false;
    }
    Box before = pieces_.boxes[static_cast<std::size_t>(i) - 1];
    for (int k = i - 2; k >= 0 && k >= i - kMarkPieces; --k) {
      const Box& b = pieces_.boxes[static_cast<std::size_t>(k)];
      if (b.right < mark.left - size_) break;
      if (b.right < mark.left - kMarkWindow * size_) continue;
      extend(before, b);
    }
    return 2 * mark.bottom < before.top + before.bottom && mark.bottom > before.top &&
           mark.left + mark.right > before.left + before.right &&
           mark.left < before.right + kMarkReach * size_;
  }

  const Pieces& pieces_;
  double size_;
  std::vector<Side> sides_;
  std::vector<double> innerSum_;     // innerSum_[k]: positive gaps before pieces 1 .. k
  std::vector<unsigned char> open_;  // open_[k]: a character may begin before piece k
  int top_ = 0, bottom_ = 0;         // of the whole line
  int width_ = 0;                    // of the whole line
  std::vector<int> rightBefore_;     // rightmost ink of the pieces before each
  // marks_[i]: piece i is a voicing mark ending the ink before (1), not (0), not yet known.
  mutable std::vector<signed char> marks_;
};

}  // namespace vardelo::line_detail
