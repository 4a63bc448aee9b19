/* SPDX-License-Identifier: Apache-2.0 */
// The learned part of a character's cost: piecewise-linear functions of what
// the hand-written terms do not see together — the character's sides and
// stroke count, where its first pen-down lies, how the pen and the ink move
// into it from the ink before and out of it to the stroke after. Each
// function is a table of values at fixed knots, read by linear
// interpolation; tools/fit/line_train fits the tables (a structured averaged
// perceptron over whole lines, on top of the hand-written terms as the
// second pass costs them) and writes fitted/model_tables.cpp.
//
// The one list of the inputs is VARDELO_LINE_MODEL_INPUTS below: the enum,
// the names, the knots and the tables' layout come from it, and
// model_evaluation.h computes each input's value once, for the search and
// for the trainer alike.
#pragma once

#include <cstddef>

namespace vardelo::line_detail::model {

// X(name, low, step, knots, what): all in character sizes. The input's
// knots are low, low + step, ... (knots of them); outside them the end
// values hold. `name` is the enum's k<Name> and, lower-cased first, the
// name the trainer and the reports print.
#define VARDELO_LINE_MODEL_INPUTS(X)                                                                       \
  X(LogWidth, -2.5, 0.25, 15, "log of the width (sides below 0.08 count as 0.08)")                         \
  X(LogHeight, -2.5, 0.25, 15, "log of the height")                                                        \
  X(Aspect, -2.0, 0.25, 17, "log width - log height")                                                      \
  X(LogStrokes, 0.0, 0.5, 8, "log of the number of strokes")                                               \
  X(Inner, 0.0, 0.1, 9, "positive gaps between its strokes, summed")                                       \
  X(CornerX, 0.0, 0.2, 7, "first pen-down right of the left side")                                         \
  X(CornerY, 0.0, 0.2, 7, "and below the top")                                                             \
  X(Top, 0.0, 0.2, 6, "the top below the line's top")                                                      \
  X(Bottom, 0.0, 0.2, 6, "the bottom above the line's bottom")                                             \
  X(GapAhead, -1.5, 0.125, 21, "the first stroke's reach left of the ink before (see Candidates::gap)")    \
  X(GapSelf, -1.5, 0.125, 21, "its left side right of the ink before")                                     \
  X(Reach, -0.5, 0.25, 11, "its right side right of the ink before")                                       \
  X(JumpX, -2.0, 0.25, 17, "the pen's move from the last stroke before to its first, right")               \
  X(JumpY, -2.0, 0.25, 17, "and down")                                                                     \
  X(StartX, -1.5, 0.125, 21, "its first pen-down right of the ink before")                                 \
  X(StartY, 0.0, 0.2, 6, "and below the line's top")                                                       \
  X(NextX, -1.5, 0.125, 21, "the next stroke's pen-down right of its right side")                          \
  X(NextY, -1.0, 0.25, 9, "and below its top")                                                             \
  X(NextLeft, -1.5, 0.125, 21, "the next stroke's left side right of its right side")                      \
  X(LineWidth, -1.0, 0.25, 19, "log of the whole line's width: how many characters it can hold")           \
  X(WidthPitch, -2.0, 0.25, 15, "log width - log of the line's usual width (0 where none is known)")       \
  X(JumpLength, 0.0, 0.25, 13, "how far the pen moved from the last stroke before to its first")           \
  X(EndX, 0.0, 0.2, 7, "where its last stroke ends, left of its right side")                               \
  X(EndY, 0.0, 0.2, 7, "and above its bottom")                                                             \
  X(FirstWidth, -2.5, 0.25, 15, "log width of its first stroke")                                           \
  X(FirstHeight, -2.5, 0.25, 15, "log height of its first stroke")                                         \
  X(LastEnd, -1.0, 0.25, 11, "where the last stroke before it ended, right of its left side")              \
  X(NextMark, 0.0, 0.125, 13,                                                                              \
    "how far a small next stroke (a voicing mark?) lies from its top right corner")                        \
  X(OwnMark, 0.0, 0.125, 13,                                                                               \
    "how far its last stroke, where small and not its only one, lies from the rest")                       \
  X(Spaced, 0.0, 0.25, 13,                                                                                 \
    "what the hand-written terms charge each character of the line (its usual space)")                     \
  X(GapUsual, 0.05, 0.05, 12, "in a line written densely, how far the gap at its cut lies from the usual") \
  X(GapWide, 0.0, 0.05, 9, "in a line with air, how much wider than the usual one the gap at its cut is")  \
  X(SameStart, 0.0, 0.125, 13, "its first pen-down from where the stroke before it began")

enum Input {
#define VARDELO_LINE_INPUT_ENUM(name, low, step, count, what) k##name,
  VARDELO_LINE_MODEL_INPUTS(VARDELO_LINE_INPUT_ENUM)
#undef VARDELO_LINE_INPUT_ENUM
      kInputs
};

struct Knots {
  double low, step;
  int count;
};

inline constexpr Knots kKnots[] = {
#define VARDELO_LINE_INPUT_KNOTS(name, low, step, count, what) {low, step, count},
    VARDELO_LINE_MODEL_INPUTS(VARDELO_LINE_INPUT_KNOTS)
#undef VARDELO_LINE_INPUT_KNOTS
};

// The names as the trainer and the reports print them (logWidth, ...).
struct Name {
  char text[16];
};
constexpr Name nameOf(const char* upper) {
  Name n{};
  for (int k = 0; upper[k] != '\0' && k < 15; ++k)
    n.text[k] = k == 0 ? static_cast<char>(upper[k] - 'A' + 'a') : upper[k];
  return n;
}
inline constexpr Name kNames[] = {
#define VARDELO_LINE_INPUT_NAME(name, low, step, count, what) nameOf(#name),
    VARDELO_LINE_MODEL_INPUTS(VARDELO_LINE_INPUT_NAME)
#undef VARDELO_LINE_INPUT_NAME
};
inline constexpr const char* kWhat[] = {
#define VARDELO_LINE_INPUT_WHAT(name, low, step, count, what) what,
    VARDELO_LINE_MODEL_INPUTS(VARDELO_LINE_INPUT_WHAT)
#undef VARDELO_LINE_INPUT_WHAT
};
static_assert(sizeof(kKnots) / sizeof(kKnots[0]) == kInputs && sizeof(kNames) / sizeof(kNames[0]) == kInputs,
              "knots and a name for every input");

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

// The input whose values hold `slot` of a table (kInputs for the constants).
constexpr int inputOfSlot(int slot) {
  int input = 0;
  while (input < kInputs && slot >= kOffsets.of[input] + kKnots[input].count) ++input;
  return input;
}

// The fitted values, kWeights of them: for lines of CJK characters (and
// letters among them) with air between characters, for lines of letters
// and digits, for CJK lines written densely (see kDenseGap) and for lines
// of few characters (see kFewest). In fitted/model_tables.cpp.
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
