#include <algorithm>
#include <limits>

#include "line_segmenter.h"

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
  // Leftmost ink of everything written from each kept stroke on.
  std::vector<int> suffixLeft(n);
  suffixLeft[n - 1] = strokes[static_cast<std::size_t>(kept[n - 1])].left;
  for (std::size_t k = n - 1; k-- > 0;) {
    suffixLeft[k] = std::min(suffixLeft[k + 1], strokes[static_cast<std::size_t>(kept[k])].left);
  }
  const double allowed = params.overlap * size;
  int rightmost = strokes[static_cast<std::size_t>(kept[0])].right;
  for (std::size_t k = 1; k < n; ++k) {
    const double gap = static_cast<double>(suffixLeft[k]) - static_cast<double>(rightmost);
    if (gap >= -allowed) {
      cuts.before.push_back(static_cast<int>(k));
      cuts.gap.push_back(gap / size);
    }
    rightmost = std::max(rightmost, strokes[static_cast<std::size_t>(kept[k])].right);
  }
  return cuts;
}

}  // namespace vardelo::line_detail
