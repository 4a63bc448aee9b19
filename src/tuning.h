/* SPDX-License-Identifier: Apache-2.0 */
// The three factors that govern the last stage, and the sensitivity that
// sets them.
#pragma once

namespace vardelo::detail {

struct TuningFactors {
  double splitSizeFactor;
  double splitAspectLimit;
  double splitGapDivisor;
};

inline constexpr TuningFactors kDefaultFactors{1.8, 1.7, 2.5};

// The factors for a sensitivity; clamps to 0 .. 100. What SetSplitThreshold
// would set, without touching the process-wide factors.
TuningFactors tuningFactorsFor(int sensitivity);

}  // namespace vardelo::detail
