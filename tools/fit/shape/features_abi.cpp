// SPDX-License-Identifier: Apache-2.0
// The character model's features as a C call, for the fitting tools to load
// (train.py builds this beside src/line/shape/character_features.cpp), so that what
// the model is fitted on is what the library computes.
#include "shape/character_features.h"

extern "C" int vardelo_shape_feature_count() { return vardelo::line_shape::kFeatures; }

extern "C" void vardelo_shape_features(const zPOINT* points, int count, int strokes, double lineSize,
                                       double* out) {
  vardelo::line_shape::characterFeatures(points, count, strokes, lineSize, out);
}

#ifdef VARDELO_SHAPE_WITH_MODEL
#  include "shape/character_model.h"

// The model's confidence in the form of the recogniser hook's score; the
// context, when not null, points to the line's character size.
extern "C" double vardelo_shape_score(void* context, const zPOINT* points, int count) {
  const double size = context != nullptr ? *static_cast<const double*>(context) : 0.0;
  return vardelo::line_shape::characterConfidence(points, count, size);
}
#endif
