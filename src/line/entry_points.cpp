// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <new>

#include "ink_limits.h"
#include "interface/core_split.h"
#include "interface/working_set.h"
#include "memory.h"
#include "options.h"
#include "stages.h"

using namespace vardelo::line_detail;

namespace {

// The stages throw std::bad_alloc; the C calls answer VARDELO_LINE_NO_MEMORY.
// Without exceptions the stages trap instead, so there is nothing to catch.
template <typename Body>
int noMemoryAsError(Body&& body) {
#if VARDELO_LINE_EXCEPTIONS
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return VARDELO_LINE_NO_MEMORY;
  }
#else
  return body();
#endif
}

// A null pointer passes only beside a zero length. A null `out` with capacity 0 is therefore a
// valid call that only asks for the count, while null with capacity 8 is refused.
bool validArguments(const zPOINT* points, int count, const int* out, int capacity) {
  return count >= 0 && capacity >= 0 && (points != nullptr || count == 0) &&
         (out != nullptr || capacity == 0);
}

// A recogniser whose weights are not numbers would make every cost NaN.
bool validRecognizer(const VardeloLineRecognizer* recognizer) {
  // isfinite turns away infinities as well as NaN. The three numbers are checked even when the
  // recogniser has no score function and would not be asked.
  return recognizer == nullptr || (std::isfinite(recognizer->weight) && std::isfinite(recognizer->margin) &&
                                   std::isfinite(recognizer->expected));
}

// The host's recogniser as the search's judge of candidates.
class HookScorer final : public CandidateScorer {
 public:
  explicit HookScorer(const VardeloLineRecognizer& hook)
      : CandidateScorer(hook.weight, hook.margin, hook.expected), hook_(hook) {}
  double score(const zPOINT* points, int count) override { return hook_.score(hook_.context, points, count); }

 private:
  // Held by reference, so the host's struct must outlive the scorer; segment() keeps the scorer on
  // its stack for one assignStrokes call.
  const VardeloLineRecognizer& hook_;
};

// The segmentation of a call: the judge is the host's recogniser where it
// gives one with a score function.
std::vector<int> segment(const zPOINT* points, int count, const VardeloLineOptions* options,
                         const VardeloLineRecognizer* recognizer, int& characters,
                         std::vector<StrokeBox>& strokes);

// The host's weights replace the fitted ones as a whole: a field left at 0 counts as 0 and does
// not fall back to the fitted value.
const Weights& weightsOf(const VardeloLineOptions* options) {
  return options != nullptr ? options->weights : kFittedWeights;
}

// Returns a character index for each stroke, and fills `characters` and `strokes`. Both callers
// rely on the result running parallel to `strokes`.
std::vector<int> segment(const zPOINT* points, int count, const VardeloLineOptions* options,
                         const VardeloLineRecognizer* recognizer, int& characters,
                         std::vector<StrokeBox>& strokes) {
  if (recognizer == nullptr || recognizer->score == nullptr)
    return assignStrokes(points, count, weightsOf(options), characters, strokes);
  HookScorer hook(*recognizer);
  return assignStrokes(points, count, weightsOf(options), characters, strokes, &hook);
}

}  // namespace

// The same call without a recogniser, so checks, limits and return values are those of
// VardeloLineSplitWith.
extern "C" VARDELO_LINE_API int VardeloLineSplit(const zPOINT* points, int count,
                                                 const VardeloLineOptions* options, int* starts,
                                                 int capacity) {
  return VardeloLineSplitWith(points, count, options, nullptr, starts, capacity);
}

extern "C" VARDELO_LINE_API int VardeloLineAssign(const zPOINT* points, int count,
                                                  const VardeloLineOptions* options, int* strokeCharacter,
                                                  int capacity, int* characters) {
  return VardeloLineAssignWith(points, count, options, nullptr, strokeCharacter, capacity, characters);
}

