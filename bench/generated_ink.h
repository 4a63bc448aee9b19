/* SPDX-License-Identifier: Apache-2.0 */
// Deterministic ink for benchmarks and differential tests: lines of
// CJK-like characters written left to right, and constructed worst cases for
// the merge stage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vardelo.h"

namespace vardelo::bench {

// A small, fully specified generator: the same seed gives the same ink on
// every platform and standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next();
  // Uniform in lo .. hi inclusive.
  int between(int lo, int hi);

 private:
  std::uint64_t state_;
};

struct LineShape {
  int characters = 16;
  int minStrokes = 5;
  int maxStrokes = 15;
  int pointsPerStroke = 8;
  int characterSize = 48;
  int characterPitch = 60;
  // Rows wrap at this x so that very long ink stays within 0 .. 2037.
  int rowWidth = 1980;
  int rowPitch = 80;
};

// A line of handwriting-like characters: strokes of several kinds (bars,
// columns, slants, dots, hooks) inside each character cell, cells left to right.
std::vector<zPOINT> generateLine(const LineShape& shape, std::uint64_t seed);

// Characters are added until the ink has exactly `strokes` strokes.
std::vector<zPOINT> generateLineOfStrokes(int strokes, std::uint64_t seed);

// Worst cases for the merge rounds.
// A row of single-stroke groups whose gaps shrink from left to right, so
// that each round can resolve only the closest pair.
std::vector<zPOINT> oneMergePerRound(int groups);
// A grid of equal small strokes at equal spacing: every group has several
// neighbours at exactly the same distance.
std::vector<zPOINT> equalDistances(int groups);
// Groups that merge across a hole in their index run and then retire through
// the tests, so that absorbed groups are put back into play.
std::vector<zPOINT> putBacks(int groups);
// Strokes scribbled over one small area, as when a pen is tapped on the
// same spot: every box overlaps most others, so distances are negative and
// many tie.
std::vector<zPOINT> overlapping(int groups);

int countStrokes(const std::vector<zPOINT>& ink);

}  // namespace vardelo::bench

namespace vardelo::bench {

// Hostile ink: each family below once stalled a call for seconds, and the
// benchmarks and differential tests keep it in view. Coordinates are taken
// as given (not clamped to 0 .. 2037), since some families lie beyond it.
//
// `strokes` identical strokes (500, y) to (1600, y + 10), y alternating
// between 100 and 100 + `familyGap`: every box ties with half the others,
// and each round settles one group.
std::vector<zPOINT> twoFamilies(int strokes, int familyGap);
// One-point strokes at x = 2040, 2042, ... (beyond 2037), y = 1000; x wraps
// before it leaves 16 bits.
std::vector<zPOINT> dotsBeyondRange(int strokes);
// One-point strokes all at (x, y).
std::vector<zPOINT> dotsAtOnePlace(int strokes, int x, int y);
// One-point strokes in turn at the four corners of 0 .. 2037 and at the
// extremes of 16 bits.
std::vector<zPOINT> cornerAndExtremeDots(int strokes);
// Hubs and spokes: identical flat strokes across the whole range
// (y 1000-1010) every 21 strokes, each between two far dots, and thin
// vertical strokes (y 900-1100) that cross them all. Every spoke ties at
// distance 0 with every hub and names the lowest; each round retires one.
std::vector<zPOINT> hubsAndSpokes(int strokes);
// One-point strokes in a pattern of eleven, most just beyond x = 2037,
// some beyond the range on y or near -32768, shifted 2 per repeat.
std::vector<zPOINT> dotsJustBeyondRange(int strokes);

// Families made against the indexed search (merging/indexed_search.cpp):
// ties that the candidates' lists and the index order do not share, and
// boxes whose unions say little.
//
// Flat strokes at random heights and vertical ones of random length that
// cross some of them, each stroke followed by a dot.
std::vector<zPOINT> tangledHubs(int strokes);
// Squares about one centre in random order of size, each after a dot.
std::vector<zPOINT> nestedFrames(int strokes);
// Thin flat and upright bars of random length and place.
std::vector<zPOINT> longBars(int strokes);

}  // namespace vardelo::bench
