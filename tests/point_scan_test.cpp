// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// Checks the two steps that turn raw ink into strokes and groups. detail::measureInk finds how
// many points lie up to the last '@' and how many strokes they form; the scan then measures each
// stroke and either joins its endpoint box to the latest group or opens a new one. Tables of small
// inks feed both steps, and generated long inks compare the stroke count with a plain loop. The
// scan writes into a working set, which needs room for its strokes before detail::scanPoints runs;
// the last test prepares that room itself.
struct ScanCase {
  const char* name;
  std::vector<Stroke> strokes;
  Stroke trailing;  // points after the last '@'
  // Expected boxes in order of opening. The fifth number is the index of the group's first point
  // in the ink, so a group opened after two strokes of two points starts at 4.
  std::vector<Edges> groups;
  // Path length of each stroke, adding up its segments: out to 50 and back gives 100 although the
  // ends coincide.
  std::vector<double> strokeLength;
  // The longest stroke cut to a whole number: 98.49 + 94.87 = 193.36 is expected as 193.
  std::int64_t maxStrokeLength;
  // Sum over strokes of the absolute x distance from first to last point; points between do not
  // count. Strokes from 10 to 20 and from 40 to 45 give 10 + 5 = 15, even if the first one passes
  // through 50.
  std::int64_t sumDx;
  std::int64_t sumDy;
  friend void PrintTo(const ScanCase& c, std::ostream* os) { *os << c.name; }
};

class PointScan : public ::testing::TestWithParam<ScanCase> {};

// A stroke joins when its endpoint box overlaps or touches the latest group, so a left edge of 30
// against a right edge of 30 joins and 31 opens a new group. Earlier groups are not looked at: a
// stroke at 20..25 inside group 0 still opens group 2 when group 1 lies at 100..120.
TEST_P(PointScan, MeasuresStrokesAndGroupsThem) {
  const ScanCase& c = GetParam();
  std::vector<zPOINT> ink = inkFromStrokes(c.strokes);
  // Loose points carry no '@', so they form no stroke, and the expected values are the same with
  // or without them.
  appendLoosePoints(ink, c.trailing);
  detail::WorkingSet ws;
  scanInk(ws, ink);

  EXPECT_EQ(groupEdges(ws), c.groups);
  // Each group leaves the scan active and without a member list, the state in which merging
  // expects to find it.
  for (int i = 0; i <= ws.lastGroup; ++i) {
    EXPECT_EQ(ws.groups[i].active, 1) << "group " << i;
    EXPECT_EQ(ws.groups[i].members, nullptr) << "group " << i;
  }
  // Has to stop the test on a mismatch, because the loop below indexes the expected lengths by the
  // scanned stroke count.
  ASSERT_EQ(ws.strokeCount, static_cast<int>(c.strokeLength.size()));
  // Compared exactly, without a tolerance, so the table writes its lengths as the same sums of
  // square roots.
  for (int k = 0; k < ws.strokeCount; ++k) EXPECT_EQ(ws.strokeLength[k], c.strokeLength[k]) << "stroke " << k;
  EXPECT_EQ(ws.maxStrokeLength, c.maxStrokeLength);
  EXPECT_EQ(ws.sumDx, c.sumDx);
  EXPECT_EQ(ws.sumDy, c.sumDy);
}

// Length of a stroke that runs 20 across and 20 down: 400 + 400 = 800 under the root.
const double kDiagonal20 = std::sqrt(800.0);  // 28.28...

