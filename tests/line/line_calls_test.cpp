// SPDX-License-Identifier: Apache-2.0
// The C calls and the C++ wrapper on whole inks, with the fitted weights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "line_fixtures.h"
#include "vardelo_line.hpp"

namespace vardelo::line_testing {
namespace {

// Checks line segmentation by building inks whose character boundaries are known and comparing the
// library's answers with them. Fixture functions build characters as lists of strokes, inkFrom
// turns the strokes into a point array, and firstPoints works out from the same lists the starts
// that split should return. Further tests cover refused arguments, options and recognisers, short
// buffers, moved and scaled ink, concurrent calls and size limits. Output buffers are mostly
// filled with kSentinel before a call, so a slot that still holds it afterwards was left alone.
constexpr int kSentinel = -12345;

// Calls twice, as a C caller would: a null buffer with capacity 0 asks for the count, then a
// buffer of exactly that size is filled. The second call must return the same count. Null params
// leave the library on its defaults.
std::vector<int> split(const std::vector<zPOINT>& ink, const VardeloLineOptions* params = nullptr) {
  const int n = VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), params, nullptr, 0);
  EXPECT_GE(n, 0);
  // EXPECT_GE does not stop the function, so a negative error code still arrives here. Without the
  // max it would turn into a huge unsigned size.
  std::vector<int> starts(static_cast<std::size_t>(std::max(n, 0)), kSentinel);
  EXPECT_EQ(VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), params, starts.data(), n), n);
  return starts;
}

// The fitted weights without the character model. The boxes and bars of
// these fixtures are no one's characters: what they hold is geometry's.
const VardeloLineOptions* geometry() {
  // A function-local static is built once, on first use, and freed at program exit. Callers share
  // the object through a const pointer and must neither free it nor change it.
  static const std::unique_ptr<VardeloLineOptions, void (*)(VardeloLineOptions*)> options = [] {
    std::unique_ptr<VardeloLineOptions, void (*)(VardeloLineOptions*)> o(VardeloLineOptionsCreate(),
                                                                         VardeloLineOptionsFree);
    EXPECT_EQ(VardeloLineOptionsSet(o.get(), VARDELO_LINE_SHAPE_WEIGHT, 0.0), 0);
    return o;
  }();
  return options.get();
}

// First point of each character's first stroke.
std::vector<int> firstPoints(const std::vector<std::vector<Stroke>>& characters) {
  // The running total is the index the next stroke's first point will have in the flat ink. With
  // characters of 5 + 3 points and then 4 points, the starts are 0 and 8. This holds as long as
  // the ink keeps the strokes in the same order, so tests with late strokes append them after
  // taking the characters.
  std::vector<int> starts;
  int point = 0;
  for (const auto& c : characters) {
    starts.push_back(point);
    for (const auto& s : c) point += static_cast<int>(s.size());
  }
  return starts;
}

// One parameterised ink. The grouping of strokes into characters is both the input, once
// flattened, and the expected answer. The name becomes part of the test's name, so it must be
// unique and made of letters, digits or underscores.
struct LineCase {
  const char* name;
  std::vector<std::vector<Stroke>> characters;
};

// Places n equal characters side by side with their tops at 200, stepping size + gap each time.
// For row(6, 100, 20, false) the left edges are 100, 220, 340, 460, 580 and 700. A gap of 0 makes
// neighbouring boxes touch.
std::vector<std::vector<Stroke>> row(int n, int size, int gap, bool twoPart) {
  std::vector<std::vector<Stroke>> characters;
  for (int i = 0; i < n; ++i) {
    const int left = 100 + i * (size + gap);
    characters.push_back(twoPart ? twoPartCharacter(left, 200, size) : squareCharacter(left, 200, size));
  }
  return characters;
}

// 川: three downward strokes, far apart for their length.
std::vector<Stroke> river(int left = 100) {
  return {line(left + 20, 110, left + 10, 200), line(left + 50, 120, left + 50, 190),
          line(left + 85, 105, left + 85, 205)};
}

// 儿: a falling stroke and a stem that hooks right.
std::vector<Stroke> legs(int left = 100) {
  Stroke hook = line(left + 60, 110, left + 60, 190);
  const Stroke foot = line(left + 60, 190, left + 95, 180);
  // The foot starts at the point where the stem ended, so its first point is skipped to keep that
  // point from appearing twice in the joined stroke.
  hook.insert(hook.end(), foot.begin() + 1, foot.end());
  return {line(left + 30, 110, left + 10, 200), hook};
}

// ロ: a stem, then a stroke over the top and down the right from the
// stem's top, then the bottom. Two strokes begin at one corner.
std::vector<Stroke> corner(int left, int size) {
  // Centres a smaller character in the line from 200 to 300. For size 60 the top is 200 + 20 = 220
  // and the bottom 280.
  const int top = 200 + (100 - size) / 2;
  Stroke turn = line(left, top, left + size, top);
  const Stroke down = line(left + size, top, left + size, top + size);
  turn.insert(turn.end(), down.begin() + 1, down.end());
  // The stroke order matters here: the stem ends at the bottom, and the next stroke goes back to
  // the stem's top. That return is what the corner cases below put to the test.
  return {line(left, top, left, top + size), turn, line(left, top + size, left + size, top + size)};
}

