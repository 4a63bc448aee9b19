/* SPDX-License-Identifier: Apache-2.0 */
// Inks for the robustness tests: generated lines that reach every stage,
// inks far beyond the data model, and the answers of both calls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vardelo.h"

namespace vardelo::testing {

// In-model ink: `strokes` strokes (at most 100) of 1..8 points each, written
// as characters of a few strokes left to right, coordinates in 0..2037. The
// same seed gives the same ink.
std::vector<zPOINT> characterLine(std::uint32_t seed, int strokes);

// `strokes` two-point strokes at random places in a square of `side` units
// from `origin`, each `size` units long; nothing keeps it in the data model.
std::vector<zPOINT> scatteredStrokes(std::uint32_t seed, int strokes, int origin, int side, int size);

// A few characters of two long strokes each, plus `dots` single points
// spread inside the first one: the dots are so small that they all merge
// into one group, whose member list outgrows its first 30 entries.
std::vector<zPOINT> characterWithDots(int dots);

}  // namespace vardelo::testing
