// SPDX-License-Identifier: Apache-2.0
// Ink beyond the data model (more than 100 strokes, 20 blocks or 30 members,
// strokes starting past index 65535, coordinates outside 0 .. 2037) is
// segmented by the same rules as any other ink, without truncation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>

#include "core_fixtures.h"
#include "memory.h"

namespace vardelo::testing {
namespace {

// Vertical strokes 30 tall in rows of 15, 130 apart, the rows 200 apart, all
// within 0 .. 2037: no pair is close enough to merge, so each stroke becomes
// a block and begins a character, and n strokes give n characters at points
// 0, 2, 4, ...
std::vector<Stroke> separateColumns(int n) {
  std::vector<Stroke> strokes;
  for (int k = 0; k < n; ++k) {
    // Stroke 15 wraps to x = 0, y = 200. The largest case, 150 strokes, ends at x = 1820 and y =
    // 1830, still inside the coordinate range.
    const int x = 130 * (k % 15);
    const int y = 200 * (k / 15);
    strokes.push_back({{x, y}, {x, y + 30}});
  }
  return strokes;
}

// Each column has two points, so stroke k starts at point 2k: n = 3 gives 0, 2, 4.
std::vector<int> everyOtherIndex(int n) {
  std::vector<int> entries;
  for (int k = 0; k < n; ++k) entries.push_back(2 * k);
  return entries;
}

struct LineCase {
  const char* name;
  int strokes;
  friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class LongLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(LongLine, EveryCharacterIsFoundAndSplitChar2StopsAt20) {
  const int n = GetParam().strokes;
  const BothCalls result = runBothCalls(inkFromStrokes(separateColumns(n)));
  EXPECT_FALSE(result.splitCharNull);
  EXPECT_EQ(result.splitCharCount, n);
  EXPECT_EQ(result.splitCharEntries, everyOtherIndex(n));
  // SplitChar2 stops at the size of its fixed buffer while SplitChar reports every character. For
  // 25 strokes the calls return 25 and 20, and the last entry of SplitChar2 is 38.
  const int capped = n < detail::kSplitChar2Entries ? n : detail::kSplitChar2Entries;
  EXPECT_EQ(result.splitChar2Count, capped);
  EXPECT_EQ(result.splitChar2Entries, everyOtherIndex(capped));
  for (std::size_t k = static_cast<std::size_t>(capped); k < result.splitChar2Room.size(); ++k) {
    EXPECT_EQ(result.splitChar2Room[k], kUntouched) << "SplitChar2 wrote entry " << k;
  }
}

// Runs the stages by hand in their required order: scan, scale, merge. Each reads what the one
// before left in the working set.
TEST_P(LongLine, StagesSeeEveryStroke) {
  const int n = GetParam().strokes;
  detail::WorkingSet ws;
  scanInk(ws, inkFromStrokes(separateColumns(n)));
  EXPECT_EQ(ws.strokeCount, n);
  // lastGroup is an index, not a count, so n strokes in n separate groups give n - 1.
  EXPECT_EQ(ws.lastGroup, n - 1);
  detail::computeStrokeScale(ws);
  EXPECT_EQ(ws.strokeScale, 36);  // 30 x 1.2
  ASSERT_TRUE(detail::runMergeRounds(ws));
  // Fatal, since the loop below indexes the blocks up to n.
  ASSERT_EQ(ws.blockCount, n);
  for (int k = 0; k < n; ++k) EXPECT_EQ(ws.blocks[k].height(), 30) << "block " << k;
}

// Twenty fills SplitChar2's buffer exactly and 25 exceeds it. A hundred strokes is the most that
// is handled without heap tables, and 150 needs them.
INSTANTIATE_TEST_SUITE_P(Lines, LongLine,
                         ::testing::Values(LineCase{"Twenty", 20}, LineCase{"TwentyFiveBlocks", 25},
                                           LineCase{"HundredStrokes", 100},
                                           LineCase{"HundredFiftyStrokes", 150}),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(Limits, GroupOfMoreThan30MembersGrowsItsList) {
  // 41 columns 2 apart: each round group 0 absorbs the next, so it ends
  // with 40 members and retires alone as one block.
  std::vector<Stroke> strokes;
  // The columns have no width and lie 2 apart, so their endpoint boxes do not touch. All 41 start
  // as groups of their own and only the merge rounds join them.
  for (int k = 0; k <= 40; ++k) strokes.push_back({{2 * k, 10}, {2 * k, 100}});
  const std::vector<zPOINT> ink = inkFromStrokes(strokes);

  detail::WorkingSet ws;
  scanInk(ws, ink);
  detail::computeStrokeScale(ws);
  ASSERT_EQ(ws.lastGroup, 40);
  ASSERT_TRUE(detail::runMergeRounds(ws));
  // The list names the absorbed groups and not the owner, hence 1 to 40 without 0.
  std::vector<std::uint32_t> all;
  for (std::uint32_t k = 1; k <= 40; ++k) all.push_back(k);
  EXPECT_EQ(membersOf(ws.groups[0]), all);
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{0, 80, 10, 100, 0}}));
  // The rounds were run directly, so the test has to release the lists itself, after its last look
  // at the groups.
  detail::releaseMemberLists(ws);