INSTANTIATE_TEST_SUITE_P(
    Inks, PointScan,
    ::testing::Values(ScanCase{"EndpointBoxesShareAnEdgeJoin",
                               {{{10, 10}, {30, 30}}, {{30, 10}, {50, 30}}},
                               {},
                               {{10, 50, 10, 30, 0}},
                               {kDiagonal20, kDiagonal20},
                               28,
                               40,
                               40},
                      ScanCase{"EndpointBoxesOneApartOpenAGroup",
                               {{{10, 10}, {30, 30}}, {{31, 10}, {50, 30}}},
                               {},
                               {{10, 30, 10, 30, 0}, {31, 50, 10, 30, 2}},
                               {kDiagonal20, std::sqrt(761.0)},
                               28,
                               39,
                               40},
                      ScanCase{"TrailingPointsChangeNothing",
                               {{{10, 10}, {30, 30}}, {{31, 10}, {50, 30}}},
                               {{500, 500}, {31, 12}, {-300, 2000}},
                               {{10, 30, 10, 30, 0}, {31, 50, 10, 30, 2}},
                               {kDiagonal20, std::sqrt(761.0)},
                               28,
                               39,
                               40},
                      ScanCase{"OnlyTheLastGroupIsCompared",
                               {{{10, 10}, {30, 30}}, {{100, 10}, {120, 30}}, {{20, 15}, {25, 20}}},
                               {},
                               {{10, 30, 10, 30, 0}, {100, 120, 10, 30, 2}, {20, 25, 15, 20, 4}},
                               {kDiagonal20, kDiagonal20, std::sqrt(50.0)},
                               28,
                               45,
                               45},
                      ScanCase{"BoxCoversEndpointsOnly",
                               {{{10, 10}, {50, 100}, {20, 10}}, {{40, 50}, {45, 60}}},
                               {},
                               {{10, 20, 10, 10, 0}, {40, 45, 50, 60, 3}},
                               {std::sqrt(9700.0) + std::sqrt(9000.0), std::sqrt(125.0)},
                               193,
                               15,
                               10},
                      ScanCase{"FirstStrokeOpensGroupZeroAnywhere",
                               {{{2037, 2037}, {2000, 2000}}},
                               {},
                               {{2000, 2037, 2000, 2037, 0}},
                               {std::sqrt(2738.0)},
                               52,
                               37,
                               37},
                      ScanCase{"OnePointStrokes",
                               {{{0, 0}, {3, 4}}, {{100, 100}}, {{7, 9}}},
                               {},
                               {{0, 3, 0, 4, 0}, {100, 100, 100, 100, 2}, {7, 7, 9, 9, 3}},
                               {5.0, 0.0, 0.0},
                               5,
                               3,
                               4},
                      ScanCase{"OutAndBackAddsNothingToSumDx",
                               {{{0, 0}, {50, 0}, {0, 0}}},
                               {},
                               {{0, 0, 0, 0, 0}},
                               {100.0},
                               100,
                               0,
                               0},
                      ScanCase{"ReversedStrokeGivesTheSameBox",
                               {{{30, 30}, {10, 10}}},
                               {},
                               {{10, 30, 10, 30, 0}},
                               {kDiagonal20},
                               28,
                               20,
                               20},
                      ScanCase{"TouchingBelowJoinsAndGrows",
                               {{{10, 10}, {30, 30}}, {{20, 30}, {40, 50}}},
                               {},
                               {{10, 40, 10, 50, 0}},
                               {kDiagonal20, kDiagonal20},
                               28,
                               40,
                               40},
                      ScanCase{"OneBelowOpens",
                               {{{10, 10}, {30, 30}}, {{20, 31}, {40, 50}}},
                               {},
                               {{10, 30, 10, 30, 0}, {20, 40, 31, 50, 2}},
                               {kDiagonal20, std::sqrt(761.0)},
                               28,
                               40,
                               39},
                      ScanCase{"TouchingLeftJoins",
                               {{{50, 10}, {70, 30}}, {{30, 10}, {50, 30}}},
                               {},
                               {{30, 70, 10, 30, 0}},
                               {kDiagonal20, kDiagonal20},
                               28,
                               40,
                               40},
                      ScanCase{"OneLeftOpens",
                               {{{50, 10}, {70, 30}}, {{30, 10}, {49, 30}}},
                               {},
                               {{50, 70, 10, 30, 0}, {30, 49, 10, 30, 2}},
                               {kDiagonal20, std::sqrt(761.0)},
                               28,
                               39,
                               40},
                      ScanCase{"TouchingAboveJoins",
                               {{{10, 30}, {30, 50}}, {{15, 10}, {25, 30}}},
                               {},
                               {{10, 30, 10, 50, 0}},
                               {kDiagonal20, std::sqrt(500.0)},
                               28,
                               30,
                               40},
                      // Coordinates are sign-extended, edges zero-extended: -1 is below
                      // every edge, so it becomes `left` (stored as 65535) but never
                      // `right`, and the same stroke again lies left of that edge.
                      ScanCase{"MinusOneIsBelowAStoredMinusOne",
                               {{{-1, 10}, {-1, 20}}, {{-1, 10}, {-1, 20}}},
                               {},
                               {{65535, 0, 10, 20, 0}, {65535, 0, 10, 20, 2}},
                               {10.0, 10.0},
                               10,
                               0,
                               20},
                      ScanCase{"StoredMinusOneIsAboveEveryCoordinate",
                               {{{-1, 10}, {5, 20}}, {{3, 10}, {4, 20}}},
                               {},
                               {{65535, 5, 10, 20, 0}, {3, 4, 10, 20, 2}},
                               {std::sqrt(136.0), std::sqrt(101.0)},
                               11,
                               7,
                               20}),
    [](const ::testing::TestParamInfo<ScanCase>& info) { return std::string(info.param.name); });

