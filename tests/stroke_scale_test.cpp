// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <ostream>

#include "core_fixtures.h"

namespace vardelo::testing {
namespace {

// Checks the stroke scale twice over: from inks that are scanned first, and from measurements
// written straight into the working set. In the cases a stroke is long from a fifth of the longest
// length on, with that fifth taken as an integer. The averages divide the sums over all strokes by
// the number of long ones, and the scale is the sum of both averages times 1.4, or times 1.2 at
// thirteen long strokes. Both suites end in the same checker.
struct ScaleExpectation {
  int longStrokeCount;
  std::int64_t avgDx;
  std::int64_t avgDy;
  std::int64_t strokeScale;
};

void expectScale(const detail::WorkingSet& ws, const ScaleExpectation& expected) {
  EXPECT_EQ(ws.longStrokeCount, expected.longStrokeCount);
  EXPECT_EQ(ws.avgDx, expected.avgDx);
  EXPECT_EQ(ws.avgDy, expected.avgDy);
  EXPECT_EQ(ws.strokeScale, expected.strokeScale);
}

// Equal lengths of 20 make each line long, so n alone decides the factor. For 12 lines the average
// dy is 240 / 12 = 20 and the scale 20 x 1.4 = 28; for 13 it is 20 x 1.2 = 24.
std::vector<Stroke> verticalLines(int n) {
  std::vector<Stroke> strokes;
  for (int k = 0; k < n; ++k) strokes.push_back({{10 + 50 * k, 10}, {10 + 50 * k, 30}});
  return strokes;
}

// The strokes have length 0, and so does the longest. The limit is then 0 as well, and since a
// length equal to the limit is long, all n of them count.
std::vector<Stroke> singlePoints(int n) {
  std::vector<Stroke> strokes;
  for (int k = 0; k < n; ++k) strokes.push_back({{10 + 50 * k, 10}});
  return strokes;
}

struct InkScaleCase {
  const char* name;
  std::vector<Stroke> strokes;
  ScaleExpectation expected;
  friend void PrintTo(const InkScaleCase& c, std::ostream* os) { *os << c.name; }
};

class StrokeScaleOfInk : public ::testing::TestWithParam<InkScaleCase> {};

TEST_P(StrokeScaleOfInk, FollowsTheLongStrokes) {
  const InkScaleCase& c = GetParam();
  detail::WorkingSet ws;
  // Has to run first: it provides the lengths and sums that computeStrokeScale works from.
  scanInk(ws, inkFromStrokes(c.strokes));
  detail::computeStrokeScale(ws);
  expectScale(ws, c.expected);
}

// In LengthAtTheLimitIsLong the dx sum 30 + 6 + 5 = 41 is halved to 20 and the dy sum 40 + 8 + 8 =
// 56 to 28; 48 x 1.4 = 67.2 is stored as 67.
INSTANTIATE_TEST_SUITE_P(
    Inks, StrokeScaleOfInk,
    ::testing::Values(
        InkScaleCase{"TwelveLongStrokesScaleBy1_4", verticalLines(12), {12, 0, 20, 28}},
        InkScaleCase{"ThirteenLongStrokesScaleBy1_2", verticalLines(13), {13, 0, 20, 24}},
        // Lengths 50, 10 and 9.43: the limit is 10, so 10.0 is long; the sums
        // still include the short stroke.
        InkScaleCase{"LengthAtTheLimitIsLong",
                     {{{100, 100}, {130, 140}}, {{300, 100}, {306, 108}}, {{400, 100}, {405, 108}}},
                     {2, 20, 28, 67}},
        // Lengths 54, 10.63 and 9.22: the limit is the integer fifth 10.
        InkScaleCase{"LimitIsAnIntegerFifth",
                     {{{100, 100}, {154, 100}}, {{300, 100}, {307, 108}}, {{400, 100}, {406, 107}}},
                     {2, 33, 7, 56}},
        // 45 x 1.4 is 62.99999999999999 in doubles.
        InkScaleCase{"OneStrokeSum45Gives62", {{{10, 10}, {40, 25}}}, {1, 30, 15, 62}},
        InkScaleCase{"SinglePointsAreAllLong", singlePoints(5), {5, 0, 0, 0}},
        InkScaleCase{"NoStroke", {}, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<InkScaleCase>& info) { return std::string(info.param.name); });

// Takes the place of a scanned ink, so that a length can sit right beside the limit: no stroke
// between whole-number points has a length of 9.999999999999998.
struct PreparedScaleCase {
  const char* name;
  std::vector<double> strokeLength;
  std::int64_t maxStrokeLength;
  std::int64_t sumDx;
  std::int64_t sumDy;
  ScaleExpectation expected;
  friend void PrintTo(const PreparedScaleCase& c, std::ostream* os) { *os << c.name; }
};

class StrokeScaleOfMeasurements : public ::testing::TestWithParam<PreparedScaleCase> {};

TEST_P(StrokeScaleOfMeasurements, FollowsTheLongStrokes) {
  const PreparedScaleCase& c = GetParam();
  detail::WorkingSet ws;
  // Must succeed before strokeLength is indexed; the assertion ends the test otherwise.
  ASSERT_TRUE(ws.prepare(static_cast<int>(c.strokeLength.size())));
  ws.strokeCount = static_cast<int>(c.strokeLength.size());
  for (int k = 0; k < ws.strokeCount; ++k) ws.strokeLength[k] = c.strokeLength[k];
  ws.maxStrokeLength = c.maxStrokeLength;
  ws.sumDx = c.sumDx;
  ws.sumDy = c.sumDy;
  detail::computeStrokeScale(ws);
  expectScale(ws, c.expected);
}

std::vector<double> repeated(int n, double length) {
  return std::vector<double>(static_cast<std::size_t>(n), length);
}

// In AveragesTruncateTowardZero 41 / 3 gives 13 and 2 / 3 gives 0, so the scale is 13 x 1.4 =
// 18.2, stored as 18. TwelveLongAndOneShortStay1_4 has thirteen strokes but only twelve long ones,
// which shows that the factor follows the long ones: 100 x 1.4 = 140, where 1.2 would give 120.
INSTANTIATE_TEST_SUITE_P(
    Measurements, StrokeScaleOfMeasurements,
    ::testing::Values(
        PreparedScaleCase{"JustBelowTheLimitIsShort", {50.0, 9.999999999999998}, 50, 40, 10, {1, 40, 10, 70}},
        PreparedScaleCase{"ExactlyTheLimitIsLong", {50.0, 10.0}, 50, 40, 10, {2, 20, 5, 35}},
        PreparedScaleCase{"FractionalLimitIsTruncated", {54.0, 10.0, 9.99}, 54, 60, 0, {2, 30, 0, 42}},
        PreparedScaleCase{"AveragesTruncateTowardZero", {20.0, 20.0, 20.0}, 20, 41, 2, {3, 13, 0, 18}},
        PreparedScaleCase{"Sum45TimesOnePointFourGives62", {45.0}, 45, 45, 0, {1, 45, 0, 62}},
        PreparedScaleCase{
            "TwelveLongAndOneShortStay1_4",
            {100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 100.0, 1.0},
            100,
            1200,
            0,
            {12, 100, 0, 140}},
        PreparedScaleCase{"ThirteenLongUse1_2", repeated(13, 45.0), 45, 13 * 45, 0, {13, 45, 0, 54}},
        PreparedScaleCase{"NoStrokeDividesNothing", {}, 0, 0, 0, {0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<PreparedScaleCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vardelo::testing
