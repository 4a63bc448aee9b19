// SPDX-License-Identifier: Apache-2.0
// Put-backs must not undo the merge rounds' termination: a group retired as
// a block stands in no member list that is still walked, so it never comes
// back, every group becomes a block at most once, and the rounds end within
// a small multiple of the groups. Checked over families of generated inks
// that put groups back often.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "ink_invariants.h"
#include "robustness_inks.h"

namespace vardelo::testing {
namespace {

struct InkFamily {
  const char* name;
  std::vector<zPOINT> (*ink)(std::uint32_t seed);
};
void PrintTo(const InkFamily& family, std::ostream* os) { *os << family.name; }

class MergeRoundsBound : public ::testing::TestWithParam<InkFamily> {};

TEST_P(MergeRoundsBound, BlocksNeverOutnumberGroupsAndRoundsEnd) {
  const int thresholds[] = {0, 50, 100};
  for (std::uint32_t seed = 1; seed <= 150; ++seed) {
    const std::vector<zPOINT> ink = GetParam().ink(seed);
    for (int threshold : thresholds) {
      ASSERT_EQ(invariants::checkPipeline(ink.data(), static_cast<int>(ink.size()),
                                          detail::tuningFactorsFor(threshold)),
                "")
          << "seed " << seed << ", threshold " << threshold;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Families, MergeRoundsBound,
    ::testing::Values(
        InkFamily{"CharacterLines", [](std::uint32_t seed) { return characterLine(seed, 100); }},
        InkFamily{"DenseScatter", [](std::uint32_t seed) { return scatteredStrokes(seed, 100, 0, 300, 12); }},
        InkFamily{"SparseScatter",
                  [](std::uint32_t seed) { return scatteredStrokes(seed, 60, 0, 2000, 40); }},
        InkFamily{"CharactersWithDots",
                  [](std::uint32_t seed) { return characterWithDots(static_cast<int>(seed % 90)); }}),
    [](const ::testing::TestParamInfo<InkFamily>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
