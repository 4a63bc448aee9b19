// SPDX-License-Identifier: Apache-2.0
// The faster nearest-neighbour searches against the all-pairs search: each
// runs beside it on generated inks and group tables, in and beyond
// the data model, and must agree on every round's `nearest` entries and on
// everything the rounds leave behind.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "core_fixtures.h"
#include "generated_ink.h"
#include "interface/pipeline.h"
#include "memory.h"
#include "merging/searches.h"

namespace vardelo::testing {
namespace {

using bench::Random;
using detail::MergeSearch;
using detail::WorkingSet;

// What the merge runs on: ink, or group boxes and a scale set directly.
struct MergeInput {
  std::vector<zPOINT> ink;
  std::vector<Edges> boxes;
  std::int64_t strokeScale = 0;
};

using Rounds = std::vector<std::vector<std::int32_t>>;

bool recordNearest(const WorkingSet& ws, void* context) {
  auto* rounds = static_cast<Rounds*>(context);
  rounds->emplace_back(ws.nearest, ws.nearest + ws.lastGroup + 1);
  return true;
}

// Compares each round with the reference as it happens and stops the rounds
// at the first that differs, so that a search that loses a pair fails here
// instead of looping for ever.
struct LiveComparison {
  const Rounds* expected;
  std::size_t round = 0;
  bool diverged = false;
};

bool compareNearest(const WorkingSet& ws, void* context) {
  auto* live = static_cast<LiveComparison*>(context);
  const std::size_t r = live->round++;
  live->diverged =
      r >= live->expected->size() ||
      std::vector<std::int32_t>(ws.nearest, ws.nearest + ws.lastGroup + 1) != (*live->expected)[r];
  return !live->diverged;
}

// Ink runs the first half of the pipeline; group boxes set directly run the
// merge stage alone on them. True when the rounds ran to the end.
bool merge(WorkingSet& ws, const MergeInput& setup, MergeSearch search, detail::RoundObserver observer,
           void* context) {
  if (setup.boxes.empty()) {
    detail::SegmentOptions options;
    options.search = search;
    options.observer = observer;
    options.context = context;
    const detail::InkExtent extent = detail::measureInk(setup.ink.data(), static_cast<int>(setup.ink.size()));
    const detail::MergeStatus status = detail::mergeToBlocks(ws, extent, options);
    return status != detail::MergeStatus::outOfMemory && status != detail::MergeStatus::stopped;
  }
  prepareGroups(ws, setup.boxes);
  ws.strokeScale = setup.strokeScale;
  const bool done = detail::runMergeRounds(ws, search, observer, context) == detail::RoundsEnd::done;
  return done;
}

struct MergeOutcome {
  bool ok = false;
  int rounds = 0;
  int retiredCount = 0;
  std::vector<Edges> blocks;
  std::vector<Edges> groups;
  std::vector<std::int32_t> active;
};

MergeOutcome finish(WorkingSet& ws, bool ok) {
  MergeOutcome result;
  result.ok = ok;
  result.rounds = ws.rounds;
  result.retiredCount = ws.retiredCount;
  for (int b = 0; b < ws.blockCount; ++b) result.blocks.push_back(edgesOf(ws.blocks[b]));
  for (int g = 0; g <= ws.lastGroup; ++g) {
    result.groups.push_back(edgesOf(ws.groups[g]));
    result.active.push_back(ws.groups[g].active);
  }
  detail::releaseMemberLists(ws);
  return result;
}

// Each faster search, and the adaptive mix of them the entry points use.
constexpr MergeSearch kFastSearches[] = {MergeSearch::indexed, MergeSearch::incremental, MergeSearch::packed,
                                         MergeSearch::packedNarrow, MergeSearch::adaptive};

const char* nameOf(MergeSearch search) {
  switch (search) {
    case MergeSearch::indexed:
      return "indexed";
    case MergeSearch::incremental:
      return "incremental";
    case MergeSearch::packed:
      return "packed";
    case MergeSearch::packedNarrow:
      return "narrow packed";
    case MergeSearch::adaptive:
      return "adaptive";
    case MergeSearch::allPairs:
      break;
  }
  return "all pairs";
}

void expectSameRounds(const MergeInput& setup, const std::string& what) {
  Rounds expected;
  WorkingSet referenceSet;
  const bool referenceOk = merge(referenceSet, setup, MergeSearch::allPairs, recordNearest, &expected);
  const MergeOutcome reference = finish(referenceSet, referenceOk);

  for (const MergeSearch search : kFastSearches) {
    const std::string label = what + ", " + nameOf(search) + " search";
    WorkingSet fastSet;
    LiveComparison live{&expected};
    const bool fastOk = merge(fastSet, setup, search, compareNearest, &live);
    ASSERT_FALSE(live.diverged) << label << ": nearest differs in round " << live.round << " of "
                                << expected.size();
    const MergeOutcome fast = finish(fastSet, fastOk);
    ASSERT_EQ(live.round, expected.size()) << label << ": number of rounds";
    EXPECT_EQ(fast.ok, reference.ok) << label;
    EXPECT_EQ(fast.rounds, reference.rounds) << label;
    EXPECT_EQ(fast.retiredCount, reference.retiredCount) << label;
    EXPECT_EQ(fast.blocks, reference.blocks) << label;
    EXPECT_EQ(fast.groups, reference.groups) << label;
    EXPECT_EQ(fast.active, reference.active) << label;
  }
}

// Random group boxes. Coordinates from a small range make many equal
// distances; `wild` boxes use the whole 16-bit range, upside down included.
MergeInput randomBoxes(Random& random, int groups, int range, bool wild) {
  MergeInput setup;
  for (int g = 0; g < groups; ++g) {
    Edges e{};
    if (wild && random.between(0, 3) == 0) {
      e = Edges{random.between(0, 65535), random.between(0, 65535), random.between(0, 65535),
                random.between(0, 65535)};
    } else {
      const int x = random.between(0, range);
      const int y = random.between(0, range / 4);
      const int size = random.between(0, range / 10 + 1);
      e = Edges{x, x + random.between(0, size), y, y + random.between(0, size)};
    }
    e.start = static_cast<std::uint32_t>(random.between(0, 5000));
    setup.boxes.push_back(e);
  }
  const int kind = random.between(0, 4);
  setup.strokeScale = kind == 0   ? random.between(0, 6)
                      : kind == 4 ? random.between(0, 70000)
                                  : random.between(0, 300);
  return setup;
}

// Random strokes anywhere in the 16-bit plane, negative coordinates too.
MergeInput wildInk(Random& random) {
  MergeInput setup;
  const int strokes = random.between(1, 60);
  const int spread = random.between(0, 2) == 0 ? 32767 : 300;
  for (int s = 0; s < strokes; ++s) {
    const int points = random.between(1, 5);
    for (int p = 0; p < points; ++p) {
      zPOINT point;
      point.x = static_cast<std::int16_t>(random.between(-spread, spread));
      point.y = static_cast<std::int16_t>(random.between(-spread, spread));
      point.flag = p + 1 == points ? '@' : 0;
      setup.ink.push_back(point);
    }
  }
  return setup;
}

struct Family {
  const char* name;
  int cases;
  std::function<MergeInput(Random&, int)> make;
};

void PrintTo(const Family& family, std::ostream* os) { *os << family.name; }

class MergeSearchesAgree : public ::testing::TestWithParam<Family> {};

TEST_P(MergeSearchesAgree, RoundByRound) {
  const Family& family = GetParam();
  Random random(0x5eed + family.cases);
  for (int c = 0; c < family.cases; ++c) {
    const MergeInput setup = family.make(random, c);
    expectSameRounds(setup, std::string(family.name) + " case " + std::to_string(c));
    if (HasFatalFailure() || HasNonfatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Generated, MergeSearchesAgree,
    ::testing::Values(
        Family{"HandwrittenLines", 600,
               [](Random& random, int c) {
                 bench::LineShape shape;
                 shape.characters = 1 + c % 30;
                 shape.characterSize = random.between(20, 70);
                 shape.characterPitch = shape.characterSize + random.between(-10, 25);
                 return MergeInput{bench::generateLine(shape, random.next()), {}, 0};
               }},
        Family{"LongLinesBeyondTheModel", 12,
               [](Random& random, int c) {
                 return MergeInput{bench::generateLineOfStrokes(200 + 150 * c, random.next()), {}, 0};
               }},
        Family{"BoxesWithManyTies", 1500,
               [](Random& random, int c) { return randomBoxes(random, 2 + c % 60, 40, false); }},
        Family{"BoxesAcrossTheRange", 800,
               [](Random& random, int c) { return randomBoxes(random, 2 + c % 100, 2037, false); }},
        Family{"BoxesBeyondTheRange", 800,
               [](Random& random, int c) { return randomBoxes(random, 2 + c % 100, 2037, true); }},
        Family{"ClustersThatKeepGrowing", 1500,
               [](Random& random, int c) {
                 // Square spread and a large scale: mostly merges, so boxes grow in
                 // every round and pass each other's nearest by.
                 MergeInput input = randomBoxes(random, 3 + c % 40, 200, false);
                 for (Edges& e : input.boxes) {
                   e.top = random.between(0, 200);
                   e.bottom = e.top + random.between(0, 12);
                 }
                 input.strokeScale = random.between(40, 2000);
                 return input;
               }},
        Family{"ManyBoxes", 8,
               [](Random& random, int c) { return randomBoxes(random, 150 + 40 * c, 600, c % 2 == 1); }},
        Family{"InkAnywhereInThePlane", 1000, [](Random& random, int) { return wildInk(random); }},
        Family{"ConstructedWorstCases", 9,
               [](Random&, int c) {
                 const int groups = c / 3 == 0 ? 10 : c / 3 == 1 ? 60 : 150;
                 if (c % 3 == 0) return MergeInput{bench::oneMergePerRound(groups), {}, 0};
                 if (c % 3 == 1) return MergeInput{bench::equalDistances(groups), {}, 0};
                 return MergeInput{bench::putBacks(groups), {}, 0};
               }},
        // Ink that once made the rounds settle one group at a time with ties
        // everywhere, in and beyond the range of coordinates, or made every
        // search of the incremental one sweep all groups (hubs and spokes,
        // dots just beyond the range), and ink made against the indexed
        // search; sizes on both sides of the packed search's limit, and
        // large enough that the adaptive search hands over to the indexed
        // one.
        Family{"HostileFamilies", 33,
               [](Random&, int c) {
                 const int strokes = c / 11 == 0 ? 90 : c / 11 == 1 ? 250 : 600;
                 switch (c % 11) {
                   case 0:
                     return MergeInput{bench::twoFamilies(strokes, 20), {}, 0};
                   case 1:
                     return MergeInput{bench::twoFamilies(strokes, 900), {}, 0};
                   case 2:
                     return MergeInput{bench::dotsBeyondRange(strokes), {}, 0};
                   case 3:
                     return MergeInput{bench::dotsAtOnePlace(strokes, 5, 5), {}, 0};
                   case 4:
                     return MergeInput{bench::cornerAndExtremeDots(strokes), {}, 0};
                   case 5:
                     return MergeInput{bench::hubsAndSpokes(strokes), {}, 0};
                   case 6:
                     return MergeInput{bench::dotsJustBeyondRange(strokes), {}, 0};
                   case 7:
                     return MergeInput{bench::tangledHubs(strokes), {}, 0};
                   case 8:
                     return MergeInput{bench::nestedFrames(strokes), {}, 0};
                   case 9:
                     return MergeInput{bench::longBars(strokes), {}, 0};
                   default:
                     return MergeInput{bench::oneMergePerRound(strokes), {}, 0};
                 }
               }}),
    [](const ::testing::TestParamInfo<Family>& info) { return std::string(info.param.name); });

// Beyond the data model the packed search (up to 256 groups) and the
// incremental search (beyond 100) keep their state on the heap. Without that
// memory the rounds go on with the next search and still give the same
// entries.
int allocationsAsked = 0;
bool failFirstAllocation(std::size_t) { return allocationsAsked++ == 0; }

struct MemoryCase {
  const char* name;
  int strokes;
  int minGroups;  // the ink must have more groups than this
  int maxGroups;  // and at most this many
};

void PrintTo(const MemoryCase& memory, std::ostream* os) { *os << memory.name; }

class MergeSearchesAgreeWithoutMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(MergeSearchesAgreeWithoutMemory, FirstStateUnavailable) {
  const MemoryCase& c = GetParam();
  const MergeInput setup{bench::generateLineOfStrokes(c.strokes, 3), {}, 0};
  Rounds expected;
  WorkingSet referenceSet;
  ASSERT_TRUE(merge(referenceSet, setup, MergeSearch::allPairs, recordNearest, &expected));
  ASSERT_GT(referenceSet.lastGroup + 1, c.minGroups);
  ASSERT_LE(referenceSet.lastGroup + 1, c.maxGroups);
  const MergeOutcome reference = finish(referenceSet, true);

  // The tables come first, before the state the case makes fail.
  WorkingSet fastSet;
  const detail::InkExtent extent = detail::measureInk(setup.ink.data(), static_cast<int>(setup.ink.size()));
  ASSERT_TRUE(fastSet.prepare(extent.strokeCount));
  detail::scanPoints(fastSet, extent.points, extent.count);
  detail::computeStrokeScale(fastSet);
  LiveComparison live{&expected};
  allocationsAsked = 0;
  detail::setAllocationFailureHook(failFirstAllocation);
  const bool ok = detail::runMergeRounds(fastSet, MergeSearch::adaptive, compareNearest, &live) ==
                  detail::RoundsEnd::done;
  detail::setAllocationFailureHook(nullptr);
  ASSERT_FALSE(live.diverged) << "nearest differs in round " << live.round;
  EXPECT_GT(allocationsAsked, 0) << "the search state was never asked for";
  EXPECT_TRUE(ok);
  const MergeOutcome fast = finish(fastSet, ok);
  EXPECT_EQ(live.round, expected.size());
  EXPECT_EQ(fast.blocks, reference.blocks);
  EXPECT_EQ(fast.active, reference.active);
}

INSTANTIATE_TEST_SUITE_P(
    States, MergeSearchesAgreeWithoutMemory,
    ::testing::Values(MemoryCase{"PackedState", 400, 128, 256},
                      MemoryCase{"IncrementalState", 800, detail::kGroupTableSize, 100000}),
    [](const ::testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

// Without memory for the indexed search's state, the incremental search
// takes its rounds and gives the same entries.
std::size_t refusedBytes = 0;
bool refused = false;
bool failIndexedState(std::size_t bytes) {
  if (bytes != refusedBytes) return false;
  refused = true;
  return true;
}

TEST(MergeSearchesAgreeWithoutMemory, IndexedStateUnavailable) {
  const MergeInput setup{bench::hubsAndSpokes(600), {}, 0};
  Rounds expected;
  WorkingSet referenceSet;
  ASSERT_TRUE(merge(referenceSet, setup, MergeSearch::allPairs, recordNearest, &expected));
  const MergeOutcome reference = finish(referenceSet, true);
  for (const MergeSearch search : {MergeSearch::indexed, MergeSearch::adaptive}) {
    WorkingSet fastSet;
    LiveComparison live{&expected};
    refusedBytes = detail::indexedSearchBytes(static_cast<int>(reference.groups.size()));
    refused = false;
    detail::setAllocationFailureHook(failIndexedState);
    const bool ok = merge(fastSet, setup, search, compareNearest, &live);
    detail::setAllocationFailureHook(nullptr);
    ASSERT_FALSE(live.diverged) << nameOf(search) << ": nearest differs in round " << live.round;
    EXPECT_TRUE(refused) << nameOf(search) << ": the indexed state was never asked for";
    EXPECT_TRUE(ok);
    const MergeOutcome fast = finish(fastSet, ok);
    EXPECT_EQ(live.round, expected.size());
    EXPECT_EQ(fast.blocks, reference.blocks);
    EXPECT_EQ(fast.active, reference.active);
  }
}

// `count` boxes 10 wide, each 10 after the last: every search ends on a tie.
std::vector<Edges> inARow(int count) {
  std::vector<Edges> boxes;
  for (int k = 0; k < count; ++k) boxes.push_back(Edges{20 * k, 20 * k + 10, 0, 10});
  return boxes;
}

// Hand-made group tables whose merges the incremental search must follow.
struct TableCase {
  const char* name;
  std::vector<Edges> boxes;
  std::int64_t strokeScale;
};

void PrintTo(const TableCase& table, std::ostream* os) { *os << table.name; }

class MergeSearchesAgreeOnTables : public ::testing::TestWithParam<TableCase> {};

TEST_P(MergeSearchesAgreeOnTables, RoundByRound) {
  const TableCase& c = GetParam();
  expectSameRounds(MergeInput{{}, c.boxes, c.strokeScale}, c.name);
}

INSTANTIATE_TEST_SUITE_P(
    Tables, MergeSearchesAgreeOnTables,
    ::testing::Values(
        // Group 3 is put back into play in round 4 and searches with its old box.
        TableCase{"PutBackAfterAHole",
                  {{0, 10, 100, 180},
                   {12, 20, 100, 180},
                   {300, 310, 100, 180},
                   {26, 34, 100, 180},
                   {44, 52, 100, 180}},
                  123},
        // Three equal gaps: every search ends on a tie.
        TableCase{"EqualGapsInARow", {{10, 20, 10, 20}, {40, 50, 10, 20}, {70, 80, 10, 20}}, 56},
        // A far group that another's growth brings nearer than its old nearest.
        TableCase{"GrowthBringsAGroupNearer",
                  {{0, 10, 0, 100}, {14, 20, 0, 100}, {60, 70, 0, 100}, {200, 210, 0, 100}, {95, 99, 0, 100}},
                  200},
        // Two groups exactly 2037 apart never find each other.
        TableCase{"TwoGroupsAtTheBound", {{2037, 2037, 10, 20}, {0, 0, 10, 20}}, 56},
        TableCase{"TwoGroupsJustInsideTheBound", {{2037, 2037, 10, 20}, {1, 1, 10, 20}}, 56},
        // A wide box far to the left still reaches its neighbour first.
        TableCase{"WideBoxOnTheLeft", {{0, 500, 0, 10}, {600, 610, 0, 10}, {505, 506, 40, 50}}, 30},
        // Edges at the top of the 16-bit lanes, and distances from -32767
        // to 32767, which the packed search must hold exactly.
        TableCase{"EdgesUpTo32767",
                  {{0, 32767, 0, 32767},
                   {0, 32767, 0, 32767},
                   {32767, 32767, 32767, 32767},
                   {0, 0, 0, 0},
                   {32766, 32767, 100, 200},
                   {1, 2, 32760, 32767}},
                  40000},
        // One edge of 32768 and the packed search may not take the boxes.
        TableCase{
            "AnEdgeOf32768", {{0, 10, 0, 10}, {20, 30, 0, 10}, {32768, 32768, 5, 5}, {40, 50, 0, 10}}, 56},
        // Seventeen groups: the sixteen lanes of one search and one more.
        TableCase{"SeventeenInARow", inARow(17), 20}),
    [](const ::testing::TestParamInfo<TableCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
