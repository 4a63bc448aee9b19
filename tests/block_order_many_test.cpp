// SPDX-License-Identifier: Apache-2.0
// Block order for many blocks, where a keyed sort replaces the insertion
// sort: both must give the stable order by start, with or without the
// scratch memory the keyed sort asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

#include "core_fixtures.h"
#include "generated_ink.h"
#include "memory.h"

namespace vardelo::testing {
namespace {

// Compares orderBlocks with std::stable_sort on start over pseudo-random blocks. Each case seeds
// the generator from its own block count and start range, loads the blocks into a working set, and
// reads them back after the sort. One case runs the sort while an installed hook refuses memory.
struct ManyBlocksCase {
  const char* name;
  int blocks;
  int startRange;  // small ranges give many equal starts
  bool withoutMemory;
  friend void PrintTo(const ManyBlocksCase& c, std::ostream* os) { *os << c.name; }
};

// While installed, this makes each allocation request count as failed, whatever its size.
bool failEveryAllocation(std::size_t) { return true; }

class ManyBlocksOrder : public ::testing::TestWithParam<ManyBlocksCase> {};

TEST_P(ManyBlocksOrder, MatchesAStableSortByStart) {
  const ManyBlocksCase& c = GetParam();
  bench::Random random(static_cast<std::uint64_t>(c.blocks) * 31 + static_cast<std::uint64_t>(c.startRange));
  std::vector<Edges> emitted;
  for (int b = 0; b < c.blocks; ++b) {
    const int x = random.between(0, 2000);
    // The remainders of b by 7, 5 and 11 repeat together only after 385 blocks. So in the
    // 300-block case with a single start, no two blocks agree in width, top and bottom, and a
    // swapped tie shows in the comparison.
    emitted.push_back(
        Edges{x, x + b % 7, b % 5, b % 11, static_cast<std::uint32_t>(random.between(0, c.startRange))});
  }
  std::vector<Edges> expected = emitted;
  std::stable_sort(expected.begin(), expected.end(),
                   [](const Edges& a, const Edges& b) { return a.start < b.start; });

  detail::WorkingSet ws;
  prepareBlocks(ws, emitted);
  // The hook goes in after prepareBlocks, so only the ordering runs under it, and it is removed
  // before anything else can allocate or a later case starts.
  if (c.withoutMemory) detail::setAllocationFailureHook(failEveryAllocation);
  detail::orderBlocks(ws);
  detail::setAllocationFailureHook(nullptr);
  EXPECT_EQ(blockEdges(ws), expected);
}

INSTANTIATE_TEST_SUITE_P(Blocks, ManyBlocksOrder,
                         ::testing::Values(ManyBlocksCase{"WithinTheTable", 100, 30, false},
                                           ManyBlocksCase{"JustBeyondTheTable", 101, 30, false},
                                           ManyBlocksCase{"ManyWithFewStarts", 900, 40, false},
                                           ManyBlocksCase{"ManyWithDistinctStarts", 900, 1 << 30, false},
                                           ManyBlocksCase{"ManyWithOneStart", 300, 0, false},
                                           ManyBlocksCase{"ManyWithoutScratchMemory", 400, 40, true}),
                         [](const ::testing::TestParamInfo<ManyBlocksCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace vardelo::testing
