// SPDX-License-Identifier: Apache-2.0
#include "generated_ink.h"

#include <algorithm>

namespace vardelo::bench {

std::uint32_t Random::next() {
  // xorshift64*: small, fast and identical everywhere.
  state_ ^= state_ >> 12;
  state_ ^= state_ << 25;
  state_ ^= state_ >> 27;
  return static_cast<std::uint32_t>((state_ * 0x2545F4914F6CDD1Dull) >> 32);
}

int Random::between(int lo, int hi) {
  const auto span = static_cast<std::uint32_t>(hi - lo + 1);
  return lo + static_cast<int>(next() % span);
}

namespace {

constexpr int kMaxCoordinate = 2037;

zPOINT point(int x, int y, bool last) {
  zPOINT p;
  p.x = static_cast<std::int16_t>(std::clamp(x, 0, kMaxCoordinate));
  p.y = static_cast<std::int16_t>(std::clamp(y, 0, kMaxCoordinate));
  p.flag = last ? '@' : 0;
  return p;
}

// Points from (x0, y0) to (x1, y1) with a slight bow and jitter, the way a
// pen sample stream looks.
void addStroke(std::vector<zPOINT>& ink, Random& random, int x0, int y0, int x1, int y1, int points) {
  const int bow = random.between(-3, 3);
  for (int k = 0; k < points; ++k) {
    const int num = k;
    const int den = points - 1 > 0 ? points - 1 : 1;
    int x = x0 + (x1 - x0) * num / den;
    int y = y0 + (y1 - y0) * num / den;
    // The bow peaks mid-stroke and vanishes at both ends.
    const int bend = bow * num * (den - num) * 4 / (den * den);
    x += bend + (k > 0 && k + 1 < points ? random.between(-1, 1) : 0);
    y -= bend;
    ink.push_back(point(x, y, k + 1 == points));
  }
}

void addCharacter(std::vector<zPOINT>& ink, Random& random, const LineShape& shape, int cellX, int cellY,
                  int strokes) {
  const int size = shape.characterSize;
  for (int s = 0; s < strokes; ++s) {
    const int points = std::max(2, shape.pointsPerStroke + random.between(-2, 2));
    const int kind = random.between(0, 9);
    int x0, y0, x1, y1;
    if (kind <= 2) {  // bar
      x0 = random.between(0, size / 3);
      x1 = random.between(size / 2, size);
      y0 = random.between(size / 8, size - size / 8);
      y1 = y0 + random.between(-2, 3);
    } else if (kind <= 4) {  // column
      x0 = random.between(size / 8, size - size / 8);
      x1 = x0 + random.between(-2, 2);
      y0 = random.between(0, size / 3);
      y1 = random.between(size / 2, size);
    } else if (kind == 5) {  // left-falling slant
      x0 = random.between(size / 3, size);
      y0 = random.between(0, size / 2);
      x1 = x0 - random.between(size / 4, size / 2);
      y1 = y0 + random.between(size / 4, size / 2);
    } else if (kind == 6) {  // right-falling slant
      x0 = random.between(0, size / 2);
      y0 = random.between(0, size / 2);
      x1 = x0 + random.between(size / 4, size / 2);
      y1 = y0 + random.between(size / 4, size / 2);
    } else if (kind <= 8) {  // dot
      x0 = random.between(0, size - 6);
      y0 = random.between(0, size - 6);
      x1 = x0 + random.between(2, 6);
      y1 = y0 + random.between(2, 6);
    } else {  // hook: down, then a short flick back
      x0 = random.between(size / 4, size);
      y0 = random.between(0, size / 4);
      x1 = x0 - random.between(3, 8);
      y1 = random.between(size * 3 / 4, size);
    }
    addStroke(ink, random, cellX + x0, cellY + y0, cellX + x1, cellY + y1, points);
  }
}

}  // namespace

std::vector<zPOINT> generateLine(const LineShape& shape, std::uint64_t seed) {
  Random random(seed);
  std::vector<zPOINT> ink;
  int x = 10;
  int y = 10;
  for (int c = 0; c < shape.characters; ++c) {
    if (x + shape.characterSize > shape.rowWidth) {
      x = 10;
      y += shape.rowPitch;
    }
    const int strokes = random.between(shape.minStrokes, shape.maxStrokes);
    addCharacter(ink, random, shape, x + random.between(-3, 3), y + random.between(-4, 4), strokes);
    x += shape.characterPitch + random.between(-4, 4);
  }
  return ink;
}

std::vector<zPOINT> generateLineOfStrokes(int strokes, std::uint64_t seed) {
  Random random(seed);
  LineShape shape;
  std::vector<zPOINT> ink;
  int x = 10;
  int y = 10;
  int made = 0;
  while (made < strokes) {
    if (x + shape.characterSize > shape.rowWidth) {
      x = 10;
      y += shape.rowPitch;
    }
    const int wanted = std::min(random.between(shape.minStrokes, shape.maxStrokes), strokes - made);
    addCharacter(ink, random, shape, x + random.between(-3, 3), y + random.between(-4, 4), wanted);
    made += wanted;
    x += shape.characterPitch + random.between(-4, 4);
  }
  return ink;
}

std::vector<zPOINT> oneMergePerRound(int groups) {
  // Columns at equal gaps: every group names its lower neighbour on the tie,
  // so only the lowest pair is mutual, and the growing group 0 takes one
  // column per round. Tall columns keep every pair box upright.
  std::vector<zPOINT> ink;
  const int gap = 4;
  const int height = std::min(kMaxCoordinate - 20, gap * groups + 100);
  for (int g = 0; g < groups; ++g) {
    const int x = 10 + gap * g;
    for (int k = 0; k < 8; ++k) ink.push_back(point(x, 10 + height * k / 7, k == 7));
  }
  return ink;
}

std::vector<zPOINT> equalDistances(int groups) {
  // Equal slanted ticks on a square grid: up to four neighbours at exactly
  // the same distance.
  std::vector<zPOINT> ink;
  const int pitch = 30;
  int columns = 1;
  while (columns * columns < groups) ++columns;
  for (int g = 0; g < groups; ++g) {
    const int x = 10 + pitch * (g % columns);
    const int y = 10 + pitch * (g / columns);
    for (int k = 0; k < 4; ++k) ink.push_back(point(x + 10 * k / 3, y + 10 * k / 3, k == 3));
  }
  return ink;
}

std::vector<zPOINT> putBacks(int groups) {
  // Units of five groups: a cluster that merges across the index of a far
  // group, then retires against it through the gap test, which puts the
  // first group after the hole back into play. Units sit more than the
  // in-unit distances apart.
  static constexpr int kUnitLeft[5] = {0, 12, 300, 26, 44};
  static constexpr int kUnitRight[5] = {10, 20, 310, 34, 52};
  std::vector<zPOINT> ink;
  const int units = std::clamp(groups / 5, 1, 18);
  for (int u = 0; u < units; ++u) {
    const int ox = 570 * (u % 3);
    const int oy = 340 * (u / 3);
    for (int g = 0; g < 5; ++g) {
      const int left = ox + kUnitLeft[g];
      const int right = ox + kUnitRight[g];
      for (int k = 0; k < 8; ++k) {
        ink.push_back(point(left + (right - left) * k / 7, oy + 100 + 80 * k / 7, k == 7));
      }
    }
  }
  return ink;
}

std::vector<zPOINT> overlapping(int groups) {
  Random random(0x5eed0000u + static_cast<std::uint64_t>(groups));
  std::vector<zPOINT> ink;
  for (int g = 0; g < groups; ++g) {
    for (int k = 0; k < 8; ++k)
      ink.push_back(point(random.between(100, 160), random.between(100, 160), k == 7));
  }
  return ink;
}

int countStrokes(const std::vector<zPOINT>& ink) {
  return static_cast<int>(
      std::count_if(ink.begin(), ink.end(), [](const zPOINT& p) { return p.flag == '@'; }));
}

}  // namespace vardelo::bench

