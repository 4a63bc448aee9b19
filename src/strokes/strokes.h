/* SPDX-License-Identifier: Apache-2.0 */
// Stroke analysis: the point scan and the size unit of the merge tests.
#pragma once

#include "interface/working_set.h"

namespace vardelo::detail {

// Measures every stroke and opens a group for each run of consecutive
// strokes whose end-point boxes touch or overlap.
// REQUIRES: ws.prepare() for the ink's stroke count.
// Reads: the points 0 .. count-1.
// Writes: groups 0 .. lastGroup (box, start, active), lastGroup,
// strokeLength, strokeCount, maxStrokeLength, sumDx, sumDy, longStrokeCount.
void scanPoints(WorkingSet& ws, const zPOINT* points, int count);

// Reads: strokeLength, strokeCount, maxStrokeLength, sumDx, sumDy,
// longStrokeCount. Writes: avgDx, avgDy, strokeScale.
void computeStrokeScale(WorkingSet& ws);

}  // namespace vardelo::detail
