// SPDX-License-Identifier: Apache-2.0
// Scoring, character spans and the writers of the vardelo tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "convert.h"
#include "eval.h"
#include "ink.h"
#include "metrics.h"
#include "segmentation.h"
#include "vardelo_line.h"

namespace {

using vardelo::tool::Score;

struct ScoreCase {
  const char* name;
  std::vector<std::size_t> predicted;  // the character of every stroke
  std::vector<std::size_t> truth;
  Score expected;  // lines, exact, predicted, true, correct, true chars, segmented chars
};

std::ostream& operator<<(std::ostream& out, const ScoreCase& c) { return out << c.name; }

class ScoreStrokes : public ::testing::TestWithParam<ScoreCase> {};

TEST_P(ScoreStrokes, CountsSplitsAndCharacters) {
  const ScoreCase& c = GetParam();
  EXPECT_EQ(vardelo::tool::scoreStrokes(c.predicted, c.truth), c.expected);
}

// The first six are runs of consecutive strokes, where the figures are those
// of character starts; the rest hold a stroke written late.
INSTANTIATE_TEST_SUITE_P(
    Metrics, ScoreStrokes,
    ::testing::Values(
        ScoreCase{"exact", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, {1, 1, 2, 2, 2, 3, 3}},
        // The first stroke is never counted as a split.
        ScoreCase{"single_character_both", {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 0, 0, 0, 1, 1}},
        // One extra split cuts the second true character in two.
        ScoreCase{
            "extra_split", {0, 0, 0, 1, 1, 1, 2, 2, 2}, {0, 0, 0, 1, 1, 1, 1, 1, 1}, {1, 0, 2, 1, 1, 2, 1}},
        // A missed split joins two true characters: neither is segmented.
        ScoreCase{"missed_split", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 1, 1}, {1, 0, 0, 1, 0, 2, 0}},
        // A shifted split is wrong and missed at once.
        ScoreCase{"shifted_split", {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 2, 0}},
        // The last true character ends with the ink; the first is joined to
        // the second, so only the last is segmented.
        ScoreCase{"last_character_runs_to_end",
                  {0, 0, 0, 0, 0, 1, 1},
                  {0, 0, 1, 1, 1, 2, 2},
                  {1, 0, 1, 2, 1, 3, 1}},
        // A dot (stroke 2) written after the next character began: the answer
        // that gives it back is exact.
        ScoreCase{"late_stroke_found", {0, 1, 0, 2}, {0, 1, 0, 2}, {1, 1, 2, 2, 2, 3, 3}},
        // Left as a character of its own, it is a wrong split and spoils the
        // first character only.
        ScoreCase{"late_stroke_alone", {0, 1, 2, 3}, {0, 1, 0, 2}, {1, 0, 3, 2, 2, 3, 2}},
        // Given to the character before it: both characters are wrong, though
        // every split is where a true character begins.
        ScoreCase{"late_stroke_to_the_neighbour", {0, 1, 1, 2}, {0, 1, 0, 2}, {1, 0, 2, 2, 2, 3, 1}},
        // Runs where the truth has a late stroke: the first stroke set
        // {0, 2} is no run, so only the last character is met.
        ScoreCase{"runs_against_late_truth", {0, 0, 0, 1}, {0, 1, 0, 2}, {1, 0, 1, 2, 1, 3, 1}}),
    [](const ::testing::TestParamInfo<ScoreCase>& info) { return std::string(info.param.name); });

struct PointCase {
  const char* name;
  std::vector<std::size_t> predicted;  // the character of every point
  std::vector<std::size_t> truth;
  std::int64_t rightPoints;
};

std::ostream& operator<<(std::ostream& out, const PointCase& c) { return out << c.name; }

class ScorePoints : public ::testing::TestWithParam<PointCase> {};

