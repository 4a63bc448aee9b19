// SPDX-License-Identifier: Apache-2.0
// Hunts for ink that makes a call slow. Hostile ink is repetitive (the same
// stroke again and again, or dots in a row), which random bytes seldom are,
// so the bytes describe a pattern and how to repeat it:
//   byte 0: sensitivity; byte 1: repetitions (1 .. 256); byte 2: signed step
//   in x from one repetition to the next; byte 3: points per stroke (1 or 2);
//   then the pattern's points, 4 bytes each (x, y as signed 16-bit).
// With VARDELO_FUZZ_MS_PER_KILOSTROKE set (the fuzz job sets it), a call
// that takes longer than that per thousand strokes (and at least that much)
// aborts, so libFuzzer keeps the input. Replays of the corpus run without it.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vardelo.h"

namespace {

double budgetPerKilostroke() {
  static const double budget = [] {
    const char* text = std::getenv("VARDELO_FUZZ_MS_PER_KILOSTROKE");
    return text == nullptr ? 0.0 : std::atof(text);
  }();
  return budget;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  SetSplitThreshold(static_cast<signed char>(data[0]));
  const int repetitions = data[1] + 1;
  const int step = static_cast<signed char>(data[2]);
  const int perStroke = (data[3] & 1) + 1;
  const std::size_t patternPoints = (size - 4) / 4;

  // At most 4,096 points, the size the worst-case benchmarks reach, so that
  // a fuzzer's pace stays at tens of inputs a second under the sanitizers.
  constexpr std::size_t kMaxPoints = 4096;
  std::vector<zPOINT> ink;
  ink.reserve(kMaxPoints);
  for (int r = 0; r < repetitions && ink.size() < kMaxPoints; ++r) {
    for (std::size_t p = 0; p < patternPoints && ink.size() < kMaxPoints; ++p) {
      std::int16_t xy[2];
      std::memcpy(xy, data + 4 + 4 * p, sizeof xy);
      zPOINT point;
      point.x = static_cast<std::int16_t>(xy[0] + step * r);
      point.y = xy[1];
      point.flag = (p + 1) % static_cast<std::size_t>(perStroke) == 0 ? '@' : 0;
      ink.push_back(point);
    }
  }
  const int count = static_cast<int>(ink.size());
  int strokes = 0;
  for (const zPOINT& point : ink) strokes += point.flag == '@' ? 1 : 0;

  int starts[20];
  const auto begin = std::chrono::steady_clock::now();
  const int n = SplitChar2(ink.data(), count, starts);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  if (n < 1 || n > 20) {
    std::fprintf(stderr, "SplitChar2 returned %d\n", n);
    std::abort();
  }
  const double budget = budgetPerKilostroke();
  const double kilostrokes = strokes / 1000.0 > 1.0 ? strokes / 1000.0 : 1.0;
  if (budget > 0 && ms > budget * kilostrokes) {
    std::fprintf(stderr, "slow input: %d strokes in %.1f ms, over %.1f ms per thousand strokes\n", strokes,
                 ms, budget);
    std::abort();
  }
  return 0;
}