  const BothCalls result = runBothCalls(ink);
  EXPECT_EQ(result.splitCharEntries, (std::vector<int>{0}));
  // Many groups merged into one block still give an array. Null is reserved for ink that is a
  // single group from the start, or for a failed allocation.
  EXPECT_FALSE(result.splitCharNull);
  EXPECT_EQ(result.splitChar2Entries, (std::vector<int>{0}));
}

TEST(Limits, StrokeStartingPast65535KeepsItsIndex) {
  std::vector<zPOINT> ink;
  // The 69999 loose points have no stroke end, so they join the point (10, 40) that follows to
  // make one stroke of 70000 points. The next stroke starts at 70000, which would become 4464 in
  // 16 bits.
  appendLoosePoints(ink, Stroke(69999, {10, 10}));
  const std::vector<zPOINT> rest = inkFromStrokes({{{10, 40}}, {{300, 10}, {300, 40}}});
  ink.insert(ink.end(), rest.begin(), rest.end());
  const BothCalls result = runBothCalls(ink);
  EXPECT_EQ(result.splitCharEntries, (std::vector<int>{0, 70000}));
  EXPECT_EQ(result.splitChar2Entries, (std::vector<int>{0, 70000}));
}

// Sizes of the requested allocations, in order. Returning false from the hook lets each one go
// ahead.
std::vector<std::size_t> allocations;
bool recordAllocation(std::size_t bytes) {
  allocations.push_back(bytes);
  return false;
}

// Single points: 1099 at one place form one group, the last far away
// another, so the ink has 1100 strokes but only two characters.
std::vector<zPOINT> manyStrokesTwoGroups(int strokes) {
  // Needs at least one stroke, because a negative count would turn into a huge size. Each stroke
  // is one point, so the last one starts at point strokes - 1.
  std::vector<Stroke> points(static_cast<std::size_t>(strokes - 1), Stroke{{10, 10}});
  points.push_back({{500, 500}});
  return inkFromStrokes(points);
}

// entries is the expected capacity of the array, not the number of characters, which is two in
// each case.
struct ArrayCase {
  const char* name;
  int strokes;
  std::size_t entries;
  friend void PrintTo(const ArrayCase& c, std::ostream* os) { *os << c.name; }
};

class SplitCharArray : public ::testing::TestWithParam<ArrayCase> {};

TEST_P(SplitCharArray, HoldsMax1024OrOneEntryPerStroke) {
  const ArrayCase& c = GetParam();
  const std::vector<zPOINT> ink = manyStrokesTwoGroups(c.strokes);
  // The record is shared by all cases, so sizes left by an earlier one must go first.
  allocations.clear();
  detail::setAllocationFailureHook(recordAllocation);
  int* starts = nullptr;
  const int count = SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
  // Removed before the fatal checks, which leave the test early and would otherwise keep the hook
  // installed.
  detail::setAllocationFailureHook(nullptr);
  ASSERT_FALSE(allocations.empty());
  // SplitChar requests its array before any tables, so the first size is the array's. With 4-byte
  // ints, 2 strokes give 4096 bytes and 1100 strokes give 4400.
  EXPECT_EQ(allocations.front(), c.entries * sizeof(int));
  ASSERT_NE(starts, nullptr);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], c.strokes - 1);
  std::free(starts);
}

INSTANTIATE_TEST_SUITE_P(Strokes, SplitCharArray,
                         ::testing::Values(ArrayCase{"FewStrokes", 2, 1024},
                                           ArrayCase{"Exactly1024", 1024, 1024},
                                           ArrayCase{"MoreThan1024", 1100, 1100}),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) {
                           return std::string(info.param.name);
                         });

