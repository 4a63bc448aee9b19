// SPDX-License-Identifier: Apache-2.0
// What the character model reads of one candidate character: where its ink
// runs in which orientation, on a coarse grid over its own box, and a few
// numbers of the whole (aspect, strokes, ink length). Orientation is taken
// modulo a half turn, so the features ignore the direction and order of
// strokes and are the same for pen trajectories and for a font glyph's
// skeleton; the fitting tools read them through this very code.
#pragma once

#include "vardelo.h"

namespace vardelo::line_shape {

inline constexpr int kGrid = 8;
inline constexpr int kOrientations = 4;
inline constexpr int kGridFeatures = kGrid * kGrid * kOrientations;
// log aspect, log strokes, log ink length against the box's longer side.
inline constexpr int kGlobalFeatures = 3;
// Where the line's character size is known: 1, and the box's height and
// width against it (logs); all 0 where it is not (the recogniser hook sees
// the points alone). The model is fitted with and without them.
inline constexpr int kContextFeatures = 3;
inline constexpr int kFeatures = kGridFeatures + kGlobalFeatures + kContextFeatures;

// Fills `out[kFeatures]` from `count` points (strokes end at '@'; points
// after the last '@' are ignored). `strokes` overrides the stroke count when
// it is positive (a glyph's skeleton is drawn as many short pieces);
// `lineSize` is the line's character size in the points' units, or 0 when
// unknown. Ink without points gives all zeros. Plain double arithmetic and
// logs: no trigonometry, so every platform computes the same features.
void characterFeatures(const zPOINT* points, int count, int strokes, double lineSize, double* out);

}  // namespace vardelo::line_shape
