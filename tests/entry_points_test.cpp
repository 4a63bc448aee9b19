#include <gtest/gtest.h>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

struct InkCase {
  const char* name;
  std::vector<Stroke> strokes;
  std::vector<int> entries;  // expected answer of both calls
  bool singleGroup;          // SplitChar hands back no array
};

class BothCallsAgree : public ::testing::TestWithParam<InkCase> {};

TEST_P(BothCallsAgree, OnEntriesCountAndArray) {
  const InkCase& c = GetParam();
  SetSplitThreshold(50);
  const BothCalls result = runBothCalls(inkFromStrokes(c.strokes));
  const int n = static_cast<int>(c.entries.size());
  EXPECT_EQ(result.splitCharCount, n);
  EXPECT_EQ(result.splitChar2Count, n);
  EXPECT_EQ(result.splitCharNull, c.singleGroup);
  if (!c.singleGroup) {
    EXPECT_EQ(result.splitCharEntries, c.entries);
  }
  EXPECT_EQ(result.splitChar2Entries, c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Inks, BothCallsAgree,
    ::testing::Values(
        InkCase{"TwoStrokesFarApart",
                {{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}},
                {0, 3},
                false},
        InkCase{"OneStroke", {{{10, 10}, {20, 20}, {30, 30}}}, {0}, true},
        InkCase{"EndpointBoxesShareAnEdge", {{{10, 10}, {30, 30}}, {{30, 10}, {50, 30}}}, {0}, true},
        InkCase{"EndpointBoxesOneApart", {{{10, 10}, {30, 30}}, {{31, 10}, {50, 30}}}, {0, 2}, false},
        InkCase{"TwoGroupsOneCharacter", {{{10, 10}, {10, 40}}, {{20, 10}, {20, 40}}}, {0}, false}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
