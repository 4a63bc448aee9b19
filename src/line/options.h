/* SPDX-License-Identifier: Apache-2.0 */
// What a VardeloLineOptions holds: a value for every row of the parameter
// table, each admitted when it was set.
#pragma once

#include "parameters.h"

struct VardeloLineOptions {
  vardelo::line_detail::Weights weights = vardelo::line_detail::kFittedWeights;
};