// カ: a bar that turns down and hooks back, and a slant across it.
std::vector<Stroke> hooked(int left, int size) {
  const int top = 200 + (100 - size) / 2;
  Stroke bar = line(left, top + size / 4, left + size, top + size / 4);
  // Each piece starts where the one before it ended, so they chain into one stroke and each piece
  // drops its repeated first point. For size 60 the bar runs at y 235, goes down to 280 and hooks
  // back to 45 units from the left at y 274.
  for (const Stroke& more : {line(left + size, top + size / 4, left + size, top + size),
                             line(left + size, top + size, left + size * 3 / 4, top + size * 9 / 10)})
    bar.insert(bar.end(), more.begin() + 1, more.end());
  return {bar, line(left + size * 2 / 5, top, left, top + size)};
}

// Small kana written densely, 60 units in a line 100 high: "r" for ロ and
// "k" for カ, each `gap` after the one before.
std::vector<std::vector<Stroke>> kana(const char* which, int gap) {
  std::vector<std::vector<Stroke>> characters;
  int left = 100;
  // The step is 60 + gap, so a gap of -6 places characters 54 apart and overlaps their boxes by 6.
  // Any letter other than 'r' gives the hooked character.
  for (const char* c = which; *c != '\0'; ++c, left += 60 + gap)
    characters.push_back(*c == 'r' ? corner(left, 60) : hooked(left, 60));
  return characters;
}

class WholeLines : public ::testing::TestWithParam<LineCase> {};

// Compares the whole vector of starts, so an extra cut, a missing cut and a misplaced cut all
// fail. It uses the geometry options because the expected cuts of these drawn shapes should not
// depend on the character model.
TEST_P(WholeLines, CutsAtEveryCharacterAndNowhereElse) {
  const LineCase& c = GetParam();
  EXPECT_EQ(split(inkFrom(concat(c.characters)), geometry()), firstPoints(c.characters));
}