TEST_P(ScorePoints, CountsThePointsOfPairedCharacters) {
  const PointCase& c = GetParam();
  const Score score = vardelo::tool::scorePoints(c.predicted, c.truth);
  EXPECT_EQ(score.pointLines, 1);
  EXPECT_EQ(score.truePoints, static_cast<std::int64_t>(c.truth.size()));
  EXPECT_EQ(score.rightPoints, c.rightPoints);
  EXPECT_EQ(score.lines, 0);  // no stroke figures for such a line
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, ScorePoints,
    ::testing::Values(PointCase{"same", {0, 0, 0, 1, 1, 2}, {0, 0, 0, 1, 1, 2}, 6},
                      // The truth cuts after point 2, the answer after point 3: one point off.
                      PointCase{"cut_one_point_late", {0, 0, 0, 0, 1, 1}, {0, 0, 0, 1, 1, 1}, 5},
                      // Every point its own character: only one point of each true one pairs.
                      PointCase{"cut_everywhere", {0, 1, 2, 3, 4, 5}, {0, 0, 0, 1, 1, 1}, 2},
                      // Everything one character: only the larger true character pairs.
                      PointCase{"joined", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}, 4}),
    [](const ::testing::TestParamInfo<PointCase>& info) { return std::string(info.param.name); });

// eval takes each line by strokes or, where its truth cuts inside a stroke,
// by points, whichever segmenter cuts it.
TEST(ScoreLines, ScoresTruthThatCutsStrokesByPoints) {
  const std::string dir = std::string(VARDELO_FIXTURE_DIR) + "/ink/good/";
  std::vector<vardelo::tool::EvalLine> lines;
  for (const char* name : {"unipen_word_char.unp", "unipen_levels.unp"}) {
    lines.push_back(
        vardelo::tool::prepareLine(vardelo::ink::readInkFile(dir + name, vardelo::ink::Format::Auto)));
  }
  for (vardelo::tool::Method method : {vardelo::tool::Method::Core, vardelo::tool::Method::Line}) {
    const auto scores = vardelo::tool::scoreLines(lines, {50}, 1, {}, method);
    EXPECT_EQ(scores[0][0].lines, 0);
    EXPECT_EQ(scores[0][0].pointLines, 1);
    EXPECT_EQ(scores[0][0].truePoints, 8);
    // Whole strokes: the "i" and its dot (5 of the 8 points) at best.
    EXPECT_LE(scores[0][0].rightPoints, 5);
    EXPECT_EQ(scores[0][1].lines, 1);
    EXPECT_EQ(scores[0][1].pointLines, 0);
    EXPECT_EQ(scores[0][1].trueCharacters, 3);
  }
}

// Ink the truth leaves out (UNIPEN ink in no segment) is scored on neither
// side: what the answer does there is neither right nor wrong.
struct LeftOutCase {
  const char* name;
  std::vector<std::size_t> predicted;  // the character of every stroke
  std::vector<std::size_t> strokeTruth;
  std::vector<std::size_t> pointTruth;  // empty: by strokes
  Score expected;
};

std::ostream& operator<<(std::ostream& out, const LeftOutCase& c) { return out << c.name; }

class ScoreLeftOut : public ::testing::TestWithParam<LeftOutCase> {};

TEST_P(ScoreLeftOut, ScoresOnlyTheInkTheTruthHolds) {
  const LeftOutCase& c = GetParam();
  vardelo::ink::Truth truth;
  truth.strokeCharacter = c.strokeTruth;
  truth.pointCharacter = c.pointTruth;
  std::size_t characters = 0;
  for (std::size_t t : c.pointTruth.empty() ? c.strokeTruth : c.pointTruth) {
    if (t != vardelo::ink::kLeftOut) characters = std::max(characters, t + 1);
  }
  truth.labels.resize(characters);
  // Two points a stroke.
  std::vector<std::size_t> starts;
  for (std::size_t s = 0; s < c.predicted.size(); ++s) starts.push_back(2 * s);
  EXPECT_EQ(vardelo::tool::scoreLine(c.predicted, truth, starts, 2 * c.predicted.size()), c.expected);
}

constexpr std::size_t L = vardelo::ink::kLeftOut;

Score pointScore(std::int64_t truePoints, std::int64_t rightPoints) {
  Score score;
  score.pointLines = 1;
  score.truePoints = truePoints;
  score.rightPoints = rightPoints;
  return score;
}

