/* SPDX-License-Identifier: Apache-2.0 */
// The working set of one segmentation call: the tables and counters that
// pass from stage to stage. Each stage's header says what it reads and
// writes; pipeline.h runs them in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "geometry/box.h"
#include "merging/member_storage.h"
#include "tuning.h"
#include "vardelo.h"

namespace vardelo::detail {

// Table sizes of the data model. Ink within them needs no heap memory for
// the tables; longer ink gets tables sized to its stroke count.
inline constexpr int kGroupTableSize = 150;
inline constexpr int kStrokeTableSize = 100;
// Each group becomes a block at most once, so blocks are bounded by strokes;
// the inline table holds that many rather than 20 so that in-model stroke
// counts never need the heap.
inline constexpr int kInlineBlockTableSize = kStrokeTableSize;
// Room of SplitChar's result array, unless the ink has more strokes.
inline constexpr int kSplitCharEntries = 1024;
// Room the caller of SplitChar2 provides.
inline constexpr int kSplitChar2Entries = 20;

// The process-wide factors last set by SetSplitThreshold.
TuningFactors processFactors();

// What a first look at the ink tells: how many strokes it has and where the
// last one ends. Points after the last '@' take part in nothing.
struct InkExtent {
  const zPOINT* points = nullptr;
  int count = 0;  // records the scan reads: up to and including the last '@'
  int strokeCount = 0;
};
InkExtent measureInk(const zPOINT* points, int count);

// Bytes of the tables for ink of `strokes` strokes held on the heap, or 0
// when that does not fit in size_t (possible on 32-bit targets, where ink of
// 5-byte points can ask for tables of some 100 bytes per stroke).
std::size_t heapTableBytes(std::size_t strokes);

class WorkingSet {
 public:
  WorkingSet() = default;
  ~WorkingSet();
  WorkingSet(const WorkingSet&) = delete;
  WorkingSet& operator=(const WorkingSet&) = delete;

  // Sets up the tables for ink of `strokes` strokes with every counter at
  // its start value. Returns false when the tables for ink beyond the data
  // model cannot be allocated.
  [[nodiscard]] bool prepare(int strokes);

  // Appends a block, growing the table if needed; false when out of memory.
  [[nodiscard]] bool appendBlock(const zBOX& source) {
    if (blockCount == blockCapacity && !growBlocks()) return false;
    zBOX* block = new (&blocks[blockCount]) zBOX;
    block->copyFrom(source);
    ++blockCount;
    return true;
  }

  zBOX* groups = nullptr;
  zBOX* scanBoxes = nullptr;
  zBOX* blocks = nullptr;
  double* strokeLength = nullptr;
  std::int32_t* nearest = nullptr;
  // Member-list storage of the merge stage (merging/member_lists.h): each
  // group's list points into it or into memory of its own.
  MemberStorage memberStorage;
  int groupCapacity = 0;
  int blockCapacity = 0;

  int strokeCount = 0;
  // 64 bits so that no ink, however long its strokes, overflows them.
  std::int64_t maxStrokeLength = 0;
  std::int64_t sumDx = 0;
  std::int64_t sumDy = 0;
  std::int64_t avgDx = 0;
  std::int64_t avgDy = 0;
  int lastGroup = -1;
  int longStrokeCount = 0;
  std::int64_t strokeScale = 0;
  int retiredCount = 0;
  int blockCount = 0;
  int rounds = 0;
  // Box distances the nearest-neighbour searches computed; read by benchmarks.
  std::int64_t distanceEvaluations = 0;

  int maxBlockWidth = 0;
  int maxBlockHeight = 0;
  int avgBlockWidth = 0;
  int avgBlockHeight = 0;

 private:
  void releaseHeapTables();
  // Doubles the block table; false when out of memory.
  bool growBlocks();

  alignas(zBOX) unsigned char inlineGroups_[kGroupTableSize * sizeof(zBOX)];
  alignas(zBOX) unsigned char inlineScanBoxes_[kGroupTableSize * sizeof(zBOX)];
  alignas(zBOX) unsigned char inlineBlocks_[kInlineBlockTableSize * sizeof(zBOX)];
  double inlineStrokeLength_[kStrokeTableSize];
  std::int32_t inlineNearest_[kGroupTableSize];
  void* heapTables_ = nullptr;
  void* heapBlocks_ = nullptr;
};

}  // namespace vardelo::detail
