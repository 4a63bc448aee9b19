// SPDX-License-Identifier: Apache-2.0
#include "robustness_inks.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace vardelo::testing {

namespace {

// Builds synthetic pen inks as flat point vectors in which the last point of a stroke carries '@'.
// The two randomised builders seed an engine of their own, so an ink depends only on the
// arguments; the dotted one uses no randomness. Draws happen one to a statement and in a fixed
// order, so adding, removing or moving a pick changes the later values drawn from the same seed.
zPOINT point(int x, int y, bool endsStroke) {
  zPOINT p;
  p.x = static_cast<std::int16_t>(x);
  p.y = static_cast<std::int16_t>(y);
  p.flag = endsStroke ? '@' : 0;
  return p;
}

// Uniform in lo..hi from the raw engine output, so inks do not depend on how
// a standard library implements its distributions.
int pick(std::mt19937& rng, int lo, int hi) {
  // Needs hi >= lo. For -22..22 the span is 45, so remainder 0 gives -22 and remainder 44 gives
  // 22.
  return lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1));
}

}  // namespace

std::vector<zPOINT> characterLine(std::uint32_t seed, int strokes) {
  std::mt19937 rng(seed);
  std::vector<zPOINT> ink;
  int originX = pick(rng, 0, 40);
  const int originY = pick(rng, 20, 200);
  int inCharacter = 0;
  int characterStrokes = pick(rng, 1, 6);
  const int size = pick(rng, 20, 90);
  for (int s = 0; s < strokes; ++s) {
    if (inCharacter == characterStrokes) {
      // The gap can be negative, so neighbours may overlap: with size 80 the origin moves on by 60
      // to 160.
      originX += size + pick(rng, -size / 4, size);
      inCharacter = 0;
      characterStrokes = pick(rng, 1, 6);
    }
    ++inCharacter;
    const int points = pick(rng, 1, 8);
    int x = originX + pick(rng, 0, size);
    int y = originY + pick(rng, 0, size);
    const int stepX = pick(rng, -size / 4, size / 4);
    const int stepY = pick(rng, -size / 4, size / 4);
    for (int k = 0; k < points; ++k) {
      // Only the stored point is clamped; x and y run on freely, so a stroke past the edge stays
      // there until its drift brings it back.
      ink.push_back(point(std::clamp(x, 0, 2037), std::clamp(y, 0, 2037), k + 1 == points));
      x += stepX + pick(rng, -2, 2);
      y += stepY + pick(rng, -2, 2);
    }
  }
  return ink;
}

std::vector<zPOINT> scatteredStrokes(std::uint32_t seed, int strokes, int origin, int side, int size) {
  std::mt19937 rng(seed);
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const int x = origin + pick(rng, 0, side);
    const int y = origin + pick(rng, 0, side);
    ink.push_back(point(x, y, false));
    // point() narrows to 16 bits, so origin + side + size has to stay within 32767 to be stored
    // unchanged.
    ink.push_back(point(x + size, y + size, true));
  }
  return ink;
}

std::vector<zPOINT> characterWithDots(int dots) {
  std::vector<zPOINT> ink;
  for (int c = 0; c < 3; ++c) {
    // With c = 1 the bar spans 500..700 and the stem stands at 600, which leaves 200 units between
    // neighbouring characters.
    const int left = 100 + 400 * c;
    ink.push_back(point(left, 100, false));
    ink.push_back(point(left + 200, 100, true));
    ink.push_back(point(left + 100, 100, false));
    ink.push_back(point(left + 100, 300, true));
  }
  // Dots on a grid three units apart: consecutive dots never touch, so each
  // opens a group of its own.
  for (int d = 0; d < dots; ++d) ink.push_back(point(150 + 3 * (d % 10), 150 + 3 * (d / 10), true));
  return ink;
}

}  // namespace vardelo::testing
