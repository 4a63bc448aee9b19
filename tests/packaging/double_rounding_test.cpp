// Split decisions that are exact ties between a block measure and a tuning
// factor. They hold only when every sum, product and quotient is rounded to
// double: x87 excess precision (32-bit x86 without SSE2) or a fused
// multiply-add flips them. The Windows builds run this under wine, 32-bit
// included.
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
    Factors, ExactTie,
    ::testing::Values(
        // 34 / 20 is the same double as the limit 1.7.
        TieCase{"AspectEqualToDefaultLimit", 50, {{0, 20, 0, 20, 0}, {22, 34, 0, 20, 6}}, {0}},
        TieCase{"AspectJustAboveDefaultLimit", 50, {{0, 20, 0, 20, 0}, {22, 35, 0, 20, 6}}, {0, 6}},
        // 10 x 1.8 is exactly 18.
        TieCase{"WidthEqualToDefaultSize", 50, {{0, 10, 0, 5, 0}, {8, 18, 0, 5, 4}}, {0}},
        // At 99 the limit is 1.7 + 0.98 = 2.6799999999999997, just below
        // 67 / 25 = 2.68: the aspect test splits. Rounded from a wider sum the
        // limit becomes 2.68 and the block stays.
        TieCase{"AspectAtThreshold99", 99, {{0, 25, 0, 25, 0}, {27, 67, 0, 25, 5}}, {0, 5}},
        // At 99 the divisor is 2.5 - 0.98 = 1.52 and 38 / 1.52 is exactly 25.
        TieCase{"GapEqualToThreshold99Limit", 99, {{0, 38, 0, 10, 0}, {63, 101, 0, 10, 5}}, {0}},
        TieCase{"GapAboveThreshold99Limit", 99, {{0, 38, 0, 10, 0}, {64, 102, 0, 10, 5}}, {0, 5}}),
    [](const ::testing::TestParamInfo<TieCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
