// Scores of a segmentation against the ground truth.
//
// A split is a character start after the first (entry 0 is always 0 and
// would flatter every score). A predicted split is right when it equals a
// true one. A true character is segmented when exactly one predicted
// character covers the same points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardelo::tool {

struct Score {
  std::int64_t lines = 0;
  std::int64_t exactLines = 0;
  std::int64_t predictedSplits = 0;
  std::int64_t trueSplits = 0;
  std::int64_t correctSplits = 0;
  std::int64_t trueCharacters = 0;
  std::int64_t segmentedCharacters = 0;

  Score& operator+=(const Score& other);
  bool operator==(const Score&) const = default;

  // With nothing to count (no predicted or no true splits) precision and
  // recall are 1: no split was wrong, none was missed.
  [[nodiscard]] double precision() const;
  [[nodiscard]] double recall() const;
  [[nodiscard]] double f1() const;
  [[nodiscard]] double exactLineRate() const;
  [[nodiscard]] double characterRate() const;
};

// One line: `predicted` and `truth` are ascending starts beginning with 0,
// `pointCount` ends the last character of both.
Score scoreLine(const std::vector<int>& predicted, const std::vector<std::size_t>& truth,
                std::size_t pointCount);

}  // namespace vardelo::tool
