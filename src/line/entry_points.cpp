// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <new>

#include "core_split.h"
#include "memory.h"
#include "stages.h"
#include "working_set.h"

using namespace vardelo::line_detail;

namespace {

// Fitted by tools/line_fit.py on tuning lines of the samples script and of
// real handwriting of two writers (see the README); the character model's
// weight, margin and expected confidence chosen on validation lines
// (docs/line-segmenter.md).
constexpr VardeloLineParams kFitted{
    /*squareness=*/1.1511,
    /*sizeFit=*/9.3753,
    /*smallFit=*/0.8266,
    /*widthFit=*/0.2344,
    /*perCharacter=*/0.2645,
    /*cutGap=*/2.0066,
    /*innerGap=*/3.1159,
    /*spacing=*/2.7627,
    /*maxWidth=*/1.55,
    /*overlap=*/2.56,
    /*lateStroke=*/0.8711,
    /*percentile=*/1.0,
    /*shortLine=*/1.8148,
    /*startCorner=*/0.3092,
    /*penJump=*/0.05,
    /*pitchFit=*/0.1221,
    /*narrowKind=*/0.0712,
    /*narrowAspect=*/0.7274,
    /*narrowSize=*/0.8696,
    /*narrowGap=*/5.8018,
    /*narrowPitch=*/0.65,
    /*narrowRun=*/0.6104,
    /*shapeWeight=*/5.0,
    /*shapeMargin=*/1.5,
    /*shapeExpected=*/0.5,
};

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

bool validArguments(const zPOINT* points, int count, const VardeloLineParams* params, const int* out,
                    int capacity) {
  return count >= 0 && capacity >= 0 && (points != nullptr || count == 0) &&
         (out != nullptr || capacity == 0) && (params == nullptr || validParams(*params));
}

}  // namespace

namespace vardelo::line_detail {

bool validParams(const VardeloLineParams& p) {
  const double all[] = {p.squareness,  p.sizeFit,    p.smallFit,     p.widthFit,    p.perCharacter,
                        p.cutGap,      p.innerGap,   p.spacing,      p.maxWidth,    p.overlap,
                        p.lateStroke,  p.percentile, p.shortLine,    p.startCorner, p.penJump,
                        p.pitchFit,    p.narrowKind, p.narrowAspect, p.narrowSize,  p.narrowGap,
                        p.narrowPitch, p.narrowRun,  p.shapeWeight,  p.shapeMargin, p.shapeExpected};
  static_assert(sizeof(all) == sizeof(VardeloLineParams), "every field is checked");
  for (const double v : all) {
    if (!std::isfinite(v)) return false;
  }
  // NaN is out already; these say where the others may lie (a percentile
  // picks a rank, a width limit of 0 leaves no character).
  return p.maxWidth > 0.0 && p.narrowAspect > 0.0 && p.narrowSize > 0.0 && p.percentile >= 0.0 &&
         p.percentile <= 1.0 && p.overlap >= 0.0 && p.lateStroke >= 0.0 && p.shortLine >= 0.0 &&
         p.shapeWeight >= 0.0 && p.shapeMargin >= 0.0 && p.shapeExpected >= 0.0 && p.shapeExpected <= 1.0;
}

}  // namespace vardelo::line_detail

extern "C" VARDELO_LINE_API void VardeloLineDefaults(VardeloLineParams* params) {
  if (params != nullptr) *params = kFitted;
}

extern "C" VARDELO_LINE_API int VardeloLineSplit(const zPOINT* points, int count,
                                                 const VardeloLineParams* params, int* starts, int capacity) {
  return VardeloLineSplitWith(points, count, params, nullptr, starts, capacity);
}

extern "C" VARDELO_LINE_API int VardeloLineAssign(const zPOINT* points, int count,
                                                  const VardeloLineParams* params, int* strokeCharacter,
                                                  int capacity, int* characters) {
  return VardeloLineAssignWith(points, count, params, nullptr, strokeCharacter, capacity, characters);
}

extern "C" VARDELO_LINE_API int VardeloLineSplitWith(const zPOINT* points, int count,
                                                     const VardeloLineParams* params,
                                                     const VardeloLineRecognizer* recognizer, int* starts,
                                                     int capacity) {
  if (!validArguments(points, count, params, starts, capacity)) return VARDELO_LINE_INVALID;
  return noMemoryAsError([&] {
    int characters = 0;
    std::vector<StrokeBox> strokes;
    const std::vector<int> strokeCharacter =
        assignStrokes(points, count, params != nullptr ? *params : kFitted, characters, strokes, recognizer);
    // A character starts at its first stroke; late strokes come after the
    // first stroke of their character, so they never move a start.
    std::vector<int> first(static_cast<std::size_t>(characters), -1);
    for (std::size_t s = 0; s < strokes.size(); ++s) {
      int& f = first[static_cast<std::size_t>(strokeCharacter[s])];
      if (f < 0) f = strokes[s].first;
    }
    const int written = std::min(characters, capacity);
    std::copy_n(first.begin(), written, starts);
    return characters;
  });
}

extern "C" VARDELO_LINE_API int VardeloLineAssignWith(const zPOINT* points, int count,
                                                      const VardeloLineParams* params,
                                                      const VardeloLineRecognizer* recognizer,
                                                      int* strokeCharacter, int capacity, int* characters) {
  if (!validArguments(points, count, params, strokeCharacter, capacity)) return VARDELO_LINE_INVALID;
  return noMemoryAsError([&] {
    int found = 0;
    std::vector<StrokeBox> measured;
    const std::vector<int> assignment =
        assignStrokes(points, count, params != nullptr ? *params : kFitted, found, measured, recognizer);
    const int strokes = static_cast<int>(assignment.size());
    std::copy_n(assignment.begin(), std::min(strokes, capacity), strokeCharacter);
    if (characters != nullptr) *characters = found;
    return strokes;
  });
}

extern "C" VARDELO_LINE_API int VardeloCoreSplit(const zPOINT* points, int count, int sensitivity,
                                                 int* starts, int capacity) {
  if (!validArguments(points, count, nullptr, starts, capacity) || sensitivity < 0 || sensitivity > 100) {
    return VARDELO_LINE_INVALID;
  }
  namespace core = vardelo::detail;
  // The walk counts every character past a full array, so the caller learns
  // the room the whole answer needs.
  const core::CoreSplit split =
      core::splitWithFactors(points, count, core::tuningFactorsFor(sensitivity), starts, capacity);
  return split.outOfMemory ? VARDELO_LINE_NO_MEMORY : split.total;
}

extern "C" VARDELO_LINE_API const char* VardeloVersion(void) { return VARDELO_VERSION_STRING; }
