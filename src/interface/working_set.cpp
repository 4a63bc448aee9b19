// SPDX-License-Identifier: Apache-2.0
#include "interface/pipeline.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "memory.h"

namespace vardelo::detail {

std::size_t heapTableBytes(std::size_t strokes) {
  constexpr std::size_t perStroke = 3 * sizeof(zBOX) + sizeof(double) + sizeof(std::int32_t);
  if (strokes > SIZE_MAX / perStroke) return 0;
  return strokes * perStroke;
}

WorkingSet::~WorkingSet() {
  // Member lists are released by releaseMemberLists on the normal path; this
  // catches a working set dropped half-way (an allocation failure, a test).
  releaseMemberLists(*this);
  releaseHeapTables();
}

void WorkingSet::releaseHeapTables() {
  releaseMemory(heapTables_);
  releaseMemory(heapBlocks_);
  heapTables_ = nullptr;
  heapBlocks_ = nullptr;
}

bool WorkingSet::prepare(int strokes) {
  releaseMemberLists(*this);
  releaseHeapTables();
  lastGroup = -1;
  blockCount = 0;
  if (strokes < 0) strokes = 0;

  if (strokes <= kStrokeTableSize) {
    groups = reinterpret_cast<zBOX*>(inlineGroups_);
    scanBoxes = reinterpret_cast<zBOX*>(inlineScanBoxes_);
    blocks = reinterpret_cast<zBOX*>(inlineBlocks_);
    strokeLength = inlineStrokeLength_;
    nearest = inlineNearest_;
    groupCapacity = kGroupTableSize;
    blockCapacity = kInlineBlockTableSize;
  } else {
    // One allocation for every table sized by the stroke count.
    const auto n = static_cast<std::size_t>(strokes);
    const std::size_t boxBytes = n * sizeof(zBOX);
    const std::size_t bytes = heapTableBytes(n);
    auto* heap = bytes == 0 ? nullptr : static_cast<unsigned char*>(allocateMemory(bytes));
    if (heap == nullptr) {
      groups = scanBoxes = blocks = nullptr;
      strokeLength = nullptr;
      nearest = nullptr;
      groupCapacity = blockCapacity = 0;
      return false;
    }
    heapTables_ = heap;
    groups = reinterpret_cast<zBOX*>(heap);
    scanBoxes = reinterpret_cast<zBOX*>(heap + boxBytes);
    blocks = reinterpret_cast<zBOX*>(heap + 2 * boxBytes);
    strokeLength = reinterpret_cast<double*>(heap + 3 * boxBytes);
    nearest = reinterpret_cast<std::int32_t*>(heap + 3 * boxBytes + n * sizeof(double));
    groupCapacity = strokes;
    blockCapacity = strokes;
  }

  // Only the entries the ink can reach are set up; the rest are never read.
  const auto used = static_cast<std::size_t>(strokes);
  std::uninitialized_default_construct_n(groups, used);
  std::uninitialized_default_construct_n(scanBoxes, used);
  for (std::size_t k = 0; k < used; ++k) strokeLength[k] = 0.0;

  strokeCount = 0;
  maxStrokeLength = 0;
  sumDx = sumDy = avgDx = avgDy = 0;
  lastGroup = -1;
  longStrokeCount = 0;
  strokeScale = 0;
  retiredCount = 0;
  blockCount = 0;
  rounds = 0;
  distanceEvaluations = 0;
  maxBlockWidth = maxBlockHeight = avgBlockWidth = avgBlockHeight = 0;
  return true;
}

bool WorkingSet::growBlocks() {
  // Doubling must not overflow the capacity or, where size_t is 32 bits,
  // the byte count.
  if (blockCapacity > std::numeric_limits<int>::max() / 2 ||
      static_cast<std::size_t>(blockCapacity) >
          std::numeric_limits<std::size_t>::max() / (2 * sizeof(zBOX))) {
    return false;
  }
  const int grown = blockCapacity < 16 ? 32 : blockCapacity * 2;
  auto* table = static_cast<zBOX*>(allocateMemory(static_cast<std::size_t>(grown) * sizeof(zBOX)));
  if (table == nullptr) return false;
  std::uninitialized_default_construct_n(table, static_cast<std::size_t>(blockCount));
  for (int k = 0; k < blockCount; ++k) table[k].copyFrom(blocks[k]);
  releaseMemory(heapBlocks_);
  heapBlocks_ = table;
  blocks = table;
  blockCapacity = grown;
  return true;
}

}  // namespace vardelo::detail
