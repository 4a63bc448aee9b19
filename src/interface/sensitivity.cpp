// SPDX-License-Identifier: Apache-2.0
#include "interface/working_set.h"
#include "tuning.h"

namespace vardelo::detail {
namespace {
// Constant-initialised, so they hold their defaults from load time on.
double SplitSizeFactor = kDefaultFactors.splitSizeFactor;
double SplitAspectLimit = kDefaultFactors.splitAspectLimit;
double SplitGapDivisor = kDefaultFactors.splitGapDivisor;
}  // namespace

TuningFactors tuningFactorsFor(int threshold) {
  if (threshold < 0) threshold = 0;
  if (threshold > 100) threshold = 100;
  // Each sum is rounded to double on its own: 99 gives 2.7800000000000002
  // and 2.6799999999999997, and the split tests compare against exactly those.
  const double x = static_cast<double>(threshold - 50) / 50.0;
  return TuningFactors{1.8 + x, 1.7 + x, 2.5 - x};
}

TuningFactors processFactors() { return TuningFactors{SplitSizeFactor, SplitAspectLimit, SplitGapDivisor}; }

}  // namespace vardelo::detail

extern "C" VARDELO_API void SetSplitThreshold(int threshold) {
  const vardelo::detail::TuningFactors factors = vardelo::detail::tuningFactorsFor(threshold);
  vardelo::detail::SplitSizeFactor = factors.splitSizeFactor;
  vardelo::detail::SplitAspectLimit = factors.splitAspectLimit;
  vardelo::detail::SplitGapDivisor = factors.splitGapDivisor;
}
