// SPDX-License-Identifier: Apache-2.0
// The ink readers on a table of small fixture files: what each format's main
// paths read, and the one-line message every kind of bad input gives.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ink.h"

#if !defined(_WIN32) && !defined(__wasi__)
#  include <sys/resource.h>
#endif

namespace {

using vardelo::ink::Ink;
using vardelo::ink::InkError;

// Drives the ink readers from end to end: fixture files or generated text go in through
// readInkFile or parseInk, and the tests compare the strokes, points and truth that come out, or
// the text of the InkError thrown. The tables build their test names from the fixture's file name,
// so rows must still differ once other characters have become '_'. Later tests cover the step
// towards the library, where toPoints refuses ink until fitInk has brought it to whole numbers
// within 0..2037. The build has to define VARDELO_FIXTURE_DIR as a string.
std::string fixture(const std::string& name) { return std::string(VARDELO_FIXTURE_DIR) + "/ink/" + name; }

// Empty labels or strokeChars skip their check instead of expecting an empty result, so a row
// without them says nothing about those values. The two members with defaults stand last so that
// short rows can leave them out.
struct GoodCase {
  const char* file;
  std::size_t strokes;
  std::size_t points;
  std::pair<double, double> firstPoint;
  std::pair<double, double> lastPoint;
  std::vector<std::size_t> truth;  // first point of each character; empty: no ground truth
  std::vector<std::string> labels;
  std::size_t droppedTail = 0;
  std::vector<std::size_t> strokeChars = {};  // the character of every stroke, when checked
};

// GoogleTest prints a parameter through this operator; without it a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const GoodCase& c) { return out << c.file; }

class GoodInk : public ::testing::TestWithParam<GoodCase> {};

TEST_P(GoodInk, ReadsStrokesPointsAndTruth) {
  const GoodCase& c = GetParam();
  // Format::Auto leaves the choice of reader to the detection, so each row covers that step for
  // its file too.
  const Ink ink =
      vardelo::ink::readInkFile(fixture(std::string("good/") + c.file), vardelo::ink::Format::Auto);
  // Ends the test on a wrong count, because front() and back() below are undefined on an ink
  // without strokes.
  ASSERT_EQ(ink.strokes.size(), c.strokes);
  EXPECT_EQ(ink.pointCount(), c.points);
  const auto& first = ink.strokes.front().points.front();
  const auto& last = ink.strokes.back().points.back();
  // Exact comparison is fine here: the expected coordinates are whole numbers or halves, which a
  // double holds without rounding.
  EXPECT_EQ(first.x, c.firstPoint.first);
  EXPECT_EQ(first.y, c.firstPoint.second);
  EXPECT_EQ(last.x, c.lastPoint.first);
  EXPECT_EQ(last.y, c.lastPoint.second);
  // Dropped points are counted here and not in pointCount(): json_points.json gives 3 points in
  // strokes and 2 dropped ones.
  EXPECT_EQ(ink.droppedTail, c.droppedTail);
  if (c.truth.empty()) {
    EXPECT_FALSE(ink.truth.has_value());
  } else {
    ASSERT_TRUE(ink.truth.has_value());
    // firstPoints turns a character for each stroke into a first point for each character. In
    // inkml_truth_late_stroke.inkml three one-point strokes start at 0, 1 and 2 and belong to
    // characters 0, 1 and 0, so the result is {0, 1}.
    EXPECT_EQ(ink.truth->firstPoints(ink.strokeStarts()), c.truth);
    if (!c.labels.empty()) {
      EXPECT_EQ(ink.truth->labels, c.labels);
    }
    if (!c.strokeChars.empty()) {
      EXPECT_EQ(ink.truth->strokeCharacter, c.strokeChars);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, GoodInk,
    ::testing::Values(
        GoodCase{"inkml_basic.inkml", 2, 6, {10, 10}, {120, 30}, {}, {}},
        // T Y X order, decimal values, an intermittent channel on one point.
        GoodCase{"inkml_channel_order.inkml", 1, 3, {7, 5}, {9, 7}, {}, {}},
        // A context's own traceFormat, and one reached through traceFormatRef.
        GoodCase{"inkml_context_ref.inkml", 2, 3, {2, 1}, {5, 6}, {}, {}},
        // ' and " differences, then an explicit value; 4th point (132, 185).
        GoodCase{"inkml_differences.inkml", 1, 5, {100, 200}, {50, 60}, {}, {}},
        // Word and line groups are containers; a non-truth group is ignored.
        GoodCase{"inkml_nested_truth.inkml", 3, 6, {10, 10}, {120, 30}, {0, 4}, {"x", "/"}},
        GoodCase{"inkml_truth_traces_inside.inkml", 3, 5, {1, 1}, {60, 2}, {0, 3}, {"A", "B"}},
        // A truth group of traces 0 and 2 around trace 1: a late stroke.
        GoodCase{"inkml_truth_late_stroke.inkml", 3, 3, {1, 2}, {5, 6}, {0, 1}, {"a", "b"}, 0, {0, 1, 0}},
        // The dot of the i comes after the dash; labels follow the numbers.
        GoodCase{
            "json_stroke_chars.json", 4, 7, {10, 10}, {210, 20}, {0, 2, 5}, {"i", "-", "l"}, 0, {0, 1, 0, 2}},
        // Both forms, agreeing.
        GoodCase{"json_stroke_chars_and_starts.json", 3, 3, {1, 1}, {9, 9}, {0, 1}, {"a", "b"}, 0, {0, 1, 1}},
        GoodCase{"json_strokes.json", 2, 5, {10, 10}, {110.5, 20}, {0, 3}, {"a", "b"}},
        // '@' as a string and as 64 both end strokes; the two points after
        // the last end are dropped.
        GoodCase{"json_points.json", 2, 3, {1, 2}, {5, 6}, {}, {}, 2},
        // Pen-up data and .DT are skipped; two segments over three strokes.
        GoodCase{"unipen_basic.unp", 3, 5, {10, 10}, {100, 10}, {0, 4}, {"x", "y"}},
        // Archive style: levels from .HIERARCHY (CHAR by default), a
        // point range inside the word's stroke, pen-up data numbered but
        // dropped; the dot of the i (point 7) comes last.
        GoodCase{"unipen_word_char.unp", 2, 8, {10, 50}, {13, 20}, {0, 4}, {"i", "t"}, 0, {0, 0}},
        // No pen-up data: only pen-down blocks are numbered; a late stroke.
        GoodCase{
            "unipen_levels.unp", 5, 6, {10, 10}, {100, 10}, {0, 2, 5}, {"a", "b", "c"}, 0, {0, 1, 1, 0, 2}},
        // T Y X order; the last block needs no .PEN_UP.
        GoodCase{"unipen_coord_order.unp", 2, 3, {7, 5}, {9.5, -3}, {}, {}},
        // Characters sharing boundary points; more in UnipenLevel.
        GoodCase{
            "unipen_cursive_boundaries.unp", 1, 9, {10, 50}, {42, 50}, {0, 3, 5, 7}, {"m", "e", "s", "t"}},
        // Words only: no truth at the default character level.
        GoodCase{"unipen_unsegmented_strokes.unp", 5, 10, {10, 10}, {210, 30}, {}, {}},
        // Signed 16-bit little-endian; a last point without '@' is dropped.
        GoodCase{"zpt_basic.zpt", 2, 3, {1, 2}, {2037, 0}, {}, {}, 1}),
    [](const ::testing::TestParamInfo<GoodCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Looks at the points between the first and the last, which the table above does not compare. From
// (100, 200) the x steps come to 10, 10 and 12 and the y steps to -5 each, so a difference applied
// to the wrong channel would show.
TEST(GoodInk, DifferencesAccumulatePerChannel) {
  const Ink ink =
      vardelo::ink::readInkFile(fixture("good/inkml_differences.inkml"), vardelo::ink::Format::Auto);
  const auto& p = ink.strokes[0].points;
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[1].x, 110);
  EXPECT_EQ(p[1].y, 195);
  EXPECT_EQ(p[2].x, 120);
  EXPECT_EQ(p[2].y, 190);
  EXPECT_EQ(p[3].x, 132);
  EXPECT_EQ(p[3].y, 185);
}

struct BadCase {
  const char* file;
  const char* place;    // must appear in the message after the file name
  const char* message;  // must appear in the message
};

std::ostream& operator<<(std::ostream& out, const BadCase& c) { return out << c.file; }

class BadInk : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadInk, FailsWithOneLineNamingFileAndPlace) {
  const BadCase& c = GetParam();
  const std::string path = fixture(std::string("bad/") + c.file);
  try {
    const Ink ink = vardelo::ink::readInkFile(path, vardelo::ink::Format::Auto);
    // Reached only if the fixture was read without an error. FAIL also returns from the test, and
    // the stroke count hints at what the reader made of the file.
    FAIL() << "read " << ink.strokes.size() << " strokes";
  } catch (const InkError& error) {
    const std::string what = error.what();
    // rfind with position 0 can match only at the very start, so this demands the path and a colon
    // as a prefix.
    EXPECT_EQ(what.rfind(path + ":", 0), 0u) << what;
    EXPECT_NE(what.find(c.place), std::string::npos) << what;
    EXPECT_NE(what.find(c.message), std::string::npos) << what;
    EXPECT_EQ(what.find('\n'), std::string::npos) << what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, BadInk,
    ::testing::Values(
        BadCase{"inkml_malformed.inkml", "3:", "malformed XML"},
        BadCase{"inkml_empty.inkml", "", "empty file"},
        BadCase{"inkml_one_coordinate.inkml", "trace \"t1\" (line 3:4) point 1", "has 1 value"},
        BadCase{"inkml_view_names_no_trace.inkml", "traceView", "names no trace: \"#t9\""},
        BadCase{"inkml_root_not_ink.inkml", "line 1:2", "the root element is not <ink>"},
        BadCase{"inkml_no_y_channel.inkml", "traceFormat", "has no X and Y channels"},
        BadCase{"inkml_not_a_number.inkml", "point 1", "not a number: \"abc\""},
        BadCase{"inkml_no_traces.inkml", "", "no strokes"},
        BadCase{"inkml_empty_trace.inkml", "trace \"t1\"", "trace has no points"},
        BadCase{"inkml_empty_point.inkml", "point 1", "empty point"},
        BadCase{"inkml_too_many_values.inkml", "point 0",
                "has more values than its traceFormat has channels"},
        BadCase{"inkml_truth_shares_trace.inkml", "traceGroup \"g1\"", "shares trace \"t1\""},
        BadCase{"inkml_truth_leaves_trace_out.inkml", "trace \"t1\"", "belongs to no truth character"},
        BadCase{"inkml_view_cycle.inkml", "traceView", "references"},
        BadCase{"inkml_unknown_context.inkml", "trace", "contextRef names nothing: #nowhere"},
        BadCase{"inkml_nested_too_deep.inkml", "line", "elements nest too deep"},
        BadCase{"json_malformed.json", "2:11", "malformed JSON"},
        BadCase{"json_number_overflow.json", "", "malformed JSON: number overflow parsing '1e999'"},
        BadCase{"json_empty_stroke.json", "/strokes/1", "stroke has no points"},
        BadCase{"json_one_coordinate.json", "/strokes/0/1", "a point must be [x, y]"},
        BadCase{"json_strokes_and_points.json", "/", "needs exactly one of"},
        BadCase{"json_truth_not_from_zero.json", "/char_starts", "must start at point 0"},
        BadCase{"json_truth_past_end.json", "/char_starts/1", "past the last point"},
        BadCase{"json_truth_not_ascending.json", "/char_starts/2", "must ascend"},
        BadCase{"json_truth_inside_stroke.json", "/char_starts/1",
                "start 1 is not the first point of a stroke"},
        BadCase{"json_stroke_chars_gap.json", "/stroke_chars", "character 1 has no stroke"},
        BadCase{"json_stroke_chars_short.json", "/stroke_chars", "has 1 entry for 2 strokes"},
        BadCase{"json_stroke_chars_and_starts.json", "/char_starts",
                "says other characters than /stroke_chars"},
        BadCase{"json_stroke_chars_huge.json", "/stroke_chars/1", "cannot exist with 2 strokes"},
        BadCase{"json_coordinate_not_number.json", "/strokes/0/0/1", "must be a number"},
        BadCase{"json_bad_flag.json", "/points/0/2", "a flag is one character or a number 0..255"},
        BadCase{"json_nul_then_garbage.json", "2:1", "malformed JSON: a NUL byte"},
        BadCase{"json_not_object.json", "/", "must be an object"},
        BadCase{"json_nested_too_deep.json", "1:", "values nest too deep"},
        BadCase{"unipen_one_coordinate.unp", "line 4", "has 1 value, .COORD names 2"},
        BadCase{"unipen_no_coord.unp", "line 1", ".PEN_DOWN before any .COORD"},
        BadCase{"unipen_no_y_channel.unp", "line 1", ".COORD names no X and Y"},
        BadCase{"unipen_segment_names_missing_stroke.unp", "line 2",
                "names component 5, which does not exist (the file has 1)"},
        BadCase{"unipen_include.unp", "line 2", ".INCLUDE is not read"},
        BadCase{"unipen_point_past_component.unp", "line 2", "names point 5 of component 0, which has 2"},
        // More than a boundary point: "b" begins inside "a".
        BadCase{"unipen_segments_overlap.unp", "line 3",
                "shares point 1 of the ink with .SEGMENT CHARACTER (line 2)"},
        BadCase{"unipen_points_backwards.unp", "line 2", "bad delineation \"0:2-0:1\""},
        BadCase{"unipen_empty_pen_down.unp", "line 3", ".PEN_DOWN block has no points"},
        BadCase{"unipen_not_a_number.unp", "line 3", "not a number: \"x\""},
        BadCase{"unipen_bad_stroke_list.unp", "line 2", "bad delineation \"1-0\""},
        BadCase{"unipen_no_strokes.unp", "", "no strokes"},
        BadCase{"zpt_truncated.zpt", "record 1 (byte 5)", "truncated: 8 bytes"},
        BadCase{"zpt_no_stroke_end.zpt", "", "no stroke ends with '@'"}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

constexpr std::size_t L = vardelo::ink::kLeftOut;

struct LevelCase {
  const char* file;
  const char* level;
  std::vector<std::size_t> strokeChars;
  std::vector<std::size_t> pointChars;  // empty: the truth keeps strokes whole
  std::vector<std::string> qualityFilter = {};
  std::vector<std::string> labels = {};     // checked when given
  std::vector<std::string> qualities = {};  // checked when labels are given
};

// Prints the level too, since the file name alone would not tell the rows of one fixture apart.
std::ostream& operator<<(std::ostream& out, const LevelCase& c) { return out << c.file << " " << c.level; }

class UnipenLevel : public ::testing::TestWithParam<LevelCase> {};

TEST_P(UnipenLevel, TakesTheSegmentsOfTheLevelAsCharacters) {
  const LevelCase& c = GetParam();
  vardelo::ink::ReadOptions options;
  options.level = c.level;
  options.qualities = c.qualityFilter;
  const Ink ink = vardelo::ink::readInkFile(fixture(std::string("good/") + c.file),
                                            vardelo::ink::Format::Auto, vardelo::ink::kMaxFileBytes, options);
  ASSERT_TRUE(ink.truth.has_value());
  EXPECT_EQ(ink.truth->strokeCharacter, c.strokeChars);
  EXPECT_EQ(ink.truth->pointCharacter, c.pointChars);
  EXPECT_EQ(ink.truth->cutsStrokes(), !c.pointChars.empty());
  if (!c.labels.empty()) {
    EXPECT_EQ(ink.truth->labels, c.labels);
    EXPECT_EQ(ink.truth->qualities, c.qualities);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Unipen, UnipenLevel,
    ::testing::Values(
        LevelCase{"unipen_word_char.unp", "", {0, 0}, {0, 0, 0, 0, 1, 1, 1, 0}},
        // CHAR and CHARACTER are one level, in any case.
        LevelCase{"unipen_word_char.unp", "character", {0, 0}, {0, 0, 0, 0, 1, 1, 1, 0}},
        LevelCase{"unipen_word_char.unp", "WORD", {0, 0}, {}},
        LevelCase{"unipen_levels.unp", "", {0, 1, 1, 0, 2}, {}},
        LevelCase{"unipen_levels.unp", "WORD", {0, 0, 0, 0, 1}, {}},
        LevelCase{"unipen_levels.unp", "line", {0, 0, 0, 0, 0}, {}},
        // The point two characters share goes with the one it begins.
        LevelCase{"unipen_share_boundary_point.unp", "", {0}, {0, 1, 1}},
        LevelCase{"unipen_cursive_boundaries.unp",
                  "",
                  {0},
                  {0, 0, 0, 1, 1, 2, 2, 3, 3},
                  {},
                  {"m", "e", "s", "t"},
                  {"BAD", "BAD", "?", "OK"}},
        // Segments of other qualities are not read: their ink is left
        // out, and "s" keeps the point it shared with "t".
        LevelCase{
            "unipen_cursive_boundaries.unp", "", {L}, {L, L, L, L, L, L, L, 0, 0}, {"ok"}, {"t"}, {"OK"}},
        LevelCase{"unipen_cursive_boundaries.unp",
                  "char",
                  {0},
                  {0, 0, 0, 1, 1, 2, 2, 2, L},
                  {"BAD", "?"},
                  {"m", "e", "s"},
                  {"BAD", "BAD", "?"}},
        // Ink in no segment of the level is left out of scoring.
        LevelCase{"unipen_point_left_out.unp", "", {0}, {0, 0, L}},
        LevelCase{"unipen_unsegmented_strokes.unp", "WORD", {0, 0, L, L, 1}, {}},
        // A word with no characters below it, and a stray stroke.
        LevelCase{"unipen_words.unp",
                  "",
                  {0, 1, 2, L, L, L},
                  {0, 0, 0, 1, 1, 2, 2, 3, 3, 3, L, L, L, L, L},
                  {},
                  {"a", "t", "n", "o"},
                  {"OK", "BAD", "OK", "?"}}),
    [](const ::testing::TestParamInfo<LevelCase>& info) {
      std::string name =
          std::string(info.param.file) + "_" + (*info.param.level ? info.param.level : "default");
      for (const std::string& quality : info.param.qualityFilter)
        name += "_" + (quality == "?" ? "unknown" : quality);
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(UnipenLevel, ALevelNamedButNotWrittenIsAnError) {
  vardelo::ink::ReadOptions options;
  options.level = "SENTENCE";
  const std::string path = fixture("good/unipen_levels.unp");
  try {
    (void)vardelo::ink::readInkFile(path, vardelo::ink::Format::Auto, vardelo::ink::kMaxFileBytes, options);
    FAIL() << "read a level the file does not have";
  } catch (const InkError& error) {
    EXPECT_EQ(std::string(error.what()),
              path + ": no .SEGMENT at level SENTENCE (the file has CHARACTER, LINE, WORD)");
  }
}

// With a unit level, every segment of it is a line of its own: its ink, cut
// into pieces where it leaves a stroke, with the characters on it.
TEST(UnipenUnits, EachSegmentOfTheLevelIsALineOfItsOwn) {
  vardelo::ink::ReadOptions options;
  options.unit = "word";
  const Ink ink = vardelo::ink::readInkFile(fixture("good/unipen_words.unp"), vardelo::ink::Format::Auto,
                                            vardelo::ink::kMaxFileBytes, options);
  ASSERT_EQ(ink.units.size(), 3u);
  EXPECT_EQ(ink.units[1].name, ".SEGMENT WORD (line 12)");
  EXPECT_EQ(ink.units[1].label, "no");
  EXPECT_EQ(ink.units[2].quality, "BAD");
  const Ink at = vardelo::ink::unitInk(ink, ink.units[0]);
  EXPECT_EQ(at.source, fixture("good/unipen_words.unp") + ": .SEGMENT WORD (line 9)");
  ASSERT_EQ(at.strokes.size(), 2u);
  ASSERT_TRUE(at.truth.has_value());
  EXPECT_EQ(at.truth->strokeCharacter, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(at.truth->labels, (std::vector<std::string>{"a", "t"}));
  const Ink no = vardelo::ink::unitInk(ink, ink.units[1]);
  ASSERT_EQ(no.strokes.size(), 1u);
  EXPECT_EQ(no.strokes[0].points.size(), 5u);
  EXPECT_EQ(no.strokes[0].points[0].x, 100);
  ASSERT_TRUE(no.truth.has_value());
  EXPECT_EQ(no.truth->pointCharacter, (std::vector<std::size_t>{0, 0, 1, 1, 1}));
  EXPECT_EQ(no.truth->qualities, (std::vector<std::string>{"OK", "?"}));
  EXPECT_FALSE(vardelo::ink::unitInk(ink, ink.units[2]).truth.has_value());  // no characters below it

  // Units that cut a stroke take their points of it; a point two share goes
  // with the one it begins.
  options.unit = "CHAR";
  const Ink word =
      vardelo::ink::readInkFile(fixture("good/unipen_cursive_boundaries.unp"), vardelo::ink::Format::Auto,
                                vardelo::ink::kMaxFileBytes, options);
  ASSERT_EQ(word.units.size(), 4u);
  EXPECT_EQ(word.units[1].points, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(word.units[2].points, (std::vector<std::size_t>{7, 8}));  // "t", listed before "s"
  const Ink e = vardelo::ink::unitInk(word, word.units[1]);
  ASSERT_EQ(e.strokes.size(), 1u);
  EXPECT_EQ(e.strokes[0].points[0].x, 22);
  EXPECT_EQ(e.truth->labels, (std::vector<std::string>{"e"}));
}

TEST(UnipenUnits, AUnitLevelMustBeWrittenAndQualitiesAndUnitsAreUnipenOnly) {
  vardelo::ink::ReadOptions options;
  options.unit = "PARAGRAPH";
  const std::string path = fixture("good/unipen_words.unp");
  try {
    (void)vardelo::ink::readInkFile(path, vardelo::ink::Format::Auto, vardelo::ink::kMaxFileBytes, options);
    FAIL() << "read a unit level the file does not have";
  } catch (const InkError& error) {
    EXPECT_EQ(std::string(error.what()),
              path + ": no .SEGMENT at level PARAGRAPH (the file has CHAR, LINE, WORD)");
  }
  for (const char* file : {"good/inkml_basic.inkml", "good/json_strokes.json"}) {
    vardelo::ink::ReadOptions quality;
    quality.qualities = {"OK"};
    EXPECT_THROW((void)vardelo::ink::readInkFile(fixture(file), vardelo::ink::Format::Auto,
                                                 vardelo::ink::kMaxFileBytes, quality),
                 InkError)
        << file;
  }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#  define VARDELO_SANITIZED_BUILD 1
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#    define VARDELO_SANITIZED_BUILD 1
#  endif
#endif
#if GTEST_HAS_DEATH_TEST && !defined(VARDELO_SANITIZED_BUILD) && !defined(_WIN32) && !defined(__wasi__)
// Segments are checked and marked one at a time. Expanded first, 40,000
// segments each naming all 4,096 strokes took 1.3 GB and ended in a bare
// std::bad_alloc; within 512 MB of address space the reading must end with
// the message naming the second segment. (Sanitizers reserve far more
// address space, so the bound is left to the plain builds.)
TEST(UnipenSegments, ManySegmentsOverTheSameInkStayWithinTheFile) {
  std::string text = ".COORD X Y\n";
  for (int s = 0; s < 4096; ++s) text += ".PEN_DOWN\n" + std::to_string(s % 2000) + " 1\n";
  for (int i = 0; i < 40000; ++i) text += ".SEGMENT CHARACTER 0-4095 ? \"a\"\n";
  const auto readWithin512MB = [&text] {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 512u << 20;
    setrlimit(RLIMIT_AS, &limit);
    try {
      (void)vardelo::ink::parseInk(text, vardelo::ink::Format::Unipen, "bomb.unp");
    } catch (const InkError& error) {
      std::fprintf(stderr, "%s\n", error.what());
      std::exit(0);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      std::exit(1);
    }
    std::exit(2);
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(readWithin512MB(), ::testing::ExitedWithCode(0),
              "bomb.unp: line 8195: shares point 0 of the ink with .SEGMENT CHARACTER \\(line 8194\\)");
}
#endif

// Every trace names one context of 100,000 intermittent channels (2 MB):
// resolved again for every trace, reading took 4 * 10^8 channel visits
// (seconds); resolved once, it is the size of the file.
TEST(InkmlContext, IsResolvedOncePerContextNotPerTrace) {
  std::string text =
      "<ink><definitions><context xml:id=\"c\"><traceFormat>"
      "<channel name=\"X\"/><channel name=\"Y\"/><intermittentChannels>";
  // Each channel gets a name of its own, from I0 to I99999.
  for (int i = 0; i < 100000; ++i) text += "<channel name=\"I" + std::to_string(i) + "\"/>";
  text += "</intermittentChannels></traceFormat></context></definitions>";
  // A trace is a single point with three values: X, Y and the first intermittent channel; the
  // remaining channels are left out. The last trace has t = 3999, and 3999 % 2000 gives the x of
  // 1999 expected below.
  for (int t = 0; t < 4000; ++t)
    text += "<trace contextRef=\"#c\">" + std::to_string(t % 2000) + " 7 1</trace>";
  text += "</ink>";
  const Ink ink = vardelo::ink::parseInk(text, vardelo::ink::Format::InkML, "contexts.inkml");
  ASSERT_EQ(ink.strokes.size(), 4000u);
  EXPECT_EQ(ink.strokes[3999].points[0].x, 1999);
  EXPECT_EQ(ink.strokes[3999].points[0].y, 7);
}

// A format of 200,000 intermittent channels that the traces use only at
// its start. State for every channel of the format, kept per trace, made
// each trace cost the format's width (16,384 traces under 800,000 channels
// took seconds); the values read must not change for keeping less.
TEST(InkmlWideFormat, ReadsWhatTheTracesWrite) {
  std::string text =
      "<ink><traceFormat><channel name=\"T\"/><channel name=\"X\"/><channel name=\"Y\"/>"
      "<intermittentChannels>";
  for (int i = 0; i < 200000; ++i) text += "<channel name=\"I" + std::to_string(i) + "\"/>";
  text += "</intermittentChannels></traceFormat>";
  // The second trace carries intermittent values with differences; its
  // third point writes none, its fourth writes the first two again.
  text += "<trace>0 10 20, 1 11 21</trace>";
  text += "<trace>0 100 200 5 6, 1 '2 '-3 '1 '1, 2 2 -3, 3 !50 !60 7 8</trace>";
  for (int t = 0; t < 2000; ++t)
    text += "<trace>" + std::to_string(t) + " " + std::to_string(t) + " 7</trace>";
  text += "</ink>";
  const Ink ink = vardelo::ink::parseInk(text, vardelo::ink::Format::InkML, "wide.inkml");
  ASSERT_EQ(ink.strokes.size(), 2002u);
  const auto& second = ink.strokes[1].points;
  ASSERT_EQ(second.size(), 4u);
  const std::vector<std::pair<double, double>> expected = {{100, 200}, {102, 197}, {104, 194}, {50, 60}};
  for (std::size_t k = 0; k < expected.size(); ++k) {
    EXPECT_EQ(second[k].x, expected[k].first) << "point " << k;
    EXPECT_EQ(second[k].y, expected[k].second) << "point " << k;
  }
  EXPECT_EQ(ink.strokes[2001].points[0].x, 1999);
  EXPECT_EQ(ink.strokes[2001].points[0].y, 7);
  // Still no more values than the format has channels.
  std::string over =
      "<ink><traceFormat><channel name=\"X\"/><channel name=\"Y\"/><intermittentChannels>"
      "<channel name=\"a\"/></intermittentChannels></traceFormat><trace>1 2 3 4</trace></ink>";
  EXPECT_THROW((void)vardelo::ink::parseInk(over, vardelo::ink::Format::InkML, "over.inkml"), InkError);
}

// Uses a fixture that reads well under the normal limit, so its size is the only reason to refuse
// it.
TEST(ReadInkFile, RefusesFilesOverTheLimitBeforeParsing) {
  try {
    (void)vardelo::ink::readInkFile(fixture("good/inkml_basic.inkml"), vardelo::ink::Format::Auto, 64);
    FAIL() << "read a file over the limit";
  } catch (const InkError& error) {
    EXPECT_NE(std::string(error.what()).find("file too large (the limit is 64 bytes)"), std::string::npos);
  }
}

TEST(ParseInk, RefusesMoreStrokesThanTheLimit) {
  auto strokes = [](std::size_t count) {
    std::string text = "{\"strokes\": [";
    // The comma goes in front of every stroke but the first, which keeps the list valid JSON for
    // any count.
    for (std::size_t s = 0; s < count; ++s) text += s ? ", [[1, 2]]" : "[[1, 2]]";
    return text + "]}";
  };
  // The limit is inclusive: exactly kMaxStrokes strokes are read, and one more is refused below.
  EXPECT_EQ(vardelo::ink::parseInk(strokes(vardelo::ink::kMaxStrokes), vardelo::ink::Format::Json, "at-limit")
                .strokes.size(),
            vardelo::ink::kMaxStrokes);
  try {
    (void)vardelo::ink::parseInk(strokes(vardelo::ink::kMaxStrokes + 1), vardelo::ink::Format::Json, "over");
    FAIL() << "read more strokes than the limit";
  } catch (const InkError& error) {
    // The place is an index from 0 and the message a count, so they differ by one. With a limit of
    // 3 the text would be "/strokes/3: too many strokes: 4".
    const std::string limit = std::to_string(vardelo::ink::kMaxStrokes);
    const std::string over = std::to_string(vardelo::ink::kMaxStrokes + 1);
    EXPECT_NE(std::string(error.what()).find("over: /strokes/" + limit + ": too many strokes: " + over),
              std::string::npos)
        << error.what();
  }
}

TEST(ReadInkFile, NamesAMissingFileAndAFolder) {
  EXPECT_THROW((void)vardelo::ink::readInkFile(fixture("no-such-file.json"), vardelo::ink::Format::Auto),
               InkError);
  // On POSIX systems a folder can often be opened like a file and fails only when read, so the
  // message has to name this case itself.
  try {
    (void)vardelo::ink::readInkFile(fixture("good"), vardelo::ink::Format::Auto);
    FAIL() << "read a folder";
  } catch (const InkError& error) {
    EXPECT_NE(std::string(error.what()).find("is a folder"), std::string::npos) << error.what();
  }
}

TEST(DetectFormat, UsesTheExtensionThenTheFirstByte) {
  using vardelo::ink::Format;
  // The extension wins over the content, and its case does not matter: the '{' alone would mean
  // JSON.
  EXPECT_EQ(vardelo::ink::detectFormat("a.INKML", "{"), Format::InkML);
  EXPECT_EQ(vardelo::ink::detectFormat("a.unp", "<"), Format::Unipen);
  // Without an extension the content decides, and a UTF-8 byte order mark and leading blanks are
  // skipped before the first byte is judged.
  EXPECT_EQ(vardelo::ink::detectFormat("-", "\xEF\xBB\xBF  <ink/>"), Format::InkML);
  EXPECT_EQ(vardelo::ink::detectFormat("-", "\n{\"strokes\": []}"), Format::Json);
  EXPECT_EQ(vardelo::ink::detectFormat("-", ".COORD X Y"), Format::Unipen);
  // The explicit length is needed because the literal contains NUL bytes; without it the view
  // would end after one byte.
  EXPECT_EQ(vardelo::ink::detectFormat("-", std::string_view("\x01\x00\x02\x00@", 5)), Format::Zpt);
}

// Ink outside 0..2037 or with decimal values reaches the library only
// through the fit, and without it the message names the stroke and value.
struct RangeCase {
  const char* file;
  const char* refusal;
  std::vector<std::pair<int, int>> fitted;  // every point after the fit
};

std::ostream& operator<<(std::ostream& out, const RangeCase& c) { return out << c.file; }

class OutOfRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OutOfRange, IsRefusedUnlessFitted) {
  const RangeCase& c = GetParam();
  Ink ink = vardelo::ink::readInkFile(fixture(std::string("range/") + c.file), vardelo::ink::Format::Auto);
  try {
    (void)vardelo::ink::toPoints(ink);
    FAIL() << "out-of-range ink reached the library";
  } catch (const InkError& error) {
    EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
  }
  // Changes the ink in place, so the second toPoints call gets the very object that was refused
  // above.
  const vardelo::ink::FitReport report = vardelo::ink::fitInk(ink);
  EXPECT_TRUE(report.changed);
  const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
  // Has to stop the test on a mismatch, since the loop indexes c.fitted by the position in points.
  ASSERT_EQ(points.size(), c.fitted.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Copies: the packed fields cannot bind to the references EXPECT_EQ takes.
    const int x = points[i].x;
    const int y = points[i].y;
    EXPECT_EQ(x, c.fitted[i].first) << "point " << i;
    EXPECT_EQ(y, c.fitted[i].second) << "point " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Fit, OutOfRange,
                         ::testing::Values(
                             // Taller than 2037: translated by (5, -10), scaled by 2037/4090.
                             RangeCase{"inkml_negative.inkml",
                                       "trace \"t1\" (line 3:4) point 0: x = -5 is outside 0..2037",
                                       {{7, 0}, {12, 5}, {0, 0}, {17, 2037}}},
                             // Decimal: scaled to a larger side of 2037 so rounding keeps the shape.
                             RangeCase{"json_decimal.json",
                                       "/strokes/0 point 0: x = 0.5 is not a whole number",
                                       {{0, 0}, {1358, 679}, {2037, 0}}},
                             // A range past the largest double: the side is measured in
                             // halves, so the scale stays finite (2037 / 2.5e308).
                             RangeCase{"json_extreme.json",
                                       "/strokes/0 point 0: x = 1.5e+308 is outside 0..2037",
                                       {{2037, 815}, {0, 815}, {815, 0}}},
                             RangeCase{"inkml_extreme.inkml",
                                       "point 0: x = 1.5e+308 is outside 0..2037",
                                       {{2037, 815}, {0, 815}, {815, 0}}},
                             // Wider than 2037: halved; 1018.5 rounds away from zero.
                             RangeCase{"zpt_large.zpt",
                                       "record 0 (stroke 0) point 1: x = 4174 is outside 0..2037",
                                       {{0, 0}, {2037, 0}, {0, 1019}}}),
                         [](const ::testing::TestParamInfo<RangeCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// A side of 1e-306 needs a scale past the largest double: the fit once
// scaled by inf and put NaN into the ink. Every reader's ink is refused.
TEST(Fit, RefusesASideTooSmallToScale) {
  for (const char* file :
       {"tiny/json_tiny_range.json", "tiny/inkml_tiny_range.inkml", "tiny/unipen_tiny_range.unp"}) {
    SCOPED_TRACE(file);
    Ink ink = vardelo::ink::readInkFile(fixture(file), vardelo::ink::Format::Auto);
    try {
      (void)vardelo::ink::fitInk(ink);
      FAIL() << "fitted to " << ink.strokes[0].points[0].x << ", " << ink.strokes[0].points[0].y;
    } catch (const InkError& error) {
      EXPECT_NE(
          std::string(error.what()).find("the ink's larger side, 1e-306, is too small to scale to 0..2037"),
          std::string::npos)
          << error.what();
    }
  }
}

TEST(Fit, ScalesTheSmallestSidesThatHaveAFiniteScale) {
  Ink ink;
  ink.strokes.push_back(vardelo::ink::Stroke{{{100, 1e-300}, {100, 0}, {100, 5e-301}}, "s"});
  EXPECT_TRUE(vardelo::ink::fitInk(ink).changed);
  const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
  ASSERT_EQ(points.size(), 3u);
  const int y0 = points[0].y;
  const int y2 = points[2].y;
  EXPECT_EQ(y0, 2037);
  EXPECT_EQ(y2, 1019);
}

// Ink already in whole numbers within the range is neither moved to the origin nor enlarged, so
// the first point stays at (10, 10).
TEST(Fit, LeavesInkInRangeUntouched) {
  Ink ink = vardelo::ink::readInkFile(fixture("good/inkml_basic.inkml"), vardelo::ink::Format::Auto);
  const vardelo::ink::FitReport report = vardelo::ink::fitInk(ink);
  EXPECT_FALSE(report.changed);
  EXPECT_EQ(ink.strokes[0].points[0].x, 10);
  EXPECT_EQ(vardelo::ink::toPoints(ink).size(), 6u);
}

TEST(Fit, ReportsNoNegativeZero) {
  Ink ink;
  // The smallest x is 0, and negating it for the translation would give -0.0, which prints as
  // "-0"; the text must say 0. The smallest y of 0.5 gives -0.5, and the larger side of 10 gives
  // the scale 2037 / 10 = 203.7.
  ink.strokes.push_back(vardelo::ink::Stroke{{{0, 0.5}, {10, 3}}, "s"});
  EXPECT_EQ(vardelo::ink::fitInk(ink).describe(), "translated by (0, -0.5), scaled by 203.7, rounded");
}

TEST(ToPoints, FlagsTheLastPointOfEveryStroke) {
  const Ink ink = vardelo::ink::readInkFile(fixture("good/inkml_basic.inkml"), vardelo::ink::Format::Auto);
  const std::vector<zPOINT> points = vardelo::ink::toPoints(ink);
  std::string flags;
  // Anything other than '@' is shown as '.', so two strokes of three points read as "..@..@" and a
  // misplaced end is visible at once.
  for (const zPOINT& p : points) flags += p.flag == '@' ? '@' : '.';
  EXPECT_EQ(flags, "..@..@");
}

}  // namespace
