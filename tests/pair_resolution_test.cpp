// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// Exercises one resolution pass over a working set. The tests lay out boxes, nearest entries,
// member lists and the retired count by hand, run detail::resolvePairs and read groups and blocks
// back from the same set. Groups are visited in index order; when two name each other, they merge
// or the visited one retires into a block. The snapshot comes before any box is widened, because a
// group retired by the tests gets its block from scan boxes, not from its merged record. The last
// two tests alternate neighbour search and resolution until no group is left in play.
enum class Outcome { kMerge, kRetire };

// One mutual pair and the decision expected for it. The table gives four edges per box; the test
// body fills in the starts.
struct PairCase {
  const char* name;
  Edges visited;  // group 0, visited first
  Edges partner;  // group 1
  // The centre test amounts to comparing edge sums with twice this value. With s = 20, boxes 0..10
  // and 19..29 differ by 48 - 10 = 38, below 40; moving the second to 20..30 gives exactly 40 and
  // fails.
  std::int64_t strokeScale;
  Outcome outcome;
  friend void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }
};

class PairDecision : public ::testing::TestWithParam<PairCase> {};

// A pair merges if the longer side of either box is below s/4. Otherwise its union must be
// narrower than tall, and either the centres are near in both x and y or the gaps in both are
// below s/5. All limits are strict: with s = 20 a gap of 43 - 40 = 3 passes and 44 - 40 = 4 does
// not.
TEST_P(PairDecision, MergesOrRetiresTheVisitedGroup) {
  const PairCase& c = GetParam();
  Edges visited = c.visited;
  Edges partner = c.partner;
  // Distinct starts make a mix-up of the two records visible; a merge has to keep the smaller one,
  // 0.
  visited.start = 0;
  partner.start = 2;
  detail::WorkingSet ws;
  prepareGroups(ws, {visited, partner});
  snapshotGroups(ws);
  // The entries must point at each other, or the pass would leave both groups alone and decide
  // nothing.
  ws.nearest[0] = 1;
  ws.nearest[1] = 0;
  ws.strokeScale = c.strokeScale;
  ws.retiredCount = 0;
  ASSERT_TRUE(detail::resolvePairs(ws));

  // Either outcome takes one group out of play. After a retirement group 1 is visited too, but the
  // group it names is no longer active, so it stays.
  EXPECT_EQ(ws.retiredCount, 1);
  if (c.outcome == Outcome::kMerge) {
    detail::zBOX merged;
    setBox(merged, visited);
    detail::zBOX other;
    setBox(other, partner);
    merged.unionWith(other);
    EXPECT_EQ(activeFlags(ws), (std::vector<int>{1, 0}));
    EXPECT_EQ(edgesOf(ws.groups[0]), edgesOf(merged));
    EXPECT_EQ(membersOf(ws.groups[0]), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(edgesOf(ws.groups[1]), partner);
    // Merging writes no block; that happens only when a group retires.
    EXPECT_EQ(ws.blockCount, 0);
  } else {
    EXPECT_EQ(activeFlags(ws), (std::vector<int>{0, 1}));
    // With no members to join, the block is just the visited group's own scan box.
    EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{visited}));
    EXPECT_EQ(membersOf(ws.groups[0]), (std::vector<std::uint32_t>{}));
  }
}

