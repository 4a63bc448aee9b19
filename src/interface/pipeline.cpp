// SPDX-License-Identifier: Apache-2.0
#include "interface/pipeline.h"

namespace vardelo::detail {

// Runs the stages over one shared working set, each reading what the one before left there;
// segment then orders and counts the resulting blocks.
MergeStatus mergeToBlocks(WorkingSet& ws, const InkExtent& ink, const SegmentOptions& options) {
  if (!ws.prepare(ink.strokeCount)) return MergeStatus::outOfMemory;
  scanPoints(ws, ink.points, ink.count);
  computeStrokeScale(ws);
  // An index, not a count: prepare sets it to -1, so 0 means one group and nothing to merge.
  if (ws.lastGroup < 0) return MergeStatus::noStrokes;
  if (ws.lastGroup == 0) return MergeStatus::singleGroup;
  const RoundsEnd end = runMergeRounds(ws, options.search, options.observer, options.context);
  releaseMemberLists(ws);
  if (end == RoundsEnd::done) return MergeStatus::merged;
  // Blocks appended before the rounds broke off are dropped, so no partial merge is read.
  ws.blockCount = 0;
  return end == RoundsEnd::stopped ? MergeStatus::stopped : MergeStatus::outOfMemory;
}

Outcome segment(WorkingSet& ws, const InkExtent& ink, const SegmentOptions& options, int* starts,
                int capacity) {
  const MergeStatus merge = mergeToBlocks(ws, ink, options);
  starts[0] = 0;
  // Ink without strokes still goes on, with blockCount 0; the other unmerged ends answer one
  // character at index 0.
  if (merge != MergeStatus::merged && merge != MergeStatus::noStrokes) return Outcome{1, 1, merge};
  orderBlocks(ws);
  measureBlocks(ws);
  const CharacterCount count = countCharacters(ws, options.factors, starts, capacity);
  return Outcome{count.written, count.total, merge};
}

}  // namespace vardelo::detail
