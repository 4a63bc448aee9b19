// SPDX-License-Identifier: Apache-2.0
// The recogniser-guided search against the search it replaced, which walked
// the whole lattice again after every score: the same candidates asked in
// the same order (so round by round the same cheapest path), the same
// answer and count, over fixed and random lines, scorers and settings,
// including those where costs overflow or turn NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "introspection.h"
#include "lattice.h"
#include "robustness_inks.h"
#include "stages.h"
#include "walk.h"

namespace vardelo::line_detail {
namespace {

// The former search, kept as it was.
struct Segment {
  int i, j;
  double cost;   // the cut before it and the segment
  double share;  // its width in sizes, what a recogniser's confidence is worth
};

// Every segment the limits allow, in the order forEachSegment visits them.
std::vector<Segment> allSegments(const Lattice& lattice) {
  std::vector<Segment> segments;
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    // A recogniser that knows both halves of a character as characters
    // must not win by their number: confidence counts by the width it
    // covers.
    const double share = std::clamp(box.width() / lattice.characterSize(), 0.25, 1.5);
    segments.push_back(Segment{i, j, lattice.cut(i) + lattice.segment(i, j, box), share});
  });
  return segments;
}

std::vector<int> rewalkEveryRound(const Pieces& pieces, double size, const LineReading& line,
                                  const SegmentScorer& scorer, double weight, double margin, double expected,
                                  int* scored) {
  const Pass pass{line.letters, line.pitch, modelReading(pieces, size, line, line.letters)};
  const Lattice lattice(pieces, size, line.spaced, pass);
  const int n = lattice.size();
  if (scored != nullptr) *scored = 0;
  if (n == 0) return {};
  const std::vector<Segment> segments = allSegments(lattice);
  // Segments come i ascending, j ascending within each i: segment (i, j)
  // is one of the few (kMostStrokes + 1 at most) from firstOf[i] on.
  std::vector<std::size_t> firstOf(static_cast<std::size_t>(n), 0);
  for (std::size_t k = segments.size(); k-- > 0;) firstOf[static_cast<std::size_t>(segments[k].i)] = k;
  // Forward and backward cheapest geometric costs: a segment (i, j) lies on
  // a path of cost forward(i) + its cost + backward(j). The backward walk
  // runs over the mirrored cuts, n - j to n - i, the segments in reverse.
  CheapestWalk forward(n), backward(n);
  for (const Segment& s : segments) forward.offer(s.i, s.j, forward.best(s.i) + s.cost);
  for (auto it = segments.rbegin(); it != segments.rend(); ++it)
    backward.offer(n - it->j, n - it->i, it->cost + backward.best(n - it->j));
  const auto ahead = [&](int i) { return forward.best(i); };
  const auto behind = [&](int j) { return backward.best(n - j); };
  const double limit = ahead(n) + margin;
  std::vector<bool> near(segments.size(), false);
  // How many near-best segments cover each piece (as differences, then
  // summed): a segment that is the only one over its pieces lies on every
  // near-best path, and its score could change nothing.
  std::vector<int> cover(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    const double through = ahead(s.i) + s.cost + behind(s.j);
    if (!(through <= limit)) continue;
    near[k] = true;
    ++cover[static_cast<std::size_t>(s.i)];
    --cover[static_cast<std::size_t>(s.j)];
  }
  // contested[p]: pieces before p covered more than once.
  std::vector<int> contested(static_cast<std::size_t>(n) + 1, 0);
  for (int p = 0, running = 0; p < n; ++p) {
    running += cover[static_cast<std::size_t>(p)];
    contested[static_cast<std::size_t>(p) + 1] =
        contested[static_cast<std::size_t>(p)] + (running > 1 ? 1 : 0);
  }
  // A candidate that may be scored counts as `expected` until it is.
  enum class State : unsigned char { Fixed, Unscored, Scored };
  std::vector<State> state(segments.size(), State::Fixed);
  std::vector<double> confidence(segments.size(), 0.0);
  // NaN, like any value below 0, hopes for nothing.
  const double hope = expected > 0.0 ? std::min(expected, 1.0) : 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    if (!near[k] || contested[static_cast<std::size_t>(s.j)] == contested[static_cast<std::size_t>(s.i)])
      continue;
    state[k] = State::Unscored;
    confidence[k] = hope;
  }
  const auto withScores = [&](std::size_t k) {
    return segments[k].cost - weight * segments[k].share * confidence[k];
  };
  // The budget follows the geometric answer's length, so a wide margin or
  // a high hope cannot make a call ask without end.
  const std::size_t characters = forward.starts().size();
  std::size_t budget = static_cast<std::size_t>(kScoresPerCharacter) * characters + 1;
  // Take the cheapest path, score the first candidate on it not yet scored,
  // and repeat until every candidate on the cheapest path has been scored.
  // Each round scores one candidate, so this ends; with `expected` at 1, no
  // score can undercut a guess and the answer is that of scoring them all.
  for (;;) {
    const std::vector<int> starts = cheapestPath(segments, n, withScores);
    bool settled = true;
    for (std::size_t c = 0; c < starts.size() && settled; ++c) {
      const int i = starts[c];
      const int j = c + 1 < starts.size() ? starts[c + 1] : n;
      std::size_t segment = firstOf[static_cast<std::size_t>(i)];
      while (segments[segment].j != j) ++segment;
      if (state[segment] != State::Unscored) continue;
      settled = false;
      if (budget == 0) {
        // Spent: the guesses give way to what was heard.
        for (std::size_t k = 0; k < segments.size(); ++k) {
          if (state[k] == State::Unscored) {
            state[k] = State::Fixed;
            confidence[k] = 0.0;
          }
        }
        return cheapestPath(segments, n, withScores);
      }
      --budget;
      state[segment] = State::Scored;
      const double score = scorer(i, j);
      if (scored != nullptr) ++*scored;
      confidence[segment] = score >= 0.0 ? std::min(score, 1.0) : 0.0;
    }
    if (settled) return starts;
  }
}

}  // namespace
}  // namespace vardelo::line_detail

