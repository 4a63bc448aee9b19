// SPDX-License-Identifier: Apache-2.0
#include "character_model.h"

#include <algorithm>
#include <cmath>

namespace vardelo::line_shape {

namespace {

// One dense layer: out = W in + b, rows of W one output each, summed in
// order so every build adds alike.
template <int Inputs, int Outputs>
void dense(const float* weights, const float* bias, const double* in, double* out, bool relu) {
  for (int o = 0; o < Outputs; ++o) {
    const float* row = weights + o * Inputs;
    double sum = bias[o];
    for (int i = 0; i < Inputs; ++i) sum += double(row[i]) * in[i];
    out[o] = relu ? std::max(sum, 0.0) : sum;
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

double characterConfidence(const zPOINT* points, int count) {
  while (count > 0 && points[count - 1].flag != '@') --count;
  if (count <= 0) return 0.0;
  double features[kFeatures];
  characterFeatures(points, count, 0, features);
  return 1.0 / (1.0 + std::exp(-characterLogit(features)));
}

}  // namespace vardelo::line_shape
