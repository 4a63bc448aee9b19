// SPDX-License-Identifier: Apache-2.0
// Every allocation a call makes can fail. SplitChar's own array failing gives
// a null pointer and 1; any other failure (member lists, tables for ink
// beyond 100 strokes, block-table growth) gives 1 with entry 0 = 0. Nothing
// leaks (the asan preset checks leaks) and nothing faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "interface/pipeline.h"
#include "memory.h"
#include "robustness_inks.h"

namespace vardelo::testing {
namespace {

// The hook counts allocations and fails the one numbered `failAt` (from 1);
// 0 fails none. Tests run one at a time, so plain globals are enough.
int allocationsSeen = 0;
int failAt = 0;
std::vector<std::size_t> sizesSeen;

bool countAndFail(std::size_t bytes) {
  ++allocationsSeen;
  sizesSeen.push_back(bytes);
  return allocationsSeen == failAt;
}

class FailingAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSplitThreshold(50);
    detail::setAllocationFailureHook(countAndFail);
    arm(0);
  }
  void TearDown() override { detail::setAllocationFailureHook(nullptr); }
  static void arm(int n) {
    allocationsSeen = 0;
    failAt = n;
    sizesSeen.clear();
  }
};

struct FailureCase {
  const char* name;
  std::vector<zPOINT> (*ink)();
  // An allocation of this many bytes must be among those made, so the case
  // really reaches the allocation it stands for.
  std::size_t (*bytesReached)();
};
// Keeps test names in ctest short.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class EachAllocationFails : public FailingAllocations, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(EachAllocationFails, SplitCharGivesTheDecidedOutcome) {
  const std::vector<zPOINT> ink = GetParam().ink();
  const int count = static_cast<int>(ink.size());
  int* starts = nullptr;
  const int n = SplitChar(ink.data(), count, starts);
  std::free(starts);
  ASSERT_GT(n, 1) << "the ink must have something to lose";
  const int allocations = allocationsSeen;
  ASSERT_NE(std::find(sizesSeen.begin(), sizesSeen.end(), GetParam().bytesReached()), sizesSeen.end());

  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " fails");
    arm(k);
    starts = reinterpret_cast<int*>(&starts);  // must be overwritten
    EXPECT_EQ(SplitChar(ink.data(), count, starts), 1);
    if (k == 1) {
      EXPECT_EQ(starts, nullptr) << "SplitChar's own array";
    } else {
      ASSERT_NE(starts, nullptr);
      EXPECT_EQ(starts[0], 0);
    }
    std::free(starts);
  }
}

TEST_P(EachAllocationFails, SplitChar2GivesOneEntryAndWritesNoMore) {
  const std::vector<zPOINT> ink = GetParam().ink();
  const int count = static_cast<int>(ink.size());
  std::vector<int> room(20, -1);
  ASSERT_GT(SplitChar2(ink.data(), count, room.data()), 1);
  const int allocations = allocationsSeen;
  ASSERT_GE(allocations, 1);

  for (int k = 1; k <= allocations; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(allocations) + " fails");
    arm(k);
    room.assign(20, -1);
    EXPECT_EQ(SplitChar2(ink.data(), count, room.data()), 1);
    EXPECT_EQ(room[0], 0);
    EXPECT_EQ(std::count(room.begin() + 1, room.end(), -1), 19);
  }
}

// Many strokes on one spot (one group) and one far away: a cheap ink with
// more strokes than SplitChar's usual 1024 entries.
std::vector<zPOINT> stackedStrokesAndOneApart(int stacked) {
  std::vector<zPOINT> ink;
  for (int k = 0; k < stacked; ++k) {
    ink.push_back(zPOINT{100, 100, 0});
    ink.push_back(zPOINT{140, 150, '@'});
  }
  ink.push_back(zPOINT{900, 100, 0});
  ink.push_back(zPOINT{940, 150, '@'});
  return ink;
}

constexpr std::size_t kMemberListBytes = 30 * sizeof(std::uint32_t);

// The block of first member lists holds 30 entries for each of the first
// 100 groups.
std::size_t memberBlockBytes(const std::vector<zPOINT>& ink) {
  detail::WorkingSet ws;
  const detail::InkExtent extent = detail::measureInk(ink.data(), static_cast<int>(ink.size()));
  if (!ws.prepare(extent.strokeCount)) return 0;
  detail::scanPoints(ws, extent.points, extent.count);
  return static_cast<std::size_t>(std::min(ws.lastGroup + 1, 100)) * kMemberListBytes;
}