// Marks a case that passes the full ink size. It must differ from each count the table tests, and
// negative ones such as -5 are among them, so -1 or 0 would be a poor choice.
constexpr int kWholeInk = INT_MIN;

// An ink, the count handed to measureInk and the extent it should report.
struct ExtentCase {
  const char* name;
  std::vector<zPOINT> ink;
  int count;  // kWholeInk: the ink's size
  // Number of points up to and including the last '@', not the index of that point.
  int scannedCount;
  int strokeCount;
  friend void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }
};

class MeasureInk : public ::testing::TestWithParam<ExtentCase> {};

// Only points below the given count are considered. With two strokes of two points and a count of
// 3, the second stroke has not ended yet, so the extent is 2 points and 1 stroke. A zero or
// negative count gives an empty extent.
TEST_P(MeasureInk, StopsAtTheLastStrokeEnd) {
  const ExtentCase& c = GetParam();
  // Replaces the marker with the real size; other values go through unchanged, including those
  // that do not match the ink.
  const int count = c.count == kWholeInk ? static_cast<int>(c.ink.size()) : c.count;
  const detail::InkExtent extent = detail::measureInk(c.ink.data(), count);
  EXPECT_EQ(extent.count, c.scannedCount);
  EXPECT_EQ(extent.strokeCount, c.strokeCount);
}

// Builds complete strokes followed by points that no '@' closes. An empty stroke list leaves only
// loose points, which is the ink without a stroke end.
std::vector<zPOINT> withTrailing(std::vector<Stroke> strokes, const Stroke& trailing) {
  std::vector<zPOINT> ink = inkFromStrokes(strokes);
  appendLoosePoints(ink, trailing);
  return ink;
}