INSTANTIATE_TEST_SUITE_P(
    Metrics, ScoreLeftOut,
    ::testing::Values(
        LeftOutCase{
            "exact_around_left_out_strokes", {0, 0, 1, 1, 2}, {0, 0, L, L, 1}, {}, {1, 1, 1, 1, 1, 2, 2}},
        // Cuts inside the left-out strokes are not counted.
        LeftOutCase{"cuts_in_left_out_ink", {0, 0, 1, 2, 3}, {0, 0, L, L, 1}, {}, {1, 1, 1, 1, 1, 2, 2}},
        // Joined across the left-out strokes: a missed split all the same.
        LeftOutCase{
            "joined_across_left_out_ink", {0, 0, 0, 0, 0}, {0, 0, L, L, 1}, {}, {1, 0, 0, 1, 0, 2, 0}},
        // A left-out first stroke: the split at stroke 1 is where the
        // scored ink begins, no split.
        LeftOutCase{"left_out_first_stroke", {0, 1, 1, 2}, {L, 0, 0, 1}, {}, {1, 1, 1, 1, 1, 2, 2}},
        // By points: the last stroke's points are left out, and the second
        // stroke is cut at its second point.
        LeftOutCase{"points", {0, 1, 1}, {0, 1, L}, {0, 0, 1, 1, L, L}, pointScore(4, 4)},
        LeftOutCase{"points_cut_inside", {0, 0, 1}, {0, 0, L}, {0, 0, 0, 1, L, L}, pointScore(4, 3)}),
    [](const ::testing::TestParamInfo<LeftOutCase>& info) { return std::string(info.param.name); });

TEST(Score, RatesOfNothingCountedAreOne) {
  Score empty;
  empty.lines = 1;
  empty.exactLines = 1;
  EXPECT_EQ(empty.precision(), 1.0);
  EXPECT_EQ(empty.recall(), 1.0);
  EXPECT_EQ(empty.f1(), 1.0);
  Score allWrong{1, 0, 2, 2, 0, 3, 0};
  EXPECT_EQ(allWrong.precision(), 0.0);
  EXPECT_EQ(allWrong.f1(), 0.0);
}

// Three strokes far apart, 3 points each.
vardelo::ink::Ink threeApart() {
  vardelo::ink::Ink ink;
  ink.source = "test";
  for (int s = 0; s < 3; ++s) {
    vardelo::ink::Stroke stroke;
    for (int k = 0; k < 3; ++k) stroke.points.push_back({100.0 * s + 10 * k, 10.0 + 10 * k});
    ink.strokes.push_back(stroke);
  }
  return ink;
}

