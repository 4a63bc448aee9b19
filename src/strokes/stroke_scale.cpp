// SPDX-License-Identifier: Apache-2.0
#include "strokes/strokes.h"

namespace vardelo::detail {

void computeStrokeScale(WorkingSet& ws) {
  ws.longStrokeCount = ws.strokeCount;
  // The limit is an integer fifth: with a longest stroke of 54 it is 10, so a
  // stroke of 10.63 counts as long.
  const double limit = static_cast<double>(ws.maxStrokeLength / 5);
  for (int k = 0; k < ws.strokeCount; ++k) {
    if (limit > ws.strokeLength[k]) --ws.longStrokeCount;
  }
  // Without strokes there is nothing to average; the scale stays 0.
  if (ws.longStrokeCount > 0) {
    ws.avgDx = ws.sumDx / ws.longStrokeCount;
    ws.avgDy = ws.sumDy / ws.longStrokeCount;
  } else {
    ws.avgDx = ws.avgDy = 0;
  }
  const double factor = ws.longStrokeCount <= 12 ? 1.4 : 1.2;
  // 45 * 1.4 is 62.99999999999999 in doubles, so a sum of 45 gives 62.
  ws.strokeScale = static_cast<std::int64_t>(static_cast<double>(ws.avgDx + ws.avgDy) * factor);
}

}  // namespace vardelo::detail