// Writes the index of the record where each character starts and returns how many characters were
// found, even where `starts` holds fewer.
extern "C" VARDELO_LINE_API int VardeloLineSplitWith(const zPOINT* points, int count,
                                                     const VardeloLineOptions* options,
                                                     const VardeloLineRecognizer* recognizer, int* starts,
                                                     int capacity) {
  // This comes before beyondLimits, which reads every record up to `count` once that is within the
  // point limit and so needs `points` to be valid.
  if (!validArguments(points, count, starts, capacity) || !validRecognizer(recognizer))
    return VARDELO_LINE_INVALID;
  if (beyondLimits(points, count)) return VARDELO_LINE_TOO_LARGE;
  // The vectors live inside the body, so a failed allocation of any of them also becomes an error
  // code and does not leave through the C interface.
  return noMemoryAsError([&] {
    int characters = 0;
    std::vector<StrokeBox> strokes;
    const std::vector<int> strokeCharacter = segment(points, count, options, recognizer, characters, strokes);
    // A character starts at its first stroke; late strokes come after the
    // first stroke of their character, so they never move a start.
    std::vector<int> first(static_cast<std::size_t>(characters), -1);
    for (std::size_t s = 0; s < strokes.size(); ++s) {
      // With strokes starting at records 0, 12, 20 and 31 and assigned to characters 0, 0, 1, 0,
      // the starts become 0 and 20. The stroke at 31 finds its character already set. The filler
      // is -1 because 0 is a real start.
      int& f = first[static_cast<std::size_t>(strokeCharacter[s])];
      if (f < 0) f = strokes[s].first;
    }
    // With 5 characters and room for 3, three starts are written and 5 is returned, so the caller
    // can call again with enough room. At capacity 0 nothing is copied and `starts` may be null.
    const int written = std::min(characters, capacity);
    std::copy_n(first.begin(), written, starts);
    return characters;
  });
}

// Here `capacity` and the return value count strokes, not characters; the number of characters
// goes to `characters`.
extern "C" VARDELO_LINE_API int VardeloLineAssignWith(const zPOINT* points, int count,
                                                      const VardeloLineOptions* options,
                                                      const VardeloLineRecognizer* recognizer,
                                                      int* strokeCharacter, int capacity, int* characters) {
  if (!validArguments(points, count, strokeCharacter, capacity) || !validRecognizer(recognizer))
    return VARDELO_LINE_INVALID;
  if (beyondLimits(points, count)) return VARDELO_LINE_TOO_LARGE;
  return noMemoryAsError([&] {
    int found = 0;
    std::vector<StrokeBox> measured;
    const std::vector<int> assignment = segment(points, count, options, recognizer, found, measured);
    const int strokes = static_cast<int>(assignment.size());
    std::copy_n(assignment.begin(), std::min(strokes, capacity), strokeCharacter);
    // Optional, and set only on success: the error returns leave the caller's value untouched.
    if (characters != nullptr) *characters = found;
    return strokes;
  });
}

// Takes a sensitivity from 0 to 100, both ends included, in place of weights and a recogniser.
// Running out of memory comes back as a flag in the result, so the call is not wrapped in
// noMemoryAsError.
extern "C" VARDELO_LINE_API int VardeloCoreSplit(const zPOINT* points, int count, int sensitivity,
                                                 int* starts, int capacity) {
  if (!validArguments(points, count, starts, capacity) || sensitivity < 0 || sensitivity > 100) {
    return VARDELO_LINE_INVALID;
  }
  if (beyondLimits(points, count)) return VARDELO_LINE_TOO_LARGE;
  namespace core = vardelo::detail;
  // The walk counts every character past a full array, so the caller learns
  // the room the whole answer needs.
  const core::CoreSplit split =
      core::splitWithFactors(points, count, core::tuningFactorsFor(sensitivity), starts, capacity);
  return split.outOfMemory ? VARDELO_LINE_NO_MEMORY : split.total;
}

extern "C" VARDELO_LINE_API const char* VardeloVersion(void) { return VARDELO_VERSION_STRING; }
