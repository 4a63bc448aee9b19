// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <limits>

#include "core_split.h"
#include "geometry/box.h"
#include "stages.h"

namespace vardelo::line_detail {

double heightPercentile(std::vector<int> heights, double percentile) {
  if (heights.empty()) return 0.0;
  std::sort(heights.begin(), heights.end());
  const double clamped = std::clamp(percentile, 0.0, 1.0);
  // Linear interpolation between neighbouring ranks.
  const double rank = clamped * static_cast<double>(heights.size() - 1);
  const auto low = static_cast<std::size_t>(rank);
  const std::size_t high = std::min(low + 1, heights.size() - 1);
  const double t = rank - static_cast<double>(low);
  return static_cast<double>(heights[low]) * (1.0 - t) + static_cast<double>(heights[high]) * t;
}

namespace {

// Wider than this many heights, a short line is more likely two characters
// than one wide one.
constexpr double kWidestAlone = 1.35;

// The core's blocks on a copy of the ink moved (and if need be shrunk) into
// the core's coordinate range, so that any int16 ink gives true heights.
std::vector<int> coreBlockHeights(const zPOINT* points, const std::vector<StrokeBox>& strokes,
                                  const Box& line) {
  const int count = strokes.back().last + 1;
  const int span = std::max(line.width(), line.height());
  const double scale =
      span > detail::kCoordinateBound - 1 ? static_cast<double>(detail::kCoordinateBound - 1) / span : 1.0;
  // Ink inside the range, as a host gives it, is read where it lies.
  const bool inRange = scale == 1.0 && line.left >= 0 && line.top >= 0 &&
                       line.right < detail::kCoordinateBound && line.bottom < detail::kCoordinateBound;
  std::vector<zPOINT> copy;
  if (!inRange) {
    copy.assign(points, points + count);
    for (zPOINT& p : copy) {
      p.x = static_cast<std::int16_t>(std::lround((p.x - line.left) * scale));
      p.y = static_cast<std::int16_t>(std::lround((p.y - line.top) * scale));
    }
  }
  const zPOINT* moved = inRange ? points : copy.data();

  const detail::MergedBlocks merged = detail::mergedBlocks(moved, count);
  if (merged.outOfMemory) outOfMemory();
  std::vector<int> heights;
  if (merged.singleGroup) {
    heights.push_back(merged.blocks[0].bottom - merged.blocks[0].top);
  } else if (!merged.blocks.empty()) {
    const std::vector<detail::CoreBlock>& blocks = merged.blocks;
    // The core measures a block between its strokes' end points, which
    // misses the bulge of every curved or hooked stroke; the height is taken
    // over all points of the strokes whose ends lie in the block. Blocks by
    // their left side, with the furthest right side up to each, so that a
    // stroke is tried against the few blocks that can take it in.
    std::vector<std::size_t> byLeft(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) byLeft[b] = b;
    std::sort(byLeft.begin(), byLeft.end(),
              [&](std::size_t a, std::size_t b) { return blocks[a].left < blocks[b].left; });
    std::vector<int> reach(blocks.size());
    for (std::size_t k = 0; k < byLeft.size(); ++k)
      reach[k] = std::max(k > 0 ? reach[k - 1] : std::numeric_limits<int>::min(), blocks[byLeft[k]].right);
    std::vector<int> top(blocks.size(), std::numeric_limits<int>::max());
    std::vector<int> bottom(blocks.size(), std::numeric_limits<int>::min());
    for (const StrokeBox& s : strokes) {
      // Copies: the packed record's fields may not be bound by reference.
      const int ax = moved[s.first].x, ay = moved[s.first].y;
      const int zx = moved[s.last].x, zy = moved[s.last].y;
      const int left = std::min(ax, zx), right = std::max(ax, zx);
      const int high = std::min(ay, zy), low = std::max(ay, zy);
      // Blocks whose left side lies at or left of the stroke's, nearest first,
      // while one of them still reaches its right end.
      std::size_t k = static_cast<std::size_t>(
          std::upper_bound(byLeft.begin(), byLeft.end(), left,
                           [&](int x, std::size_t b) { return x < blocks[b].left; }) -
          byLeft.begin());
      while (k-- > 0 && reach[k] >= right) {
        const detail::CoreBlock& block = blocks[byLeft[k]];
        if (right > block.right || high < block.top || low > block.bottom) continue;
        top[byLeft[k]] = std::min(top[byLeft[k]], s.top);
        bottom[byLeft[k]] = std::max(bottom[byLeft[k]], s.bottom);
      }
    }
    heights.reserve(blocks.size());
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      heights.push_back(top[b] <= bottom[b]
                            ? bottom[b] - top[b]
                            : static_cast<int>(std::lround((blocks[b].bottom - blocks[b].top) / scale)));
    }
    return heights;
  }
  for (int& h : heights) h = static_cast<int>(std::lround(h / scale));
  return heights;
}

}  // namespace

double estimateSize(const zPOINT* points, const std::vector<StrokeBox>& strokes,
                    const VardeloLineParams& params) {
  if (strokes.empty()) return 1.0;
  Box line = boxOf(strokes.front());
  for (const StrokeBox& s : strokes) extend(line, s);
  const double lineHeight = std::max(1, line.height());
  // A line of a few characters is about as tall as one character, and has
  // too few blocks for a percentile to mean much. A character alone may be
  // wider than tall: up to kWidestAlone its width is its size, and a flat
  // one (三, へ) is at least as large as lets its width be one character (a
  // hair more, so that rounding cannot put it past the width limit).
  const auto alone = [&] {
    const double wide = std::min<double>(line.width(), kWidestAlone * lineHeight);
    return std::max({lineHeight, wide, line.width() / params.maxWidth * (1.0 + 1e-9)});
  };
  if (line.width() < params.shortLine * lineHeight) return alone();
  // Strokes that all cross one vertical line (二 written wide) are one
  // character's, however flat.
  int rightmostLeft = line.left, leftmostRight = line.right;
  for (const StrokeBox& s : strokes) {
    rightmostLeft = std::max(rightmostLeft, s.left);
    leftmostRight = std::min(leftmostRight, s.right);
  }
  if (rightmostLeft <= leftmostRight) return alone();
  const double fromBlocks = heightPercentile(coreBlockHeights(points, strokes, line), params.percentile);
  // Blocks are measured between stroke end points, so they can only be
  // smaller than the ink; a line of flat strokes still needs a size.
  return std::clamp(fromBlocks, lineHeight * 0.25, lineHeight);
}

}  // namespace vardelo::line_detail
