/* SPDX-License-Identifier: Apache-2.0 */
// The hand-written costs of one character and of one cut. Reads a
// character's sides (in sizes), the gaps about it, where its pen came down,
// and the weights; writes each term into a sink: summed at once for the
// search, or apart for the reports. Inline, as the lattice calls them for
// every segment.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

#include "types.h"

namespace vardelo::line_detail {

// The terms of a path's cost, apart, for reports on where the cost model
// loses; they sum to the cost the search minimises.
enum Term {
  kCharacters,
  kShape,
  kSize,
  kWidth,
  kInnerGaps,
  kCorner,
  kPitch,
  kCutGaps,
  kOverlaps,
  kJumps,
  kKind,
  kModel,
  kTerms
};
inline constexpr const char* kTermNames[kTerms] = {"characters", "shape",  "size",  "width",
                                                   "inner gaps", "corner", "pitch", "cut gaps",
                                                   "overlaps",   "jumps",  "kind",  "model"};
struct Terms {
  double value[kTerms] = {};
};

// Where the terms go: apart for reports, or summed at once for the search.
struct Total {
  double sum = 0.0;
};
inline void add(Terms& t, Term term, double value) { t.value[term] += value; }
inline void add(Total& t, Term, double value) { t.sum += value; }

constexpr double kLogTwo = 0.69314718055994531;
// Sides below this share of the size count as this share: a stroke of one
// line has no width, and log(0) says nothing useful about it.
constexpr double kSmallestSide = 0.08;

// A side of a character in sizes (at least kSmallestSide) and its log.
struct Side {
  double value = kSmallestSide;
  double log = 0.0;
};

inline Side sideOf(int length, double size) {
  const double value = std::max(length / size, kSmallestSide);
  return Side{value, std::log(value)};
}

// What the segment terms read of the pass and the weights, worked out once.
struct Priors {
  double logPitch = std::numeric_limits<double>::quiet_NaN();  // of the line's pitch; NaN: none
  bool narrow = false;                                         // whether the narrow kind is known
  double logAspect = 0.0, logHeight = 0.0;                     // of the narrow kind's aspect and height
};

Priors priorsOf(double pitch, bool narrow, const VardeloLineParams& params);

// The terms of one character whose sides are w and h. Two kinds of
// character are known: square ones (CJK) as tall as the line's size, and
// narrow ones (letters, digits) narrowAspect as wide as tall and narrowSize
// high. A character is costed as the kind it fits better, so a tall thin
// letter is not charged for not being square. `edgeGaps` is the space at
// both ends of the character (each clamped to a size): a narrow character
// with room on both sides is a letter, so a gap the width of a narrow letter
// between two of them is a cut.
template <class Sink>
void addSegmentTerms(Sink& t, Side w, Side h, double innerGaps, double edgeGaps, double corner,
                     const Priors& priors, const VardeloLineParams& params) {
  // A small mark (a comma, a dot) has no shape to speak of: how square it
  // is counts in proportion to its size.
  const double extent = std::min(std::max(w.value, h.value), 1.0);
  const double logSize = std::max(w.log, h.log);
  double shape = params.squareness * extent * std::fabs(w.log - h.log);
  double size = logSize > 0 ? params.sizeFit * logSize : -params.smallFit * logSize;
  double width = params.widthFit * std::fabs(w.log);
  double kind = 0.0, room = 0.0;
  if (priors.narrow) {
    // A narrow character may be any narrower (1, l, the stem of i): only
    // being wider than its aspect counts, and its height against its own.
    const double narrowShape = params.squareness * extent * std::max(w.log - h.log - priors.logAspect, 0.0);
    const double logHeight = h.log - priors.logHeight;
    // Marks (, . ; ' -) are as small as they are: one no longer than half
    // a letter's height is charged nothing for its size.
    const bool mark = std::max(w.log, h.log) < priors.logHeight - kLogTwo;
    const double narrowSize = mark            ? 0.0
                              : logHeight > 0 ? params.sizeFit * logHeight
                                              : -params.smallFit * logHeight;
    const double narrowRoom = -0.5 * params.narrowGap * edgeGaps;
    if (params.narrowKind + narrowShape + narrowSize + narrowRoom < shape + size + width) {
      shape = narrowShape;
      size = narrowSize;
      width = 0.0;
      kind = params.narrowKind;
      room = narrowRoom;
    }
  }
  add(t, kCharacters, params.perCharacter);
  add(t, kShape, shape);
  add(t, kSize, size);
  add(t, kWidth, width);
  add(t, kKind, kind);
  add(t, kCutGaps, room);
  add(t, kInnerGaps, params.innerGap * innerGaps);
  add(t, kCorner, params.startCorner * std::min(corner, 2.0));
  if (priors.logPitch == priors.logPitch)
    add(t, kPitch, params.pitchFit * std::fabs(w.log - priors.logPitch));
}

// Cutting where `gap` sizes of space lie rewards the space and the pen's
// `jump` to the right (when `withJump`), and charges ink reaching back over
// the cut (each clamped: a wide gap is a cut, however wide).
template <class Sink>
void addCutTerms(Sink& t, double gap, bool withJump, double jump, const VardeloLineParams& params) {
  if (gap >= 0.0) {
    add(t, kCutGaps, -params.cutGap * std::min(gap, 1.0));
  } else {
    add(t, kOverlaps, params.overlap * std::min(-gap, 2.0));
  }
  if (withJump) add(t, kJumps, -params.penJump * std::clamp(jump, -1.0, 1.0));
}

}  // namespace vardelo::line_detail
