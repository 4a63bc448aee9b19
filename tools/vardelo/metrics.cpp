#include "metrics.h"

#include <algorithm>

namespace vardelo::tool {

Score& Score::operator+=(const Score& other) {
  lines += other.lines;
  exactLines += other.exactLines;
  predictedSplits += other.predictedSplits;
  trueSplits += other.trueSplits;
  correctSplits += other.correctSplits;
  trueCharacters += other.trueCharacters;
  segmentedCharacters += other.segmentedCharacters;
  return *this;
}

namespace {
double ratio(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
}
}  // namespace

double Score::precision() const { return ratio(correctSplits, predictedSplits); }
double Score::recall() const { return ratio(correctSplits, trueSplits); }
double Score::f1() const {
  const double p = precision();
  const double r = recall();
  return p + r == 0.0 ? 0.0 : 2.0 * p * r / (p + r);
}
double Score::exactLineRate() const { return ratio(exactLines, lines); }
double Score::characterRate() const { return ratio(segmentedCharacters, trueCharacters); }

Score scoreLine(const std::vector<int>& predicted, const std::vector<std::size_t>& truth,
                std::size_t pointCount) {
  Score score;
  score.lines = 1;
  std::vector<std::size_t> guess;
  guess.reserve(predicted.size());
  for (int start : predicted) guess.push_back(static_cast<std::size_t>(start));
  score.predictedSplits = static_cast<std::int64_t>(guess.size()) - 1;
  score.trueSplits = static_cast<std::int64_t>(truth.size()) - 1;
  for (std::size_t i = 1; i < guess.size(); ++i) {
    if (std::binary_search(truth.begin() + 1, truth.end(), guess[i])) ++score.correctSplits;
  }
  score.exactLines = guess == truth ? 1 : 0;
  score.trueCharacters = static_cast<std::int64_t>(truth.size());
  // A true character [a, b) is one predicted character when a is a
  // predicted start and the next predicted start is b (or the end).
  for (std::size_t i = 0; i < truth.size(); ++i) {
    const std::size_t begin = truth[i];
    const std::size_t end = i + 1 < truth.size() ? truth[i + 1] : pointCount;
    const auto at = std::lower_bound(guess.begin(), guess.end(), begin);
    if (at == guess.end() || *at != begin) continue;
    const std::size_t next = at + 1 != guess.end() ? *(at + 1) : pointCount;
    if (next == end) ++score.segmentedCharacters;
  }
  return score;
}

}  // namespace vardelo::tool
