/* SPDX-License-Identifier: Apache-2.0 */
// Builders for small inks: characters made of straight strokes.
#pragma once

#include <utility>
#include <vector>

#include "introspection.h"
#include "vardelo.h"

namespace vardelo::line_testing {

using Stroke = std::vector<std::pair<int, int>>;

// Points of the strokes in order, each stroke's last point flagged '@'.
std::vector<zPOINT> inkFrom(const std::vector<Stroke>& strokes);

// A straight stroke sampled every few units.
Stroke line(int x0, int y0, int x1, int y1);

// A square character (top bar, stem, bottom bar) of side `size`.
std::vector<Stroke> squareCharacter(int left, int top, int size);

// A character of two parts side by side with a narrow space between them:
// a stem a fifth of the size wide on the left, a box on the right. A gap
// rule alone cuts it in two.
std::vector<Stroke> twoPartCharacter(int left, int top, int size);

// The strokes of several characters, in order.
std::vector<Stroke> concat(const std::vector<std::vector<Stroke>>& characters);

// Stroke boxes given directly, for the stages that take them.
std::vector<line_detail::StrokeBox> boxes(const std::vector<line_detail::Box>& edges);

VardeloLineParams fitted();

}  // namespace vardelo::line_testing
