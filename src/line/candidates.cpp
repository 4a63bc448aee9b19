// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <limits>

#include "stages.h"

namespace vardelo::line_detail {

StrokeOrder separateLateStrokes(const std::vector<StrokeBox>& strokes, double size,
                                const VardeloLineParams& params) {
  StrokeOrder order;
  order.kept.reserve(strokes.size());
  const double reach = params.lateStroke * size;
  int rightmost = std::numeric_limits<int>::min();
  for (int s = 0; s < static_cast<int>(strokes.size()); ++s) {
    const StrokeBox& stroke = strokes[static_cast<std::size_t>(s)];
    // A stroke of the character being written never lies wholly a character
    // width behind the furthest ink; one that does was added to an earlier
    // character. Left in place it would hide every cut before it.
    if (!order.kept.empty() && stroke.right < rightmost - reach) {
      order.late.push_back(s);
      continue;
    }
    order.kept.push_back(s);
    rightmost = std::max(rightmost, stroke.right);
  }
  return order;
}

Candidates findCandidateCuts(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, double size,
                             const VardeloLineParams& params) {
  Candidates cuts;
  const std::size_t n = kept.size();
  if (n < 2) return cuts;
  cuts.before.reserve(n - 1);
  cuts.gap.reserve(n - 1);
  cuts.jump.reserve(n - 1);
  const auto at = [&](std::size_t k) -> const StrokeBox& {
    return strokes[static_cast<std::size_t>(kept[k])];
  };
  // The gap at a cut is measured to the ink of the character that could
  // begin there: the strokes after the cut until one lies wholly beyond
  // the widest character. Ink further on cannot reach back over the cut
  // unless it is late, and late strokes are set aside already.
  const double widest = params.maxWidth * size;
  // The left sides in kept order, side by side and as the doubles they are
  // compared as: the look ahead reads them up to kMostStrokes times each.
  std::vector<double> lefts(n);
  for (std::size_t k = 0; k < n; ++k) lefts[k] = at(k).left;
  int rightmost = at(0).right;
  for (std::size_t k = 1; k < n; ++k) {
    double left = lefts[k];
    double limit = left + widest;  // moves only when `left` does, which is seldom
    const std::size_t end = std::min(n, k + static_cast<std::size_t>(kMostStrokes));
    for (std::size_t t = k + 1; t < end; ++t) {
      if (lefts[t] > limit) break;
      if (lefts[t] < left) {
        left = lefts[t];
        limit = left + widest;
      }
    }
    cuts.before.push_back(static_cast<int>(k));
    cuts.gap.push_back((left - rightmost) / size);
    cuts.jump.push_back((static_cast<double>(at(k).startX) - at(k - 1).endX) / size);
    rightmost = std::max(rightmost, at(k).right);
  }
  return cuts;
}

Pieces makePieces(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, const Candidates& cuts,
                  double size) {
  (void)size;
  Pieces pieces;
  if (kept.empty()) return pieces;
  const std::size_t count = cuts.before.size() + 1;
  pieces.boxes.reserve(count);
  pieces.gaps.assign(count, 0.0);
  pieces.jumps.assign(count, 0.0);
  pieces.starts.reserve(count);
  pieces.ends.reserve(count);
  pieces.lastStarts.reserve(count);
  std::size_t nextCut = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const StrokeBox& s = strokes[static_cast<std::size_t>(kept[k])];
    if (k == 0 || (nextCut < cuts.before.size() && cuts.before[nextCut] == static_cast<int>(k))) {
      if (k != 0) {
        pieces.gaps[nextCut + 1] = cuts.gap[nextCut];
        if (nextCut < cuts.jump.size()) pieces.jumps[nextCut + 1] = cuts.jump[nextCut];
        ++nextCut;
      }
      pieces.boxes.push_back(boxOf(s));
      pieces.starts.emplace_back(s.startX, s.startY);
      pieces.ends.emplace_back(s.endX, s.endY);
      pieces.lastStarts.emplace_back(s.startX, s.startY);
    } else {
      extend(pieces.boxes.back(), s);
      pieces.ends.back() = {s.endX, s.endY};
      pieces.lastStarts.back() = {s.startX, s.startY};
    }
  }
  return pieces;
}

}  // namespace vardelo::line_detail