// Boxes as (left, right, top, bottom). s/4 and s/5 truncate: s = 20 gives
// 5 and 4, s = 30 gives 7 and 6, s = 40 gives 10 and 8.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairDecision,
    ::testing::Values(
        PairCase{"CentresWithinScaleAndUprightMerge", {0, 10, 0, 40}, {19, 29, 0, 40}, 20, Outcome::kMerge},
        PairCase{
            "DxExactlyTwiceScaleFailsTheCentreTest", {0, 10, 0, 40}, {20, 30, 0, 40}, 20, Outcome::kRetire},
        PairCase{"DyJustUnderTwiceScaleMerges", {0, 10, 0, 30}, {0, 10, 39, 49}, 30, Outcome::kMerge},
        PairCase{
            "DyExactlyTwiceScaleFailsTheCentreTest", {0, 10, 0, 30}, {0, 10, 40, 50}, 30, Outcome::kRetire},
        PairCase{"VisitedExtentBelowQuarterMerges", {0, 9, 0, 9}, {100, 150, 0, 50}, 40, Outcome::kMerge},
        PairCase{
            "VisitedExtentExactlyQuarterIsNotSmall", {0, 10, 0, 10}, {100, 150, 0, 50}, 40, Outcome::kRetire},
        PairCase{"PartnerExtentBelowQuarterMerges", {0, 50, 0, 50}, {100, 109, 0, 9}, 40, Outcome::kMerge},
        PairCase{
            "PartnerExtentExactlyQuarterIsNotSmall", {0, 50, 0, 50}, {100, 110, 0, 10}, 40, Outcome::kRetire},
        PairCase{"GapXExactlyFifthRetires", {0, 40, 0, 100}, {44, 84, 0, 100}, 20, Outcome::kRetire},
        PairCase{"GapXBelowFifthAndUprightMerges", {0, 40, 0, 100}, {43, 83, 0, 100}, 20, Outcome::kMerge},
        PairCase{"GapYExactlyFifthRetires", {0, 30, 0, 40}, {0, 30, 44, 84}, 20, Outcome::kRetire},
        PairCase{"GapYBelowFifthAndUprightMerges", {0, 30, 0, 40}, {0, 30, 43, 83}, 20, Outcome::kMerge},
        PairCase{"CloseButNotUprightRetires", {0, 40, 0, 30}, {43, 83, 0, 30}, 20, Outcome::kRetire},
        // s below 5 makes s/5 zero: touching boxes retire.
        PairCase{"ScaleFourTouchingRetires", {0, 10, 0, 30}, {10, 20, 0, 30}, 4, Outcome::kRetire},
        PairCase{"ScaleFiveTouchingMerges", {0, 10, 0, 30}, {10, 20, 0, 30}, 5, Outcome::kMerge},
        // A 0 by 0 pair box is upright.
        PairCase{"SinglePointsAtOnePlaceMerge", {5, 5, 5, 5}, {5, 5, 5, 5}, 2, Outcome::kMerge},
        // A flat pair box is never upright; only a small extent merges it.
        PairCase{"FlatPairRetires", {0, 10, 5, 5}, {12, 22, 5, 5}, 40, Outcome::kRetire},
        PairCase{"FlatPairMergesThroughSmallExtent", {0, 10, 5, 5}, {12, 22, 5, 5}, 44, Outcome::kMerge},
        PairCase{"EqualSidesAreNotUpright", {0, 10, 0, 20}, {10, 20, 0, 20}, 40, Outcome::kRetire},
        PairCase{"OneNarrowerThanTallIsUpright", {0, 10, 0, 20}, {10, 19, 0, 20}, 40, Outcome::kMerge},
        // Edges from negative coordinates can give a pair box of negative
        // width; its quotient uses the absolute sides, so it is not upright.
        PairCase{
            "ReversedPairBoxUsesAbsoluteSides", {65535, 5, 0, 40}, {65535, 10, 0, 40}, 40, Outcome::kRetire},
        PairCase{"ScaleSevenQuarterIsOne", {0, 0, 0, 0}, {100, 100, 0, 0}, 7, Outcome::kMerge},
        PairCase{"ScaleThreeQuarterIsZero", {0, 0, 0, 0}, {100, 100, 0, 0}, 3, Outcome::kRetire}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

// The scan box of group 0 has side 5, below 40/4 = 10, and would merge as small. Its record has
// side 40, and the partner's side of 10 is not below 10, so neither counts as small; the distance
// then rules out a merge.
TEST(PairResolution, TestsMeasureTheMergedBoxButTheBlockIsTheScanBox) {
  // Group 0 absorbed group 2 earlier: its record is 0..40, its scan box
  // 0..5. The extent test sees 40, not 5, so the pair retires; the block is
  // the scan box with the scan start.
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 5, 0, 5, 3}, {100, 110, 0, 10, 9}, {35, 40, 35, 40, 6}});
  snapshotGroups(ws);
  // Widened after the snapshot, so that the record and the scan box of group 0 differ. Reversing
  // the two steps would make them equal and the test would no longer tell them apart.
  setBox(ws.groups[0], {0, 40, 0, 40, 3});
  ws.groups[2].active = 0;
  ws.nearest[0] = 1;
  ws.nearest[1] = 0;
  ws.nearest[2] = 0;
  ws.strokeScale = 40;
  // Accounts for group 2, which is already out of play.
  ws.retiredCount = 1;
  giveMembers(ws.groups[0], {2});
  ASSERT_TRUE(detail::resolvePairs(ws));
  // Member 2 does not continue index 0, so it goes back into play.
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{0, 5, 0, 5, 3}}));
  EXPECT_EQ(activeFlags(ws), (std::vector<int>{0, 1, 1}));
  // Group 0 leaves and group 2 returns: 1 + 1 - 1 = 1.
  EXPECT_EQ(ws.retiredCount, 1);
}

