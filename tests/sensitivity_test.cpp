// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <climits>
#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

using detail::TuningFactors;

struct ThresholdCase {
  const char* name;
  int threshold;
  TuningFactors expected;  // compared bit for bit
  friend void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.name; }
};

class Sensitivity : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(Sensitivity, GivesTheExactFactors) {
  const ThresholdCase& c = GetParam();
  const TuningFactors factors = detail::tuningFactorsFor(c.threshold);
  EXPECT_EQ(factors.splitSizeFactor, c.expected.splitSizeFactor);
  EXPECT_EQ(factors.splitAspectLimit, c.expected.splitAspectLimit);
  EXPECT_EQ(factors.splitGapDivisor, c.expected.splitGapDivisor);
}

TEST_P(Sensitivity, SetSplitThresholdStoresThemProcessWide) {
  const ThresholdCase& c = GetParam();
  const ScopedThreshold threshold(c.threshold);
  const TuningFactors factors = detail::processFactors();
  EXPECT_EQ(factors.splitSizeFactor, c.expected.splitSizeFactor);
  EXPECT_EQ(factors.splitAspectLimit, c.expected.splitAspectLimit);
  EXPECT_EQ(factors.splitGapDivisor, c.expected.splitGapDivisor);
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, Sensitivity,
    ::testing::Values(ThresholdCase{"Zero", 0, {0.8, 0.7, 3.5}},
                      ThresholdCase{"NegativeClampsToZero", -7, {0.8, 0.7, 3.5}},
                      ThresholdCase{"IntMinClampsToZero", INT_MIN, {0.8, 0.7, 3.5}},
                      ThresholdCase{"Default", 50, {1.8, 1.7, 2.5}},
                      ThresholdCase{"SeventyFive", 75, {2.3, 2.2, 2.0}},
                      // Each sum is rounded on its own: 1.8 + 0.98 and 1.7 + 0.98
                      // fall on these doubles, not on the ones nearest 2.78 and 2.68.
                      ThresholdCase{"NinetyNine", 99, {2.7800000000000002, 2.6799999999999997, 1.52}},
                      ThresholdCase{"Hundred", 100, {2.8, 2.7, 1.5}},
                      ThresholdCase{"ThousandClampsToHundred", 1000, {2.8, 2.7, 1.5}},
                      ThresholdCase{"IntMaxClampsToHundred", INT_MAX, {2.8, 2.7, 1.5}}),
    [](const ::testing::TestParamInfo<ThresholdCase>& info) { return std::string(info.param.name); });

TEST(Sensitivity, FactorsHoldTheirDefaultsUntilSet) {
  // Every test that sets a threshold puts 50 back, so this holds in any order.
  const TuningFactors factors = detail::processFactors();
  EXPECT_EQ(factors.splitSizeFactor, 1.8);
  EXPECT_EQ(factors.splitAspectLimit, 1.7);
  EXPECT_EQ(factors.splitGapDivisor, 2.5);
  EXPECT_EQ(detail::kDefaultFactors.splitSizeFactor, 1.8);
  EXPECT_EQ(detail::kDefaultFactors.splitAspectLimit, 1.7);
  EXPECT_EQ(detail::kDefaultFactors.splitGapDivisor, 2.5);
}

TEST(Sensitivity, LowThresholdCutsSoonerInAWholeCall) {
  // Two blocks 13 by 40, 15 apart: at the default one character; at 0 the
  // running box 41 wide exceeds 40 x 0.8 and the second block begins one.
  const std::vector<zPOINT> ink = inkFromStrokes({{{0, 0}, {13, 40}}, {{28, 0}, {41, 40}}});
  {
    const BothCalls result = runBothCalls(ink);
    EXPECT_EQ(result.splitChar2Entries, (std::vector<int>{0}));
  }
  {
    const ScopedThreshold threshold(0);
    const BothCalls result = runBothCalls(ink);
    EXPECT_EQ(result.splitChar2Entries, (std::vector<int>{0, 2}));
    EXPECT_EQ(result.splitCharEntries, (std::vector<int>{0, 2}));
  }
}

}  // namespace
}  // namespace vardelo::testing
