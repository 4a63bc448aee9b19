// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// Tests two steps on the blocks of a working set: ordering them by start, and measuring their
// greatest and average sides. Each test loads hand-written boxes with prepareBlocks, runs one step
// and reads the outcome back from the working set, so a failure points at that step alone.
struct OrderCase {
  const char* name;
  std::vector<Edges> emitted;
  std::vector<Edges> ordered;
  friend void PrintTo(const OrderCase& c, std::ostream* os) { *os << c.name; }
};

class BlockOrder : public ::testing::TestWithParam<OrderCase> {};

// Edges compare all four sides as well as start, so two blocks with equal starts that changed
// places fail the test.
TEST_P(BlockOrder, SortsByStartAloneAndKeepsTiesInEmissionOrder) {
  const OrderCase& c = GetParam();
  detail::WorkingSet ws;
  prepareBlocks(ws, c.emitted);
  detail::orderBlocks(ws);
  EXPECT_EQ(blockEdges(ws), c.ordered);
}

// With starts 5, 2, 5, 2 the result is 2, 2, 5, 5, and the box at left 30 stays ahead of the one
// at 10 because it was emitted first. The large starts catch narrowing: as a signed 16-bit value
// 40000 would read -25536, and 70000 cut to 16 bits would be 4464, so either would wrongly sort
// before 30000.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockOrder,
    ::testing::Values(
        OrderCase{"ByStartNotByPosition",
                  {{100, 110, 0, 10, 7}, {0, 10, 0, 10, 0}, {50, 60, 0, 10, 3}},
                  {{0, 10, 0, 10, 0}, {50, 60, 0, 10, 3}, {100, 110, 0, 10, 7}}},
        OrderCase{"LeftmostButLatestStaysLast",
                  {{0, 5, 0, 10, 9}, {20, 30, 0, 10, 0}, {40, 50, 0, 10, 4}},
                  {{20, 30, 0, 10, 0}, {40, 50, 0, 10, 4}, {0, 5, 0, 10, 9}}},
        OrderCase{"EqualStartsKeepTheirOrder",
                  {{30, 40, 0, 10, 5}, {0, 10, 0, 10, 2}, {10, 20, 0, 10, 5}, {20, 30, 0, 10, 2}},
                  {{0, 10, 0, 10, 2}, {20, 30, 0, 10, 2}, {30, 40, 0, 10, 5}, {10, 20, 0, 10, 5}}},
        OrderCase{"StartsCompareUnsigned",
                  {{0, 10, 0, 10, 40000}, {20, 30, 0, 10, 30000}},
                  {{20, 30, 0, 10, 30000}, {0, 10, 0, 10, 40000}}},
        // Starts past 65535 keep their full value.
        OrderCase{"StartsPast65535",
                  {{0, 10, 0, 10, 70000}, {20, 30, 0, 10, 30000}},
                  {{20, 30, 0, 10, 30000}, {0, 10, 0, 10, 70000}}},
        OrderCase{"ReversedRun",
                  {{0, 1, 0, 1, 4}, {0, 2, 0, 2, 3}, {0, 3, 0, 3, 2}, {0, 4, 0, 4, 1}, {0, 5, 0, 5, 0}},
                  {{0, 5, 0, 5, 0}, {0, 4, 0, 4, 1}, {0, 3, 0, 3, 2}, {0, 2, 0, 2, 3}, {0, 1, 0, 1, 4}}},
        OrderCase{"OneBlock", {{3, 9, 4, 8, 1}}, {{3, 9, 4, 8, 1}}}, OrderCase{"NoBlock", {}, {}}),
    [](const ::testing::TestParamInfo<OrderCase>& info) { return std::string(info.param.name); });

struct StatisticsCase {
  const char* name;
  std::vector<Edges> blocks;
  int maxWidth, maxHeight, avgWidth, avgHeight;
  friend void PrintTo(const StatisticsCase& c, std::ostream* os) { *os << c.name; }
};

class BlockStatistics : public ::testing::TestWithParam<StatisticsCase> {};

// Sides do not depend on the order of the blocks, so orderBlocks is not run first, and the cases
// leave start at its default of 0.
TEST_P(BlockStatistics, MeasureGreatestAndAverageSides) {
  const StatisticsCase& c = GetParam();
  detail::WorkingSet ws;
  prepareBlocks(ws, c.blocks);
  detail::measureBlocks(ws);
  EXPECT_EQ(ws.maxBlockWidth, c.maxWidth);
  EXPECT_EQ(ws.maxBlockHeight, c.maxHeight);
  EXPECT_EQ(ws.avgBlockWidth, c.avgWidth);
  EXPECT_EQ(ws.avgBlockHeight, c.avgHeight);
}

// Averages are integer quotients of the summed sides. Widths 10 and 15 give 25 / 2 = 12; widths
// -10 and 3 give -7 / 2 = -3, where rounding down would give -4; widths -10 and -15 give -25 / 2 =
// -12. With no block there is no count to divide by, and all four results are expected to be 0.
INSTANTIATE_TEST_SUITE_P(
    Blocks, BlockStatistics,
    ::testing::Values(
        StatisticsCase{"TwoBlocksAveragesTruncate", {{0, 10, 0, 20}, {30, 45, 0, 25}}, 15, 25, 12, 22},
        StatisticsCase{"OneBlockIsItsOwnStatistics", {{5, 12, 3, 33}}, 7, 30, 7, 30},
        StatisticsCase{"EdgesAbove32767", {{40000, 40010, 50000, 50030}}, 10, 30, 10, 30},
        // Maxima start at 0; negative sides pull the average below 0,
        // truncated toward zero.
        StatisticsCase{"NegativeSides", {{10, 0, 10, 0}, {0, 3, 0, 4}}, 3, 4, -3, -3},
        StatisticsCase{"AllSidesNegativeLeaveMaximaAtZero", {{10, 0, 10, 0}, {20, 5, 20, 5}}, 0, 0, -12, -12},
        StatisticsCase{"NoBlockLeavesZeros", {}, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<StatisticsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
