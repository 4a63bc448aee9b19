// On ink within the data model the only heap memory a call takes is
// SplitChar's result array and, once any group absorbs a partner, one block
// that holds every group's member list. Counted through the allocation seam,
// which sees every allocation of the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core_fixtures.h"
#include "generated_ink.h"
#include "memory.h"
#include "working_set.h"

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

MergeNeeds mergeNeeds(const std::vector<zPOINT>& ink) {
  detail::WorkingSet ws;
  const detail::InkExtent extent = detail::measureInk(ink.data(), static_cast<int>(ink.size()));
  MergeNeeds needs;
  if (!ws.prepare(extent.strokeCount)) return needs;
  detail::scanPoints(ws, extent.points, extent.count);
  detail::computeStrokeScale(ws);
  ws.blockCount = 0;
  if (ws.lastGroup < 1) return needs;
  if (!detail::runMergeRounds(ws, detail::MergeSearch::allPairs)) return needs;
  bool listsFit = true;
  for (int g = 0; g <= ws.lastGroup; ++g) {
    if (ws.groups[g].members != nullptr) ++needs.memberLists;
    if (ws.groups[g].memberCount > 30) listsFit = false;
  }
  needs.withinModel = extent.strokeCount <= 100 && ws.blockCount <= 20 && listsFit;
  detail::releaseMemberLists(ws);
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