INSTANTIATE_TEST_SUITE_P(
    Inks, MeasureInk,
    ::testing::Values(ExtentCase{"TwoStrokes", inkFromStrokes({{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}, {7, 7}}}),
                                 kWholeInk, 5, 2},
                      ExtentCase{"TrailingPointsAreCut", withTrailing({{{0, 0}, {1, 1}}}, {{3, 3}, {4, 4}}),
                                 kWholeInk, 2, 1},
                      ExtentCase{"NoStrokeEnd", withTrailing({}, {{3, 3}, {4, 4}}), kWholeInk, 0, 0},
                      ExtentCase{"CountShorterThanTheInk",
                                 inkFromStrokes({{{0, 0}, {1, 1}}, {{5, 5}, {6, 6}}}), 3, 2, 1},
                      ExtentCase{"CountZero", inkFromStrokes({{{0, 0}}}), 0, 0, 0},
                      ExtentCase{"CountNegative", inkFromStrokes({{{0, 0}}}), -5, 0, 0}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

// Long ink is counted sixteen points at a time: every length around those
// blocks and around the 255 blocks after which the byte sums are gathered,
// with coordinates whose bytes look like '@' and with every point a stroke end.
struct LongInkCase {
  int points;
  int strokeEvery;  // 1: every point ends a stroke; 0: pseudo-random lengths
  friend void PrintTo(const LongInkCase& c, std::ostream* os) {
    *os << c.points << " points, stroke every " << c.strokeEvery;
  }
};

class MeasureLongInk : public ::testing::TestWithParam<LongInkCase> {};

// The plain loop keeps its own tally while it builds the ink, and measureInk has to agree with it
// at each length.
TEST_P(MeasureLongInk, CountsEveryStrokeEnd) {
  const LongInkCase& c = GetParam();
  std::vector<zPOINT> ink;
  // A fixed seed gives the same ink on every run, so a failing length can be reproduced.
  std::uint32_t state = 12345;
  int expected = 0;
  int last = 0;
  for (int p = 0; p < c.points; ++p) {
    // Unsigned arithmetic wraps at 32 bits by definition, so the sequence does not depend on the
    // platform.
    state = state * 1103515245u + 12345u;
    // In the mixed cases roughly one point in seven ends a stroke. The coordinate is drawn from
    // other bit positions of the state.
    const bool end = c.strokeEvery == 1 || (state >> 16) % 7 == 0;
    // 0x4040 puts '@' in both bytes of a coordinate.
    const auto coordinate = static_cast<std::int16_t>((state >> 8) % 3 == 0 ? 0x4040 : (state >> 4) % 2038);
    // The y value 0x40 has the byte value of '@' too. A count that looked at coordinate bytes as
    // well as flags would come out too high.
    ink.push_back(
        zPOINT{coordinate, static_cast<std::int16_t>(0x40), static_cast<std::uint8_t>(end ? '@' : 0)});
    if (end) {
      ++expected;
      // Stored as a count, one past the index, to match what the extent reports. It stays 0 if no
      // point ends a stroke.
      last = p + 1;
    }
  }
  const detail::InkExtent extent = detail::measureInk(ink.data(), c.points);
  EXPECT_EQ(extent.strokeCount, expected);
  EXPECT_EQ(extent.count, last);
}

// 255 blocks of 16 are 4080 points, so 4079, 4080 and 4081 sit just before, on and just after the
// gathering of the byte sums. With each point a stroke end, the sums reach their largest possible
// values. 20000 points go through that gathering several times and leave a remainder.
INSTANTIATE_TEST_SUITE_P(Lengths, MeasureLongInk,
                         ::testing::Values(LongInkCase{15, 0}, LongInkCase{16, 1}, LongInkCase{17, 0},
                                           LongInkCase{33, 1}, LongInkCase{4079, 1}, LongInkCase{4080, 1},
                                           LongInkCase{4081, 1}, LongInkCase{4096, 0}, LongInkCase{20000, 1},
                                           LongInkCase{20000, 0}));

// With a count of 0 the pointer must not be read, so null is acceptable here.
TEST(MeasureInk, NullPointsHaveNoStroke) {
  const detail::InkExtent extent = detail::measureInk(nullptr, 0);
  EXPECT_EQ(extent.count, 0);
  EXPECT_EQ(extent.strokeCount, 0);
}

// -1 is the index of the last group when there is none, so loops that run up to lastGroup do
// nothing. The lengths and sums must stay at zero as well.
TEST(PointScan, InkWithoutStrokeOpensNoGroup) {
  std::vector<zPOINT> ink;
  appendLoosePoints(ink, {{10, 10}, {20, 20}, {30, 30}});
  detail::WorkingSet ws;
  scanInk(ws, ink);
  EXPECT_EQ(ws.lastGroup, -1);
  EXPECT_EQ(ws.strokeCount, 0);
  EXPECT_EQ(ws.maxStrokeLength, 0);
  EXPECT_EQ(ws.sumDx, 0);
  EXPECT_EQ(ws.sumDy, 0);
}

TEST(PointScan, TrailingPointsAddToNoStrokeEvenWhenScanned) {
  // The stage on its own, given every point: the segments after the last
  // '@' belong to no stroke, so the length entry past the strokes stays 0.
  std::vector<zPOINT> ink = inkFromStrokes({{{0, 0}, {3, 4}}, {{50, 50}, {50, 60}}});
  appendLoosePoints(ink, {{100, 100}, {200, 200}, {300, 300}});
  detail::WorkingSet ws;
  // The third entry is there to catch lengths added after the last stroke; without it such a write
  // would fall outside the prepared room.
  ASSERT_TRUE(ws.prepare(3));  // room for one entry past the two strokes
  // Called directly with the full size, so the loose points reach the scan instead of being cut
  // off by measureInk first.
  detail::scanPoints(ws, ink.data(), static_cast<int>(ink.size()));
  EXPECT_EQ(ws.strokeCount, 2);
  EXPECT_EQ(ws.strokeLength[0], 5.0);
  EXPECT_EQ(ws.strokeLength[1], 10.0);
  EXPECT_EQ(ws.strokeLength[2], 0.0);
  // The loose points lie more than 140 apart, so counting their segments would push this maximum
  // far above 10.
  EXPECT_EQ(ws.maxStrokeLength, 10);
  // Two strokes far apart give groups 0 and 1; the loose points open no third one.
  EXPECT_EQ(ws.lastGroup, 1);
}

}  // namespace
}  // namespace vardelo::testing
