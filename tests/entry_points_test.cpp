// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>

#include "core_fixtures.h"
#include "memory.h"

namespace vardelo::testing {
namespace {

// Feeds the same ink to SplitChar and SplitChar2 and requires the same count and start indices
// from both, then looks into the stages behind them. The table-driven cases build points with
// inkFromStrokes and go through runBothCalls, which gathers both answers, including whether
// SplitChar gave an array and which slots SplitChar2 left alone. Two tests call detail::segment
// directly, so that the WorkingSet it fills can be read afterwards. The last two call SplitChar
// itself to pin down what happens to the caller's pointer, and one of them installs a process-wide
// allocation hook that has to be removed again.
struct InkCase {
  const char* name;
  std::vector<Stroke> strokes;
  Stroke trailing;           // points after the last '@'
  std::vector<int> entries;  // expected answer of both calls
  bool singleGroup;          // SplitChar hands back no array
  friend void PrintTo(const InkCase& c, std::ostream* os) { *os << c.name; }
};

class BothCallsAgree : public ::testing::TestWithParam<InkCase> {};

TEST_P(BothCallsAgree, OnEntriesCountAndArray) {
  const InkCase& c = GetParam();
  std::vector<zPOINT> ink = inkFromStrokes(c.strokes);
  // The loose points go in behind the strokes, so stroke indices do not move. With two strokes of
  // three points they sit at 6 and up, and the expected entries remain 0 and 3.
  appendLoosePoints(ink, c.trailing);
  const BothCalls result = runBothCalls(ink);
  const int n = static_cast<int>(c.entries.size());
  EXPECT_EQ(result.splitCharCount, n);
  EXPECT_EQ(result.splitChar2Count, n);
  EXPECT_EQ(result.splitCharNull, c.singleGroup);
  // Without an array SplitChar has no entries to compare. SplitChar2 writes to the caller's
  // buffer, so its entries are checked in both cases.
  if (!c.singleGroup) {
    EXPECT_EQ(result.splitCharEntries, c.entries);
  }
  EXPECT_EQ(result.splitChar2Entries, c.entries);
  // Slots past the answer must keep their fill value. For the entries 0 and 3 the check starts at
  // slot 2.
  for (std::size_t k = c.entries.size(); k < result.splitChar2Room.size(); ++k) {
    EXPECT_EQ(result.splitChar2Room[k], kUntouched) << "SplitChar2 wrote entry " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Inks, BothCallsAgree,
    ::testing::Values(
        InkCase{"TwoStrokesFarApart",
                {{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}},
                {},
                {0, 3},
                false},
        InkCase{"TrailingPointsChangeNothing",
                {{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}},
                {{60, 60}, {500, 10}},
                {0, 3},
                false},
        InkCase{"OneStroke", {{{10, 10}, {20, 20}, {30, 30}}}, {}, {0}, true},
        InkCase{
            "OneStrokeAndTrailingPointsFarAway", {{{10, 10}, {20, 20}, {30, 30}}}, {{900, 900}}, {0}, true},
        InkCase{"EndpointBoxesShareAnEdge", {{{10, 10}, {30, 30}}, {{30, 10}, {50, 30}}}, {}, {0}, true},
        InkCase{"EndpointBoxesOneApart", {{{10, 10}, {30, 30}}, {{31, 10}, {50, 30}}}, {}, {0, 2}, false},
        // Two groups merged into one block: a return of 1 with an array.
        InkCase{"TwoGroupsOneCharacter", {{{10, 10}, {10, 40}}, {{20, 10}, {20, 40}}}, {}, {0}, false},
        InkCase{"ThreeCharactersInARow",
                {{{10, 10}, {10, 40}}, {{100, 10}, {100, 40}}, {{190, 10}, {190, 40}}},
                {},
                {0, 2, 4},
                false},
        // No '@' at all: no stroke, no division, one character, and
        // SplitChar still hands over its array.
        InkCase{"NoStrokeEnd", {}, {{10, 10}, {20, 20}}, {0}, false},
        InkCase{"EmptyInk", {}, {}, {0}, false}),
    [](const ::testing::TestParamInfo<InkCase>& info) { return std::string(info.param.name); });

struct CountCase {
  const char* name;
  bool nullPoints;
  int count;
  friend void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }
};

class NoInk : public ::testing::TestWithParam<CountCase> {};

TEST_P(NoInk, GivesOneCharacterAndAnArray) {
  const CountCase& c = GetParam();
  const std::vector<zPOINT> ink = inkFromStrokes({{{10, 10}, {30, 30}}, {{100, 10}, {120, 30}}});
  // Only the last case passes null. The other two pass valid points, so a count of 0 or -3 alone
  // has to mark the ink as empty.
  const BothCalls result = runBothCalls(c.nullPoints ? nullptr : ink.data(), c.count);
  EXPECT_EQ(result.splitCharCount, 1);
  EXPECT_FALSE(result.splitCharNull);
  EXPECT_EQ(result.splitCharEntries, (std::vector<int>{0}));
  EXPECT_EQ(result.splitChar2Count, 1);
  EXPECT_EQ(result.splitChar2Entries, (std::vector<int>{0}));
  // Only entry 0 may be written, so the slot after it still has its fill value.
  EXPECT_EQ(result.splitChar2Room[1], kUntouched);
}

INSTANTIATE_TEST_SUITE_P(Counts, NoInk,
                         ::testing::Values(CountCase{"CountZero", false, 0},
                                           CountCase{"CountNegative", false, -3},
                                           CountCase{"NullPointsCountZero", true, 0}),
                         [](const ::testing::TestParamInfo<CountCase>& info) {
                           return std::string(info.param.name);
                         });

TEST(EntryPoints, TypicalCallThroughEveryStage) {
  // Two strokes far apart: groups at 0 and 3, scale 56, two rounds, two
  // 20 by 20 blocks, and a running box 110 wide that starts a character.
  const std::vector<zPOINT> ink =
      inkFromStrokes({{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}});
  detail::WorkingSet ws;
  int starts[detail::kSplitChar2Entries];
  const detail::Outcome outcome =
      detail::segment(ws, detail::measureInk(ink.data(), static_cast<int>(ink.size())),
                      detail::SegmentOptions{}, starts, detail::kSplitChar2Entries);
  EXPECT_FALSE(outcome.singleGroup());
  // A fatal check, because starts is uninitialised and its second entry is only set when two
  // characters are found.
  ASSERT_EQ(outcome.count, 2);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 3);
  EXPECT_EQ(groupEdges(ws), (std::vector<Edges>{{10, 30, 10, 30, 0}, {100, 120, 10, 30, 3}}));
  EXPECT_EQ(ws.strokeScale, 56);
  EXPECT_EQ(ws.rounds, 2);
  // The blocks have the same edges and start points as the groups above, so the rounds merged
  // nothing.
  EXPECT_EQ(blockEdges(ws), (std::vector<Edges>{{10, 30, 10, 30, 0}, {100, 120, 10, 30, 3}}));
  EXPECT_EQ(ws.maxBlockWidth, 20);
  EXPECT_EQ(ws.maxBlockHeight, 20);
  EXPECT_EQ(outcome.total, 2);
}

TEST(EntryPoints, SingleGroupExitRunsNoMergeRound) {
  // The second stroke starts at (15, 15), inside the first one's 10..20 box, so both fall into one
  // group.
  const std::vector<zPOINT> ink = inkFromStrokes({{{10, 10}, {20, 20}}, {{15, 15}, {40, 40}}});
  detail::WorkingSet ws;
  int starts[detail::kSplitChar2Entries];
  // A value that is no valid answer here, so that the 0 below proves the entry was written.
  starts[0] = 99;
  const detail::Outcome outcome =
      detail::segment(ws, detail::measureInk(ink.data(), static_cast<int>(ink.size())),
                      detail::SegmentOptions{}, starts, detail::kSplitChar2Entries);
  EXPECT_TRUE(outcome.singleGroup());
  EXPECT_EQ(outcome.count, 1);
  EXPECT_EQ(starts[0], 0);
  // Zero rounds and zero blocks show that the call returned before the merge stage touched the
  // working set.
  EXPECT_EQ(ws.rounds, 0);
  EXPECT_EQ(ws.blockCount, 0);
}

TEST(EntryPoints, SplitCharOverwritesThePointerItWasGiven) {
  const std::vector<zPOINT> ink =
      inkFromStrokes({{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}});
  int sentinel = 5;
  int* starts = &sentinel;
  EXPECT_EQ(SplitChar(ink.data(), static_cast<int>(ink.size()), starts), 2);
  // Fatal, because the array is freed at the end and passing the address of a local to free would
  // be undefined.
  ASSERT_NE(starts, &sentinel);
  EXPECT_EQ(sentinel, 5);
  EXPECT_EQ(starts[0], 0);
  EXPECT_EQ(starts[1], 3);
  // The array belongs to the caller, who releases it with free.
  std::free(starts);
}

TEST(EntryPoints, SplitCharWithoutItsArrayGivesNullAndOne) {
  const std::vector<zPOINT> ink =
      inkFromStrokes({{{10, 10}, {20, 20}, {30, 30}}, {{100, 10}, {110, 20}, {120, 30}}});
  // Returning true refuses the allocation, so the result array cannot be had.
  detail::setAllocationFailureHook([](std::size_t) { return true; });
  int sentinel = 5;
  int* starts = &sentinel;
  const int count = SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
  // The hook is global. It is removed before the checks so that it cannot reach into later tests.
  detail::setAllocationFailureHook(nullptr);
  EXPECT_EQ(count, 1);
  // The pointer is overwritten even on failure. Null with a return of 1 looks the same to the
  // caller as ink that forms a single group.
  EXPECT_EQ(starts, nullptr);
  EXPECT_EQ(sentinel, 5);
}

}  // namespace
}  // namespace vardelo::testing
