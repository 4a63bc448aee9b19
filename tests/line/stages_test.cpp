// SPDX-License-Identifier: Apache-2.0
// The stages alone, on fixtures whose answers follow by hand from fixed
// weights (not the fitted ones, which a refit may change).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "line_fixtures.h"
#include "model_inputs.h"

namespace vardelo::line_testing {
namespace {

using line_detail::Box;

VardeloLineParams handWeights() {
  VardeloLineParams p{};
  p.squareness = 1.0;
  p.sizeFit = 1.0;
  p.smallFit = 1.0;
  p.widthFit = 0.0;
  p.perCharacter = 0.5;
  p.cutGap = 1.0;
  p.innerGap = 1.0;
  p.spacing = 0.0;
  p.maxWidth = 1.5;
  p.overlap = 0.3;
  p.lateStroke = 0.9;
  p.percentile = 0.8;
  p.shortLine = 3.0;
  return p;
}

struct CandidateCase {
  const char* name;
  std::vector<Box> strokes;
  double size;
  std::vector<int> before;
};

class CandidateCuts : public ::testing::TestWithParam<CandidateCase> {};

TEST_P(CandidateCuts, FindsTheCutsOfTheFixture) {
  const CandidateCase& c = GetParam();
  const auto strokes = boxes(c.strokes);
  std::vector<int> kept(strokes.size());
  for (std::size_t i = 0; i < kept.size(); ++i) kept[i] = static_cast<int>(i);
  const auto cuts = line_detail::findCandidateCuts(strokes, kept, c.size, handWeights());
  EXPECT_EQ(cuts.before, c.before);
  EXPECT_EQ(cuts.gap.size(), cuts.before.size());
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CandidateCuts,
    ::testing::Values(CandidateCase{"ApartBoxesCutBetweenEach",
                                    {{0, 10, 0, 10}, {20, 30, 0, 10}, {40, 50, 0, 10}},
                                    10,
                                    {1, 2}},
                      CandidateCase{"OverlapIsACut", {{0, 100, 0, 100}, {80, 180, 0, 100}}, 100, {1}},
                      // Overlapping writing puts true cuts here: the costs weigh them.
                      CandidateCase{"DeepOverlapIsACutToo", {{0, 100, 0, 100}, {40, 140, 0, 100}}, 100, {1}},
                      // A stroke reaching back over the line hides no cut before it.
                      CandidateCase{"StrokeReachingBackHidesNoCut",
                                    {{0, 10, 0, 10}, {20, 30, 0, 10}, {40, 50, 0, 10}, {5, 45, 0, 10}},
                                    10,
                                    {1, 2, 3}},
                      CandidateCase{"StrokesWithinACharacterAreCandidates",
                                    {{0, 100, 0, 10}, {50, 50, 0, 100}, {0, 100, 90, 100}},
                                    100,
                                    {1, 2}},
                      CandidateCase{"OneStrokeHasNoCut", {{0, 10, 0, 10}}, 10, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CandidateCuts, GapIsMeasuredToTheInkOfTheNextCharacterOnly) {
  // The third stroke lies beyond the widest character (1.5 sizes) from the
  // second, so it cannot belong to a character begun at the cut; the fourth
  // reaches back within that width and narrows the gap before stroke 2.
  const auto strokes = boxes({{0, 10, 0, 10}, {30, 40, 0, 10}, {60, 70, 0, 10}, {42, 50, 0, 10}});
  const auto cuts = line_detail::findCandidateCuts(strokes, {0, 1, 2, 3}, 10, handWeights());
  ASSERT_EQ(cuts.before, (std::vector<int>{1, 2, 3}));
  EXPECT_DOUBLE_EQ(cuts.gap[0], 2.0);
  EXPECT_DOUBLE_EQ(cuts.gap[1], 0.2);
  EXPECT_DOUBLE_EQ(cuts.gap[2], -2.8);
}

TEST(CandidateCuts, PenJumpRunsFromTheLastPenUpToTheNextPenDown) {
  auto strokes = boxes({{0, 10, 0, 10}, {30, 40, 0, 10}});
  strokes[0].endX = 10;
  strokes[1].startX = 35;
  const auto cuts = line_detail::findCandidateCuts(strokes, {0, 1}, 10, handWeights());
  ASSERT_EQ(cuts.jump.size(), 1u);
  EXPECT_DOUBLE_EQ(cuts.jump[0], 2.5);
}

TEST(CandidateCuts, GapIsInSizesAndNegativeForOverlap) {
  const auto strokes = boxes({{0, 10, 0, 10}, {30, 40, 0, 10}, {38, 50, 0, 10}});
  const auto cuts = line_detail::findCandidateCuts(strokes, {0, 1, 2}, 10, handWeights());
  ASSERT_EQ(cuts.before, (std::vector<int>{1, 2}));
  EXPECT_DOUBLE_EQ(cuts.gap[0], 2.0);
  EXPECT_DOUBLE_EQ(cuts.gap[1], -0.2);
}

struct LateCase {
  const char* name;
  std::vector<Box> strokes;
  std::vector<int> kept;
  std::vector<int> late;
};

class LateStrokes : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateStrokes, SetsAsideStrokesAddedToEarlierInk) {
  const LateCase& c = GetParam();
  const auto order = line_detail::separateLateStrokes(boxes(c.strokes), 100, handWeights());
  EXPECT_EQ(order.kept, c.kept);
  EXPECT_EQ(order.late, c.late);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, LateStrokes,
    ::testing::Values(
        LateCase{
            "DotAfterTheNextCharacter", {{0, 100, 0, 100}, {120, 220, 0, 100}, {80, 90, 0, 10}}, {0, 1}, {2}},
        LateCase{"StrokeOfTheCurrentCharacterStays",
                 {{0, 100, 0, 100}, {120, 220, 0, 100}, {125, 140, 0, 100}},
                 {0, 1, 2},
                 {}},
        // The rightmost ink is that of kept strokes only: a late stroke far
        // right of nothing cannot make the next kept stroke late.
        LateCase{
            "DotsAtTheEndOfTheLine",
            {{0, 100, 0, 100}, {120, 220, 0, 100}, {240, 340, 0, 100}, {10, 20, 0, 10}, {130, 140, 0, 10}},
            {0, 1, 2},
            {3, 4}},
        LateCase{"FirstStrokeIsNeverLate", {{500, 600, 0, 100}}, {0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct PathCase {
  const char* name;
  std::vector<Box> pieces;
  std::vector<double> gaps;  // gap before each piece; entry 0 unused
  std::vector<int> starts;
};

class BestPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(BestPath, ChoosesTheCheapestCut) {
  const PathCase& c = GetParam();
  EXPECT_EQ(line_detail::bestPath(line_detail::Pieces{c.pieces, c.gaps, {}, {}, {}}, 100, handWeights()),
            c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BestPath,
    ::testing::Values(
        PathCase{"SquarePiecesAreCharacters",
                 {{0, 100, 0, 100}, {120, 220, 0, 100}, {240, 340, 0, 100}},
                 {0, 0.2, 0.2},
                 {0, 1, 2}},
        // Halves cost 1.70 and 1.01 alone, 0.6 together (with the inner gap).
        PathCase{"HalvesOfOneCharacterJoin",
                 {{0, 30, 0, 100}, {40, 100, 0, 100}, {130, 230, 0, 100}},
                 {0, 0.1, 0.3},
                 {0, 2}},
        // The size prior is what decides: the gap inside the first pair is
        // wider than the one between the characters.
        PathCase{"SizePriorBeatsGaps",
                 {{0, 40, 0, 100}, {60, 100, 0, 100}, {105, 145, 0, 100}, {165, 205, 0, 100}},
                 {0, 0.2, 0.05, 0.2},
                 {0, 2}},
        PathCase{
            "PieceWiderThanTheLimitStandsAlone", {{0, 200, 0, 100}, {210, 260, 0, 100}}, {0, 0.1}, {0, 1}},
        // Ink reaching back over more than half a size of the ink
        // before begins no character, and the walk still leads on from
        // the cut before it, however wide the joined pieces are.
        PathCase{"ShallowOverlapIsACut", {{0, 100, 0, 100}, {100, 200, 0, 100}}, {0, -0.4}, {0, 1}},
        PathCase{"DeepOverlapIsNoCut", {{0, 100, 0, 100}, {100, 200, 0, 100}}, {0, -0.6}, {0}},
        PathCase{"PastADeepOverlapTheLineGoesOn",
                 {{0, 200, 0, 100}, {10, 30, 0, 100}, {260, 360, 0, 100}},
                 {0, -1.9, 0.6},
                 {0, 2}},
        PathCase{"OnePieceOneCharacter", {{0, 100, 0, 100}}, {0}, {0}},
        PathCase{"NoPiecesNoCharacters", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The same weights with the narrow kind of letters and digits: half as
// wide as tall, 0.7 of the size high.
VardeloLineParams narrowWeights() {
  VardeloLineParams p = handWeights();
  p.narrowKind = 0.1;
  p.narrowAspect = 0.5;
  p.narrowSize = 0.7;
  return p;
}

class NarrowKind : public ::testing::TestWithParam<PathCase> {};

TEST_P(NarrowKind, NarrowCharactersStandApartAndSquareOnesStayWhole) {
  const PathCase& c = GetParam();
  EXPECT_EQ(line_detail::bestPath(line_detail::Pieces{c.pieces, c.gaps, {}, {}, {}}, 100, narrowWeights(),
                                  line_detail::Pass{true}),
            c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, NarrowKind,
    ::testing::Values(  // 0.6 each as letters, 1.2 less the gap of 0.25, against 1.09 together
                        // (the square prior alone joins them: 2.43 against 1.09).
        PathCase{"TwoLettersAGapApart", {{0, 35, 30, 100}, {60, 95, 30, 100}}, {0, 0.25}, {0, 1}},
        // Halves of full height are too tall for letters.
        PathCase{"FullHeightHalvesStillJoin",
                 {{0, 30, 0, 100}, {40, 100, 0, 100}, {130, 230, 0, 100}},
                 {0, 0.1, 0.3},
                 {0, 2}},
        // The dot of an i over its stem: alone it is far too small for either kind.
        PathCase{"DotOfAnIJoinsItsStem",
                 {{0, 8, 40, 100}, {0, 8, 20, 28}, {33, 68, 30, 100}},
                 {0, -0.08, 0.25},
                 {0, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The narrow kind is known only where the square prior's own answer is
// narrow on the whole: in a line of letters, not in one of square
// characters with narrow halves.
TEST(BestPathTwice, KnowsTheNarrowKindInLinesOfLettersOnly) {
  VardeloLineParams params = narrowWeights();
  params.narrowPitch = 0.8;
  line_detail::LineReading read;
  // Five letters: the square prior alone joins the two closest.
  const line_detail::Pieces letters{
      {{0, 35, 30, 100}, {95, 130, 30, 100}, {155, 190, 30, 100}, {250, 285, 30, 100}, {385, 420, 30, 100}},
      {0, 0.6, 0.25, 0.6, 1.0},
      {},
      {},
      {}};
  EXPECT_EQ(line_detail::bestPath(letters, 100, handWeights()), (std::vector<int>{0, 1, 3, 4}));
  EXPECT_EQ(line_detail::bestPathTwice(letters, 100, params, read), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(read.letters);
  // Three square characters of two halves each stay three.
  const line_detail::Pieces halves{{{0, 30, 0, 100},
                                    {40, 100, 0, 100},
                                    {130, 160, 0, 100},
                                    {170, 230, 0, 100},
                                    {260, 290, 0, 100},
                                    {300, 360, 0, 100}},
                                   {0, 0.1, 0.3, 0.1, 0.3, 0.1},
                                   {},
                                   {},
                                   {}};
  EXPECT_EQ(line_detail::bestPathTwice(halves, 100, params, read), (std::vector<int>{0, 2, 4}));
  EXPECT_FALSE(read.letters);
  // Letters the square prior joins in pairs throughout: its answer is as
  // wide as the narrow kind's bound, but read as letters the line is
  // narrow, so it is one of letters.
  line_detail::Pieces pairs;
  for (int letter = 0, x = 0; letter < 8; ++letter) {
    pairs.boxes.push_back(Box{x, x + 35, 30, 100});
    pairs.gaps.push_back(letter == 0 ? 0.0 : letter % 2 == 1 ? 0.2 : 0.45);
    x += 35 + (letter % 2 == 0 ? 20 : 45);
  }
  const std::vector<int> joined = line_detail::firstAnswer(pairs, 100, params);
  EXPECT_EQ(joined, (std::vector<int>{0, 2, 4, 6}));
  EXPECT_GE(line_detail::usualPitch(joined, pairs, 100), params.narrowPitch);
  EXPECT_EQ(line_detail::bestPathTwice(pairs, 100, params, read), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_TRUE(read.letters);
}

// In a line of square characters the narrow kind is known in a run of
// letters, judged on its own, and nowhere else: a word among CJK
// characters is cut into letters, the halves about it stay joined.
TEST(BestPathTwice, KnowsTheNarrowKindInARunOfLetters) {
  VardeloLineParams params = narrowWeights();
  params.narrowPitch = 0.8;
  std::vector<Box> boxes;
  std::vector<double> gaps;
  const auto place = [&](int left, int width, int top, double gap) {
    boxes.push_back(Box{left, left + width, top, 100});
    gaps.push_back(gaps.empty() ? 0.0 : gap);
  };
  int x = 0;
  for (int c = 0; c < 3; ++c, x += 130) {  // a square character of two halves
    place(x, 30, 0, 0.3);
    place(x + 40, 60, 0, 0.1);
  }
  // A word of five letters above (two words, and the line would read as
  // one of letters as a whole).
  const int lefts[] = {0, 95, 155, 250, 385};
  const double before[] = {0.3, 0.6, 0.25, 0.6, 1.0};
  for (int letter = 0; letter < 5; ++letter) place(x + lefts[letter], 35, 30, before[letter]);
  x += 520;
  for (int c = 0; c < 3; ++c, x += 130) {
    place(x, 30, 0, 0.3);
    place(x + 40, 60, 0, 0.1);
  }
  const line_detail::Pieces line{boxes, gaps, {}, {}, {}};
  std::vector<int> expected{0, 2, 4};
  for (int letter = 0; letter < 5; ++letter) expected.push_back(6 + letter);
  for (int c = 0; c < 3; ++c) expected.push_back(11 + 2 * c);
  line_detail::LineReading read;
  params.narrowRun = 0.8;
  EXPECT_EQ(line_detail::bestPathTwice(line, 100, params, read), expected);
  // Judged as a whole the line is not narrow: the letters are joined in pairs.
  params.narrowRun = 0.0;
  EXPECT_NE(line_detail::bestPathTwice(line, 100, params, read), expected);
}

TEST(SegmentCost, FlatStrokeHasAFiniteCost) {
  const double cost = line_detail::segmentCost(Box{0, 100, 50, 50}, 0, 0, 0, 100, handWeights());
  EXPECT_TRUE(std::isfinite(cost));
  EXPECT_GT(cost, line_detail::segmentCost(Box{0, 100, 0, 100}, 0, 0, 0, 100, handWeights()));
}

struct PercentileCase {
  const char* name;
  std::vector<int> heights;
  double percentile;
  double expected;
};

class HeightPercentile : public ::testing::TestWithParam<PercentileCase> {};

TEST_P(HeightPercentile, InterpolatesBetweenRanks) {
  const PercentileCase& c = GetParam();
  EXPECT_DOUBLE_EQ(line_detail::heightPercentile(c.heights, c.percentile), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, HeightPercentile,
                         ::testing::Values(PercentileCase{"Between", {10, 20, 30, 40, 50}, 0.8, 42},
                                           PercentileCase{"Unsorted", {50, 10, 40, 30, 20}, 0.8, 42},
                                           PercentileCase{"Lowest", {30, 10, 20}, 0.0, 10},
                                           PercentileCase{"Highest", {30, 10, 20}, 1.0, 30},
                                           PercentileCase{"ClampedAboveOne", {30, 10, 20}, 7.0, 30},
                                           PercentileCase{"One", {7}, 0.8, 7},
                                           PercentileCase{"None", {}, 0.8, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EstimateSize, ShortLineUsesItsHeight) {
  const auto ink = inkFrom(twoPartCharacter(100, 100, 200));
  const auto strokes = line_detail::measureStrokes(ink.data(), static_cast<int>(ink.size()));
  EXPECT_DOUBLE_EQ(line_detail::estimateSize(ink.data(), strokes, handWeights()), 200.0);
}

TEST(EstimateSize, LongLineComesNearTheCharacterSize) {
  std::vector<std::vector<Stroke>> characters;
  // Baseline drift makes the line twice as tall as a character.
  for (int i = 0; i < 8; ++i) characters.push_back(squareCharacter(100 + 120 * i, 100 + 14 * i, 100));
  const auto ink = inkFrom(concat(characters));
  const auto strokes = line_detail::measureStrokes(ink.data(), static_cast<int>(ink.size()));
  EXPECT_NEAR(line_detail::estimateSize(ink.data(), strokes, handWeights()), 100.0, 15.0);
}

TEST(MeasureStrokes, BoxesCoverEveryPointAndTrailingPointsAreDropped) {
  std::vector<zPOINT> ink = inkFrom({{{10, 10}, {40, 5}, {20, 30}}, {{50, 50}}});
  ink.push_back(zPOINT{900, 900, 0});
  const auto strokes = line_detail::measureStrokes(ink.data(), static_cast<int>(ink.size()));
  ASSERT_EQ(strokes.size(), 2u);
  EXPECT_EQ(strokes[0].first, 0);
  EXPECT_EQ(strokes[0].last, 2);
  EXPECT_EQ((Box{strokes[0].left, strokes[0].right, strokes[0].top, strokes[0].bottom}.width()), 30);
  EXPECT_EQ(strokes[0].top, 5);
  EXPECT_EQ(strokes[0].bottom, 30);
  EXPECT_EQ(strokes[1].first, 3);
  EXPECT_EQ(strokes[1].last, 3);
}

}  // namespace
}  // namespace vardelo::line_testing

namespace vardelo::line_testing {
namespace {

using line_detail::Box;

// Halves of one character, then a character: geometry joins the halves.
const line_detail::Pieces kHalves{
    {{0, 30, 0, 100}, {40, 100, 0, 100}, {130, 230, 0, 100}}, {0, 0.1, 0.3}, {}, {}, {}};

// Weights as the second pass would read a line of square characters.
line_detail::LineReading readAs(const VardeloLineParams& weights) { return {weights, 0.0, false, false}; }

VardeloLineParams recogniserWeights() {
  VardeloLineParams p{};
  p.squareness = p.sizeFit = p.smallFit = p.cutGap = p.innerGap = 1.0;
  p.perCharacter = 0.5;
  p.maxWidth = 1.5;
  return p;
}

TEST(BestPathRecognized, ConfidentRecogniserOverrulesGeometry) {
  // Only single pieces are characters, says the recogniser.
  const auto single = [](int first, int last) { return last - first == 1 ? 1.0 : 0.0; };
  int scored = 0;
  const auto path = line_detail::bestPathRecognized(kHalves, 100, readAs(recogniserWeights()), single, 5.0,
                                                    10.0, 1.0, &scored);
  EXPECT_EQ(path, (std::vector<int>{0, 1, 2}));
  // Of the segments the width limit allows (0-1, 0-2, 1-2, 2-3), 2-3 is the
  // only one over its piece: nothing competes with it, so it is not asked.
  // A confidence is worth the width it covers, so the pair is the cheapest
  // guess and is asked first; it scores 0, and the halves are asked.
  EXPECT_EQ(scored, 3);
}

TEST(BestPathRecognized, TightMarginScoresOnlyTheBestPath) {
  std::vector<std::pair<int, int>> asked;
  const auto record = [&](int first, int last) {
    asked.emplace_back(first, last);
    return -1.0;
  };
  const auto path =
      line_detail::bestPathRecognized(kHalves, 100, readAs(recogniserWeights()), record, 5.0, 0.0, 1.0);
  EXPECT_EQ(path, (std::vector<int>{0, 2}));
  // Nothing competes with the best path at no margin: nothing to ask.
  EXPECT_TRUE(asked.empty());
}

// Lazy scoring: unscored candidates count as `expected`, and only those on
// the cheapest path so far are asked.
struct LazyCase {
  const char* name;
  double singles;  // score of a one-piece candidate
  double pairs;    // score of the two halves together
  double expected;
  std::vector<int> path;
  std::set<std::pair<int, int>> asked;
};

class LazyScoring : public ::testing::TestWithParam<LazyCase> {};

TEST_P(LazyScoring, AsksOnlyWhatTheAnswerNeeds) {
  const LazyCase& c = GetParam();
  std::vector<std::pair<int, int>> asked;
  const auto scorer = [&](int first, int last) {
    asked.emplace_back(first, last);
    return last - first == 1 ? c.singles : c.pairs;
  };
  int scored = 0;
  const auto path = line_detail::bestPathRecognized(kHalves, 100, readAs(recogniserWeights()), scorer, 5.0,
                                                    10.0, c.expected, &scored);
  EXPECT_EQ(path, c.path);
  EXPECT_EQ((std::set<std::pair<int, int>>(asked.begin(), asked.end())), c.asked);
  // Nothing is asked twice, and the count says what was asked.
  EXPECT_EQ(asked.size(), c.asked.size());
  EXPECT_EQ(scored, static_cast<int>(asked.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyScoring,
    ::testing::Values(
        // The pair covers the most width, so it is the first guess asked;
        // it scores 0, the halves are asked, score as guessed and win.
        LazyCase{"PoorPairFallsToSureHalves", 1.0, 0.0, 1.0, {0, 1, 2}, {{0, 1}, {0, 2}, {1, 2}}},
        // A pair as sure as guessed settles the cut: the halves, worth
        // less width, are never asked.
        LazyCase{"SurePairAsksNothingElse", 0.0, 1.0, 1.0, {0, 2}, {{0, 2}}},
        // Guessing 0 asks only the geometric answer's contested candidate.
        LazyCase{"NoHopeAsksOnlyTheAnswer", 1.0, 0.0, 0.0, {0, 2}, {{0, 2}}},
        // A NaN guess (say, a field a host left unset) hopes for nothing.
        LazyCase{
            "NanGuessHopesForNothing", 1.0, 0.0, std::numeric_limits<double>::quiet_NaN(), {0, 2}, {{0, 2}}},
        // No opinion is no reward: the geometric answer after both halves.
        LazyCase{"NoOpinionFallsBack", -1.0, -1.0, 1.0, {0, 2}, {{0, 1}, {1, 2}, {0, 2}}}),
    [](const ::testing::TestParamInfo<LazyCase>& info) { return std::string(info.param.name); });

TEST(BestPathRecognized, NoOpinionKeepsTheGeometricAnswer) {
  const auto none = [](int, int) { return -1.0; };
  EXPECT_EQ(line_detail::bestPathRecognized(kHalves, 100, readAs(recogniserWeights()), none, 5.0, 100.0, 1.0),
            line_detail::bestPath(kHalves, 100, recogniserWeights()));
}

TEST(BestPathRecognized, AsksABoundedNumberPerCharacterWhateverTheMarginAndHope) {
  // Pairs of halves: every piece may join either neighbour, and a scorer
  // that always disappoints the hope of 1 reopens the cut each time.
  line_detail::Pieces pieces;
  for (int k = 0; k < 200; ++k) {
    const int left = 50 * k;
    pieces.boxes.push_back(Box{left, left + 40, 0, 100});
    pieces.gaps.push_back(k == 0 ? 0.0 : 0.1);
  }
  int asked = 0;
  const auto disappointing = [&](int, int) { return 1.0 / (2.0 + asked++); };
  int scored = 0;
  const auto path = line_detail::bestPathRecognized(pieces, 100, readAs(recogniserWeights()), disappointing,
                                                    5.0, 1e9, 1.0, &scored);
  const auto geometric = line_detail::bestPath(pieces, 100, recogniserWeights());
  EXPECT_EQ(scored, asked);
  EXPECT_LE(scored, line_detail::kScoresPerCharacter * static_cast<int>(geometric.size()) + 1);
  EXPECT_FALSE(path.empty());
}

TEST(BestPath, InnerGapsOfEverySegmentAreCharged) {
  // Three pieces with the same boxes but a wide gap inside the pair (1, 2):
  // the running sums must charge it there and nowhere else, so the pair
  // that holds no gap joins.
  auto weights = handWeights();
  weights.innerGap = 10.0;
  weights.cutGap = 0.0;
  const line_detail::Pieces pieces{
      {{0, 45, 0, 100}, {55, 100, 0, 100}, {100, 145, 0, 100}, {155, 200, 0, 100}},
      {0, 0.0, 0.5, 0.0},
      {},
      {},
      {}};
  EXPECT_EQ(line_detail::bestPath(pieces, 100, weights), (std::vector<int>{0, 2}));
}

TEST(BestPath, VoicingMarkJoinsTheCharacterItWasWrittenWith) {
  struct Case {
    const char* name;
    line_detail::Pieces pieces;
    std::vector<int> path;
  };
  const Case cases[] = {
      // で written tight: its mark, written last at its top right, lies over
      // the next character. Joined to what follows, that character would
      // begin at its top left; the mark's place and order say it ends the
      // first.
      {"over the next character",
       {{{0, 90, 10, 100}, {88, 100, 0, 12}, {90, 190, 10, 100}},
        {0, -0.02, -0.1},
        {0, 0.0, 0.0},
        {{0, 10}, {88, 0}, {100, 10}},
        {}},
       {0, 2}},
      // ぶ written as tight: the mark lies above the last stroke written
      // before it (the right dot of ふ, low at the right), within the rest
      // of ふ's ink.
      {"above its character's last stroke",
       {{{0, 80, 10, 100}, {62, 80, 60, 85}, {84, 96, 15, 30}, {86, 186, 10, 100}},
        {0, -0.18, 0.04, -0.1},
        {0, 0.0, 0.0, 0.0},
        {{30, 10}, {62, 60}, {84, 15}, {86, 10}},
        {}},
       {0, 3}},
  };
  const auto square = fitted();  // as the first pass costs it: the square kind alone
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(line_detail::bestPath(c.pieces, 100, square), c.path);
  }
}

}  // namespace
}  // namespace vardelo::line_testing

namespace vardelo::line_testing {
namespace {

// The learned model is read two ways: from tables per line in the search,
// and as its inputs spread over the knots for line_train. A path must cost
// the same either way, or the tables would be fitted on other inputs than
// the search reads.
TEST(LearnedCosts, TheSearchReadsTheInputsTheFitSees) {
  // A line with air between its characters, one written densely and one of
  // two characters: each is costed with its own table.
  const std::pair<int, int> lines[] = {{115, 5}, {101, 5}, {115, 2}};
  for (const auto& [step, count] : lines) {
    SCOPED_TRACE(::testing::Message() << step << " " << count);
    std::vector<Stroke> strokes;
    for (int c = 0; c < count; ++c) {
      const auto character =
          c % 2 ? twoPartCharacter(100 + step * c, 200, 100) : squareCharacter(100 + step * c, 200, 100);
      strokes.insert(strokes.end(), character.begin(), character.end());
      // A last stroke in the middle, so that every input lies inside its knots.
      strokes.push_back(line(140 + step * c, 260, 160 + step * c, 240));
    }
    const auto ink = inkFrom(strokes);
    const auto measured = line_detail::measureStrokes(ink.data(), static_cast<int>(ink.size()));
    VardeloLineParams params;
    VardeloLineDefaults(&params);
    const line_detail::LineAnalysis a = line_detail::analyseLine(ink.data(), measured, params);
    ASSERT_GT(line_detail::lineWidth(a.pieces), line_detail::kWidestLone * a.size);
    ASSERT_FALSE(a.reading.letters);
    ASSERT_EQ(a.reading.few, count < 3);
    if (!a.reading.few) {
      ASSERT_EQ(a.reading.dense, step < 110);
    }
    const double* table = a.reading.few     ? line_detail::model::kFew
                          : a.reading.dense ? line_detail::model::kDense
                                            : line_detail::model::kFitted;
    const std::vector<int>& path = a.path;
    const int n = static_cast<int>(a.pieces.boxes.size());
    std::set<std::pair<int, int>> onPath;
    for (std::size_t c = 0; c < path.size(); ++c)
      onPath.emplace(path[c], c + 1 < path.size() ? path[c + 1] : n);
    double spread = 0.0;
    int found = 0;
    line_detail::forEachLatticeInput(a.pieces, a.size, a.reading, [&](const line_detail::SegmentInputs& in) {
      if (onPath.count({in.first, in.last}) == 0) return;
      ++found;
      for (const auto& [slot, share] : in.shares) spread += table[slot] * share;
    });
    ASSERT_EQ(found, static_cast<int>(path.size()));
    const double read = line_detail::pathTerms(a.pieces, a.size, a.reading, path).value[line_detail::kModel];
    EXPECT_NEAR(read, spread, 1e-9 * (1.0 + std::fabs(spread)));
    EXPECT_NE(read, 0.0);
    // And tools/line_report's share of each input adds up to the same.
    const std::vector<double> byInput = line_detail::pathInputs(a.pieces, a.size, a.reading, path);
    EXPECT_NEAR(std::accumulate(byInput.begin(), byInput.end(), 0.0), read, 1e-9 * (1.0 + std::fabs(read)));
  }
}

// Whether a line is written densely is read off the lower third of the
// gaps at its first answer's cuts: that answer splits characters at the
// wide gap inside them (い, 川), and their median would lie there. Six
// two-part characters, each split between its stem and its box.
TEST(ReadLine, ADenseLineStaysDenseWhereItsFirstAnswerSplitsCharacters) {
  for (const int step : {100, 115}) {
    SCOPED_TRACE(step);
    std::vector<Stroke> strokes;
    for (int c = 0; c < 6; ++c) {
      const auto character = twoPartCharacter(100 + step * c, 200, 100);
      strokes.insert(strokes.end(), character.begin(), character.end());
    }
    const auto ink = inkFrom(strokes);
    const auto measured = line_detail::measureStrokes(ink.data(), static_cast<int>(ink.size()));
    VardeloLineParams params;
    VardeloLineDefaults(&params);
    const line_detail::LineAnalysis a = line_detail::analyseLine(ink.data(), measured, params);
    ASSERT_EQ(a.pieces.boxes.size(), 36u);
    std::vector<int> halves;
    for (int c = 0; c < 6; ++c) {
      halves.push_back(6 * c);
      halves.push_back(6 * c + 2);
    }
    const line_detail::LineReading r = line_detail::readLine(halves, a.pieces, a.size, params);
    ASSERT_GE(line_detail::middleGap(halves, a.pieces.gaps), line_detail::kDenseGap);
    EXPECT_EQ(r.dense, step == 100);
    if (step == 100) {
      EXPECT_LT(r.gap, line_detail::kDenseGap);  // the gap between characters
      EXPECT_EQ(r.airyGap, line_detail::middleGap(halves, a.pieces.gaps));
    } else {
      EXPECT_TRUE(std::isnan(r.airyGap));
    }
  }
}

// A small last stroke is read as a mark by where it lies against the rest
// of its character: the mark of が at the top right corner of its ink, the
// first dot of ツ a space right of the く before it. Against the box that
// holds it, every small last stroke would lie at a corner.
TEST(LearnedCosts, AMarkIsReadAgainstTheRestOfItsCharacter) {
  struct Case {
    const char* name;
    line_detail::Box dot;
    double lowest, highest;  // what the model may read
  };
  const Case cases[] = {
      {"at the corner of its character", {54, 66, 0, 12}, 0.0, 0.1},
      {"a space right of it", {75, 85, 10, 25}, 0.18, 1.5},
  };
  using line_detail::model::kKnots;
  using line_detail::model::kOffsets;
  using line_detail::model::kOwnMark;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const line_detail::Pieces pieces{{{15, 60, 0, 100}, c.dot, {120, 200, 5, 100}},
                                     {0, 0.15, 0.3},
                                     {0, 0.0, 0.0},
                                     {{60, 0}, {c.dot.left, c.dot.top}, {120, 5}},
                                     {{60, 100}, {c.dot.right, c.dot.bottom}, {200, 100}}};
    double read = -1.0;
    line_detail::forEachLatticeInput(
        pieces, 100, line_detail::LineReading{fitted()}, [&](const line_detail::SegmentInputs& in) {
          if (in.first != 0 || in.last != 2) return;
          read = 0.0;
          for (const auto& [slot, share] : in.shares) {
            const int knot = slot - kOffsets.of[kOwnMark];
            if (knot >= 0 && knot < kKnots[kOwnMark].count)
              read += (kKnots[kOwnMark].low + knot * kKnots[kOwnMark].step) * share;
          }
        });
    EXPECT_GE(read, c.lowest);
    EXPECT_LE(read, c.highest);
  }
}

}  // namespace
}  // namespace vardelo::line_testing