// A group without a neighbour retires with its current box. No snapshot is taken here, as this
// path has no use for scan boxes.
TEST(PairResolution, NobodyNamedRetiresEveryActiveGroupInIndexOrder) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 10, 0, 10, 4}, {20, 30, 0, 10, 0}, {40, 50, 0, 10, 7}, {60, 70, 0, 10, 2}});
  // An inactive group must be passed over even though its entry is -1 as well, so no block 40..50
  // appears.
  ws.groups[2].active = 0;
  // -1 stands for no neighbour found; the search leaves it for the last active group, as in round
  // 6 of the five-group test below.
  for (int i = 0; i < 4; ++i) ws.nearest[i] = -1;
  // Group 1 absorbed others: its current box and start go into the block.
  setBox(ws.groups[1], {15, 35, 0, 12, 0});
  ws.retiredCount = 1;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{0, 10, 0, 10, 4}, {15, 35, 0, 12, 0}, {60, 70, 0, 10, 2}}));
  EXPECT_EQ(activeFlags(ws), (std::vector<int>{0, 0, 0, 0}));
  EXPECT_EQ(ws.retiredCount, 4);
}

// What group 1 looks like while group 0 names it: its own nearest entry and whether it is still
// active.
struct NotMutualCase {
  const char* name;
  int partnerNearest;
  int partnerActive;
  friend void PrintTo(const NotMutualCase& c, std::ostream* os) { *os << c.name; }
};

class NotMutual : public ::testing::TestWithParam<NotMutualCase> {};

// Groups 0 and 1 would merge if they were a valid pair: their union is 22 wide and 40 tall, and
// their edge sums differ by 34 - 10 = 24, below 80. Only the missing mutual link or the inactive
// partner prevents it.
TEST_P(NotMutual, LeavesTheGroupActiveAndUnchanged) {
  const NotMutualCase& c = GetParam();
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 10, 0, 40, 0}, {12, 22, 0, 40, 2}, {24, 34, 0, 40, 4}});
  snapshotGroups(ws);
  ws.nearest[0] = 1;
  ws.nearest[1] = c.partnerNearest;
  ws.nearest[2] = 0;  // names group 0, which does not name it back
  // The inactive case keeps an entry that names group 0 back, so the active flag alone has to stop
  // the merge.
  ws.groups[1].active = c.partnerActive;
  ws.strokeScale = 40;
  // The count has to agree with the active flags set above.
  ws.retiredCount = c.partnerActive == 1 ? 0 : 1;
  const int retiredBefore = ws.retiredCount;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(activeFlags(ws), (std::vector<int>{1, c.partnerActive, 1}));
  EXPECT_EQ(groupEdges(ws), (std::vector<Edges>{{0, 10, 0, 40, 0}, {12, 22, 0, 40, 2}, {24, 34, 0, 40, 4}}));
  EXPECT_EQ(ws.blockCount, 0);
  EXPECT_EQ(ws.retiredCount, retiredBefore);
}

INSTANTIATE_TEST_SUITE_P(Partners, NotMutual,
                         ::testing::Values(NotMutualCase{"PartnerNamesAThirdGroup", 2, 1},
                                           NotMutualCase{"PartnerIsInactive", 0, 0}),
                         [](const ::testing::TestParamInfo<NotMutualCase>& info) {
                           return std::string(info.param.name);
                         });

