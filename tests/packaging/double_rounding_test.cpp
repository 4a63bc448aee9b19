// SPDX-License-Identifier: Apache-2.0
// The gap test at an exact tie with the divisor of sensitivity 99. It holds
// only when the divisor 2.5 - 0.98 and the quotient are each rounded to
// double: x87 excess precision (32-bit x86 without SSE2) flips it. The
// Windows builds run it under wine, 32-bit included, beside the size and
// aspect ties of the character split tests.
#include <gtest/gtest.h>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

struct TieCase {
  const char* name;
  int threshold;
  std::vector<Edges> blocks;
  std::vector<int> entries;
};

void PrintTo(const TieCase& c, std::ostream* os) { *os << c.name; }

class ExactTie : public ::testing::TestWithParam<TieCase> {};

TEST_P(ExactTie, DecidesAsPlainDoubles) {
  const TieCase& c = GetParam();
  detail::WorkingSet ws;
  prepareBlocks(ws, c.blocks);
  detail::measureBlocks(ws);
  std::vector<int> starts(detail::kSplitChar2Entries, -1);
  const int n = detail::splitCharacters(ws, detail::tuningFactorsFor(c.threshold), starts.data(),
                                        detail::kSplitChar2Entries);
  starts.resize(static_cast<std::size_t>(n));
  EXPECT_EQ(starts, c.entries);
}

INSTANTIATE_TEST_SUITE_P(
    GapDivisor, ExactTie,
    ::testing::Values(
        // At 99 the divisor is 2.5 - 0.98 = 1.52 and 38 / 1.52 is exactly 25.
        TieCase{"GapEqualToThreshold99Limit", 99, {{0, 38, 0, 10, 0}, {63, 101, 0, 10, 5}}, {0}},
        TieCase{"GapAboveThreshold99Limit", 99, {{0, 38, 0, 10, 0}, {64, 102, 0, 10, 5}}, {0, 5}}),
    [](const ::testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
