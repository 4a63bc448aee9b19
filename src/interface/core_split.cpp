// SPDX-License-Identifier: Apache-2.0
#include "interface/core_split.h"

#include "interface/pipeline.h"

namespace vardelo::detail {

namespace {

// Takes the edges and start only, so the result holds no pointer to the box's member list and can
// outlive the working set.
CoreBlock blockOf(const zBOX& box) {
  return CoreBlock{box.left, box.right, box.top, box.bottom, static_cast<int>(box.start)};
}

}  // namespace

int strokeCountOf(const zPOINT* points, int count) { return measureInk(points, count).strokeCount; }

CoreSplit splitWithFactors(const zPOINT* points, int count, const TuningFactors& factors, int* starts,
                           int capacity, std::vector<CoreBlock>* blocks) {
  WorkingSet ws;
  SegmentOptions options;
  options.factors = factors;
  // Without room the walk still counts: entry 0 goes to a scratch entry.
  int scratch = 0;
  int* const room = capacity >= 1 ? starts : &scratch;
  const Outcome outcome = segment(ws, measureInk(points, count), options, room, capacity >= 1 ? capacity : 1);
  // The blocks must be copied out here, because ws is local and ends with this call; the caller's
  // old entries are dropped first.
  if (blocks != nullptr) {
    blocks->clear();
    for (int b = 0; b < ws.blockCount; ++b) blocks->push_back(blockOf(ws.blocks[b]));
  }
  CoreSplit split;
  // With capacity 0 the walk was given one scratch entry, so outcome.count may be 1 although the
  // caller's buffer received nothing; total still carries the full count.
  split.written = capacity >= 1 ? outcome.count : 0;
  split.total = outcome.total;
  split.outOfMemory = outcome.merge == MergeStatus::outOfMemory;
  return split;
}

MergedBlocks mergedBlocks(const zPOINT* points, int count) {
  MergedBlocks merged;
  WorkingSet ws;
  const MergeStatus merge = mergeToBlocks(ws, measureInk(points, count), SegmentOptions{});
  merged.outOfMemory = merge == MergeStatus::outOfMemory;
  merged.singleGroup = merge == MergeStatus::singleGroup;
  // When merging ends in a single group, its box is taken from groups[0] and comes first in the
  // list.
  if (merged.singleGroup) merged.blocks.push_back(blockOf(ws.groups[0]));
  for (int b = 0; b < ws.blockCount; ++b) merged.blocks.push_back(blockOf(ws.blocks[b]));
  return merged;
}

}  // namespace vardelo::detail