// The lists join in a fixed order: the absorber's own entries, here none, then the partner's 5 and
// 7, then the partner's index 1. Nothing is sorted at this point; that waits until retirement.
TEST(PairResolution, AbsorbingAppendsThePartnersListThenThePartner) {
  detail::WorkingSet ws;
  // Groups 2 to 7 exist only so that indices 5 and 7 are valid; they are set inactive below.
  std::vector<Edges> boxes(8, Edges{500, 510, 500, 510, 0});
  boxes[0] = {0, 10, 0, 40, 6};
  boxes[1] = {12, 22, 0, 40, 3};
  prepareGroups(ws, boxes);
  snapshotGroups(ws);
  for (int i = 2; i < 8; ++i) ws.groups[i].active = 0;
  ws.nearest[0] = 1;
  ws.nearest[1] = 0;
  giveMembers(ws.groups[1], {5, 7});
  ws.strokeScale = 40;
  ws.retiredCount = 6;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(membersOf(ws.groups[0]), (std::vector<std::uint32_t>{5, 7, 1}));
  EXPECT_EQ(ws.groups[0].memberCount, 3u);
  EXPECT_EQ(edgesOf(ws.groups[0]), (Edges{0, 22, 0, 40, 3}));  // the smaller start
  // The absorbed group keeps its record and its own list.
  EXPECT_EQ(ws.groups[1].active, 0);
  EXPECT_EQ(edgesOf(ws.groups[1]), (Edges{12, 22, 0, 40, 3}));
  EXPECT_EQ(membersOf(ws.groups[1]), (std::vector<std::uint32_t>{5, 7}));
  EXPECT_EQ(ws.retiredCount, 7);
}

// With no neighbour left, group 0 keeps everything it absorbed. The run walk would sort the list
// to 2, 4, find that 2 does not follow 0 and put group 2 back, so this path must skip the walk.
TEST(PairResolution, LoneRetirementAfterHolesKeepsTheMergedBoxAndPutsNothingBack) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 10, 0, 10, 5},
                     {300, 310, 0, 10, 2},
                     {20, 30, 0, 10, 1},
                     {400, 410, 0, 10, 3},
                     {40, 50, 0, 10, 4}});
  snapshotGroups(ws);
  // The union of groups 0, 2 and 4, with their smallest start, 1. The scan box is still 0..10 with
  // start 5, so a block taken from it would fail the check.
  setBox(ws.groups[0], {0, 50, 0, 10, 1});
  giveMembers(ws.groups[0], {4, 2});
  for (int i : {1, 2, 3, 4}) {
    // Groups 1 and 3 are out of play without being in the list of group 0, which is what leaves
    // the holes.
    ws.groups[i].active = 0;
    ws.nearest[i] = 0;
  }
  ws.nearest[0] = -1;
  ws.retiredCount = 4;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{0, 50, 0, 10, 1}}));
  EXPECT_EQ(activeFlags(ws), (std::vector<int>{0, 0, 0, 0, 0}));
  EXPECT_EQ(membersOf(ws.groups[0]), (std::vector<std::uint32_t>{4, 2}));  // not sorted, not walked
  EXPECT_EQ(ws.retiredCount, 5);
}

// A member list for group 0 and what its retirement makes of it.
struct RunWalkCase {
  const char* name;
  std::vector<std::uint32_t> members;
  // Union of the scan boxes of group 0 and the members that continue its index without a gap.
  Edges block;
  std::vector<int> active;  // after the pass
  // The list stays with the retired group, sorted in place, with repeated entries kept.
  std::vector<std::uint32_t> sortedMembers;
  friend void PrintTo(const RunWalkCase& c, std::ostream* os) { *os << c.name; }
};

class RetirementRunWalk : public ::testing::TestWithParam<RunWalkCase> {};

