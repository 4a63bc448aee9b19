// SPDX-License-Identifier: Apache-2.0
#include "metrics.h"

#include <algorithm>
#include <tuple>

namespace vardelo::tool {

// Grades one line's predicted grouping of strokes or points into characters against the truth, and
// adds up the grades of many lines. scoreLine picks the path: whole strokes go to scoreStrokes,
// and truth that cuts through strokes goes to scorePoints once the answer is spread over points.
// If the truth leaves items out, scored filters both sides first. Each path fills only its own
// counters, so summed scores can mix both kinds of line. The rates are worked out from the totals,
// so lines weigh by their counts: 1 of 1 and 1 of 3 give 2 of 4.
Score& Score::operator+=(const Score& other) {
  lines += other.lines;
  exactLines += other.exactLines;
  predictedSplits += other.predictedSplits;
  trueSplits += other.trueSplits;
  correctSplits += other.correctSplits;
  trueCharacters += other.trueCharacters;
  segmentedCharacters += other.segmentedCharacters;
  pointLines += other.pointLines;
  truePoints += other.truePoints;
  rightPoints += other.rightPoints;
  return *this;
}

namespace {
// An empty whole counts as perfect, so a line with no predicted splits has precision 1 rather than
// a division by zero.
double ratio(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? 1.0 : static_cast<double>(part) / static_cast<double>(whole);
}

// Characters are numbered by first stroke, so stroke s begins one exactly
// when its number is one past every number before it.
std::vector<bool> beginnings(const std::vector<std::size_t>& owner, std::size_t& count) {
  std::vector<bool> begins(owner.size(), false);
  count = 0;
  for (std::size_t s = 0; s < owner.size(); ++s) {
    // For owners 0, 0, 1, 0, 2 the strokes 0, 2 and 4 begin characters and count ends at 3; the
    // return to 0 begins nothing.
    if (owner[s] == count) {
      begins[s] = true;
      ++count;
    }
  }
  return begins;
}
}  // namespace

double Score::precision() const { return ratio(correctSplits, predictedSplits); }
double Score::recall() const { return ratio(correctSplits, trueSplits); }
double Score::f1() const {
  const double p = precision();
  const double r = recall();
  // Both rates are zero when splits exist on both sides but none agree, and the guard then avoids
  // 0/0.
  return p + r == 0.0 ? 0.0 : 2.0 * p * r / (p + r);
}
double Score::exactLineRate() const { return ratio(exactLines, lines); }
double Score::characterRate() const { return ratio(segmentedCharacters, trueCharacters); }
double Score::pointRate() const { return ratio(rightPoints, truePoints); }

Score scoreStrokes(const std::vector<std::size_t>& predicted, const std::vector<std::size_t>& truth) {
  Score score;
  score.lines = 1;
  std::size_t predictedCount = 0;
  std::size_t trueCount = 0;
  const std::vector<bool> predictedBegins = beginnings(predicted, predictedCount);
  const std::vector<bool> trueBegins = beginnings(truth, trueCount);
  // The first character needs no split, so n characters make n - 1. The max keeps an empty line at
  // 0 instead of -1.
  score.predictedSplits = static_cast<std::int64_t>(std::max<std::size_t>(predictedCount, 1)) - 1;
  score.trueSplits = static_cast<std::int64_t>(std::max<std::size_t>(trueCount, 1)) - 1;
  // Starts at 1 because stroke 0 begins a character on both sides and is not a split.
  for (std::size_t s = 1; s < truth.size() && s < predicted.size(); ++s) {
    if (predictedBegins[s] && trueBegins[s]) ++score.correctSplits;
  }
  score.exactLines = predicted == truth ? 1 : 0;
  score.trueCharacters = static_cast<std::int64_t>(trueCount);
  // A true character is segmented when all its strokes share one predicted
  // character and that one holds no other stroke.
  constexpr std::size_t kMixed = static_cast<std::size_t>(-1);
  std::vector<std::size_t> image(trueCount, kMixed);
  std::vector<std::size_t> trueSize(trueCount, 0);
  std::vector<std::size_t> predictedSize(predictedCount, 0);
  std::vector<bool> whole(trueCount, true);
  for (std::size_t s = 0; s < truth.size() && s < predicted.size(); ++s) {
    const std::size_t t = truth[s];
    ++trueSize[t];
    ++predictedSize[predicted[s]];
    if (trueBegins[s]) {
      // The first stroke of a true character fixes which predicted character the later ones must
      // match.
      image[t] = predicted[s];
    } else if (image[t] != predicted[s]) {
      whole[t] = false;
    }
  }
  for (std::size_t t = 0; t < trueCount; ++t) {
    // The size test catches merged characters. With truth 0, 0, 1 and predicted 0, 0, 0 both true
    // characters are whole, but sizes 2 and 1 differ from 3, so neither counts.
    if (whole[t] && predictedSize[image[t]] == trueSize[t]) ++score.segmentedCharacters;
  }
  return score;
}

Score scorePoints(const std::vector<std::size_t>& predicted, const std::vector<std::size_t>& truth) {
  Score score;
  score.pointLines = 1;
  score.truePoints = static_cast<std::int64_t>(truth.size());
  // Points each (true, predicted) pair shares, then pairs taken greedily by
  // the most shared points (ties to the lower numbers, so it is stable).
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  pairs.reserve(truth.size());
  for (std::size_t p = 0; p < truth.size() && p < predicted.size(); ++p)
    pairs.emplace_back(truth[p], predicted[p]);
  // Sorting puts equal pairs side by side, so the length of each run is the number of points that
  // pair shares.
  std::sort(pairs.begin(), pairs.end());
  struct Shared {
    std::size_t points, t, p;
  };
  std::vector<Shared> shared;
  std::size_t trueCount = 0;
  std::size_t predictedCount = 0;
  for (std::size_t i = 0; i < pairs.size();) {
    std::size_t j = i;
    while (j < pairs.size() && pairs[j] == pairs[i]) ++j;
    shared.push_back(Shared{j - i, pairs[i].first, pairs[i].second});
    trueCount = std::max(trueCount, pairs[i].first + 1);
    predictedCount = std::max(predictedCount, pairs[i].second + 1);
    i = j;
  }
  // Points are swapped between the two sides to sort them descending, while t and p stay
  // ascending.
  std::sort(shared.begin(), shared.end(), [](const Shared& a, const Shared& b) {
    return std::tie(b.points, a.t, a.p) < std::tie(a.points, b.t, b.p);
  });
  std::vector<bool> trueTaken(trueCount, false);
  std::vector<bool> predictedTaken(predictedCount, false);
  for (const Shared& s : shared) {
    // Each character is matched at most once on either side. Truth 0, 0, 0, 1, 1 against 0, 0, 1,
    // 1, 1 takes (0, 0) and (1, 1) with 2 points each, then skips (0, 1), giving 4 right of 5.
    if (trueTaken[s.t] || predictedTaken[s.p]) continue;
    trueTaken[s.t] = true;
    predictedTaken[s.p] = true;
    score.rightPoints += static_cast<std::int64_t>(s.points);
  }
  return score;
}

namespace {
// The strokes (points) the truth scores, on both sides: what the truth
// leaves out is taken out of the answer too, and the answer's characters
// numbered again by first appearance on what remains.
std::pair<std::vector<std::size_t>, std::vector<std::size_t>> scored(
    const std::vector<std::size_t>& predicted, const std::vector<std::size_t>& truth) {
  std::pair<std::vector<std::size_t>, std::vector<std::size_t>> kept;
  std::vector<std::size_t> number;
  std::size_t next = 0;
  for (std::size_t i = 0; i < truth.size() && i < predicted.size(); ++i) {
    if (truth[i] == ink::kLeftOut) continue;
    const std::size_t c = predicted[i];
    if (c >= number.size()) number.resize(c + 1, ink::kLeftOut);
    // beginnings relies on this renumbering: if dropping a stroke leaves 0, 2, 1, it would miss
    // the character numbered 2. Here they become 0, 1, 2. In this table kLeftOut means not
    // numbered yet.
    if (number[c] == ink::kLeftOut) number[c] = next++;
    kept.first.push_back(number[c]);
    kept.second.push_back(truth[i]);
  }
  return kept;
}
}  // namespace

Score scoreLine(const std::vector<std::size_t>& predicted, const ink::Truth& truth,
                const std::vector<std::size_t>& strokeStarts, std::size_t pointCount) {
  const bool leavesOut = truth.leavesOut();
  if (!truth.cutsStrokes()) {
    if (!leavesOut) return scoreStrokes(predicted, truth.strokeCharacter);
    const auto [answer, kept] = scored(predicted, truth.strokeCharacter);
    return scoreStrokes(answer, kept);
  }
  // Spreading comes before filtering because the truth is now indexed by point, and a stroke may
  // be only partly left out.
  const std::vector<std::size_t> points = ink::spreadToPoints(predicted, strokeStarts, pointCount);
  if (!leavesOut) return scorePoints(points, truth.pointCharacter);
  const auto [answer, kept] = scored(points, truth.pointCharacter);
  return scorePoints(answer, kept);
}

}  // namespace vardelo::tool
