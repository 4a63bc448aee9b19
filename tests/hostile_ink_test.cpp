// SPDX-License-Identifier: Apache-2.0
// Ink no pen within the data model produces: huge, degenerate, at the ends of
// the coordinate range, or no ink at all. Every call returns and every promise
// of the contract holds. How long these take is measured in the benchmarks.
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <vector>

#include "ink_invariants.h"
#include "robustness_inks.h"

namespace vardelo::testing {
namespace {

zPOINT at(int x, int y, bool endsStroke = false) {
  return zPOINT{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                static_cast<unsigned char>(endsStroke ? '@' : 0)};
}

// A scribble of `points` points split into strokes of `perStroke` points.
std::vector<zPOINT> scribble(int points, int perStroke) {
  std::vector<zPOINT> ink;
  ink.reserve(static_cast<std::size_t>(points));
  for (int p = 0; p < points; ++p) {
    const int stroke = p / perStroke;
    ink.push_back(
        at(40 * (stroke % 50) + p % 37, 60 * (stroke / 50 % 30) + p % 23, (p + 1) % perStroke == 0));
  }
  return ink;
}

std::vector<zPOINT> repeated(int strokes, const std::vector<zPOINT>& stroke) {
  std::vector<zPOINT> ink;
  for (int k = 0; k < strokes; ++k) ink.insert(ink.end(), stroke.begin(), stroke.end());
  return ink;
}

// Lines through one centre in every direction: all endpoint boxes overlap.
std::vector<zPOINT> starBurst(int strokes) {
  std::vector<zPOINT> ink;
  for (int k = 0; k < strokes; ++k) {
    const int dx = k % 97 - 48;
    const int dy = k % 89 - 44;
    ink.push_back(at(1000 - dx, 1000 - dy));
    ink.push_back(at(1000 + dx, 1000 + dy, true));
  }
  return ink;
}

std::vector<zPOINT> extremeCoordinates() {
  const int values[] = {-32768, 32767, -1, 0, 2037, 2038, 32767, -32768};
  std::vector<zPOINT> ink;
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      ink.push_back(at(values[a], values[b]));
      ink.push_back(at(values[b], values[(a + b) % 8], (a + b) % 3 != 0));
    }
  }
  ink.push_back(at(-32768, -32768, true));
  ink.push_back(at(32767, 32767, true));
  return ink;
}

struct HostileCase {
  const char* name;
  std::vector<zPOINT> (*ink)();
  bool checkRounds;  // also run the internal pipeline's block and round bounds
};
// Keeps test names in ctest short.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileInk : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInk, ReturnsWithEveryInvariantHolding) {
  SetSplitThreshold(50);
  const std::vector<zPOINT> ink = GetParam().ink();
  const int count = static_cast<int>(ink.size());
  EXPECT_EQ(invariants::checkBothCalls(ink.data(), count, invariants::countStrokes(ink.data(), count)), "");
  if (GetParam().checkRounds) {
    EXPECT_EQ(invariants::checkPipeline(ink.data(), count, detail::kDefaultFactors), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inks, HostileInk,
    ::testing::Values(
        HostileCase{"MillionPointsOneStroke", [] { return scribble(1000000, 1000000); }, true},
        HostileCase{"MillionPointsIn100Strokes", [] { return scribble(1000000, 10000); }, true},
        HostileCase{"MillionPointsIn2000Strokes", [] { return scribble(1000000, 500); }, true},
        HostileCase{"MillionPointsWithoutStrokeEnd", [] { return scribble(1000000, 2000000); }, true},
        HostileCase{"TenThousandScatteredStrokes", [] { return scatteredStrokes(11, 10000, 0, 2037, 4); },
                    false},
        // Equal gaps: each round settles only the pair at the front, the
        // most rounds any layout needs.
        HostileCase{"ChainOfSinglePointsOnePairPerRound",
                    [] {
                      std::vector<zPOINT> ink;
                      for (int k = 0; k < 400; ++k) ink.push_back(at(3 * k, 10, true));
                      return ink;
                    },
                    true},
        HostileCase{"TenThousandStrokesOnOneBox",
                    [] {
                      return repeated(10000, {at(10, 10), at(50, 90, true)});
                    },
                    true},
        HostileCase{"AllStrokesOverlapThroughOneCentre", [] { return starBurst(5000); }, true},
        HostileCase{"SinglePointStrokesAtOnePlace", [] { return repeated(10000, {at(700, 700, true)}); },
                    true},
        HostileCase{"SinglePointStrokesAtOnePlaceBetweenOthers",
                    [] {
                      std::vector<zPOINT> ink = repeated(300, {at(700, 700, true)});
                      const std::vector<zPOINT> line = characterLine(4, 80);
                      ink.insert(ink.begin(), line.begin(), line.end());
                      ink.insert(ink.end(), line.begin(), line.end());
                      return ink;
                    },
                    true},
        HostileCase{"ExtremeCoordinates", extremeCoordinates, true},
        HostileCase{
            "StrokesAtBothEndsOfTheRange",
            [] {
              return repeated(150, {at(-32768, -32768), at(32767, 32767, true), at(32767, -32768, true)});
            },
            true},
        HostileCase{"ScatteredOverTheWholeRange", [] { return scatteredStrokes(5, 300, -32768, 65535, 30); },
                    false}),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

// No ink at all: both calls return 1 with entry 0 = 0 and read no point.
struct NoInkCase {
  const char* name;
  bool nullPoints;
  int count;
};
// Keeps test names in ctest short.
void PrintTo(const NoInkCase& c, std::ostream* os) { *os << c.name; }

class NoInk : public ::testing::TestWithParam<NoInkCase> {};

TEST_P(NoInk, GivesOneCharacter) {
  const zPOINT one = at(5, 5, true);
  const zPOINT* points = GetParam().nullPoints ? nullptr : &one;
  EXPECT_EQ(invariants::checkBothCalls(points, GetParam().count, 0), "");
  int* starts = nullptr;
  EXPECT_EQ(SplitChar(points, GetParam().count, starts), 1);
  ASSERT_NE(starts, nullptr) << "ink without strokes hands over the array";
  EXPECT_EQ(starts[0], 0);
  std::free(starts);
}

INSTANTIATE_TEST_SUITE_P(
    Counts, NoInk,
    ::testing::Values(NoInkCase{"NullPointsCountZero", true, 0},
                      NoInkCase{"NullPointsNegativeCount", true, -5}, NoInkCase{"CountZero", false, 0},
                      NoInkCase{"CountMinusOne", false, -1}, NoInkCase{"CountIntMin", false, INT_MIN}),
    [](const ::testing::TestParamInfo<NoInkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
