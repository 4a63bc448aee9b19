/* SPDX-License-Identifier: Apache-2.0 */
// Scores of a segmentation against the ground truth.
//
// Truth by strokes: both the answer and the truth give every stroke a
// character, and a character may hold any strokes (a dot written after the
// next character still belongs to its own). A true character is segmented
// when one predicted character holds exactly its strokes. A split is where a
// character begins: the first stroke of every character but the one holding
// stroke 0 (counted, it would flatter every score); a predicted split is
// right when a true character begins at the same stroke. When both sides
// are runs of consecutive strokes these are the character starts the
// library answers with.
//
// Truth that cuts inside strokes cannot be met by any answer, which gives
// whole strokes; such lines are scored by points instead: true and
// predicted characters are paired one to one, greedily by the most points
// they share, and a point is right when its true and predicted characters
// are a pair. Splitting a character or joining two loses the points of the
// smaller parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ink.h"

namespace vardelo::tool {

struct Score {
  // Lines scored by strokes, and their figures.
  std::int64_t lines = 0;
  std::int64_t exactLines = 0;
  std::int64_t predictedSplits = 0;
  std::int64_t trueSplits = 0;
  std::int64_t correctSplits = 0;
  std::int64_t trueCharacters = 0;
  std::int64_t segmentedCharacters = 0;
  // Lines scored by points, and their figures.
  std::int64_t pointLines = 0;
  std::int64_t truePoints = 0;
  std::int64_t rightPoints = 0;

  Score& operator+=(const Score& other);
  bool operator==(const Score&) const = default;

  // With nothing to count (no predicted or no true splits) precision and
  // recall are 1: no split was wrong, none was missed.
  [[nodiscard]] double precision() const;
  [[nodiscard]] double recall() const;
  [[nodiscard]] double f1() const;
  [[nodiscard]] double exactLineRate() const;
  [[nodiscard]] double characterRate() const;
  // Share of points in the right character, over the lines scored by points.
  [[nodiscard]] double pointRate() const;
};

// One line scored by strokes: `predicted[s]` and `truth[s]` are the
// characters of stroke s, each numbered by first stroke (0, 1, ... in the
// order characters begin).
Score scoreStrokes(const std::vector<std::size_t>& predicted, const std::vector<std::size_t>& truth);
// One line scored by points: the character of every point on both sides.
Score scorePoints(const std::vector<std::size_t>& predicted, const std::vector<std::size_t>& truth);
// One line, by strokes or, when the truth cuts inside strokes, by points.
// `strokeStarts` is the first point of every stroke. Strokes (points) the
// truth leaves out are scored on neither side.
Score scoreLine(const std::vector<std::size_t>& predicted, const ink::Truth& truth,
                const std::vector<std::size_t>& strokeStarts, std::size_t pointCount);

}  // namespace vardelo::tool
