// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// These tests pin down the merge stage from the bottom up: the distance between two boxes, one
// nearest-neighbour search over a group table, then whole merge rounds. Most cases put hand-made
// boxes straight into a working set, so each expected number can be worked out from the edges; the
// last one starts from ink, scanned and scaled first. The search leaves its answers in the working
// set's nearest entries, and the rounds leave blocks and counters there.
struct DistanceCase {
  const char* name;
  Edges a;
  Edges b;
  // Signed: below zero when the boxes overlap in both directions.
  int distance;
  // GoogleTest finds this by argument-dependent lookup and prints the case name in place of the
  // raw bytes of the struct.
  friend void PrintTo(const DistanceCase& c, std::ostream* os) { *os << c.name; }
};

class BoxDistance : public ::testing::TestWithParam<DistanceCase> {};

// The distance is the larger of the horizontal and the vertical gap. For {10, 50, 10, 50} and {40,
// 60, 45, 70} the gaps are 40 - 50 = -10 and 45 - 50 = -5, which gives -5.
TEST_P(BoxDistance, IsTheLargerGapEitherWayRound) {
  const DistanceCase& c = GetParam();
  detail::zBOX a;
  detail::zBOX b;
  setBox(a, c.a);
  setBox(b, c.b);
  EXPECT_EQ(detail::boxDistance(a, b), c.distance);
  // Swapping the boxes must change nothing, whichever of them lies further left or higher up.
  EXPECT_EQ(detail::boxDistance(b, a), c.distance);
}

// Boxes as (left, right, top, bottom).
INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxDistance,
    ::testing::Values(DistanceCase{"SideBySide", {10, 20, 10, 20}, {40, 50, 10, 20}, 20},
                      DistanceCase{"AboveEachOther", {10, 20, 10, 20}, {12, 22, 60, 70}, 40},
                      DistanceCase{"DiagonalTakesTheLargerGap", {10, 20, 10, 20}, {30, 40, 35, 45}, 15},
                      DistanceCase{"Touching", {10, 20, 10, 20}, {20, 30, 15, 25}, 0},
                      DistanceCase{
                          "OverlapGivesMinusTheSmallerOverlap", {10, 50, 10, 50}, {40, 60, 45, 70}, -5},
                      DistanceCase{"TheBound", {2037, 2037, 10, 20}, {0, 0, 10, 20}, 2037},
                      // Edges are zero-extended: 40000 is far right, not left of 0.
                      DistanceCase{"EdgeAbove32767", {40000, 40010, 10, 20}, {0, 10, 10, 20}, 39990}),
    [](const ::testing::TestParamInfo<DistanceCase>& info) { return std::string(info.param.name); });

struct NearestCase {
  const char* name;
  std::vector<Edges> groups;
  // One entry per group, in group order: the index of its nearest group, or -1 if none is closer
  // than 2037.
  std::vector<int> nearest;
  friend void PrintTo(const NearestCase& c, std::ostream* os) { *os << c.name; }
};

class NearestNeighbours : public ::testing::TestWithParam<NearestCase> {};

// Runs a single search with no merging, so the entries follow from the listed boxes alone.
TEST_P(NearestNeighbours, NameTheClosestLowestIndexFirst) {
  const NearestCase& c = GetParam();
  detail::WorkingSet ws;
  prepareGroups(ws, c.groups);
  detail::findNearestNeighbours(ws);
  EXPECT_EQ(nearestEntries(ws), c.nearest);
}

INSTANTIATE_TEST_SUITE_P(
    Groups, NearestNeighbours,
    ::testing::Values(
        // Group 1 is 20 from both neighbours and names the lower index.
        NearestCase{"RowTieGoesToTheLowerIndexBelow",
                    {{10, 20, 10, 20}, {40, 50, 10, 20}, {70, 80, 10, 20}},
                    {1, 0, 1}},
        NearestCase{"RowOutOfOrder", {{40, 50, 10, 20}, {10, 20, 10, 20}, {70, 80, 10, 20}}, {1, 0, 0}},
        NearestCase{"OverlapIsNearest", {{10, 50, 10, 50}, {100, 120, 10, 20}, {40, 60, 45, 70}}, {2, 2, 0}},
        // Group 0 has 1 and 2 both at 40 and names 1, the lower index above it.
        NearestCase{
            "TieGoesToTheLowerIndexAbove", {{10, 20, 10, 20}, {12, 22, 60, 70}, {60, 70, 12, 22}}, {1, 2, 1}},
        NearestCase{"AtTheBoundNobodyIsNamed", {{2037, 2037, 10, 20}, {0, 0, 10, 20}}, {-1, -1}},
        NearestCase{"JustInsideTheBound", {{2037, 2037, 10, 20}, {1, 1, 10, 20}}, {1, 0}}),
    [](const ::testing::TestParamInfo<NearestCase>& info) { return std::string(info.param.name); });

