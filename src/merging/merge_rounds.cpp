#include "working_set.h"

namespace vardelo::detail {

std::int32_t boxDistance(const zBOX& a, const zBOX& b) {
  const std::int32_t maxLeft = a.left > b.left ? a.left : b.left;
  const std::int32_t minRight = a.right < b.right ? a.right : b.right;
  const std::int32_t maxTop = a.top > b.top ? a.top : b.top;
  const std::int32_t minBottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  const std::int32_t h = maxLeft - minRight;
  const std::int32_t v = maxTop - minBottom;
  return h > v ? h : v;
}

void findNearestNeighbours(WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) {
    // An inactive group keeps the entry of the last round it searched in;
    // pair resolution reads it when the group is put back into play.
    if (ws.groups[i].active != 1) continue;
    std::int32_t best = -1;
    std::int32_t bestDistance = kCoordinateBound;
    // Scanning upward with a strict comparison gives the lowest index on ties.
    for (int j = 0; j <= ws.lastGroup; ++j) {
      if (j == i || ws.groups[j].active != 1) continue;
      ++ws.distanceEvaluations;
      const std::int32_t d = boxDistance(ws.groups[i], ws.groups[j]);
      if (d < bestDistance) {
        bestDistance = d;
        best = j;
      }
    }
    ws.nearest[i] = best;
  }
}

bool runMergeRounds(WorkingSet& ws) { return runMergeRounds(ws, MergeSearch::incremental); }

// Both searches are the all-pairs scan for now.
bool runMergeRounds(WorkingSet& ws, MergeSearch search, RoundObserver observer, void* context) {
  (void)search;
  if (ws.lastGroup < 1) return true;
  for (int i = 0; i <= ws.lastGroup; ++i) ws.scanBoxes[i].copyFrom(ws.groups[i]);
  ws.retiredCount = 0;
  do {
    ++ws.rounds;
    findNearestNeighbours(ws);
    if (observer != nullptr) observer(ws, context);
    if (!resolvePairs(ws)) return false;
  } while (ws.retiredCount <= ws.lastGroup);
  return true;
}

}  // namespace vardelo::detail
