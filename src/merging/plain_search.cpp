// SPDX-License-Identifier: Apache-2.0
// The plain search: every active group against every other, in index
// order. The faster searches are checked against it round by round.
#include "merging/searches.h"

namespace vardelo::detail {

void findNearestNeighbours(WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) {
    // An inactive group keeps the entry of the last round it searched in;
    // pair resolution reads it when the group is put back into play.
    if (ws.groups[i].active != 1) continue;
    std::int32_t best = -1;
    std::int32_t bestDistance = kCoordinateBound;
    std::int64_t evaluations = 0;
    // Scanning upward with a strict comparison gives the lowest index on ties.
    for (int j = 0; j <= ws.lastGroup; ++j) {
      if (j == i || ws.groups[j].active != 1) continue;
      ++evaluations;
      const std::int32_t d = boxDistance(ws.groups[i], ws.groups[j]);
      if (d < bestDistance) {
        bestDistance = d;
        best = j;
      }
    }
    ws.distanceEvaluations += evaluations;
    ws.nearest[i] = best;
  }
}

std::int32_t boxDistance(const zBOX& a, const zBOX& b) { return edgeDistance(a, b); }

SearchEnd runPlainRounds(WorkingSet& ws, const RoundHooks& hooks) {
  do {
    ++ws.rounds;
    findNearestNeighbours(ws);
    if (!hooks.observe(ws)) return SearchEnd::stopped;
    if (!resolvePairs(ws)) return SearchEnd::outOfMemory;
  } while (ws.retiredCount <= ws.lastGroup);
  return SearchEnd::done;
}

}  // namespace vardelo::detail