namespace vardelo::bench {
namespace {

zPOINT rawPoint(int x, int y, bool last) {
  return zPOINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                static_cast<unsigned char>(last ? '@' : 0)};
}

}  // namespace

std::vector<zPOINT> twoFamilies(int strokes, int familyGap) {
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const int y = s % 2 == 0 ? 100 : 100 + familyGap;
    ink.push_back(rawPoint(500, y, false));
    ink.push_back(rawPoint(1600, y + 10, true));
  }
  return ink;
}

std::vector<zPOINT> dotsBeyondRange(int strokes) {
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) ink.push_back(rawPoint(2040 + 2 * (s % 15000), 1000, true));
  return ink;
}

std::vector<zPOINT> dotsAtOnePlace(int strokes, int x, int y) {
  return std::vector<zPOINT>(static_cast<std::size_t>(strokes), rawPoint(x, y, true));
}

std::vector<zPOINT> cornerAndExtremeDots(int strokes) {
  constexpr int kCorners[6][2] = {{0, 0},    {2037, 2037},   {0, 2037},
                                  {2037, 0}, {32767, 32767}, {-32768, -32768}};
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) ink.push_back(rawPoint(kCorners[s % 6][0], kCorners[s % 6][1], true));
  return ink;
}

}  // namespace vardelo::bench

