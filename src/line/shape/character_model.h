// SPDX-License-Identifier: Apache-2.0
// The character model: how surely a candidate's ink is one whole character
// rather than a part of one, two joined, or a character with a neighbour's
// strokes. A small network over the features of character_features.h, its weights
// fitted by tools/fit/shape/train.py and generated into
// character_model_data.cpp. Plain arithmetic, no state: any thread may call.
#pragma once

#include "character_features.h"
#include "vardelo.h"

namespace vardelo::line_shape {

inline constexpr int kHidden1 = 64;
inline constexpr int kHidden2 = 32;

// The model's answer before the logistic: above 0 it finds the ink more
// likely one character than not.
double characterLogit(const double* features);

// The same as a confidence 0 .. 1, read off `count` points (strokes end at
// '@'). Ink without strokes gives 0.
double characterConfidence(const zPOINT* points, int count);

namespace model {
extern const float kInputMean[kFeatures];
extern const float kInputScale[kFeatures];
extern const float kLayer1Weights[kHidden1 * kFeatures];
extern const float kLayer1Bias[kHidden1];
extern const float kLayer2Weights[kHidden2 * kHidden1];
extern const float kLayer2Bias[kHidden2];
extern const float kLayer3Weights[kHidden2];
extern const float kLayer3Bias[1];
}  // namespace model

}  // namespace vardelo::line_shape
