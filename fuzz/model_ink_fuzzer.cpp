// SPDX-License-Identifier: Apache-2.0
// Bytes decoded into ink that stays inside the data model: at most 100
// strokes, coordinates 0..2037, every stroke starting below index 65536. The
// pen moves by small steps from coarse stroke origins, so strokes lie near
// each other and the merge rounds run deep: absorptions, put-backs and every
// split test.
//
// Layout: byte 0 is the sensitivity (modulo 101). Then per stroke a header
// byte h (1 + (h & 15) points), a coarse origin (two bytes, times 8) and two
// signed bytes per point, the step from the previous point (the first from
// the origin). Input that runs out inside a stroke leaves its points
// without '@': trailing points that belong to no stroke.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ink_invariants.h"

namespace {

constexpr int kMaxStrokes = 100;
constexpr int kMaxCoordinate = 2037;

int clampCoordinate(int value) { return std::clamp(value, 0, kMaxCoordinate); }

std::vector<zPOINT> decodeInk(const std::uint8_t* data, std::size_t size) {
  std::vector<zPOINT> ink;
  std::size_t at = 0;
  int strokes = 0;
  while (strokes < kMaxStrokes && at + 3 <= size) {
    const int points = 1 + (data[at] & 15);
    int x = clampCoordinate(data[at + 1] * 8);
    int y = clampCoordinate(data[at + 2] * 8);
    at += 3;
    for (int k = 0; k < points; ++k) {
      if (at + 2 > size) return ink;  // cut short: trailing points
      x = clampCoordinate(x + static_cast<signed char>(data[at]));
      y = clampCoordinate(y + static_cast<signed char>(data[at + 1]));
      at += 2;
      zPOINT point;
      point.x = static_cast<std::int16_t>(x);
      point.y = static_cast<std::int16_t>(y);
      point.flag = k + 1 == points ? '@' : 0;
      ink.push_back(point);
    }
    ++strokes;
  }
  return ink;
}

void fail(const std::string& fault) {
  std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int threshold = data[0] % 101;
  SetSplitThreshold(threshold);
  const std::vector<zPOINT> ink = decodeInk(data + 1, size - 1);
  const zPOINT* points = ink.empty() ? nullptr : ink.data();
  const int count = static_cast<int>(ink.size());

  std::string fault =
      vardelo::invariants::checkBothCalls(points, count, vardelo::invariants::countStrokes(points, count));
  if (!fault.empty()) fail(fault);
  fault = vardelo::invariants::checkPipeline(points, count, vardelo::detail::tuningFactorsFor(threshold));
  if (!fault.empty()) fail(fault);
  return 0;
}
