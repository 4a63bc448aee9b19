// SPDX-License-Identifier: Apache-2.0
#include "character_model.h"

#include <algorithm>
#include <cmath>

namespace vardelo::line_shape {

namespace {

// One dense layer: out = W in + b, W stored input by input. Every output
// sums its terms in the order of the inputs, so every build adds alike;
// the outputs are independent sums, which the compiler may run side by
// side. Inputs of 0 (most of a layer after the rectifier) add nothing.
template <int Inputs, int Outputs>
void dense(const float* weights, const float* bias, const double* in, double* out, bool relu) {
  for (int o = 0; o < Outputs; ++o) out[o] = bias[o];
  for (int i = 0; i < Inputs; ++i) {
    if (in[i] == 0.0) continue;
    const float* column = weights + i * Outputs;
    const double x = in[i];
    for (int o = 0; o < Outputs; ++o) out[o] += double(column[o]) * x;
  }
  if (relu) {
    for (int o = 0; o < Outputs; ++o) out[o] = std::max(out[o], 0.0);
  }
}

}  // namespace

double characterLogit(const double* features) {
  double in[kFeatures];
  for (int f = 0; f < kFeatures; ++f) {
    in[f] = (features[f] - double(model::kInputMean[f])) * double(model::kInputScale[f]);
  }
  double first[kHidden1];
  double second[kHidden2];
  double out[1];
  dense<kFeatures, kHidden1>(model::kLayer1Weights, model::kLayer1Bias, in, first, true);
  dense<kHidden1, kHidden2>(model::kLayer2Weights, model::kLayer2Bias, first, second, true);
  dense<kHidden2, 1>(model::kLayer3Weights, model::kLayer3Bias, second, out, false);
  return out[0];
}

double characterConfidence(const zPOINT* points, int count, double lineSize) {
  while (count > 0 && points[count - 1].flag != '@') --count;
  if (count <= 0) return 0.0;
  double features[kFeatures];
  characterFeatures(points, count, 0, lineSize, features);
  return 1.0 / (1.0 + std::exp(-characterLogit(features)));
}

}  // namespace vardelo::line_shape
