// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cstdlib>

#include "segmentation/segmentation.h"

namespace vardelo::detail {

namespace {

// Folds `block` into the running character box. Boxes apart in columns keep
// only their shared rows, apart in rows only their shared columns; a box
// apart in both keeps a negative height, and nothing normalises it.
void foldIntoCharacter(zBOX& charBox, const zBOX& block) {
  const std::uint16_t largerLeft = std::max(charBox.left, block.left);
  const std::uint16_t smallerLeft = std::min(charBox.left, block.left);
  const std::uint16_t largerRight = std::max(charBox.right, block.right);
  const std::uint16_t smallerRight = std::min(charBox.right, block.right);
  const std::uint16_t largerTop = std::max(charBox.top, block.top);
  const std::uint16_t smallerTop = std::min(charBox.top, block.top);
  const std::uint16_t largerBottom = std::max(charBox.bottom, block.bottom);
  const std::uint16_t smallerBottom = std::min(charBox.bottom, block.bottom);

  if (std::int32_t{largerLeft} - smallerRight > 0) {
    charBox.left = smallerLeft;
    charBox.right = largerRight;
    charBox.top = largerTop;
    charBox.bottom = smallerBottom;
  } else if (std::int32_t{largerTop} - smallerBottom > 0) {
    charBox.left = largerLeft;
    charBox.right = smallerRight;
    charBox.top = smallerTop;
    charBox.bottom = largerBottom;
  } else {
    charBox.unionWith(block);
  }
}

bool beginsCharacter(const WorkingSet& ws, const zBOX& charBox, const zBOX& block, const zBOX& previous,
                     const TuningFactors& factors) {
  const std::int32_t w = charBox.width();
  const std::int32_t h = charBox.height();
  const std::int32_t m = std::max(ws.maxBlockWidth, ws.maxBlockHeight);
  const std::int32_t s = (ws.maxBlockWidth + ws.maxBlockHeight) / 3;
  const std::int32_t a = std::max(ws.avgBlockWidth, ws.avgBlockHeight);
  const std::int32_t g =
      std::int32_t{std::max(previous.left, block.left)} - std::min(previous.right, block.right);

  // Strict comparisons on doubles rounded one operation at a time: with
  // M = 10 the bound is exactly 18, and 34 / 20 is exactly the 1.7 limit.
  const double sizeBound = static_cast<double>(m) * factors.splitSizeFactor;
  if (static_cast<double>(w) > sizeBound) return true;
  if (static_cast<double>(h) > sizeBound) return true;

  const std::int32_t absW = std::abs(w);
  const std::int32_t absH = std::abs(h);
  // A zero height is an infinite ratio when the width is not zero too.
  const bool elongated =
      absH == 0 ? absW > 0 : static_cast<double>(absW) / static_cast<double>(absH) > factors.splitAspectLimit;
  if (elongated && std::min(w, h) > s) return true;

  return static_cast<double>(g) > static_cast<double>(a) / factors.splitGapDivisor;
}

}  // namespace

CharacterCount countCharacters(const WorkingSet& ws, const TuningFactors& factors, int* starts,
                               int capacity) {
  starts[0] = 0;
  CharacterCount count{1, 1};
  if (ws.blockCount == 0) return count;
  zBOX charBox;
  charBox.copyFrom(ws.blocks[0]);
  for (int i = 1; i < ws.blockCount; ++i) {
    const zBOX& block = ws.blocks[i];
    foldIntoCharacter(charBox, block);
    if (!beginsCharacter(ws, charBox, block, ws.blocks[i - 1], factors)) continue;
    // Past a full array the walk only counts: the entries written are the
    // answer, and the last of them runs to the end of the ink.
    if (count.written < capacity) starts[count.written++] = static_cast<int>(block.start);
    ++count.total;
    charBox.copyFrom(block);
  }
  return count;
}

}  // namespace vardelo::detail
