/* SPDX-License-Identifier: Apache-2.0 */
// The one table of the line segmenter's parameters: every name, its bounds
// and what it means. The weights the stages read (Weights), the public
// numbers (VARDELO_LINE_... of vardelo_line.h, checked against it below),
// validation, the options calls and every tool that lists or sets a
// parameter come from it; the defaults are the fitted values of
// fitted/weights.cpp. A new parameter is a new row at the end: callers built
// against an older table keep working, and the library's SONAME stays.
#pragma once

#include <cmath>
#include <limits>

#include "vardelo_line.h"

namespace vardelo::line_detail {

inline constexpr double kUnbounded = std::numeric_limits<double>::max();

// X(ID, name, lowest, highest, lowestExcluded, whole, what): ID after
// VARDELO_LINE_, `name` the field of Weights and the name the calls and tools
// take. A value lies in lowest .. highest (above lowest where
// lowestExcluded), is finite, and is a whole number where `whole` (an on/off
// switch is 0 or 1). Distances are in units of the line's character size.
#define VARDELO_LINE_PARAMETER_TABLE(X)                                                                      \
  X(SQUARENESS, squareness, -kUnbounded, kUnbounded, 0, 0, "cost per unit of |log(w/h)| of a character")     \
  X(SIZE_FIT, sizeFit, -kUnbounded, kUnbounded, 0, 0, "cost per unit of log(max(w,h)/size) above the size")  \
  X(SMALL_FIT, smallFit, -kUnbounded, kUnbounded, 0, 0, "the same below it: marks and digits are small")     \
  X(WIDTH_FIT, widthFit, -kUnbounded, kUnbounded, 0, 0, "cost per unit of |log(w/size)|: halves are narrow") \
  X(PER_CHARACTER, perCharacter, -kUnbounded, kUnbounded, 0, 0,                                              \
    "cost of every character: against over-cutting")                                                         \
  X(CUT_GAP, cutGap, -kUnbounded, kUnbounded, 0, 0, "reward per size unit of gap at a cut")                  \
  X(INNER_GAP, innerGap, -kUnbounded, kUnbounded, 0, 0, "cost per size unit of gap left inside a character") \
  X(SPACING, spacing, -kUnbounded, kUnbounded, 0, 0,                                                         \
    "cost per character per size unit of the line's usual gap")                                              \
  X(MAX_WIDTH, maxWidth, 0.0, kUnbounded, 1, 0, "widest character, in sizes")                                \
  X(OVERLAP, overlap, 0.0, kUnbounded, 0, 0, "cost per size unit of overlap at a cut")                       \
  X(LATE_STROKE, lateStroke, 0.0, kUnbounded, 0, 0, "a stroke this far left of the ink so far is late")      \
  X(PERCENTILE, percentile, 0.0, 1.0, 0, 0, "of the core's block heights, the one taken as the size")        \
  X(SHORT_LINE, shortLine, 0.0, kUnbounded, 0, 0, "lines narrower than this many heights use the height")    \
  X(START_CORNER, startCorner, -kUnbounded, kUnbounded, 0, 0,                                                \
    "cost per size unit between a character's first pen-down and its top left")                              \
  X(PEN_JUMP, penJump, -kUnbounded, kUnbounded, 0, 0,                                                        \
    "reward per size unit the pen moves right across a cut")                                                 \
  X(PITCH_FIT, pitchFit, -kUnbounded, kUnbounded, 0, 0,                                                      \
    "cost per unit of |log(w/pitch)|, pitch the usual width")                                                \
  X(NARROW_KIND, narrowKind, -kUnbounded, kUnbounded, 0, 0,                                                  \
    "cost of taking a character for the narrow kind")                                                        \
  X(NARROW_ASPECT, narrowAspect, 0.0, kUnbounded, 1, 0, "the narrow kind's usual width / height")            \
  X(NARROW_SIZE, narrowSize, 0.0, kUnbounded, 1, 0, "the narrow kind's usual height, in sizes")              \
  X(NARROW_GAP, narrowGap, -kUnbounded, kUnbounded, 0, 0,                                                    \
    "reward per size unit of gap beside a narrow character (half each side)")                                \
  X(NARROW_PITCH, narrowPitch, -kUnbounded, kUnbounded, 0, 0,                                                \
    "the narrow kind is known in lines whose usual width is below this, in sizes")                           \
  X(NARROW_RUN, narrowRun, -kUnbounded, kUnbounded, 0, 0,                                                    \
    "elsewhere, in runs of five characters whose usual width is below this (0: nowhere)")                    \
  X(SHAPE_WEIGHT, shapeWeight, 0.0, kUnbounded, 0, 0,                                                        \
    "weight of the character model's confidence (0: geometry alone)")                                        \
  X(SHAPE_MARGIN, shapeMargin, 0.0, kUnbounded, 0, 0,                                                        \
    "candidates on cuts within this of the best geometric cost are scored by the character model")           \
  X(SHAPE_EXPECTED, shapeExpected, 0.0, 1.0, 0, 0,                                                           \
    "confidence the character model is assumed to give a candidate not yet scored")

// The values the stages read, one field per row.
struct Weights {
#define VARDELO_LINE_WEIGHT_FIELD(id, name, lowest, highest, excluded, whole, what) double name;
  VARDELO_LINE_PARAMETER_TABLE(VARDELO_LINE_WEIGHT_FIELD)
#undef VARDELO_LINE_WEIGHT_FIELD
};

struct Parameter {
  const char* name;
  double Weights::*field;
  double lowest, highest;
  bool lowestExcluded, whole;
  const char* what;
};

inline constexpr Parameter kParameters[] = {
#define VARDELO_LINE_PARAMETER_ROW(id, name, lowest, highest, excluded, whole, what) \
  {#name, &Weights::name, lowest, highest, excluded != 0, whole != 0, what},
    VARDELO_LINE_PARAMETER_TABLE(VARDELO_LINE_PARAMETER_ROW)
#undef VARDELO_LINE_PARAMETER_ROW
};
inline constexpr int kParameterCount = static_cast<int>(sizeof(kParameters) / sizeof(kParameters[0]));

// The public numbers are the rows' places, so the header cannot drift from
// the table.
#define VARDELO_LINE_PARAMETER_NUMBER(id, name, lowest, highest, excluded, whole, what) VARDELO_LINE_##id,
inline constexpr int kParameterNumbers[] = {VARDELO_LINE_PARAMETER_TABLE(VARDELO_LINE_PARAMETER_NUMBER)};
#undef VARDELO_LINE_PARAMETER_NUMBER
constexpr bool numberedInOrder() {
  for (int k = 0; k < kParameterCount; ++k) {
    if (kParameterNumbers[k] != k) return false;
  }
  return true;
}
static_assert(numberedInOrder(), "vardelo_line.h numbers the parameters as the table orders them");
static_assert(sizeof(Weights) == kParameterCount * sizeof(double), "a field for every row");

// Whether `value` may be given to parameter `p`.
inline bool admits(const Parameter& p, double value) {
  if (!std::isfinite(value) || value > p.highest) return false;
  if (p.lowestExcluded ? !(value > p.lowest) : !(value >= p.lowest)) return false;
  return !p.whole || value == std::floor(value);
}

// Whether every field of `weights` is admitted.
inline bool admits(const Weights& weights) {
  for (const Parameter& p : kParameters) {
    if (!admits(p, weights.*p.field)) return false;
  }
  return true;
}

// The fitted values (fitted/weights.cpp, written by the refit).
extern const Weights kFittedWeights;

}  // namespace vardelo::line_detail
