// SPDX-License-Identifier: Apache-2.0
#include "segment_costs.h"

#include "stages.h"

namespace vardelo::line_detail {

Priors priorsOf(double pitch, bool narrow, const VardeloLineParams& params) {
  Priors p;
  // A pitch of zero or less leaves logPitch NaN, so addSegmentTerms adds no pitch term; the floor
  // matches the one sideOf puts on widths.
  if (pitch > 0.0) p.logPitch = std::log(std::max(pitch, kSmallestSide));
  p.narrow = narrow;
  if (p.narrow) {
    p.logAspect = std::log(params.narrowAspect);
    p.logHeight = std::log(params.narrowSize);
  }
  return p;
}

double segmentCost(const Box& box, double innerGaps, double corner, double pitch, double size,
                   const VardeloLineParams& params) {
  Total t;
  // Edge gaps count only for the narrow kind, off here, so 0.0 changes nothing; pitch must already
  // be in sizes, unlike the box.
  addSegmentTerms(t, sideOf(box.width(), size), sideOf(box.height(), size), innerGaps, 0.0, corner,
                  priorsOf(pitch, false, params), params);
  return t.sum;
}

}  // namespace vardelo::line_detail
