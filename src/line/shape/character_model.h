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

inline constexpr int kHidden1 = 128;
inline constexpr int kHidden2 = 64;

// The model's answer before the logistic: above 0 it finds the ink more
// likely one character than not.
double characterLogit(const double* features);

// The same as a confidence 0 .. 1, read off `count` points (strokes end at
// '@'); `lineSize` the line's character size, or 0 when unknown. Ink
// without strokes gives 0.
double characterConfidence(const zPOINT* points, int count, double lineSize = 0.0);

// The weights, input by input (kLayer1Weights[i * kHidden1 + o]). The
// generated file checks their sizes against the constants above.
namespace model {
extern const float kInputMean[];
extern const float kInputScale[];
extern const float kLayer1Weights[];
extern const float kLayer1Bias[];
extern const float kLayer2Weights[];
extern const float kLayer2Bias[];
extern const float kLayer3Weights[];
extern const float kLayer3Bias[];
// A fixed ink (at line size 100) and the trainer's logit for it: the tests
// hold characterLogit to it.
extern const zPOINT kProbePoints[];
extern const int kProbeCount;
extern const double kProbeLogit;
}  // namespace model

}  // namespace vardelo::line_shape