// Each group of strokes in a case is one expected character. Adding a case therefore means
// grouping its strokes the way the cut should come out, since firstPoints reads the answer from
// that grouping.
INSTANTIATE_TEST_SUITE_P(Fixtures, WholeLines,
                         ::testing::Values(LineCase{"SquareCharacters", row(6, 100, 20, false)},
                                           // The space inside each character (10) is nearly that
                                           // between characters (15): only the size prior tells.
                                           LineCase{"TwoPartCharacters", row(5, 100, 15, true)},
                                           LineCase{"TouchingCharacters", row(5, 100, 0, false)},
                                           LineCase{"OneSquareCharacter", row(1, 100, 0, false)},
                                           LineCase{"OneTwoPartCharacter", row(1, 160, 0, true)},
                                           LineCase{"SingleStroke", {{line(10, 10, 90, 10)}}},
                                           // Narrow characters alone, their parts apart.
                                           LineCase{"RiverAlone", {river()}},
                                           LineCase{"TwoAlone",
                                                    {{line(120, 130, 180, 130), line(100, 180, 200, 180)}}},
                                           LineCase{"SmallAlone",
                                                    {{line(150, 100, 150, 200), line(125, 140, 110, 175),
                                                      line(175, 140, 190, 175)}}},
                                           LineCase{"LegsAlone", {legs()}},
                                           // Yet two letters alone are two: the dot and stem of
                                           // an i, the stem and bar of a t.
                                           LineCase{"TwoLettersAlone",
                                                    {{line(100, 122, 101, 123), line(100, 140, 100, 200)},
                                                     {line(140, 110, 140, 200), line(128, 140, 152, 140)}}},
                                           // Not 川儿川 of straight strokes in a row: the learned
                                           // costs cut it into its strokes (the font's narrow
                                           // characters in rows are measured by the line job).
                                           LineCase{"SinglePoint", {{{{500, 500}}}}},
                                           // With no air between them ロ is not cut after its
                                           // stem, nor its stem joined to the character before:
                                           // a new character does not begin where the stroke
                                           // before it began.
                                           LineCase{"CornersTouching", kana("rrrr", 0)},
                                           LineCase{"CornersOverlapping", kana("rrrr", -6)},
                                           LineCase{"CornersAmongHooks", kana("kkrrkk", 0)},
                                           LineCase{"CornersAmongHooksOverlapping", kana("kkrrkk", -6)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LateStrokes, DotAddedAtTheEndGoesToItsCharacter) {
  auto characters = row(4, 100, 20, false);
  auto strokes = concat(characters);
  // A dot inside the first character, written after the whole line.
  strokes.push_back(line(140, 230, 150, 240));
  const auto ink = inkFrom(strokes);

  // The late dot begins no character, so the starts must equal those of the row without it. Starts
  // alone cannot show which character owns the dot, which is why the C++ result is checked next.
  EXPECT_EQ(split(ink), firstPoints(characters));
  const auto result = line::segmentLine(ink.data(), static_cast<int>(ink.size()));
  // A fatal check, because the lines below index into the characters.
  ASSERT_EQ(result.characters.size(), 4u);
  EXPECT_EQ(result.strokeCharacter.back(), 0);
  // Four characters of three strokes take numbers 0 to 11, so the appended dot is stroke 12. It
  // lies at x 140 to 150, inside the first character's 100 to 200.
  EXPECT_EQ(result.characters[0].strokes, (std::vector<int>{0, 1, 2, 12}));
}

TEST(LateStrokes, DotAddedAfterTheNextCharacterGoesBack) {
  auto first = squareCharacter(100, 200, 100);
  auto second = squareCharacter(220, 200, 100);
  auto third = squareCharacter(340, 200, 100);
  std::vector<Stroke> strokes = first;
  strokes.insert(strokes.end(), second.begin(), second.end());
  // This becomes stroke 6, written between the second character's strokes 3 to 5 and the third's 7
  // to 9. At x 170 to 175 it falls inside the first box and well short of the second, which starts
  // at 220. A character's strokes therefore need not be consecutive in writing order.
  strokes.push_back(line(170, 210, 175, 215));  // belongs to the first
  strokes.insert(strokes.end(), third.begin(), third.end());
  const auto ink = inkFrom(strokes);
  const auto result = line::segmentLine(ink.data(), static_cast<int>(ink.size()));
  ASSERT_EQ(result.characters.size(), 3u);
  EXPECT_EQ(result.strokeCharacter, (std::vector<int>{0, 0, 0, 1, 1, 1, 0, 2, 2, 2}));
}

TEST(CxxApi, EveryStrokeBelongsToExactlyOneCharacter) {
  auto strokes = concat(row(5, 100, 10, true));
  // With a step of 110 the third character covers x 320 to 420, so this stroke lands inside it
  // although it is written last. That gives the ownership check a character whose strokes are not
  // consecutive.
  strokes.push_back(line(330, 260, 340, 270));
  const auto ink = inkFrom(strokes);
  const auto result = line::segmentLine(ink.data(), static_cast<int>(ink.size()));
  // Rebuilds the stroke-to-character map from the characters' own lists. The loop catches a stroke
  // listed twice. A stroke listed nowhere keeps -1 and shows up in the comparison with
  // strokeCharacter, so the two views of the result must agree exactly.
  std::vector<int> owner(strokes.size(), -1);
  for (std::size_t c = 0; c < result.characters.size(); ++c) {
    for (int s : result.characters[c].strokes) {
      EXPECT_EQ(owner[static_cast<std::size_t>(s)], -1) << "stroke " << s << " twice";
      owner[static_cast<std::size_t>(s)] = static_cast<int>(c);
    }
  }
  EXPECT_EQ(owner, result.strokeCharacter);
  // Boxes cover the points, not only the stroke ends.
  EXPECT_EQ(result.characters[0].left, 100);
  EXPECT_EQ(result.characters[0].right, 200);
  EXPECT_EQ(result.characters[0].top, 200);
  EXPECT_EQ(result.characters[0].bottom, 300);
}

TEST(CxxApi, BadArgumentsThrow) {
  EXPECT_THROW(line::segmentLine(nullptr, 4), std::invalid_argument);
  // A null pointer is an error only when the count says there are points to read; with a count of
  // 0 it is an empty ink.
  EXPECT_TRUE(line::segmentLine(nullptr, 0).characters.empty());
}

TEST(EmptyInk, HasNoCharacters) {
  // Strokes are ended by a point whose flag is '@'. Neither point here has it, so the ink holds
  // points but no finished stroke.
  const std::vector<zPOINT> noStrokeEnd = {{10, 10, 0}, {20, 20, 0}};
  int starts[2] = {kSentinel, kSentinel};
  EXPECT_EQ(VardeloLineSplit(noStrokeEnd.data(), 2, nullptr, starts, 2), 0);
  EXPECT_EQ(VardeloLineSplit(nullptr, 0, nullptr, starts, 2), 0);
  EXPECT_EQ(starts[0], kSentinel);
  // Starts at -1 so that the check for 0 proves the call stored the character count even though
  // there was nothing to assign.
  int characters = -1;
  EXPECT_EQ(VardeloLineAssign(noStrokeEnd.data(), 2, nullptr, starts, 2, &characters), 0);
  EXPECT_EQ(characters, 0);
}

TEST(EmptyInk, PointsAfterTheLastStrokeAreIgnored) {
  auto ink = inkFrom(concat(row(3, 100, 20, false)));
  const auto expected = split(ink);
  // The row covers x 100 to 440 and y 200 to 300. These two points lie far below it and carry no
  // end flag, so a call that took them into account would be working on a very different extent.
  ink.push_back(zPOINT{1900, 1900, 0});
  ink.push_back(zPOINT{5, 1900, 0});
  EXPECT_EQ(split(ink), expected);
}

// One broken argument per case, with the others kept valid, so that a refusal can be traced to
// that argument. The count is given separately from the ink; 6 stays within it, because two
// characters of three strokes have at least six points.
struct BadCase {
  const char* name;
  bool nullPoints;
  int count;
  bool nullBuffer;
  int capacity;
};

class BadArguments : public ::testing::TestWithParam<BadCase> {};

// Runs both C calls on the same buffer and checks it once at the end, so a stray write by either
// call is caught. The character count must also stay untouched on refusal, unlike for empty ink,
// where it is set to 0.
TEST_P(BadArguments, AreRefusedAndNothingIsWritten) {
  const BadCase& c = GetParam();
  const auto ink = inkFrom(concat(row(2, 100, 20, false)));
  int buffer[4] = {kSentinel, kSentinel, kSentinel, kSentinel};
  const zPOINT* points = c.nullPoints ? nullptr : ink.data();
  int* out = c.nullBuffer ? nullptr : buffer;
  int characters = kSentinel;
  EXPECT_EQ(VardeloLineSplit(points, c.count, nullptr, out, c.capacity), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineAssign(points, c.count, nullptr, out, c.capacity, &characters), VARDELO_LINE_INVALID);
  for (int v : buffer) EXPECT_EQ(v, kSentinel);
  EXPECT_EQ(characters, kSentinel);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadArguments,
                         ::testing::Values(BadCase{"NullPoints", true, 6, false, 4},
                                           BadCase{"NegativeCount", false, -1, false, 4},
                                           BadCase{"NegativeCapacity", false, 6, false, -1},
                                           BadCase{"NullBufferWithRoom", false, 6, true, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// The parameter is a plain int so that numbers outside the library's table can be tried as well.
struct ParamsCase {
  const char* name;
  int parameter;
  double value;
};

class BadParams : public ::testing::TestWithParam<ParamsCase> {};

// The options refuse a value out of bounds and keep the one they had, so a
// call never sees it.
TEST_P(BadParams, AreRefusedAndTheOptionsKeepTheirValue) {
  const ParamsCase& c = GetParam();
  VardeloLineOptions* options = VardeloLineOptionsCreate();
  ASSERT_NE(options, nullptr);
  double before = 0.0, after = 0.0;
  // Unknown parameter numbers are cases too, so the test first asks whether the number can be
  // read. The name lookup must give the same verdict, and the check that the old value survives
  // runs only for known numbers.
  const bool known = VardeloLineOptionsGet(options, c.parameter, &before) == 0;
  EXPECT_EQ(known, VardeloLineParameterName(c.parameter) != nullptr);
  EXPECT_EQ(VardeloLineOptionsSet(options, c.parameter, c.value), VARDELO_LINE_INVALID);
  if (known) {
    ASSERT_EQ(VardeloLineOptionsGet(options, c.parameter, &after), 0);
    // Compares the bytes rather than using ==, so the value must be kept bit for bit: 0.0 and -0.0
    // would count as different, and a NaN would equal an identical NaN.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
  VardeloLineOptionsFree(options);
}

// Every ordered comparison with NaN is false, so a bounds check that only asks whether a value is
// below the lowest or above the highest would let it through. The cases therefore try NaN
// separately from values out of range.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, BadParams,
                         ::testing::Values(
                             // Was cast to a rank of the block heights.
                             ParamsCase{"NanPercentile", VARDELO_LINE_PERCENTILE, kNaN},
                             ParamsCase{"PercentileAboveOne", VARDELO_LINE_PERCENTILE, 1.5},
                             ParamsCase{"NegativePercentile", VARDELO_LINE_PERCENTILE, -0.1},
                             ParamsCase{"NanWeight", VARDELO_LINE_SQUARENESS, kNaN},
                             ParamsCase{"InfiniteWeight", VARDELO_LINE_CUT_GAP, kInf},
                             ParamsCase{"NegativeInfiniteWeight", VARDELO_LINE_PITCH_FIT, -kInf},
                             ParamsCase{"NoWidthLeft", VARDELO_LINE_MAX_WIDTH, 0.0},
                             ParamsCase{"NanWidth", VARDELO_LINE_MAX_WIDTH, kNaN},
                             ParamsCase{"NegativeOverlap", VARDELO_LINE_OVERLAP, -1.0},
                             ParamsCase{"NegativeLateStroke", VARDELO_LINE_LATE_STROKE, -1.0},
                             ParamsCase{"NanShortLine", VARDELO_LINE_SHORT_LINE, kNaN},
                             // Their logs are taken.
                             ParamsCase{"NoNarrowAspect", VARDELO_LINE_NARROW_ASPECT, 0.0},
                             ParamsCase{"NanNarrowRun", VARDELO_LINE_NARROW_RUN, kNaN},
                             ParamsCase{"NegativeNarrowSize", VARDELO_LINE_NARROW_SIZE, -0.5},
                             // The character model's weights.
                             ParamsCase{"NegativeShapeWeight", VARDELO_LINE_SHAPE_WEIGHT, -1.0},
                             ParamsCase{"NegativeShapeMargin", VARDELO_LINE_SHAPE_MARGIN, -0.1},
                             ParamsCase{"ShapeExpectedAboveOne", VARDELO_LINE_SHAPE_EXPECTED, 1.5},
                             ParamsCase{"NanShapeExpected", VARDELO_LINE_SHAPE_EXPECTED, kNaN},
                             // No such parameter.
                             ParamsCase{"UnknownNumber", -1, 1.0},
                             ParamsCase{"NumberPastTheTable", 1 << 20, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Params, TheDefaultsAndTheirEdgesAreAccepted) {
  const auto ink = inkFrom(concat(row(3, 100, 20, false)));
  // Both ends of the percentile's range are themselves allowed. Each pass uses fresh options, and
  // the split with a null buffer shows that a call can really work with the edge value, not just
  // that the setter took it.
  for (const double percentile : {0.0, 1.0}) {
    VardeloLineOptions* options = VardeloLineOptionsCreate();
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(VardeloLineOptionsSet(options, VARDELO_LINE_PERCENTILE, percentile), 0);
    EXPECT_EQ(VardeloLineOptionsSet(options, VARDELO_LINE_SQUARENESS, -2.0), 0);  // any finite value
    EXPECT_GT(VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), options, nullptr, 0), 0);
    VardeloLineOptionsFree(options);
  }
}

// Every parameter is named, bounded and defaulted by the library's table:
// the name leads back to the number, the default lies in the bounds, and
// the bounds are what the options admit.
TEST(Params, EveryParameterIsNamedAndBoundedAsTheOptionsAdmitIt) {
  const int count = VardeloLineParameterCount();
  // Parameter numbers run from 0 without gaps, and VARDELO_LINE_SHAPE_EXPECTED is the last. A
  // parameter added after it makes this line fail until the expected last number is updated.
  EXPECT_EQ(count, VARDELO_LINE_SHAPE_EXPECTED + 1);
  VardeloLineOptions* options = VardeloLineOptionsCreate();
  ASSERT_NE(options, nullptr);
  for (int p = 0; p < count; ++p) {
    const char* name = VardeloLineParameterName(p);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(VardeloLineParameterNumber(name), p) << name;
    VardeloLineBounds b{};
    ASSERT_EQ(VardeloLineParameterBounds(p, &b), 0);
    double value = 0.0;
    ASSERT_EQ(VardeloLineOptionsGet(options, p, &value), 0);
    // This must come before the edge values are set below, since it reads what newly created
    // options hold. Exact equality is intended: the default should be the table's fallback itself.
    EXPECT_EQ(value, b.fallback) << name;
    // Some parameters exclude their lower bound, and for those the bound must be refused. The
    // upper bound is expected to be accepted for every parameter.
    EXPECT_EQ(VardeloLineOptionsSet(options, p, b.lowest), b.lowestExcluded ? VARDELO_LINE_INVALID : 0)
        << name;
    EXPECT_EQ(VardeloLineOptionsSet(options, p, b.highest), 0) << name;
    EXPECT_EQ(VardeloLineOptionsSet(options, p, b.fallback), 0) << name;
  }
  EXPECT_EQ(VardeloLineParameterName(count), nullptr);
  EXPECT_EQ(VardeloLineParameterName(-1), nullptr);
  EXPECT_EQ(VardeloLineParameterNumber("sizefit"), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineParameterNumber(nullptr), VARDELO_LINE_INVALID);
  VardeloLineBounds b{};
  // The count is one past the last valid number, so it must be refused like any unknown number.
  EXPECT_EQ(VardeloLineParameterBounds(count, &b), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineParameterBounds(0, nullptr), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineOptionsSet(nullptr, 0, 1.0), VARDELO_LINE_INVALID);
  double value = 0.0;
  EXPECT_EQ(VardeloLineOptionsGet(nullptr, 0, &value), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineOptionsGet(options, 0, nullptr), VARDELO_LINE_INVALID);
  VardeloLineOptionsFree(options);
  // Freeing null must be harmless, as it is with free().
  VardeloLineOptionsFree(nullptr);
}

// A recogniser's figures are weights of the cost like any parameter: one
// that is not a number is refused by every call that takes it, and nothing
// is written.
struct RecognizerCase {
  const char* name;
  // A pointer to member names the figure to spoil, which lets a single test body cover weight,
  // margin and expected.
  double VardeloLineRecognizer::*field;
  double value;
};

class BadRecognizer : public ::testing::TestWithParam<RecognizerCase> {};

// Gives a constant, finite score, so a refusal in the test below cannot come from the score
// itself.
double sure(void*, const zPOINT*, int) { return 1.0; }

TEST_P(BadRecognizer, IsRefusedByEveryCallAndNothingIsWritten) {
  const RecognizerCase& c = GetParam();
  VardeloLineRecognizer recognizer{sure, nullptr, 3.0, 1.5, 0.7};
  // Member access binds tighter than .*, so this reads as recognizer.*(c.field). One figure is
  // overwritten and the other two keep the finite values set above.
  recognizer.*c.field = c.value;
  const auto ink = inkFrom(concat(row(3, 100, 20, false)));
  const int count = static_cast<int>(ink.size());
  // Three characters of three strokes need 9 slots at most, so 16 rules out lack of room as a
  // cause of the refusal.
  int buffer[16];
  std::fill(std::begin(buffer), std::end(buffer), kSentinel);
  int characters = kSentinel;
  EXPECT_EQ(VardeloLineSplitWith(ink.data(), count, nullptr, &recognizer, buffer, 16), VARDELO_LINE_INVALID);
  EXPECT_EQ(VardeloLineAssignWith(ink.data(), count, nullptr, &recognizer, buffer, 16, &characters),
            VARDELO_LINE_INVALID);
  for (int v : buffer) EXPECT_EQ(v, kSentinel);
  EXPECT_EQ(characters, kSentinel);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRecognizer,
    ::testing::Values(RecognizerCase{"NanWeight", &VardeloLineRecognizer::weight, kNaN},
                      RecognizerCase{"InfiniteWeight", &VardeloLineRecognizer::weight, kInf},
                      RecognizerCase{"NanMargin", &VardeloLineRecognizer::margin, kNaN},
                      RecognizerCase{"InfiniteMargin", &VardeloLineRecognizer::margin, kInf},
                      RecognizerCase{"NanExpected", &VardeloLineRecognizer::expected, kNaN},
                      RecognizerCase{"NegativeInfiniteExpected", &VardeloLineRecognizer::expected, -kInf}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Capacity, TooSmallReturnsTheFullCountAndWritesOnlyTheRoom) {
  const auto characters = row(5, 100, 20, false);
  const auto ink = inkFrom(concat(characters));
  const auto expected = firstPoints(characters);
  std::vector<int> buffer(5, kSentinel);
  // With room for 2 the call still returns all 5 characters. A caller can compare the result with
  // its capacity to learn that the list was cut short and how large a buffer to bring.
  EXPECT_EQ(VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), nullptr, buffer.data(), 2), 5);
  EXPECT_EQ(buffer, (std::vector<int>{expected[0], expected[1], kSentinel, kSentinel, kSentinel}));

  std::vector<int> strokes(15, kSentinel);
  int count = 0;
  // Returns the number of strokes, 5 × 3 = 15, while the number of characters arrives through the
  // last argument. Room for 4 limits neither figure.
  EXPECT_EQ(VardeloLineAssign(ink.data(), static_cast<int>(ink.size()), nullptr, strokes.data(), 4, &count),
            15);
  EXPECT_EQ(count, 5);
  // Stroke 3 is the first stroke of the second character, hence 1, and it fills the last slot of
  // the room. Slot 4 is the first one beyond it.
  EXPECT_EQ(strokes[3], 1);
  EXPECT_EQ(strokes[4], kSentinel);
}

struct PlacementCase {
  const char* name;
  // Each coordinate becomes value * scale + offset, with scaling first.
  int dx, dy, scale;
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Coordinates outside the core's range (negative, beyond 2037, or a line
// wider than the range) must not change the answer: only shape matters.
TEST_P(Placement, DoesNotChangeTheCut) {
  const PlacementCase& c = GetParam();
  const auto characters = row(6, 100, 15, true);
  auto strokes = concat(characters);
  for (auto& s : strokes) {
    // Bound by reference, so the points change in place. The widest case takes x from 100..775 to
    // -29500..-26125, a width of 3375, which is beyond the core's range yet still fits a 16-bit
    // coordinate.
    for (auto& [x, y] : s) {
      x = x * c.scale + c.dx;
      y = y * c.scale + c.dy;
    }
  }
  EXPECT_EQ(split(inkFrom(strokes), geometry()), firstPoints(characters));
  // The character model reads shape alone too.
  if (c.scale == 1) {
    // Compares with the answer for the unmoved row rather than with firstPoints, so it tests that
    // a shift changes nothing, whatever the full weights decide. Scaled ink is checked with
    // geometry alone.
    EXPECT_EQ(split(inkFrom(strokes)), split(inkFrom(concat(characters))));
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Placement,
                         ::testing::Values(PlacementCase{"InRange", 0, 0, 1},
                                           PlacementCase{"Negative", -1500, -900, 1},
                                           PlacementCase{"BeyondTheCoreRange", 25000, 20000, 1},
                                           PlacementCase{"WiderThanTheCoreRange", -30000, -2000, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Threads, CallsShareNothing) {
  // Two inks with different character counts, 7 and 4, so that state leaking between calls would
  // be likely to show. The expected answers are taken on one thread before any other starts.
  const auto a = inkFrom(concat(row(7, 100, 15, true)));
  const auto b = inkFrom(concat(row(4, 80, 0, false)));
  const auto expectA = split(a);
  const auto expectB = split(b);
  std::vector<std::thread> threads;
  // Each thread counts in its own slot of a vector that never changes size, so no lock is needed.
  // The counts are read after all threads are joined.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        const auto& ink = t % 2 ? a : b;
        const auto& expect = t % 2 ? expectA : expectB;
        std::vector<int> out(expect.size());
        const int n = VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), nullptr, out.data(),
                                       static_cast<int>(out.size()));
        if (n != static_cast<int>(expect.size()) || out != expect) ++mismatches[static_cast<std::size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int m : mismatches) EXPECT_EQ(m, 0);
}

TEST(LongLines, NoLimitOnCharacters) {
  // 400 characters, 1200 strokes: far beyond the core's tables.
  std::vector<std::vector<Stroke>> characters;
  // Forty characters of width 40 at a step of 50 fill x 0 to 1990 in each of the ten groups.
  for (int i = 0; i < 400; ++i) characters.push_back(squareCharacter((i % 40) * 50, 0, 40));
  // Wrap into one long line by placing rows one after another in x.
  for (int i = 0; i < 400; ++i) {
    for (auto& s : characters[static_cast<std::size_t>(i)]) {
      // Groups are 2000 apart, which continues the step of 50 across their borders: character 39
      // starts at -14050 and character 40 at -14000. The finished line runs from -16000 to 3990
      // with even gaps of 10.
      for (auto& [x, y] : s) x += (i / 40) * 2000 - 16000;
    }
  }
  EXPECT_EQ(split(inkFrom(concat(characters))), firstPoints(characters));
}

// The rows of tests/fixtures/ink_limits.txt, the table every interface
// is tested with.
struct LimitCase {
  // One table row: the number of strokes, the points in each stroke, the loose points after the
  // last stroke, and whether the calls should answer or refuse.
  std::string name;
  int strokes = 0, points = 0, after = 0;
  bool answered = false;
};

std::vector<LimitCase> limitCases() {
  // A file that cannot be opened yields no rows rather than an error here; the row count asserted
  // in the limits test turns that into a failure.
  std::ifstream table(VARDELO_LIMITS_TABLE);
  std::vector<LimitCase> cases;
  std::string line;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    LimitCase c;
    std::string calls;
    fields >> c.name >> c.strokes >> c.points >> c.after >> calls;
    // Any word other than "yes" means the ink must be refused.
    c.answered = calls == "yes";
    cases.push_back(c);
  }
  return cases;
}

std::vector<zPOINT> limitInk(const LimitCase& c) {
  std::vector<zPOINT> ink;
  // Both factors are widened before multiplying, so a large table row cannot overflow int.
  ink.reserve(static_cast<std::size_t>(c.strokes) * static_cast<std::size_t>(c.points) +
              static_cast<std::size_t>(c.after));
  for (int k = 0; k < c.strokes; ++k) {
    for (int j = 0; j < c.points; ++j) {
      // Keeps every coordinate within 0 to 2037 however large the ink grows. Strokes start 15
      // apart, 128 to a row: stroke 130 starts at x 30, y 15. Within a stroke x advances by 1 per
      // point and wraps at 2038, and y drops by 1 for every 2038 points. The last point gets the
      // '@' that ends the stroke.
      ink.push_back(zPOINT{static_cast<std::int16_t>((15 * (k % 128) + j) % 2038),
                           static_cast<std::int16_t>((15 * (k / 128) + j / 2038) % 2038),
                           static_cast<unsigned char>(j + 1 == c.points ? '@' : 0)});
    }
  }
  ink.insert(ink.end(), static_cast<std::size_t>(c.after), zPOINT{0, 0, 0});
  return ink;
}

// A global counter, because the recogniser in the limits test is given a null context. It has to
// be reset before each group of calls that is checked.
int scoresAsked = 0;
double noteScore(void*, const zPOINT*, int) {
  ++scoresAsked;
  return 0.5;
}

TEST(Limits, InkBeyondThemIsRefusedByEveryCallBeforeAnyWork) {
  const std::vector<LimitCase> cases = limitCases();
  // Guards against a missing or shortened table, with which the loop would test less, or nothing,
  // and still pass. The path is printed on failure.
  ASSERT_EQ(cases.size(), 6u) << VARDELO_LIMITS_TABLE;
  const VardeloLineRecognizer recognizer{noteScore, nullptr, 3.0, 1.5, 0.5};
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<zPOINT> ink = limitInk(c);
    const int count = static_cast<int>(ink.size());
    // One slot more than there are strokes, so capacity can never be the reason for a refusal.
    std::vector<int> out(static_cast<std::size_t>(c.strokes) + 1, kSentinel);
    const int room = static_cast<int>(out.size());
    int characters = kSentinel;
    // This local hides the helper split for the rest of the loop body. The three calls share one
    // buffer, which matters only for refused inks, where it must still hold sentinels after all of
    // them.
    const int split = VardeloLineSplit(ink.data(), count, nullptr, out.data(), room);
    const int assigned = VardeloLineAssign(ink.data(), count, nullptr, out.data(), room, &characters);
    const int core = VardeloCoreSplit(ink.data(), count, 50, out.data(), room);
    if (c.answered) {
      EXPECT_GE(split, 1);
      EXPECT_EQ(assigned, c.strokes);
      EXPECT_GE(core, 1);
      continue;
    }
    EXPECT_EQ(split, VARDELO_LINE_TOO_LARGE);
    EXPECT_EQ(assigned, VARDELO_LINE_TOO_LARGE);
    EXPECT_EQ(core, VARDELO_LINE_TOO_LARGE);
    // Nothing written, and the recogniser never asked.
    scoresAsked = 0;
    EXPECT_EQ(VardeloLineSplitWith(ink.data(), count, nullptr, &recognizer, out.data(), room),
              VARDELO_LINE_TOO_LARGE);
    EXPECT_EQ(VardeloLineAssignWith(ink.data(), count, nullptr, &recognizer, out.data(), room, &characters),
              VARDELO_LINE_TOO_LARGE);
    EXPECT_EQ(scoresAsked, 0);
    EXPECT_EQ(characters, kSentinel);
    // Covers all five C calls made on this ink, since none of them may have written to the shared
    // buffer.
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int v) { return v == kSentinel; }));
    // The C++ functions report the too-large code as std::length_error, distinct from the
    // std::invalid_argument used for bad arguments.
    EXPECT_THROW(line::segmentLine(ink.data(), count), std::length_error);
    EXPECT_THROW(line::coreSplit(ink.data(), count), std::length_error);
  }
}

}  // namespace
}  // namespace vardelo::line_testing