INSTANTIATE_TEST_SUITE_P(
    Inks, EachAllocationFails,
    ::testing::Values(FailureCase{"MemberListsOfALine", [] { return characterLine(3, 60); },
                                  [] { return memberBlockBytes(characterLine(3, 60)); }},
                      FailureCase{"MemberListOutgrowsThirty", [] { return characterWithDots(45); },
                                  [] { return 2 * kMemberListBytes; }},
                      FailureCase{"TablesForMoreThan100Strokes", [] { return characterLine(5, 140); },
                                  [] {
                                    return 140 *
                                           (3 * sizeof(detail::zBOX) + sizeof(double) + sizeof(std::int32_t));
                                  }},
                      FailureCase{"ArrayOfOneEntryPerStroke", [] { return stackedStrokesAndOneApart(1500); },
                                  [] { return 1501 * sizeof(int); }}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Blocks never outnumber groups, so no ink makes the block table grow; the
// growth path is tested on the working set directly.
struct GrowthCase {
  const char* name;
  int strokes;  // tables prepared for this many strokes
  int blocks;   // blocks appended
};
// Keeps test names in ctest short.
void PrintTo(const GrowthCase& c, std::ostream* os) { *os << c.name; }

class BlockTableGrowth : public FailingAllocations, public ::testing::WithParamInterface<GrowthCase> {};

void appendNumbered(detail::WorkingSet& ws, int k) {
  detail::zBOX box;
  box.left = box.top = static_cast<std::uint16_t>(k);
  box.right = box.bottom = static_cast<std::uint16_t>(k + 1);
  box.start = static_cast<std::uint32_t>(k);
  ASSERT_TRUE(ws.appendBlock(box));
}

TEST_P(BlockTableGrowth, KeepsEveryBlockWhenItGrows) {
  detail::WorkingSet ws;
  ASSERT_TRUE(ws.prepare(GetParam().strokes));
  for (int k = 0; k < GetParam().blocks; ++k) appendNumbered(ws, k);
  ASSERT_EQ(ws.blockCount, GetParam().blocks);
  for (int k = 0; k < ws.blockCount; ++k) {
    EXPECT_EQ(ws.blocks[k].start, static_cast<std::uint32_t>(k));
    EXPECT_EQ(ws.blocks[k].left, k);
    EXPECT_EQ(ws.blocks[k].bottom, k + 1);
  }
}

TEST_P(BlockTableGrowth, FailedGrowthKeepsTheTableAndLeaksNothing) {
  detail::WorkingSet ws;
  ASSERT_TRUE(ws.prepare(GetParam().strokes));
  const int capacity = ws.blockCapacity;
  for (int k = 0; k < capacity; ++k) appendNumbered(ws, k);
  arm(1);
  detail::zBOX extra;
  extra.start = 99999;
  EXPECT_FALSE(ws.appendBlock(extra));
  EXPECT_EQ(ws.blockCount, capacity);
  EXPECT_EQ(ws.blocks[capacity - 1].start, static_cast<std::uint32_t>(capacity - 1));
  arm(0);
  EXPECT_TRUE(ws.appendBlock(extra));
  EXPECT_EQ(ws.blocks[capacity].start, 99999u);
}

INSTANTIATE_TEST_SUITE_P(Tables, BlockTableGrowth,
                         ::testing::Values(GrowthCase{"InlineTable", 5, 250},
                                           GrowthCase{"HeapTable", 130, 600}),
                         [](const ::testing::TestParamInfo<GrowthCase>& info) {
                           return std::string(info.param.name);
                         });

// The tables for long ink are one request sized by the stroke count. Where
// size_t is 32 bits, some 45 million strokes would wrap that size, and a
// request that asks for less than the tables need would let the scan write
// past them; such ink must get no tables at all. Every request here is made
// to fail, so no count needs real memory.
class TableRequest : public FailingAllocations, public ::testing::WithParamInterface<int> {};

bool failEveryRequest(std::size_t bytes) {
  sizesSeen.push_back(bytes);
  return true;
}

TEST_P(TableRequest, NeverAsksForLessThanTheTablesNeed) {
  detail::setAllocationFailureHook(failEveryRequest);
  const int strokes = GetParam();
  detail::WorkingSet ws;
  EXPECT_FALSE(ws.prepare(strokes));
  const long double needed =
      static_cast<long double>(strokes) * (3 * sizeof(detail::zBOX) + sizeof(double) + sizeof(std::int32_t));
  for (std::size_t bytes : sizesSeen) EXPECT_GE(static_cast<long double>(bytes), needed);
  EXPECT_EQ(ws.groups, nullptr);
}

INSTANTIATE_TEST_SUITE_P(StrokeCounts, TableRequest,
                         ::testing::Values(101, 5000, 44739243, 50000000, INT_MAX));

}  // namespace
}  // namespace vardelo::testing
