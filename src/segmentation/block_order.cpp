#include "working_set.h"

namespace vardelo::detail {

void orderBlocks(WorkingSet& ws) {
  // An exchange sort on `start` alone: equal keys are never exchanged, so
  // blocks with the same start keep the order they were emitted in.
  zBOX temporary;
  for (int i = 0; i < ws.blockCount; ++i) {
    for (int j = ws.blockCount - 1; j > i; --j) {
      if (ws.blocks[j].start < ws.blocks[j - 1].start) {
        temporary.copyFrom(ws.blocks[j]);
        ws.blocks[j].copyFrom(ws.blocks[j - 1]);
        ws.blocks[j - 1].copyFrom(temporary);
      }
    }
  }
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
