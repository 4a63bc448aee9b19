// SPDX-License-Identifier: Apache-2.0
// On ink within the data model the only heap memory a call takes is
// SplitChar's result array and, once any group absorbs a partner, one block
// that holds every group's member list. Counted through the allocation seam,
// which sees every allocation of the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core_fixtures.h"
#include "generated_ink.h"
#include "interface/pipeline.h"
#include "memory.h"

namespace vardelo::testing {
namespace {

int allocations = 0;

bool countAllocation(std::size_t) {
  ++allocations;
  return false;
}

class CountedAllocations : public ::testing::Test {
 protected:
  void SetUp() override {
    allocations = 0;
    detail::setAllocationFailureHook(countAllocation);
  }
  void TearDown() override { detail::setAllocationFailureHook(nullptr); }
};

// What the merge of this ink needs: the groups that own a member list when
// the rounds are over, and whether the ink stays within the data model.
struct MergeNeeds {
  int memberLists = 0;
  bool withinModel = false;
  // The one block of member lists, if any list is needed.
  int memberBlocks() const { return memberLists > 0 ? 1 : 0; }
};

// The lists as each round's pass finds them. No pass that merges can be the
// last (the absorbing group stays active), so the last round sees the lists
// as the rounds leave them.
bool noteLists(const detail::WorkingSet& ws, void* context) {
  auto* needs = static_cast<MergeNeeds*>(context);
  needs->memberLists = 0;
  needs->withinModel = true;
  for (int g = 0; g <= ws.lastGroup; ++g) {
    if (ws.groups[g].members != nullptr) ++needs->memberLists;
    if (ws.groups[g].memberCount > 30) needs->withinModel = false;
  }
  return true;
}

MergeNeeds mergeNeeds(const std::vector<zPOINT>& ink) {
  const detail::InkExtent extent = detail::measureInk(ink.data(), static_cast<int>(ink.size()));
  MergeNeeds needs;
  detail::SegmentOptions options;
  options.search = detail::MergeSearch::allPairs;
  options.observer = noteLists;
  options.context = &needs;
  detail::WorkingSet ws;
  if (detail::mergeToBlocks(ws, extent, options) != detail::MergeStatus::merged) return MergeNeeds{};
  needs.withinModel = needs.withinModel && extent.strokeCount <= 100 && ws.blockCount <= 20;
  return needs;
}

TEST_F(CountedAllocations, OnlyResultArrayAndMemberLists) {
  int checked = 0;
  for (int c = 0; c < 400 && checked < 200; ++c) {
    bench::LineShape shape;
    shape.characters = 1 + c % 12;
    const std::vector<zPOINT> ink = bench::generateLine(shape, 77 + c);
    detail::setAllocationFailureHook(nullptr);
    const MergeNeeds needs = mergeNeeds(ink);
    detail::setAllocationFailureHook(countAllocation);
    if (!needs.withinModel) continue;
    ++checked;

    allocations = 0;
    int starts2[detail::kSplitChar2Entries];
    (void)SplitChar2(ink.data(), static_cast<int>(ink.size()), starts2);
    EXPECT_EQ(allocations, needs.memberBlocks()) << "SplitChar2, line " << c;

    allocations = 0;
    int* starts = nullptr;
    (void)SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
    std::free(starts);
    EXPECT_EQ(allocations, needs.memberBlocks() + 1) << "SplitChar, line " << c;
  }
  EXPECT_GT(checked, 50) << "too few generated lines lie within the data model";
}

TEST_F(CountedAllocations, MergeAloneTakesOnlyMemberLists) {
  // The constructed worst cases, cut to the data model (a list of at most
  // 30 members): no search state on the heap.
  for (const std::vector<zPOINT>& ink :
       {bench::oneMergePerRound(31), bench::equalDistances(16), bench::putBacks(30)}) {
    detail::setAllocationFailureHook(nullptr);
    const MergeNeeds needs = mergeNeeds(ink);
    detail::setAllocationFailureHook(countAllocation);
    ASSERT_TRUE(needs.withinModel);
    allocations = 0;
    int starts2[detail::kSplitChar2Entries];
    (void)SplitChar2(ink.data(), static_cast<int>(ink.size()), starts2);
    EXPECT_EQ(allocations, needs.memberBlocks());
  }
}

}  // namespace
}  // namespace vardelo::testing