// For the list 1, 3, 4, member 1 follows 0 and widens the block to 0..15. Member 3 is not the
// expected 2, so it goes back into play and the walk ends; member 4 stays inactive and in no
// block. In 1, 1, 2 the second 1 is the hole, so group 1 returns although its box is already in
// the block.
TEST_P(RetirementRunWalk, JoinsTheRunAndPutsBackTheFirstAfterAHole) {
  // Group 0 retires through the tests against group 5, far to the right.
  // Groups 1..4 are absorbed members with scan boxes 10 apart.
  const RunWalkCase& c = GetParam();
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 5, 0, 5, 0},
                     {10, 15, 0, 5, 2},
                     {20, 25, 0, 5, 4},
                     {30, 35, 0, 5, 6},
                     {40, 45, 0, 5, 8},
                     {900, 905, 0, 5, 10}});
  snapshotGroups(ws);
  // The record covers all five boxes. A block shorter than this shows that it was rebuilt from
  // scan boxes.
  setBox(ws.groups[0], {0, 45, 0, 5, 0});
  giveMembers(ws.groups[0], c.members);
  for (int i = 1; i <= 4; ++i) {
    ws.groups[i].active = 0;
    ws.nearest[i] = 0;  // names a retired group, so a put-back group does nothing this pass
  }
  ws.nearest[0] = 5;
  ws.nearest[5] = 0;
  // Makes s/4 equal to 5, the side of group 5, which therefore does not count as small and cannot
  // force a merge.
  ws.strokeScale = 20;
  ws.retiredCount = 4;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{c.block}));
  EXPECT_EQ(activeFlags(ws), c.active);
  EXPECT_EQ(membersOf(ws.groups[0]), c.sortedMembers);
  // The count must match the flags: 4 + 1 = 5 when the whole run joins, 4 + 1 - 1 = 4 when a
  // member is put back.
  int inactive = 0;
  for (int flag : c.active) inactive += flag != 1 ? 1 : 0;
  EXPECT_EQ(ws.retiredCount, inactive);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, RetirementRunWalk,
    ::testing::Values(
        RunWalkCase{"WholeRunJoins", {1, 2, 3, 4}, {0, 45, 0, 5, 0}, {0, 0, 0, 0, 0, 1}, {1, 2, 3, 4}},
        RunWalkCase{"ListIsSortedFirst", {4, 2, 3, 1}, {0, 45, 0, 5, 0}, {0, 0, 0, 0, 0, 1}, {1, 2, 3, 4}},
        RunWalkCase{"HoleStopsTheRun", {1, 3, 4}, {0, 15, 0, 5, 0}, {0, 0, 0, 1, 0, 1}, {1, 3, 4}},
        RunWalkCase{"FirstEntryNotNextIndex", {2, 3}, {0, 5, 0, 5, 0}, {0, 0, 1, 0, 0, 1}, {2, 3}},
        RunWalkCase{"RepeatedIndexIsAHole", {1, 1, 2}, {0, 15, 0, 5, 0}, {0, 1, 0, 0, 0, 1}, {1, 1, 2}}),
    [](const ::testing::TestParamInfo<RunWalkCase>& info) { return std::string(info.param.name); });

TEST(PairResolution, GroupPutBackAtAHigherIndexIsVisitedInTheSamePass) {
  // Group 0 retires against group 1 and puts group 2 back; group 2 still
  // names group 3 from its last search, group 3 names it back, so the pair
  // is resolved later in the same pass: 2 absorbs 3.
  detail::WorkingSet ws;
  // Group 1 lies 470 to the right of group 0's widened box, so that pair retires. Groups 2 and 3
  // are 2 apart with an upright union, so that pair merges.
  prepareGroups(ws, {{0, 10, 0, 40, 0}, {500, 510, 0, 40, 6}, {20, 30, 0, 40, 2}, {32, 42, 0, 40, 4}});
  snapshotGroups(ws);
  setBox(ws.groups[0], {0, 30, 0, 40, 0});
  giveMembers(ws.groups[0], {2});
  ws.groups[2].active = 0;
  ws.nearest[0] = 1;
  ws.nearest[1] = 0;
  ws.nearest[2] = 3;
  ws.nearest[3] = 2;
  ws.strokeScale = 40;
  ws.retiredCount = 1;
  ASSERT_TRUE(detail::resolvePairs(ws));
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{0, 10, 0, 40, 0}}));
  EXPECT_EQ(activeFlags(ws), (std::vector<int>{0, 1, 1, 0}));
  EXPECT_EQ(edgesOf(ws.groups[2]), (Edges{20, 42, 0, 40, 2}));
  EXPECT_EQ(membersOf(ws.groups[2]), (std::vector<std::uint32_t>{3}));
  // One at the start, plus group 0, minus group 2 put back, plus group 3 absorbed: 2.
  EXPECT_EQ(ws.retiredCount, 2);
}

// The five groups of x 0-10, 12-20, 300-310, 26-34 and 44-52 at y 100-180
// with s = 123, one round at a time.
struct Round {
  std::vector<int> nearest;  // inactive groups keep their old entry
  // Flags after the round's resolution, whereas the nearest entries are those the search left
  // before it.
  std::vector<int> active;
  int retiredCount;
  std::vector<Edges> blocks;
};