int allocationsBeforeFailure = 0;
// The counter is compared before it drops. Starting at 1, the first request passes (1 <= 0 is
// false) and the second fails; starting at 0, all fail.
bool failAfterSome(std::size_t) { return allocationsBeforeFailure-- <= 0; }

TEST(Limits, TablesThatCannotBeHadGiveOneCharacter) {
  // More than 100 strokes are needed here, as smaller ink takes no tables from the heap.
  const std::vector<zPOINT> ink = inkFromStrokes(separateColumns(150));
  // SplitChar2 allocates only the tables; SplitChar its array first.
  allocationsBeforeFailure = 0;
  detail::setAllocationFailureHook(failAfterSome);
  std::vector<int> room(detail::kSplitChar2Entries + 4, kUntouched);
  const int count2 = SplitChar2(ink.data(), static_cast<int>(ink.size()), room.data());
  // One allowed request lets the array through and refuses the tables. The caller then gets a
  // valid array holding 0, unlike the null that follows when the array itself is refused.
  allocationsBeforeFailure = 1;
  int* starts = nullptr;
  const int count = SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
  detail::setAllocationFailureHook(nullptr);

  EXPECT_EQ(count2, 1);
  EXPECT_EQ(room[0], 0);
  EXPECT_EQ(room[1], kUntouched);
  EXPECT_EQ(count, 1);
  ASSERT_NE(starts, nullptr);
  EXPECT_EQ(starts[0], 0);
  std::free(starts);
}

// Picks out the doubling of a member list by its exact size, so requests of other sizes still
// succeed.
bool failMemberListGrowth(std::size_t bytes) {
  return bytes == 2 * detail::kInitialMemberCapacity * sizeof(std::uint32_t);
}

TEST(Limits, MemberListThatCannotGrowGivesOneCharacter) {
  // The 41 columns of the 30-member case, with the list's growth past 30
  // refused: one character, nothing written past entry 0, nothing leaked.
  std::vector<Stroke> strokes;
  for (int k = 0; k <= 40; ++k) strokes.push_back({{2 * k, 10}, {2 * k, 100}});
  // This far column makes the true answer two characters. Without it the result would be 1 with or
  // without the failure, and the test would show nothing.
  strokes.push_back({{900, 10}, {900, 100}});
  const std::vector<zPOINT> ink = inkFromStrokes(strokes);
  std::vector<int> room(detail::kSplitChar2Entries + 4, kUntouched);
  detail::setAllocationFailureHook(failMemberListGrowth);
  const int count = SplitChar2(ink.data(), static_cast<int>(ink.size()), room.data());
  detail::setAllocationFailureHook(nullptr);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(room[0], 0);
  EXPECT_EQ(room[1], kUntouched);
  // Without the failure the far column is a character of its own.
  EXPECT_EQ(runBothCalls(ink).splitChar2Entries, (std::vector<int>{0, 82}));
}

TEST(Limits, TableSizeThatDoesNotFitIsRefused) {
  const std::size_t perStroke = 3 * sizeof(detail::zBOX) + sizeof(double) + sizeof(std::int32_t);
  EXPECT_EQ(detail::heapTableBytes(101), 101 * perStroke);
  // The largest count whose product still fits. Dividing first and multiplying back gives the
  // expected size without overflow.
  EXPECT_EQ(detail::heapTableBytes(SIZE_MAX / perStroke), SIZE_MAX / perStroke * perStroke);
  // One stroke more would wrap around to a small size and a table too short.
  EXPECT_EQ(detail::heapTableBytes(SIZE_MAX / perStroke + 1), 0u);
  // A stroke takes more than 8 bytes, so this count overflows as well. Zero is the sign of
  // refusal.
  EXPECT_EQ(detail::heapTableBytes(SIZE_MAX / 8), 0u);
}

TEST(Limits, MemberListSizeThatDoesNotFitIsRefused) {
  EXPECT_EQ(detail::memberListBytes(30), 30 * sizeof(std::uint32_t));
  // The largest room is bound by the 32-bit capacity field, or by size_t
  // where it has 32 bits; one more would wrap to a list too short.
  const std::uint64_t largest = std::min<std::uint64_t>(UINT32_MAX, SIZE_MAX / sizeof(std::uint32_t));
  // With a 64-bit size_t the capacity field is the tighter bound, so largest is UINT32_MAX.
  EXPECT_EQ(detail::memberListBytes(largest), largest * sizeof(std::uint32_t));
  EXPECT_EQ(detail::memberListBytes(largest + 1), 0u);
  // With a 64-bit size_t the byte size of 2^40 members would fit, so only the check against the
  // capacity field can refuse it.
  EXPECT_EQ(detail::memberListBytes(std::uint64_t{1} << 40), 0u);
}

