// SPDX-License-Identifier: Apache-2.0
// The round driver: the snapshot, and the policy that picks the search.
//
// Every search gives the same nearest entries in every round (the plain
// search is the reference the others are tested against), so the policy
// only weighs cost:
// - up to kPlainUpTo groups the plain search costs less than setting up
//   another;
// - up to kMaxPackedGroups the packed search starts: all pairs, many at once,
//   cheapest while each round settles a good part of the groups, as the
//   first rounds of a line of writing do;
// - once a round settles fewer than one in kFewSettled of more than
//   kFewGroups groups, or from the start beyond kMaxPackedGroups, the
//   incremental search goes on: it keeps every answer that cannot have
//   changed, which pays once rounds settle few groups each;
// - beyond the data model, once a round of the incremental search takes
//   many more distances than it has groups (its sweeps cannot stop early on
//   these boxes), the indexed search takes the rest: its rounds cost about
//   what the answers that change need, whatever the boxes.
#include "merging/searches.h"

namespace vardelo::detail {

namespace {

#if defined(__SSE2__)
constexpr int kPlainUpTo = 12;
#else
// Without the packed search, the plain one runs until the incremental
// search's upkeep pays.
constexpr int kPlainUpTo = 24;
#endif
#if defined(__SSE2__)
constexpr int kFewSettled = 8;
constexpr int kFewGroups = 24;

bool goOnPackedAdaptively(int before, int after) {
  return before <= kFewGroups || (before - after) * kFewSettled >= before;
}

bool goOnPackedAlways(int, int) { return true; }
#endif

RoundsEnd endOf(SearchEnd end) {
  return end == SearchEnd::stopped       ? RoundsEnd::stopped
         : end == SearchEnd::outOfMemory ? RoundsEnd::outOfMemory
                                         : RoundsEnd::done;
}

}  // namespace

int packedSearchLanes() {
#if defined(__SSE2__)
  return hasWideLanes() ? 16 : 8;
#else
  return 0;
#endif
}

RoundsEnd runMergeRounds(WorkingSet& ws, MergeSearch search, RoundObserver observer, void* context) {
  if (ws.lastGroup < 1) return RoundsEnd::done;
  for (int i = 0; i <= ws.lastGroup; ++i) ws.scanBoxes[i].copyFrom(ws.groups[i]);
  ws.retiredCount = 0;
  const RoundHooks hooks{observer, context};
  const int groups = ws.lastGroup + 1;
  if (search == MergeSearch::allPairs || (search == MergeSearch::adaptive && groups <= kPlainUpTo)) {
    return endOf(runPlainRounds(ws, hooks));
  }
#if defined(__SSE2__)
  if (search != MergeSearch::incremental && search != MergeSearch::indexed) {
    const bool wide = search != MergeSearch::packedNarrow && hasWideLanes();
    const SearchEnd end = runPackedRounds(
        ws, wide, search == MergeSearch::adaptive ? goOnPackedAdaptively : goOnPackedAlways, hooks);
    if (end != SearchEnd::goOn) return endOf(end);
  }
#endif
  if (search == MergeSearch::incremental) return endOf(runIncrementalRounds(ws, hooks));
  // Within the data model a round costs little whatever the boxes, and the
  // incremental search needs no heap there: no limit.
  if (search == MergeSearch::adaptive) {
    const SearchEnd end = runIncrementalRounds(ws, hooks, groups > kStrokeTableSize);
    if (end != SearchEnd::goOn) return endOf(end);
  }
  return endOf(runIndexedRounds(ws, hooks));
}

}  // namespace vardelo::detail
