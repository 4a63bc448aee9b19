// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "memory.h"

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

using detail::zBOX;

// Checks the box record on its own: its fresh and reset states, copying, union and extents. An
// empty box has left and top at 2037 and right and bottom at 0, so growing it by minimum and
// maximum takes over the other box's edges as long as that box's left and top are at most 2037.
// Comparisons through edgesOf include start but not the active flag or the members, which are
// therefore checked separately.
TEST(Box, FreshRecordIsTheEmptyActiveBoxWithoutMembers) {
  const zBOX box;
  EXPECT_EQ(box.left, 2037);
  EXPECT_EQ(box.right, 0);
  EXPECT_EQ(box.top, 2037);
  EXPECT_EQ(box.bottom, 0);
  EXPECT_EQ(box.active, 1);
  EXPECT_EQ(box.members, nullptr);
  EXPECT_EQ(box.memberCount, 0u);
}

// A reset box differs from a fresh one in start alone, so code that reuses a record must set start
// itself if the old value is not wanted.
TEST(Box, ResetRestoresTheEmptyStateButKeepsStart) {
  zBOX box;
  setBox(box, {5, 9, 6, 8, 77});
  box.active = 0;
  box.memberCount = 3;
  box.reset();
  EXPECT_EQ(edgesOf(box), (Edges{2037, 0, 2037, 0, 77}));
  EXPECT_EQ(box.active, 1);
  EXPECT_EQ(box.members, nullptr);
  EXPECT_EQ(box.memberCount, 0u);
}

// The copy becomes active even though its source is retired, and it gets no member list, so the
// two records do not share one array.
TEST(Box, CopyFromCarriesEdgesAndStartOnly) {
  zBOX retired;
  setBox(retired, {10, 20, 30, 40, 5});
  retired.active = 0;
  giveMembers(retired, {3, 4});

  zBOX fresh;
  fresh.copyFrom(retired);
  EXPECT_EQ(edgesOf(fresh), (Edges{10, 20, 30, 40, 5}));
  EXPECT_EQ(fresh.active, 1);
  EXPECT_EQ(fresh.members, nullptr);
  EXPECT_EQ(fresh.memberCount, 0u);
  // giveMembers took this array from the library's allocator, so it goes back through the matching
  // release function.
  detail::releaseMemory(retired.members);
}

struct UnionCase {
  const char* name;
  Edges self;
  Edges other;
  Edges expected;  // start is always self's
  friend void PrintTo(const UnionCase& c, std::ostream* os) { *os << c.name; }
};

class UnionWith : public ::testing::TestWithParam<UnionCase> {};

TEST_P(UnionWith, GrowsEachEdgeOnUnsignedValues) {
  const UnionCase& c = GetParam();
  zBOX self;
  zBOX other;
  setBox(self, c.self);
  setBox(other, c.other);
  // Both values differ from those of a fresh box, so a union that reset them or copied them from
  // the other box would show.
  self.active = 0;
  self.memberCount = 4;
  self.unionWith(other);
  EXPECT_EQ(edgesOf(self), c.expected);
  EXPECT_EQ(self.active, 0);
  EXPECT_EQ(self.memberCount, 4u);
}

constexpr Edges kEmpty{2037, 0, 2037, 0, 0};

// In the last case left is min(65535, 0) = 0 and right is max(65535, 30000) = 65535. Read as
// signed values, 65535 would be -1, which would make left -1 and right 30000.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnionWith,
    ::testing::Values(UnionCase{"WithEmptyBoxUnchanged", {10, 20, 30, 40, 3}, kEmpty, {10, 20, 30, 40, 3}},
                      UnionCase{"EmptyTakesTheOtherEdgesKeepsItsStart",
                                {2037, 0, 2037, 0, 9},
                                {10, 20, 30, 40, 3},
                                {10, 20, 30, 40, 9}},
                      UnionCase{"Overlapping", {0, 10, 0, 10, 1}, {5, 15, 5, 15, 2}, {0, 15, 0, 15, 1}},
                      UnionCase{"Apart", {100, 110, 50, 60, 1}, {0, 10, 200, 210, 2}, {0, 110, 50, 210, 1}},
                      UnionCase{"Contained", {0, 100, 0, 100, 1}, {10, 20, 10, 20, 2}, {0, 100, 0, 100, 1}},
                      // 40000 is a large positive edge, not a negative one.
                      UnionCase{"EdgeAbove32767IsLarger",
                                {10, 20, 10, 20, 1},
                                {40000, 40000, 40000, 40000, 2},
                                {10, 40000, 10, 40000, 1}},
                      // A coordinate of -1 stored in an edge reads 65535.
                      UnionCase{"StoredMinusOneIsTheLargestEdge",
                                {65535, 65535, 65535, 65535, 1},
                                {0, 30000, 0, 30000, 2},
                                {0, 65535, 0, 65535, 1}}),
    [](const ::testing::TestParamInfo<UnionCase>& info) { return std::string(info.param.name); });

struct ExtentCase {
  const char* name;
  Edges box;
  int width;
  int height;
  friend void PrintTo(const ExtentCase& c, std::ostream* os) { *os << c.name; }
};

class WidthAndHeight : public ::testing::TestWithParam<ExtentCase> {};

// The subtraction needs a type wider than the stored 16 bits, since results run from -65530 (5 -
// 65535) up to 65535. Callers must expect negative sides: an empty box gives 0 - 2037 = -2037.
TEST_P(WidthAndHeight, AreDifferencesOfZeroExtendedEdges) {
  const ExtentCase& c = GetParam();
  zBOX box;
  setBox(box, c.box);
  EXPECT_EQ(box.width(), c.width);
  EXPECT_EQ(box.height(), c.height);
}

// 33000 - 32000 is 1000 only if both edges are zero-extended; sign-extended, 33000 would read
// -32536 and the width would be -64536.
INSTANTIATE_TEST_SUITE_P(
    Cases, WidthAndHeight,
    ::testing::Values(ExtentCase{"Plain", {10, 30, 5, 45}, 20, 40},
                      ExtentCase{"EdgesAbove32767", {40000, 40010, 50000, 50025}, 10, 25},
                      ExtentCase{"SpanningTheSignBit", {32000, 33000, 0, 65535}, 1000, 65535},
                      ExtentCase{"EmptyBoxIsNegative", {2037, 0, 2037, 0}, -2037, -2037},
                      ExtentCase{"ReversedEdges", {65535, 5, 100, 40}, -65530, -60}),
    [](const ::testing::TestParamInfo<ExtentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
