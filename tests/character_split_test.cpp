// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// Runs ordering, statistics and the split walk on prepared blocks.
std::vector<int> splitBlocks(const std::vector<Edges>& blocks, const detail::TuningFactors& factors,
                             int capacity = detail::kSplitCharEntries) {
  detail::WorkingSet ws;
  prepareBlocks(ws, blocks);
  detail::orderBlocks(ws);
  detail::measureBlocks(ws);
  std::vector<int> room(static_cast<std::size_t>(capacity) + 4, kUntouched);
  const detail::CharacterCount counted = detail::countCharacters(ws, factors, room.data(), capacity);
  const int count = counted.written;
  // The walk counts on past a full array, and only then.
  EXPECT_TRUE(counted.total == count || (count == capacity && counted.total > count));
  for (std::size_t k = static_cast<std::size_t>(count); k < room.size(); ++k) {
    EXPECT_EQ(room[k], kUntouched) << "entry " << k << " written past the count";
  }
  room.resize(static_cast<std::size_t>(count));
  return room;
}

struct SplitCase {
  const char* name;
  std::vector<Edges> blocks;  // (left, right, top, bottom, start), already in order
  std::vector<int> atDefault;
  std::vector<int> atZero;     // factors 0.8, 0.7, 3.5
  std::vector<int> atHundred;  // factors 2.8, 2.7, 1.5
  friend void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }
};

class CharacterSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CharacterSplit, AtTheDefaultSensitivity) {
  EXPECT_EQ(splitBlocks(GetParam().blocks, detail::kDefaultFactors), GetParam().atDefault);
}

TEST_P(CharacterSplit, AtSensitivityZero) {
  EXPECT_EQ(splitBlocks(GetParam().blocks, detail::tuningFactorsFor(0)), GetParam().atZero);
}

TEST_P(CharacterSplit, AtSensitivityHundred) {
  EXPECT_EQ(splitBlocks(GetParam().blocks, detail::tuningFactorsFor(100)), GetParam().atHundred);
}

