// SPDX-License-Identifier: Apache-2.0
// The recogniser-guided search. Reads the pieces, the line as the second
// pass read it and a scorer of candidates; makes the answer with the
// recogniser's confidence taken off the geometric costs.
#include <algorithm>
#include <limits>

#include "lattice.h"
#include "stages.h"
#include "walk.h"

namespace vardelo::line_detail {

namespace {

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

}  // namespace

std::vector<int> bestPathRecognized(const Pieces& pieces, double size, const LineReading& line,
                                    const SegmentScorer& scorer, double weight, double margin,
                                    double expected, int* scored) {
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

}  // namespace vardelo::line_detail