TEST(Limits, SumsBeyond16BitsStayExact) {
  // 100 strokes 2000 wide: the displacement sum 200000 would wrap in 16
  // bits and give a meaningless scale.
  std::vector<Stroke> strokes;
  for (int k = 0; k < 100; ++k) strokes.push_back({{0, 30 * k}, {2000, 30 * k}});
  detail::WorkingSet ws;
  scanInk(ws, inkFromStrokes(strokes));
  detail::computeStrokeScale(ws);
  // Cut to 16 bits the sum would be 3392 and the average 33 instead of 2000.
  EXPECT_EQ(ws.sumDx, 200000);
  EXPECT_EQ(ws.avgDx, 2000);
  // 2000 x 1.2
  EXPECT_EQ(ws.strokeScale, 2400);
}

TEST(Limits, SegmentSquaresBeyond32BitsStayExact) {
  detail::WorkingSet ws;
  scanInk(ws, inkFromStrokes({{{-32768, -32768}, {32767, 32767}}}));
  // Each square is 4294836225 and their sum needs more than 32 bits. A double holds that sum
  // exactly, so the root can be compared for equality.
  EXPECT_EQ(ws.strokeLength[0], std::sqrt(2.0 * 65535.0 * 65535.0));
  // The length is about 92680.49, held here as a whole number.
  EXPECT_EQ(ws.maxStrokeLength, 92680);
  EXPECT_EQ(ws.sumDx, 65535);
  EXPECT_EQ(ws.sumDy, 65535);
}

TEST(Limits, StrokeLongerThan2To31KeepsItsLength) {
  Stroke scribble;
  for (int k = 0; k < 40000; ++k) scribble.push_back({k % 2 == 0 ? -32768 : 32767, 0});
  detail::WorkingSet ws;
  scanInk(ws, inkFromStrokes({scribble}));
  // 39999 segments of 65535 make 2621334465, above 2^31. The 64-bit factor keeps the expected
  // product itself from overflowing int.
  EXPECT_EQ(ws.maxStrokeLength, std::int64_t{39999} * 65535);
}

struct WildInkCase {
  const char* name;
  std::vector<Stroke> strokes;
  friend void PrintTo(const WildInkCase& c, std::ostream* os) { *os << c.name; }
};

class CoordinatesOutsideTheRange : public ::testing::TestWithParam<WildInkCase> {};

// The cases carry no expected entries, so only relations are checked: equal counts, a first entry
// of 0 and no entry smaller than the one before.
TEST_P(CoordinatesOutsideTheRange, BothCallsAgreeAndEntriesAscend) {
  const BothCalls result = runBothCalls(inkFromStrokes(GetParam().strokes));
  EXPECT_EQ(result.splitCharCount, result.splitChar2Count);
  EXPECT_GE(result.splitChar2Count, 1);
  // A null array means one group, which leaves nothing to compare.
  if (!result.splitCharNull) {
    EXPECT_EQ(result.splitCharEntries, result.splitChar2Entries);
  }
  EXPECT_EQ(result.splitChar2Entries.front(), 0);
  for (std::size_t k = 1; k < result.splitChar2Entries.size(); ++k) {
    EXPECT_LE(result.splitChar2Entries[k - 1], result.splitChar2Entries[k]);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inks, CoordinatesOutsideTheRange,
    ::testing::Values(
        WildInkCase{"NegativeCoordinates",
                    {{{-10, -10}, {-30, -40}}, {{-100, 5}, {-120, 40}}, {{5, 5}, {9, 9}}}},
        WildInkCase{"CoordinatesAcrossTheSignBit", {{{-32768, 0}, {32767, 10}}, {{0, -32768}, {10, 32767}}}},
        WildInkCase{"LargeCoordinates",
                    {{{30000, 30000}, {30010, 30040}},
                     {{3000, 3000}, {3020, 3040}},
                     {{32767, 32767}},
                     {{2037, 0}, {2037, 2037}}}},
        WildInkCase{"ExtremeCorners",
                    {{{-32768, -32768}}, {{32767, 32767}}, {{-32768, 32767}}, {{32767, -32768}}}}),
    [](const ::testing::TestParamInfo<WildInkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