TEST_P(CharacterSplit, BothCallsRoomsGiveTheSameEntries) {
  const SplitCase& c = GetParam();
  EXPECT_EQ(splitBlocks(c.blocks, detail::kDefaultFactors, detail::kSplitChar2Entries),
            splitBlocks(c.blocks, detail::kDefaultFactors, detail::kSplitCharEntries));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, CharacterSplit,
    ::testing::Values(
        // M = 40: w 35 and h 40 within 72, ratio 0.875, g 15 not above 16.
        SplitCase{"ColumnsApartWithinAllBounds", {{0, 10, 0, 40, 0}, {25, 35, 0, 40, 5}}, {0}, {0, 5}, {0}},
        SplitCase{"GapAboveTheBound", {{0, 10, 0, 40, 0}, {27, 37, 0, 40, 5}}, {0, 5}, {0, 5}, {0}},
        // Shared columns and rows: the union; w 18 is exactly 10 x 1.8.
        SplitCase{
            "WidthExactlyAtTheProductDoesNotSplit", {{0, 10, 0, 5, 0}, {8, 18, 0, 5, 4}}, {0}, {0, 4}, {0}},
        SplitCase{"WidthAboveTheProductSplits", {{0, 10, 0, 5, 0}, {9, 19, 0, 5, 4}}, {0, 4}, {0, 4}, {0}},
        // 34 / 20 is the same double as the limit 1.7.
        SplitCase{
            "RatioExactlyAtTheLimitDoesNotSplit", {{0, 20, 0, 20, 0}, {22, 34, 0, 20, 6}}, {0}, {0, 6}, {0}},
        SplitCase{"RatioAboveTheLimitSplits", {{0, 20, 0, 20, 0}, {22, 35, 0, 20, 6}}, {0, 6}, {0, 6}, {0}},
        SplitCase{"RowsApartSplitByHeight", {{0, 10, 0, 10, 0}, {2, 8, 14, 24, 4}}, {0, 4}, {0, 4}, {0}},
        SplitCase{"TouchingSpansShareAColumn", {{0, 10, 0, 10, 0}, {10, 20, 0, 10, 4}}, {0, 4}, {0, 4}, {0}},
        // Columns apart keeps the shared rows: top 40 below bottom 30.
        SplitCase{
            "DiagonalNeighboursKeepANegativeHeight", {{0, 10, 0, 30, 0}, {12, 20, 40, 70, 3}}, {0}, {0}, {0}},
        // h = 0 is an infinite ratio, but the smaller side 0 is not above S.
        SplitCase{"FlatStrokesDoNotDivideByZero", {{0, 10, 5, 5, 0}, {11, 40, 5, 5, 2}}, {0}, {0, 2}, {0}},
        // g is 5 from the previous block; from the running box it would be 15.
        SplitCase{"GapIsTakenFromThePreviousBlock",
                  {{0, 30, 0, 10, 0}, {20, 40, 20, 30, 2}, {45, 55, 20, 30, 4}},
                  {0},
                  {0, 2, 4},
                  {0}},
        // Touching columns count as shared, so rows unite: h 19 > 18. Taken
        // as apart, the box would keep only the one shared row.
        SplitCase{"TouchingColumnsUniteTheRows", {{0, 4, 0, 10, 0}, {4, 8, 9, 19, 4}}, {0, 4}, {0, 4}, {0}},
        SplitCase{"TouchingRowsUniteTheColumns", {{0, 10, 0, 4, 0}, {9, 19, 4, 8, 4}}, {0, 4}, {0, 4}, {0}},
        // The smaller side is the signed height -20, not 20, so no split by
        // aspect although |h| is above S = 19.
        SplitCase{
            "NegativeHeightIsTheSmallerSide", {{0, 10, 0, 10, 0}, {12, 60, 30, 40, 3}}, {0}, {0, 3}, {0}},
        // S = 35 / 3 truncates to 11, and the smaller side 12 is above it.
        SplitCase{"SmallerSideAboveTheTruncatedThird",
                  {{0, 23, 0, 12, 0}, {25, 30, 0, 12, 6}},
                  {0, 6},
                  {0, 6},
                  {0}},
        SplitCase{"OneBlock", {{0, 10, 0, 10, 0}}, {0}, {0}, {0}}, SplitCase{"NoBlock", {}, {0}, {0}, {0}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(CharacterSplit, BlocksAreSortedBeforeTheWalk) {
  // Emitted out of start order: the walk runs 0, 3, 7.
  EXPECT_EQ(
      splitBlocks({{200, 210, 0, 10, 7}, {0, 10, 0, 10, 0}, {100, 110, 0, 10, 3}}, detail::kDefaultFactors),
      (std::vector<int>{0, 3, 7}));
}

TEST(CharacterSplit, AspectLimitOfSensitivity99IsBelow2_68) {
  // w 67, h 25: the ratio is the double nearest 2.68, which exceeds
  // 1.7 + 0.98 = 2.6799999999999997 but not 2.7.
  const std::vector<Edges> blocks{{0, 30, 0, 25, 0}, {37, 67, 0, 25, 5}};
  EXPECT_EQ(splitBlocks(blocks, detail::tuningFactorsFor(99)), (std::vector<int>{0, 5}));
  EXPECT_EQ(splitBlocks(blocks, detail::tuningFactorsFor(100)), (std::vector<int>{0}));
}

TEST(CharacterSplit, SplitStartsTheRunningBoxFromTheBlock) {
  // After a split at 4 the running box is block 4 alone, so the block at
  // 8 is measured against it, not against the whole line.
  EXPECT_EQ(splitBlocks({{0, 10, 0, 10, 0}, {30, 40, 0, 10, 4}, {41, 46, 0, 10, 8}}, detail::kDefaultFactors),
            (std::vector<int>{0, 4}));
}

std::vector<Edges> blocksInARow(int n) {
  std::vector<Edges> blocks;
  for (int k = 0; k < n; ++k)
    blocks.push_back({100 * k, 100 * k + 10, 0, 30, static_cast<std::uint32_t>(2 * k)});
  return blocks;
}

std::vector<int> everyOtherIndex(int n) {
  std::vector<int> entries;
  for (int k = 0; k < n; ++k) entries.push_back(2 * k);
  return entries;
}

TEST(CharacterSplit, FullRoomEndsTheWalk) {
  // 25 blocks, each a character of its own: 20 entries fit, the 20th
  // character runs to the end, and nothing is written past the room.
  EXPECT_EQ(splitBlocks(blocksInARow(25), detail::kDefaultFactors, detail::kSplitChar2Entries),
            everyOtherIndex(20));
  EXPECT_EQ(splitBlocks(blocksInARow(25), detail::kDefaultFactors), everyOtherIndex(25));
}

TEST(CharacterSplit, RoomOfOneHoldsOnlyEntryZero) {
  EXPECT_EQ(splitBlocks(blocksInARow(3), detail::kDefaultFactors, 1), (std::vector<int>{0}));
}

}  // namespace
}  // namespace vardelo::testing