namespace vardelo::bench {

std::vector<zPOINT> hubsAndSpokes(int strokes) {
  // Units of 21 strokes: a dot, a hub, a dot, then 18 spokes. The dots keep
  // the point scan from grouping a hub with the spokes that cross it.
  std::vector<zPOINT> ink;
  int spoke = 0;
  for (int u = 0; static_cast<int>(ink.size()) < 2 * strokes; ++u) {
    const auto dot = [&](int k) {
      ink.push_back(rawPoint(7 * k % 2038, 1700, false));
      ink.push_back(rawPoint(7 * k % 2038, 1700, true));
    };
    dot(2 * u);
    ink.push_back(rawPoint(0, 1000, false));
    ink.push_back(rawPoint(2037, 1010, true));
    dot(2 * u + 1);
    for (int s = 0; s < 18; ++s, ++spoke) {
      ink.push_back(rawPoint(spoke % 2038, 900, false));
      ink.push_back(rawPoint(spoke % 2038, 1100, true));
    }
  }
  ink.resize(2 * static_cast<std::size_t>(strokes));
  ink.back().flag = '@';
  return ink;
}

std::vector<zPOINT> dotsJustBeyondRange(int strokes) {
  // Eleven dots a repeat: five in a row just beyond x = 2037, the others
  // beyond the range on either axis or at the far negative end of 16 bits.
  constexpr int kPattern[11][2] = {{2040, 1000}, {2042, 1000}, {2044, 1000},  {2046, 1000},
                                   {2048, 1000}, {2060, 4800}, {2600, 4600},  {-30000, 2040},
                                   {1000, 2040}, {4600, 2600}, {4600, -30000}};
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const int shift = 2 * (s / 11 % 1000);
    ink.push_back(rawPoint(kPattern[s % 11][0] + shift, kPattern[s % 11][1], true));
  }
  return ink;
}

std::vector<zPOINT> tangledHubs(int strokes) {
  // Long flat strokes at random heights, and vertical ones of random
  // length that cross some of them: every vertical stroke ties at distance
  // 0 with each flat one it crosses, a set of its own. A dot in the top row
  // after each stroke keeps the point scan from grouping crossing strokes.
  Random random(0x7a9be7u + static_cast<std::uint64_t>(strokes));
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    if (s % 2 == 1) {
      const int x = random.between(0, 2037);
      ink.push_back(rawPoint(x, 2037, false));
      ink.push_back(rawPoint(x, 2037, true));
    } else if (s % 10 == 0) {
      const int y = random.between(100, 1900);
      ink.push_back(rawPoint(random.between(0, 200), y, false));
      ink.push_back(rawPoint(random.between(1800, 2037), y + random.between(0, 8), true));
    } else {
      const int x = random.between(0, 2037);
      const int y = random.between(50, 1000);
      ink.push_back(rawPoint(x, y, false));
      ink.push_back(rawPoint(x, y + random.between(200, 980), true));
    }
  }
  return ink;
}

std::vector<zPOINT> nestedFrames(int strokes) {
  // Squares about one centre, of sizes in random order, each after a dot in
  // the far corner: of two nested squares the inner one's size sets the
  // distance, so a square ties with every larger one and names the lowest
  // index among them.
  Random random(0x4e57edu + static_cast<std::uint64_t>(strokes));
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    if (s % 2 == 0) {
      ink.push_back(rawPoint(2037, 2037, false));
      ink.push_back(rawPoint(2037, 2037, true));
      continue;
    }
    const int r = random.between(1, 1000);
    ink.push_back(rawPoint(1018 - r, 1018 - r, false));
    ink.push_back(rawPoint(1018 + r, 1018 + r, true));
  }
  return ink;
}

std::vector<zPOINT> longBars(int strokes) {
  // Thin bars of random length and place, flat and upright in turn: the
  // unions of any few of them span most of the range.
  Random random(0xba125u + static_cast<std::uint64_t>(strokes));
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const int length = random.between(300, 2037);
    const int along = random.between(0, 2037 - length);
    const int across = random.between(0, 2037);
    if (s % 2 == 0) {
      ink.push_back(rawPoint(along, across, false));
      ink.push_back(rawPoint(along + length, across, true));
    } else {
      ink.push_back(rawPoint(across, along, false));
      ink.push_back(rawPoint(across, along + length, true));
    }
  }
  return ink;
}

}  // namespace vardelo::bench
