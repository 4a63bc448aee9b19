/* SPDX-License-Identifier: Apache-2.0 */
// The pipeline of one segmentation call, as the entry points, the line
// segmenter, the tool, the benchmarks, the fuzzers and the tests run it.
#pragma once

#include "interface/working_set.h"
#include "merging/merge_rounds.h"
#include "segmentation/segmentation.h"
#include "strokes/strokes.h"

namespace vardelo::detail {

struct SegmentOptions {
  TuningFactors factors = kDefaultFactors;
  MergeSearch search = MergeSearch::adaptive;
  // Sees every round after its search; may stop the rounds.
  RoundObserver observer = nullptr;
  void* context = nullptr;
};

enum class MergeStatus {
  merged,       // blocks 0 .. blockCount-1 hold the blocks in emission order
  singleGroup,  // the scan opened exactly one group: groups[0] is the ink
  noStrokes,    // no stroke ends in the ink
  outOfMemory,  // tables for ink beyond the data model, or a member list
  stopped,      // the observer stopped the rounds
};

// The first half: tables, point scan, stroke scale and merge rounds, with
// the member lists released afterwards. blockCount is 0 unless merged.
MergeStatus mergeToBlocks(WorkingSet& ws, const InkExtent& ink, const SegmentOptions& options);

struct Outcome {
  int count;  // entries written to starts, at least 1
  int total;  // characters of the ink; above count when starts was full
  MergeStatus merge;
  bool singleGroup() const { return merge == MergeStatus::singleGroup; }
};

// The whole pipeline. Writes at most `capacity` (>= 1) entries into
// `starts`; with `capacity` at least the stroke count nothing is cut short.
// The factors come in the options, so that callers can segment with their
// own sensitivity on many threads at once. Whatever goes wrong (out of
// memory, a stop) gives one character, as the exported calls promise.
Outcome segment(WorkingSet& ws, const InkExtent& ink, const SegmentOptions& options, int* starts,
                int capacity);

}  // namespace vardelo::detail
