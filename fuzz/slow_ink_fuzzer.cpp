// SPDX-License-Identifier: Apache-2.0
// Hunts for ink that makes a call slow. Hostile ink is repetitive (the same
// stroke again and again, or dots in a row), which random bytes seldom are,
// so the bytes describe a pattern and how to repeat it:
//   byte 0: sensitivity; byte 1: repetitions (1 .. 256); byte 2: signed step
//   in x from one repetition to the next; byte 3: points per stroke (bit 0:
//   1 or 2) and the call (bits 1-2: SplitChar2; the line segmenter; the line
//   segmenter with a recogniser that scores every character 0, as one that
//   knows none of them; with one whose scores hang on the strokes' points);
//   then the pattern's points, 4 bytes each (x, y as signed 16-bit).
// With VARDELO_FUZZ_MS_PER_KILOSTROKE set (scripts/fuzz.sh sets it), a call
// that takes longer than that per thousand strokes (and at least that much)
// aborts, so libFuzzer keeps the input. The CI job and the corpus replays
// run without it: their verdict must not hang on the machine's speed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vardelo.h"
#include "vardelo_line.h"

namespace {

double budgetPerKilostroke() {
  static const double budget = [] {
    const char* text = std::getenv("VARDELO_FUZZ_MS_PER_KILOSTROKE");
    return text == nullptr ? 0.0 : std::atof(text);
  }();
  return budget;
}

double knowsNone(void*, const zPOINT*, int) { return 0.0; }

// 0 .. 1 from the points, so that the same character always scores the same.
double byPoints(void*, const zPOINT* points, int count) {
  std::uint32_t hash = 2166136261u;
  for (int p = 0; p < count; ++p) {
    hash = (hash ^ static_cast<std::uint16_t>(points[p].x)) * 16777619u;
    hash = (hash ^ static_cast<std::uint16_t>(points[p].y)) * 16777619u;
  }
  return static_cast<double>(hash % 101) / 100.0;
}

void checkTime(const char* call, std::chrono::steady_clock::time_point begin, int strokes) {
  const double budget = budgetPerKilostroke();
  if (budget <= 0) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
  const double kilostrokes = strokes / 1000.0 > 1.0 ? strokes / 1000.0 : 1.0;
  if (ms > budget * kilostrokes) {
    std::fprintf(stderr, "slow input: %s took %.1f ms for %d strokes, over %.1f ms per thousand strokes\n",
                 call, ms, strokes, budget);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const int sensitivity = static_cast<signed char>(data[0]);
  const int repetitions = data[1] + 1;
  const int step = static_cast<signed char>(data[2]);
  const int perStroke = (data[3] & 1) + 1;
  const int call = (data[3] >> 1) & 3;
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

  const auto begin = std::chrono::steady_clock::now();
  if (call == 0) {
    SetSplitThreshold(static_cast<signed char>(sensitivity));
    int starts[20];
    const int n = SplitChar2(ink.data(), count, starts);
    if (n < 1 || n > 20) {
      std::fprintf(stderr, "SplitChar2 returned %d\n", n);
      std::abort();
    }
    checkTime("SplitChar2", begin, strokes);
    return 0;
  }
  // The tool's settings for its recogniser.
  const VardeloLineRecognizer recognizer{call == 2 ? knowsNone : byPoints, nullptr, 3.0, 1.5, 0.5};
  std::vector<int> starts(static_cast<std::size_t>(strokes));
  const int n = VardeloLineSplitWith(ink.data(), count, nullptr, call == 1 ? nullptr : &recognizer,
                                     starts.data(), strokes);
  if (n < (strokes > 0 ? 1 : 0) || n > strokes || (n > 0 && starts[0] != 0)) {
    std::fprintf(stderr, "VardeloLineSplitWith returned %d for %d strokes\n", n, strokes);
    std::abort();
  }
  checkTime(call == 1 ? "VardeloLineSplit" : "VardeloLineSplitWith", begin, strokes);
  return 0;
}