namespace {

using vardelo::line_detail::SegmentScorer;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Bars in pairs: every pair may be one character or two.
std::vector<zPOINT> barPairs(int strokes, int pitch, int inner, int height) {
  std::vector<zPOINT> ink;
  for (int s = 0; s < strokes; ++s) {
    const auto x = static_cast<std::int16_t>(pitch * (s / 2) + inner * (s % 2));
    ink.push_back(zPOINT{x, 0, 0});
    ink.push_back(zPOINT{x, static_cast<std::int16_t>(height), '@'});
  }
  return ink;
}

std::vector<zPOINT> dotsAtOnePlace(int strokes) {
  std::vector<zPOINT> ink(static_cast<std::size_t>(strokes), zPOINT{5, 5, '@'});
  return ink;
}

std::uint64_t mix(std::uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  return h ^ (h >> 33);
}

// Scorers by kind; `seed` varies the random ones. Stateful kinds make the
// order of the calls show in the scores.
enum class Kind { Zero, One, Nan, None, Random, Disappointing, Huge };

struct Recorder {
  Kind kind;
  std::uint64_t seed;
  std::vector<std::pair<int, int>> asked;
  double operator()(int first, int last) {
    asked.emplace_back(first, last);
    switch (kind) {
      case Kind::Zero:
        return 0.0;
      case Kind::One:
        return 1.0;
      case Kind::Nan:
        return kNan;
      case Kind::None:
        return -1.0;
      case Kind::Huge:
        return 1e300;
      case Kind::Disappointing:
        return 1.0 / (2.0 + static_cast<double>(asked.size()));
      case Kind::Random:
        break;
    }
    const std::uint64_t h =
        mix(seed ^ (static_cast<std::uint64_t>(first) << 32) ^ static_cast<std::uint64_t>(last));
    // Now and then no opinion or NaN, else 0 .. 1 in coarse steps so that
    // costs tie.
    if (h % 11 == 0) return -1.0;
    if (h % 13 == 0) return kNan;
    return static_cast<double>((h >> 8) % 5) / 4.0;
  }
};

struct Settings {
  double weight, margin, expected;
};

// The line as the search reads it.
vardelo::line_detail::LineAnalysis analysed(const std::vector<zPOINT>& ink,
                                            const vardelo::line_detail::Weights& params) {
  using namespace vardelo::line_detail;
  const std::vector<StrokeBox> strokes = measureStrokes(ink.data(), static_cast<int>(ink.size()));
  return analyseLine(ink.data(), strokes, params);
}

// Both searches on one line; what each asked and answered must agree.
void expectSameSearch(const vardelo::line_detail::LineAnalysis& line, Kind kind, std::uint64_t seed,
                      const Settings& settings) {
  using namespace vardelo::line_detail;
  Recorder oldScorer{kind, seed, {}}, newScorer{kind, seed, {}};
  int oldScored = -1, newScored = -1;
  const SegmentScorer oldCall = [&](int first, int last) { return oldScorer(first, last); };
  const SegmentScorer newCall = [&](int first, int last) { return newScorer(first, last); };
  const std::vector<int> before =
      rewalkEveryRound(line.pieces, line.size, line.reading, oldCall, settings.weight, settings.margin,
                       settings.expected, &oldScored);
  const std::vector<int> after =
      bestPathRecognized(line.pieces, line.size, line.reading, newCall, settings.weight, settings.margin,
                         settings.expected, &newScored);
  EXPECT_EQ(newScorer.asked, oldScorer.asked);
  EXPECT_EQ(after, before);
  EXPECT_EQ(newScored, oldScored);
}

vardelo::line_detail::Weights defaults() {
  vardelo::line_detail::Weights p = vardelo::line_detail::kFittedWeights;
  return p;
}

// Characters as wide as any and cuts as cheap as the weights allow; and
// weights so large that paths sum past the double range.
vardelo::line_detail::Weights wide(double maxWidth, double perCharacter) {
  vardelo::line_detail::Weights p = defaults();
  p.maxWidth = maxWidth;
  p.perCharacter = perCharacter;
  return p;
}

vardelo::line_detail::Weights overflowing() {
  vardelo::line_detail::Weights p = defaults();
  p.squareness = 1e300;
  p.widthFit = 1e300;
  p.perCharacter = 1e306;
  return p;
}

struct Line {
  const char* name;
  std::vector<zPOINT> ink;
};

std::vector<Line> lines() {
  return {{"BarPairs", barPairs(90, 15, 5, 16)},
          {"TightBarPairs", barPairs(60, 3, 1, 3)},
          {"DotsAtOnePlace", dotsAtOnePlace(90)},
          {"Handwriting", vardelo::testing::characterLine(7, 100)},
          {"Scattered", vardelo::testing::scatteredStrokes(3, 60, 100, 1500, 40)}};
}

TEST(RecognizedSearch, AsksAndAnswersAsTheFullRewalkOnHostileSettings) {
  const std::pair<const char*, vardelo::line_detail::Weights> params[] = {{"defaults", defaults()},
                                                                          {"wide", wide(1e6, -5.0)},
                                                                          {"widest", wide(1e300, -1e300)},
                                                                          {"overflowing", overflowing()}};
  const std::pair<const char*, Settings> settings[] = {{"tool", {3.0, 1.5, 0.5}},
                                                       {"sure", {3.0, 1e300, 1.0}},
                                                       {"noHope", {3.0, 1e300, 0.0}},
                                                       {"nanHope", {1.5, 100.0, kNan}},
                                                       {"nanWeight", {kNan, 10.0, 1.0}},
                                                       {"infiniteWeight", {kInf, 10.0, 0.5}},
                                                       {"negativeWeight", {-2.0, 10.0, 1.0}}};
  const std::pair<const char*, Kind> kinds[] = {
      {"zero", Kind::Zero}, {"one", Kind::One},       {"nan", Kind::Nan},
      {"none", Kind::None}, {"random", Kind::Random}, {"disappointing", Kind::Disappointing},
      {"huge", Kind::Huge}};
  for (const Line& line : lines()) {
    for (const auto& [paramsName, p] : params) {
      const auto analysis = analysed(line.ink, p);
      for (const auto& [settingsName, s] : settings) {
        for (const auto& [kindName, kind] : kinds) {
          SCOPED_TRACE(std::string(line.name) + " " + paramsName + " " + settingsName + " " + kindName);
          expectSameSearch(analysis, kind, 1, s);
        }
      }
    }
  }
}

TEST(RecognizedSearch, AsksAndAnswersAsTheFullRewalkOnLongLines) {
  // Long enough that a change reaches past the nodes walked again at once,
  // and that the budget runs out.
  const Line long_lines[] = {{"Dots", dotsAtOnePlace(600)}, {"BarPairs", barPairs(400, 15, 5, 16)}};
  const std::pair<const char*, vardelo::line_detail::Weights> params[] = {{"defaults", defaults()},
                                                                          {"wide", wide(1e6, -5.0)}};
  const std::pair<const char*, Settings> settings[] = {{"tool", {3.0, 1.5, 0.5}},
                                                       {"sure", {3.0, 1e300, 1.0}}};
  const std::pair<const char*, Kind> kinds[] = {
      {"zero", Kind::Zero}, {"random", Kind::Random}, {"disappointing", Kind::Disappointing}};
  for (const Line& line : long_lines) {
    for (const auto& [paramsName, p] : params) {
      const auto analysis = analysed(line.ink, p);
      for (const auto& [settingsName, s] : settings) {
        for (const auto& [kindName, kind] : kinds) {
          SCOPED_TRACE(std::string(line.name) + " " + paramsName + " " + settingsName + " " + kindName);
          expectSameSearch(analysis, kind, 2, s);
        }
      }
    }
  }
}

TEST(RecognizedSearch, AsksAndAnswersAsTheFullRewalkOnRandomLines) {
  const Kind kinds[] = {Kind::Zero, Kind::One, Kind::Nan, Kind::Random, Kind::Random, Kind::Disappointing};
  for (std::uint64_t seed = 1; seed <= 120; ++seed) {
    const std::uint64_t h = mix(seed);
    const int strokes = 20 + static_cast<int>(h % 81);
    const std::vector<zPOINT> ink =
        h % 3 == 0
            ? vardelo::testing::scatteredStrokes(static_cast<std::uint32_t>(seed), strokes, 50, 1800, 30)
            : vardelo::testing::characterLine(static_cast<std::uint32_t>(seed), strokes);
    vardelo::line_detail::Weights p = defaults();
    if ((h >> 8) % 2 == 0) p.maxWidth = 1.0 + static_cast<double>((h >> 12) % 40);
    if ((h >> 9) % 2 == 0) p.perCharacter = -static_cast<double>((h >> 16) % 6);
    const Settings s{static_cast<double>((h >> 20) % 7) / 2.0, static_cast<double>((h >> 24) % 5) * 2.0,
                     static_cast<double>((h >> 28) % 5) / 4.0};
    SCOPED_TRACE("seed " + std::to_string(seed));
    expectSameSearch(analysed(ink, p), kinds[(h >> 32) % 6], seed, s);
  }
}

}  // namespace