// Group 0 absorbs 1, 3 and 4 in three rounds, then meets group 2 in the fourth. That union would
// be 310 wide and 80 tall, so group 0 retires and only the unbroken part of its list stays with
// it.
TEST(PairResolution, FiveGroupsRoundByRound) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 10, 100, 180, 0},
                     {12, 20, 100, 180, 2},
                     {300, 310, 100, 180, 4},
                     {26, 34, 100, 180, 6},
                     {44, 52, 100, 180, 8}});
  ws.strokeScale = 123;
  // Taken once, before the first round. A snapshot in a later round would store merged boxes and
  // spoil the block of round 4.
  snapshotGroups(ws);
  ws.retiredCount = 0;

  const Edges firstBlock{0, 20, 100, 180, 0};  // scan boxes of groups 0 and 1
  const Edges secondBlock{300, 310, 100, 180, 4};
  const Edges thirdBlock{26, 34, 100, 180, 6};
  const std::vector<Round> rounds{
      {{1, 0, 4, 1, 3}, {1, 0, 1, 1, 1}, 1, {}},
      {{3, 0, 4, 0, 3}, {1, 0, 1, 0, 1}, 2, {}},
      {{4, 0, 4, 0, 0}, {1, 0, 1, 0, 0}, 3, {}},
      // Group 0 retires; its sorted list 1, 3, 4 breaks after 1, so group 3
      // is back in play and group 4 belongs to no block.
      {{2, 0, 0, 0, 0}, {0, 0, 1, 1, 0}, 3, {firstBlock}},
      {{2, 0, 3, 2, 0}, {0, 0, 0, 1, 0}, 4, {firstBlock, secondBlock}},
      {{2, 0, 3, -1, 0}, {0, 0, 0, 0, 0}, 5, {firstBlock, secondBlock, thirdBlock}},
  };
  for (std::size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE(::testing::Message() << "round " << r + 1);
    // With five groups lastGroup is 4, so a count of at most 4 means that some group is still
    // active.
    ASSERT_LE(ws.retiredCount, ws.lastGroup);
    // The search must come before each pass, since the previous one changed boxes and flags.
    detail::findNearestNeighbours(ws);
    EXPECT_EQ(nearestEntries(ws), rounds[r].nearest);
    ASSERT_TRUE(detail::resolvePairs(ws));
    EXPECT_EQ(activeFlags(ws), rounds[r].active);
    EXPECT_EQ(ws.retiredCount, rounds[r].retiredCount);
    EXPECT_EQ(blockEdges(ws), rounds[r].blocks);
    // The record now reaches 52, yet the block written in the next round ends at 20, where the run
    // of indices breaks.
    if (r == 2) {
      EXPECT_EQ(edgesOf(ws.groups[0]), (Edges{0, 52, 100, 180, 0}));
      EXPECT_EQ(membersOf(ws.groups[0]), (std::vector<std::uint32_t>{1, 3, 4}));
    }
  }
  EXPECT_GT(ws.retiredCount, ws.lastGroup);
}

// The same groups as in the stepped test, driven by the library's own loop, have to give the same
// six rounds and the same blocks in the same order.
TEST(PairResolution, FiveGroupsThroughTheRoundLoop) {
  detail::WorkingSet ws;
  prepareGroups(ws, {{0, 10, 100, 180, 0},
                     {12, 20, 100, 180, 2},
                     {300, 310, 100, 180, 4},
                     {26, 34, 100, 180, 6},
                     {44, 52, 100, 180, 8}});
  ws.strokeScale = 123;
  ASSERT_TRUE(detail::runMergeRounds(ws));
  EXPECT_EQ(ws.rounds, 6);
  EXPECT_EQ(blockEdges(ws),
            (std::vector<Edges>{{0, 20, 100, 180, 0}, {300, 310, 100, 180, 4}, {26, 34, 100, 180, 6}}));
  // Retired and absorbed groups still hold their lists after the last round, so the release has to
  // reach every group up to lastGroup, not just active ones.
  detail::releaseMemberLists(ws);
  for (int i = 0; i <= ws.lastGroup; ++i) {
    EXPECT_EQ(ws.groups[i].members, nullptr) << "group " << i;
    EXPECT_EQ(ws.groups[i].memberCount, 0u) << "group " << i;
  }
}

}  // namespace
}  // namespace vardelo::testing
