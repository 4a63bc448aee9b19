// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <new>

#include "memory.h"
#include "segmentation/segmentation.h"

namespace vardelo::detail {

namespace {

// A stable sort on `start` alone: equal keys are never exchanged, so blocks
// with the same start keep the order they were emitted in, which is exactly
// what an exchange sort of adjacent records gives. Insertion moves each
// record once to its place; blocks come out of the rounds nearly in order,
// so this costs little more than one pass.
void insertionSort(WorkingSet& ws) {
  zBOX moving;
  for (int i = 1; i < ws.blockCount; ++i) {
    const std::uint32_t start = ws.blocks[i].start;
    if (!(start < ws.blocks[i - 1].start)) continue;
    moving.copyFrom(ws.blocks[i]);
    int j = i;
    do {
      ws.blocks[j].copyFrom(ws.blocks[j - 1]);
      --j;
    } while (j > 0 && start < ws.blocks[j - 1].start);
    ws.blocks[j].copyFrom(moving);
  }
}

// The same order for many blocks in n log n: sorting on start and then
// emission position leaves no ties, so any sort gives the stable order. False when the scratch memory cannot
// be had.
bool keyedSort(WorkingSet& ws) {
  struct Key {
    std::uint32_t start;
    std::int32_t position;
  };
  const auto n = static_cast<std::size_t>(ws.blockCount);
  void* scratch = allocateMemory(n * (sizeof(Key) + sizeof(zBOX)));
  if (scratch == nullptr) return false;
  auto* keys = static_cast<Key*>(scratch);
  auto* copies = reinterpret_cast<zBOX*>(keys + n);
  for (std::size_t k = 0; k < n; ++k) {
    keys[k] = Key{ws.blocks[k].start, static_cast<std::int32_t>(k)};
    new (&copies[k]) zBOX;
    copies[k].copyFrom(ws.blocks[k]);
  }
  std::sort(keys, keys + n, [](const Key& a, const Key& b) {
    return a.start < b.start || (a.start == b.start && a.position < b.position);
  });
  for (std::size_t k = 0; k < n; ++k) ws.blocks[k].copyFrom(copies[keys[k].position]);
  releaseMemory(scratch);
  return true;
}

}  // namespace

void orderBlocks(WorkingSet& ws) {
  // Within the data model insertion is cheap and needs no memory; beyond it
  // its quadratic worst case could dominate the call.
  if (ws.blockCount <= kInlineBlockTableSize || !keyedSort(ws)) insertionSort(ws);
}

void measureBlocks(WorkingSet& ws) {
  ws.maxBlockWidth = 0;
  ws.maxBlockHeight = 0;
  // 64-bit sums: beyond 20 blocks a 32-bit sum of 16-bit edges could overflow.
  std::int64_t widthSum = 0;
  std::int64_t heightSum = 0;
  for (int i = 0; i < ws.blockCount; ++i) {
    const std::int32_t width = ws.blocks[i].width();
    const std::int32_t height = ws.blocks[i].height();
    widthSum += width;
    heightSum += height;
    if (width > ws.maxBlockWidth) ws.maxBlockWidth = width;
    if (height > ws.maxBlockHeight) ws.maxBlockHeight = height;
  }
  // No block, no average: the split walk does not run and reads none.
  if (ws.blockCount > 0) {
    ws.avgBlockWidth = static_cast<int>(widthSum / ws.blockCount);
    ws.avgBlockHeight = static_cast<int>(heightSum / ws.blockCount);
  }
}

}  // namespace vardelo::detail
