/* SPDX-License-Identifier: Apache-2.0 */
// Character segmentation: the blocks in writing order, their measures, and
// the walk that folds them into characters.
#pragma once

#include "interface/working_set.h"

namespace vardelo::detail {

// Reads and writes: blocks 0 .. blockCount-1, sorted stably by start.
void orderBlocks(WorkingSet& ws);

// Reads: blocks 0 .. blockCount-1.
// Writes: maxBlockWidth, maxBlockHeight, avgBlockWidth, avgBlockHeight.
void measureBlocks(WorkingSet& ws);

// What the walk over the blocks found: the entries written, and how many
// characters the ink has, which exceeds `written` when the array was full.
struct CharacterCount {
  int written;
  int total;
};

// REQUIRES: orderBlocks and measureBlocks ran; capacity >= 1.
// Reads: blocks, blockCount and the block measures. Writes: starts[0 ..
// written-1] only; the running character box is its own.
CharacterCount countCharacters(const WorkingSet& ws, const TuningFactors& factors, int* starts, int capacity);

// Writes at most `capacity` entries (at least 1) and returns how many.
inline int splitCharacters(const WorkingSet& ws, const TuningFactors& factors, int* starts, int capacity) {
  return countCharacters(ws, factors, starts, capacity).written;
}

}  // namespace vardelo::detail