// Group 1 is only 2 away from group 0, yet group 0 must name group 2 at distance 40. The 42 is no
// valid index here, so it survives only if the search leaves an inactive group's entry alone.
TEST(NearestNeighbours, InactiveGroupNeitherSearchesNorIsFoundAndKeepsItsEntry) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{10, 20, 10, 20}, {22, 30, 10, 20}, {60, 70, 10, 20}});
  ws.groups[1].active = 0;
  ws.nearest[1] = 42;
  detail::findNearestNeighbours(ws);
  EXPECT_EQ(nearestEntries(ws), (std::vector<int>{2, 42, 0}));
}

// Group 1 is active but has no active partner, so its entry becomes -1, while the preset 1 of
// inactive group 0 stays.
TEST(NearestNeighbours, OnlyActiveGroupNamesNobody) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{10, 20, 10, 20}, {22, 30, 10, 20}});
  ws.groups[0].active = 0;
  ws.nearest[0] = 1;
  detail::findNearestNeighbours(ws);
  EXPECT_EQ(nearestEntries(ws), (std::vector<int>{1, -1}));
}

// At exactly 2037 apart neither group has a nearest one, so both become blocks in the same round,
// in index order and with their boxes unchanged.
TEST(MergeRounds, GroupsAtTheBoundRetireInOneRound) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{2037, 2037, 10, 20, 0}, {0, 0, 10, 20, 1}});
  ASSERT_TRUE(detail::runMergeRounds(ws));
  EXPECT_EQ(ws.rounds, 1);
  EXPECT_EQ(ws.retiredCount, 2);
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{2037, 2037, 10, 20, 0}, {0, 0, 10, 20, 1}}));
}

TEST(MergeRounds, SnapshotKeepsTheScanBoxes) {
  // Two touching columns merge in round 1; the scan boxes still hold the
  // boxes as the scan left them.
  detail::WorkingSet ws;
  prepareGroups(ws, {{10, 10, 10, 40, 0}, {20, 20, 10, 40, 2}});
  ws.strokeScale = 42;
  ASSERT_TRUE(detail::runMergeRounds(ws));
  EXPECT_EQ(edgesOf(ws.scanBoxes[0]), (Edges{10, 10, 10, 40, 0}));
  EXPECT_EQ(edgesOf(ws.scanBoxes[1]), (Edges{20, 20, 10, 40, 2}));
  EXPECT_EQ(ws.rounds, 2);
  // The merged block spans both columns and keeps the lower start, 0; the second round is the one
  // that retires it.
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{10, 20, 10, 40, 0}}));
}

// A lone group gets no block from the rounds, and an empty table still counts as success.
TEST(MergeRounds, FewerThanTwoGroupsRunNoRound) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{10, 20, 10, 20, 0}});
  ASSERT_TRUE(detail::runMergeRounds(ws));
  EXPECT_EQ(ws.rounds, 0);
  EXPECT_EQ(ws.blockCount, 0);

  detail::WorkingSet empty;
  prepareGroups(empty, {});
  ASSERT_TRUE(detail::runMergeRounds(empty));
  EXPECT_EQ(empty.rounds, 0);
  EXPECT_EQ(empty.blockCount, 0);
}

TEST(MergeRounds, TypicalCallTakesTwoRounds) {
  // Two strokes far apart: round 1 retires group 0 through the tests,
  // round 2 retires group 1 alone.
  detail::WorkingSet ws;
  // The scan has to come before the scale, which is computed from what it leaves in the working
  // set.
  scanInk(ws, inkFromStrokes({{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}}));
  detail::computeStrokeScale(ws);
  EXPECT_EQ(ws.strokeScale, 56);
  ASSERT_TRUE(detail::runMergeRounds(ws));
  EXPECT_EQ(ws.rounds, 2);
  EXPECT_EQ(ws.retiredCount, 2);
  // The last number is the index of the block's first point: the first stroke has three points, so
  // the second starts at 3. The boxes are 100 - 30 = 70 apart and stay separate.
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{10, 30, 10, 30, 0}, {100, 120, 10, 30, 3}}));
}

}  // namespace
}  // namespace vardelo::testing
