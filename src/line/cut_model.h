// SPDX-License-Identifier: Apache-2.0
// The learned part of a character's cost: piecewise-linear functions of what
// the hand-written terms do not see together — the character's sides and
// stroke count, where its first pen-down lies, how the pen and the ink move
// into it from the ink before and out of it to the stroke after. Each
// function is a table of values at fixed knots, read by linear
// interpolation; tools/line_train fits the tables (a structured averaged
// perceptron over whole lines, on top of the hand-written terms as the
// second pass costs them) and writes cut_model_weights.cpp.
#pragma once

#include <cmath>
#include <cstddef>

namespace vardelo::line_detail::model {

// The inputs, all in character sizes. Names as line_train prints them.
enum Input {
  kLogWidth,     // log of the width (sides below 0.08 count as 0.08)
  kLogHeight,    // log of the height
  kAspect,       // log width - log height
  kLogStrokes,   // log of the number of strokes
  kInner,        // positive gaps between its strokes, summed
  kCornerX,      // first pen-down right of the left side
  kCornerY,      // and below the top
  kTop,          // the top below the line's top
  kBottom,       // the bottom above the line's bottom
  kGapAhead,     // the first stroke's reach left of the ink before (see Candidates::gap)
  kGapSelf,      // its left side right of the ink before
  kReach,        // its right side right of the ink before
  kJumpX,        // the pen's move from the last stroke before to its first, right
  kJumpY,        // and down
  kStartX,       // its first pen-down right of the ink before
  kStartY,       // and below the line's top
  kNextX,        // the next stroke's pen-down right of its right side
  kNextY,        // and below its top
  kNextLeft,     // the next stroke's left side right of its right side
  kLineWidth,    // log of the whole line's width: how many characters it can hold
  kWidthPitch,   // log width - log of the line's usual width (0 where none is known)
  kJumpLength,   // how far the pen moved from the last stroke before to its first
  kEndX,         // where its last stroke ends, left of its right side
  kEndY,         // and above its bottom
  kFirstWidth,   // log width of its first stroke
  kFirstHeight,  // log height of its first stroke
  kLastEnd,      // where the last stroke before it ended, right of its left side
  kNextMark,     // how far a small next stroke (a voicing mark?) lies from its top right corner
  kOwnMark,      // how far its last stroke, where small and not its only one, lies from the rest's corner
  kSpaced,       // what the hand-written terms charge each character of the line (its usual space)
  kGapUsual,     // in a line written densely, how far the gap at its cut lies from the line's usual one
  kGapWide,      // in a line with air, how much wider than the usual one the gap at its cut is
  kSameStart,    // its first pen-down from where the stroke before it began
  kInputs
};

inline constexpr const char* kInputNames[] = {
    "logWidth",   "logHeight", "aspect",   "logStrokes", "inner",       "cornerX",   "cornerY",
    "top",        "bottom",    "gapAhead", "gapSelf",    "reach",       "jumpX",     "jumpY",
    "startX",     "startY",    "nextX",    "nextY",      "nextLeft",    "lineWidth", "widthPitch",
    "jumpLength", "endX",      "endY",     "firstWidth", "firstHeight", "lastEnd",   "nextMark",
    "ownMark",    "spaced",    "gapUsual", "gapWide",    "sameStart"};

static_assert(sizeof(kInputNames) / sizeof(kInputNames[0]) == kInputs, "a name for every input");

struct Knots {
  double low, step;
  int count;
};

// Knots of each input: low, low + step, ... (count of them). Outside them
// the end values hold.
inline constexpr Knots kKnots[] = {
    {-2.5, 0.25, 15},  {-2.5, 0.25, 15},  {-2.0, 0.25, 17}, {0.0, 0.5, 8},     {0.0, 0.1, 9},
    {0.0, 0.2, 7},     {0.0, 0.2, 7},     {0.0, 0.2, 6},    {0.0, 0.2, 6},     {-1.5, 0.125, 21},
    {-1.5, 0.125, 21}, {-0.5, 0.25, 11},  {-2.0, 0.25, 17}, {-2.0, 0.25, 17},  {-1.5, 0.125, 21},
    {0.0, 0.2, 6},     {-1.5, 0.125, 21}, {-1.0, 0.25, 9},  {-1.5, 0.125, 21}, {-1.0, 0.25, 19},
    {-2.0, 0.25, 15},  {0.0, 0.25, 13},   {0.0, 0.2, 7},    {0.0, 0.2, 7},     {-2.5, 0.25, 15},
    {-2.5, 0.25, 15},  {-1.0, 0.25, 11},  {0.0, 0.125, 13}, {0.0, 0.125, 13},  {0.0, 0.25, 13},
    {0.05, 0.05, 12},  {0.0, 0.05, 9},    {0.0, 0.125, 13},
};
static_assert(sizeof(kKnots) / sizeof(kKnots[0]) == kInputs, "knots for every input");

constexpr int offsetOf(int input) {
  int offset = 0;
  for (int k = 0; k < input; ++k) offset += kKnots[k].count;
  return offset;
}

// Where each input's values begin in a table.
struct Offsets {
  int of[kInputs];
};
constexpr Offsets makeOffsets() {
  Offsets o{};
  for (int k = 0; k < kInputs; ++k) o.of[k] = offsetOf(k);
  return o;
}
inline constexpr Offsets kOffsets = makeOffsets();

// Constants beside the tables: every character, the first of the line, the
// last of the line.
inline constexpr int kEvery = offsetOf(kInputs);
inline constexpr int kFirst = kEvery + 1;
inline constexpr int kLast = kEvery + 2;
inline constexpr int kWeights = kEvery + 3;

// The fitted values, kWeights of them: for lines of CJK characters (and
// letters among them) with air between characters, for lines of letters
// and digits, for CJK lines written densely (see kDenseGap) and for lines
// of few characters (see kFewest).
extern const double kFitted[kWeights];
extern const double kLetters[kWeights];
extern const double kDense[kWeights];
extern const double kFew[kWeights];

// Calls emit(slot, share) for the two knots about `value` (one at the ends).
template <class Emit>
inline void spread(int input, double value, Emit& emit) {
  const Knots& k = kKnots[input];
  const int offset = kOffsets.of[input];
  const double at = (value - k.low) / k.step;
  if (!(at > 0.0)) {
    emit(offset, 1.0);
    return;
  }
  if (at >= k.count - 1) {
    emit(offset + k.count - 1, 1.0);
    return;
  }
  const int below = static_cast<int>(at);
  const double share = at - below;
  emit(offset + below, 1.0 - share);
  emit(offset + below + 1, share);
}

// The value of `table` for one input: spread, summed.
inline double valueOf(const double* table, int input, double value) {
  const Knots& k = kKnots[input];
  const double* values = table + kOffsets.of[input];
  const double at = (value - k.low) / k.step;
  if (!(at > 0.0)) return values[0];
  if (at >= k.count - 1) return values[k.count - 1];
  const int below = static_cast<int>(at);
  const double share = at - below;
  return values[below] * (1.0 - share) + values[below + 1] * share;
}

}  // namespace vardelo::line_detail::model
