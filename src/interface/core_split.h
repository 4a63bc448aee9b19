/* SPDX-License-Identifier: Apache-2.0 */
// The core as its companions use it: the line segmenter, the tool and the
// optional library's calls. Nothing here touches the working set; each call
// runs the whole pipeline on tables of its own.
#pragma once

#include <vector>

#include "tuning.h"
#include "vardelo.h"

namespace vardelo::detail {

// Strokes of the ink: the number of '@' flags, which bounds the number of
// characters of any answer.
int strokeCountOf(const zPOINT* points, int count);

// A block of the merge: the box spanned by its strokes' end points and the
// index of its first point.
struct CoreBlock {
  int left;
  int right;
  int top;
  int bottom;
  int start;
};

struct CoreSplit {
  // Entries written to starts (at least 1, at most the capacity; 0 when the
  // capacity is 0).
  int written = 1;
  // Characters of the ink, above `written` when the array was full.
  int total = 1;
  // The tables or a member list could not be had: the answer is one
  // character, as the exported calls give it, but not the ink's.
  bool outOfMemory = false;
};

// The exported calls' pipeline with the given factors, so that each call
// may have its own sensitivity. `blocks`, when given, receives the blocks in
// writing order (none when the ink is a single group). With a capacity of 0
// nothing is written (starts may be null) and `total` still counts.
CoreSplit splitWithFactors(const zPOINT* points, int count, const TuningFactors& factors, int* starts,
                           int capacity, std::vector<CoreBlock>* blocks = nullptr);

// The blocks the merge leaves, in the order it emits them. Ink of a single
// group has no merge: its group is the one block, and `singleGroup` says so.
struct MergedBlocks {
  std::vector<CoreBlock> blocks;
  bool singleGroup = false;
  bool outOfMemory = false;
};
MergedBlocks mergedBlocks(const zPOINT* points, int count);

}  // namespace vardelo::detail