TEST(Spans, CoverEveryPointOnceWithStrokesRangesAndBoxes) {
  const vardelo::ink::Ink ink = threeApart();
  const auto spans = vardelo::tool::spansOf(ink, {0, 6});
  ASSERT_EQ(spans.size(), 2u);
  using Ranges = std::vector<vardelo::tool::PointRange>;
  EXPECT_EQ(spans[0].firstPoint, 0u);
  EXPECT_EQ(spans[0].strokes, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(spans[0].points, (Ranges{{0, 5}}));
  EXPECT_EQ(spans[0].box.left, 0);
  EXPECT_EQ(spans[0].box.right, 120);
  EXPECT_EQ(spans[1].firstPoint, 6u);
  EXPECT_EQ(spans[1].strokes, (std::vector<std::size_t>{2}));
  EXPECT_EQ(spans[1].points, (Ranges{{6, 8}}));
  EXPECT_EQ(spans[1].box.left, 200);
  EXPECT_EQ(spans[1].box.bottom, 30);
}

// A stroke written after the next character began belongs to the character
// it is part of: its points are a range of their own and its box counts.
TEST(Spans, ALateStrokeJoinsItsCharacter) {
  const vardelo::ink::Ink ink = threeApart();
  const auto characters = vardelo::tool::charactersOf(ink, {0, 1, 0});
  ASSERT_EQ(characters.size(), 2u);
  using Ranges = std::vector<vardelo::tool::PointRange>;
  EXPECT_EQ(characters[0].strokes, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(characters[0].points, (Ranges{{0, 2}, {6, 8}}));
  EXPECT_EQ(characters[0].box.right, 220);
  EXPECT_EQ(characters[1].strokes, (std::vector<std::size_t>{1}));
  EXPECT_EQ(characters[1].firstPoint, 3u);
  EXPECT_EQ(vardelo::tool::startsOf(characters), (std::vector<int>{0, 3}));
  EXPECT_EQ(vardelo::tool::assignmentOfStarts({0, 3, 6}, {0, 6}), (std::vector<std::size_t>{0, 0, 1}));
}

// The tool's answers are the line segmenter's own: its starts and its
// per-stroke assignment, on every sample.
TEST(Segmenter, LineMethodGivesTheLibrarysStartsAndAssignment) {
  vardelo::tool::Segmenter segmenter;
  for (const char* name : {"neat", "touching", "loose", "slanted", "shaky"}) {
    const vardelo::ink::Ink ink = vardelo::ink::readInkFile(
        std::string(VARDELO_EXAMPLES_DIR) + "/hanzi/" + name + ".inkml", vardelo::ink::Format::Auto);
    const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
    const int count = static_cast<int>(points.size());
    std::vector<int> starts(ink.strokes.size());
    starts.resize(static_cast<std::size_t>(
        VardeloLineSplit(points.data(), count, nullptr, starts.data(), static_cast<int>(starts.size()))));
    std::vector<int> assignment(ink.strokes.size());
    ASSERT_EQ(VardeloLineAssign(points.data(), count, nullptr, assignment.data(),
                                static_cast<int>(assignment.size()), nullptr),
              static_cast<int>(ink.strokes.size()));
    EXPECT_EQ(segmenter.starts(points, 50, vardelo::tool::Method::Line), starts) << name;
    const vardelo::tool::Segmentation result = segmenter.run(ink, points, 50, vardelo::tool::Method::Line);
    EXPECT_EQ(result.starts, starts) << name;
    EXPECT_EQ(std::vector<int>(result.strokeCharacter.begin(), result.strokeCharacter.end()), assignment)
        << name;
  }
}

TEST(Segmenter, GivesTheSameStartsAsTheExportedCallAtEverySensitivity) {
  const vardelo::ink::Ink ink = vardelo::ink::readInkFile(
      std::string(VARDELO_EXAMPLES_DIR) + "/hanzi/loose.inkml", vardelo::ink::Format::Auto);
  const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
  vardelo::tool::Segmenter segmenter;
  for (int sensitivity : {0, 30, 50, 77, 100}) {
    SetSplitThreshold(sensitivity);
    int* starts = nullptr;
    const int n = SplitChar(points.data(), static_cast<int>(points.size()), starts);
    const std::vector<int> expected = starts ? std::vector<int>(starts, starts + n) : std::vector<int>{0};
    std::free(starts);
    EXPECT_EQ(segmenter.starts(points, sensitivity), expected) << "sensitivity " << sensitivity;
  }
  SetSplitThreshold(50);
}

TEST(ScoreLines, TableIsTheSameForAnyNumberOfThreads) {
  std::vector<vardelo::tool::EvalLine> lines;
  for (const char* name : {"neat", "touching", "loose", "slanted", "shaky"}) {
    lines.push_back(vardelo::tool::prepareLine(vardelo::ink::readInkFile(
        std::string(VARDELO_EXAMPLES_DIR) + "/hanzi/" + name + ".inkml", vardelo::ink::Format::Auto)));
  }
  std::vector<int> sensitivities;
  for (int s = 0; s <= 100; s += 5) sensitivities.push_back(s);
  const auto one = vardelo::tool::scoreLines(lines, sensitivities, 1, {});
  const auto eight = vardelo::tool::scoreLines(lines, sensitivities, 8, {});
  EXPECT_EQ(one, eight);
}

// A converted file reads back as the same strokes and ground truth.
class RoundTrip : public ::testing::TestWithParam<const char*> {};

TEST_P(RoundTrip, KeepsStrokesAndTruth) {
  const vardelo::ink::Ink ink = vardelo::ink::readInkFile(
      std::string(VARDELO_FIXTURE_DIR) + "/ink/good/" + GetParam(), vardelo::ink::Format::Auto);
  for (vardelo::ink::Format format : {vardelo::ink::Format::InkML, vardelo::ink::Format::Json}) {
    const std::string text = format == vardelo::ink::Format::InkML ? vardelo::tool::toInkml(ink, std::nullopt)
                                                                   : vardelo::tool::toJson(ink, std::nullopt);
    const vardelo::ink::Ink back = vardelo::ink::parseInk(text, format, "converted");
    ASSERT_EQ(back.strokes.size(), ink.strokes.size()) << vardelo::ink::formatName(format);
    for (std::size_t s = 0; s < ink.strokes.size(); ++s) {
      ASSERT_EQ(back.strokes[s].points.size(), ink.strokes[s].points.size());
      for (std::size_t k = 0; k < ink.strokes[s].points.size(); ++k) {
        EXPECT_EQ(back.strokes[s].points[k].x, ink.strokes[s].points[k].x);
        EXPECT_EQ(back.strokes[s].points[k].y, ink.strokes[s].points[k].y);
      }
    }
    ASSERT_EQ(back.truth.has_value(), ink.truth.has_value());
    if (ink.truth) {
      EXPECT_EQ(back.truth->strokeCharacter, ink.truth->strokeCharacter);
      EXPECT_EQ(back.truth->labels, ink.truth->labels);
    }
  }
}

// InkML and JSON have no point truth: a stroke the truth cuts goes to the
// character of its first point, and the "t" inside the word's stroke is lost.
TEST(Writers, WriteTruthThatCutsStrokesByWholeStrokes) {
  const vardelo::ink::Ink ink = vardelo::ink::readInkFile(
      std::string(VARDELO_FIXTURE_DIR) + "/ink/good/unipen_word_char.unp", vardelo::ink::Format::Auto);
  ASSERT_TRUE(ink.truth && ink.truth->cutsStrokes());
  for (vardelo::ink::Format format : {vardelo::ink::Format::InkML, vardelo::ink::Format::Json}) {
    const std::string text = format == vardelo::ink::Format::InkML ? vardelo::tool::toInkml(ink, std::nullopt)
                                                                   : vardelo::tool::toJson(ink, std::nullopt);
    const vardelo::ink::Ink back = vardelo::ink::parseInk(text, format, "converted");
    ASSERT_TRUE(back.truth.has_value()) << vardelo::ink::formatName(format);
    EXPECT_EQ(back.truth->strokeCharacter, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(back.truth->labels, std::vector<std::string>{"i"});
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, RoundTrip,
                         ::testing::Values("inkml_nested_truth.inkml", "json_strokes.json",
                                           "json_stroke_chars.json", "inkml_truth_late_stroke.inkml",
                                           "unipen_basic.unp", "inkml_channel_order.inkml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

TEST(Writers, InkmlSegmentationIsNotReadBackAsTruth) {
  vardelo::ink::Ink ink = threeApart();
  vardelo::tool::Segmentation segmentation;
  segmentation.starts = {0, 3, 6};
  const vardelo::ink::Ink back = vardelo::ink::parseInk(vardelo::tool::toInkml(ink, segmentation),
                                                        vardelo::ink::Format::InkML, "converted");
  EXPECT_FALSE(back.truth.has_value());
}

TEST(Writers, InkmlSegmentationListsEachCharactersStrokes) {
  const vardelo::ink::Ink ink = threeApart();
  vardelo::tool::Segmentation segmentation;
  segmentation.method = vardelo::tool::Method::Line;
  segmentation.strokeCharacter = {0, 1, 0};
  segmentation.characters = vardelo::tool::charactersOf(ink, segmentation.strokeCharacter);
  segmentation.starts = vardelo::tool::startsOf(segmentation.characters);
  const std::string text = vardelo::tool::toInkml(ink, segmentation);
  const std::string first = "<traceGroup xml:id=\"c0\">";
  const std::size_t at = text.find(first);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string group = text.substr(at, text.find("</traceGroup>", at) - at);
  EXPECT_NE(group.find("#t0"), std::string::npos) << group;
  EXPECT_NE(group.find("#t2"), std::string::npos) << group;
  EXPECT_EQ(group.find("#t1"), std::string::npos) << group;
  const std::string json = vardelo::tool::toJson(ink, segmentation);
  EXPECT_NE(json.find("\"stroke_chars\":[0,1,0]"), std::string::npos) << json;
  EXPECT_EQ(json.find("sensitivity"), std::string::npos) << json;
}

TEST(Writers, ZptIsFiveLittleEndianBytesPerPoint) {
  const std::string bytes = vardelo::tool::toZpt(threeApart());
  ASSERT_EQ(bytes.size(), 45u);
  EXPECT_EQ(bytes.substr(10, 5), std::string("\x14\x00\x1e\x00@", 5));  // (20, 30), last of stroke 0
  EXPECT_EQ(static_cast<unsigned char>(bytes[15]), 100u);               // x of stroke 1
}

}  // namespace