namespace vardelo::line_testing {
namespace {

// Collects what the recogniser was shown. It travels through the C interface as the void* context,
// so it must outlive the call that uses it.
struct Seen {
  std::vector<int> pointCounts;
  bool partialStroke = false;
};

// No opinion, but notes what it was given.
double countingScore(void* context, const zPOINT* points, int count) {
  auto* seen = static_cast<Seen*>(context);
  seen->pointCounts.push_back(count);
  // The count is tested first, so that an empty candidate is recorded as a fault instead of
  // reading the point before the array. A candidate made of whole strokes must end on a point
  // flagged '@'.
  if (count <= 0 || points[count - 1].flag != '@') seen->partialStroke = true;
  return -1.0;
}

TEST(Recognizer, GetsWholeStrokesOfCandidatesAndNoOpinionChangesNothing) {
  const auto characters = row(4, 100, 15, true);
  const auto ink = inkFrom(concat(characters));
  Seen seen;
  // A wide margin: the learned costs set the halves far from the whole.
  const VardeloLineRecognizer recognizer{countingScore, &seen, 2.0, 50.0, 1.0};
  // Twice the room needed, so a wrong extra cut would show in the returned count; the vector is
  // then trimmed to 4 for the comparison.
  std::vector<int> starts(8, kSentinel);
  EXPECT_EQ(VardeloLineSplitWith(ink.data(), static_cast<int>(ink.size()), geometry(), &recognizer,
                                 starts.data(), 8),
            4);
  starts.resize(4);
  EXPECT_EQ(starts, firstPoints(characters));
  EXPECT_FALSE(seen.pointCounts.empty());
  EXPECT_FALSE(seen.partialStroke);
  // A half of the first character competes with the whole of it.
  const int firstCharacter = firstPoints(characters)[1];
  EXPECT_NE(std::find(seen.pointCounts.begin(), seen.pointCounts.end(), firstCharacter),
            seen.pointCounts.end());
}

TEST(Recognizer, NullRecognizerIsGeometryAlone) {
  const auto ink = inkFrom(concat(row(3, 100, 15, true)));
  int a[4], b[4];
  // Options are null in both calls, which leaves the null recogniser as the sole difference. The
  // counts are compared here and the three starts below.
  EXPECT_EQ(VardeloLineSplitWith(ink.data(), static_cast<int>(ink.size()), nullptr, nullptr, a, 4),
            VardeloLineSplit(ink.data(), static_cast<int>(ink.size()), nullptr, b, 4));
  EXPECT_TRUE(std::equal(a, a + 3, b));
}

}  // namespace
}  // namespace vardelo::line_testing
