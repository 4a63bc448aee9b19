// SPDX-License-Identifier: Apache-2.0
// The recogniser-guided search. Reads the pieces, the line as the second
// pass read it and a scorer of candidates; makes the answer with the
// recogniser's confidence taken off the geometric costs.
#include <algorithm>
#include <cmath>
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

// A candidate that may be scored counts as `expected` until it is.
enum class State : unsigned char { Fixed, Unscored, Scored };

// No unscored candidate lies on the way to a node.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
// No segment reaches the node: its way back is the walk's default, a jump
// from 0.
constexpr std::size_t kUnreached = kNone - 1;

// The cheapest walk of walk.h kept up to date while candidates are scored
// one by one, and read only as far as the next question needs. Each node
// is walked exactly as the full walk does it (its incoming segments in the
// walk's order, the same sums, the same tie rule), so every value it holds
// is the full walk's, bit for bit; a score changes the costs of one segment
// (a, b), so only nodes from b on are walked again, and only when asked.
//
// Which candidate the cheapest path holds first is known before the walk
// reaches the end: the path crosses every cut, so it passes through one of
// the nodes before `clean_` whose segments reach past it, and from there
// back it is that node's own way back. When every such node's way back
// holds the same first unscored candidate, that is the path's.
class LazyWalk {
 public:
  LazyWalk(const std::vector<Segment>& segments, const std::vector<double>& cost,
           const std::vector<State>& state, int n, bool bounded)
      : segments_(segments),
        cost_(cost),
        state_(state),
        n_(n),
        bounded_(bounded),
        into_(static_cast<std::size_t>(n) + 2, 0),
        reach_(static_cast<std::size_t>(n) + 1, -1),
        best_(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity()),
        from_(static_cast<std::size_t>(n) + 1, 0),
        first_(static_cast<std::size_t>(n) + 1, kNone),
        last_(static_cast<std::size_t>(n) + 1, -1) {
    // The segments into each node, in the walk's order (i ascending).
    for (const Segment& s : segments) ++into_[static_cast<std::size_t>(s.j) + 1];
    for (std::size_t j = 1; j < into_.size(); ++j) into_[j] += into_[j - 1];
    incoming_.resize(segments.size());
    std::vector<std::size_t> next(into_.begin(), into_.end() - 1);
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const Segment& s = segments[k];
      incoming_[next[static_cast<std::size_t>(s.j)]++] = k;
      // The first segment from each cut may reach as far as the next cut
      // lies; the others hold a few pieces.
      if (k > 0 && segments[k - 1].i == s.i) span_ = std::max(span_, s.j - s.i);
      reach_[static_cast<std::size_t>(s.i)] = std::max(reach_[static_cast<std::size_t>(s.i)], s.j);
    }
    for (int j = 1; j <= n; ++j)
      last_[static_cast<std::size_t>(j)] =
          reach_[static_cast<std::size_t>(j) - 1] >= 0 ? j - 1 : last_[static_cast<std::size_t>(j) - 1];
    best_[0] = 0.0;
  }

  // Segment (a, b) now costs what cost_ says.
  void changed(std::size_t segment) { clean_ = std::min(clean_, segments_[segment].j); }

  // The first unscored candidate on the cheapest path, kNone if it holds
  // none, or kUnreached where the end is not reached at all.
  std::size_t firstUnscored() {
    for (;;) {
      if (clean_ > n_) return first_[static_cast<std::size_t>(n_)];
      if (bounded_) {
        const std::size_t agreed = agreedFirst();
        if (agreed != kNone) return agreed;
      }
      walkNode(clean_++);
    }
  }

  // The cheapest path: the piece index at which each character begins.
  std::vector<int> starts() {
    while (clean_ <= n_) walkNode(clean_++);
    std::vector<int> starts;
    for (int j = n_; j > 0; j = from_[static_cast<std::size_t>(j)])
      starts.push_back(from_[static_cast<std::size_t>(j)]);
    std::reverse(starts.begin(), starts.end());
    return starts;
  }

 private:
  void walkNode(int j) {
    double best = std::numeric_limits<double>::infinity();
    int from = 0;
    std::size_t via = kNone;
    for (std::size_t e = into_[static_cast<std::size_t>(j)]; e < into_[static_cast<std::size_t>(j) + 1];
         ++e) {
      const std::size_t k = incoming_[e];
      const double total = best_[static_cast<std::size_t>(segments_[k].i)] + cost_[k];
      if (total < best) {
        best = total;
        from = segments_[k].i;
        via = k;
      }
    }
    const auto at = static_cast<std::size_t>(j);
    best_[at] = best;
    from_[at] = from;
    if (via == kNone) {
      first_[at] = kUnreached;
      return;
    }
    const std::size_t before = first_[static_cast<std::size_t>(from)];
    first_[at] = before != kNone ? before : state_[via] == State::Unscored ? via : kNone;
  }

  // The first unscored candidate every node the path may pass through
  // agrees on, or kNone.
  [[nodiscard]] std::size_t agreedFirst() const {
    std::size_t agreed = kNone;
    const auto agrees = [&](int u) {
      if (reach_[static_cast<std::size_t>(u)] < clean_) return true;
      const std::size_t first = first_[static_cast<std::size_t>(u)];
      if (first == kNone || first == kUnreached || (agreed != kNone && first != agreed)) return false;
      agreed = first;
      return true;
    };
    const int near = std::max(0, clean_ - span_);
    for (int u = clean_ - 1; u >= near; --u) {
      if (!agrees(u)) return kNone;
    }
    // Beyond those, only the last cut before clean_ may lead past it.
    const int last = last_[static_cast<std::size_t>(clean_)];
    if (last >= 0 && last < near && !agrees(last)) return kNone;
    return agreed;
  }

  const std::vector<Segment>& segments_;
  const std::vector<double>& cost_;
  const std::vector<State>& state_;
  const int n_;
  // Whether every path reaches the end at a finite cost, which the early
  // answer needs: otherwise the end's way back may be the default jump.
  const bool bounded_;
  std::vector<std::size_t> into_;      // segments into node j: incoming_[into_[j] .. into_[j+1])
  std::vector<std::size_t> incoming_;  // segment indices
  std::vector<int> reach_;             // the farthest node a segment from i reaches (-1: none)
  int span_ = 0;                       // the most pieces of a segment not the first from its cut
  std::vector<double> best_;
  std::vector<int> from_;
  std::vector<std::size_t> first_;  // the first unscored candidate on node j's way back
  std::vector<int> last_;           // the last node before j with a segment from it (-1: none)
  int clean_ = 1;                   // nodes before it hold the full walk's values
};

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
  std::vector<double> cost(segments.size());
  // Whatever the scores, every cost lies between those of confidence 0 and
  // 1. When both are finite and no path can sum past the double range
  // upwards, every node a segment leads to is reached below infinity, as
  // the early answer needs.
  double dearest = 0.0;
  bool finite = true;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    cost[k] = withScores(k);
    const double none = segments[k].cost - weight * segments[k].share * 0.0;
    const double sure = segments[k].cost - weight * segments[k].share * 1.0;
    finite = finite && std::isfinite(none) && std::isfinite(sure);
    dearest = std::max({dearest, none, sure});
  }
  std::vector<bool> reached(static_cast<std::size_t>(n) + 1, false);
  reached[0] = true;
  for (const Segment& s : segments) {
    if (reached[static_cast<std::size_t>(s.i)]) reached[static_cast<std::size_t>(s.j)] = true;
  }
  const bool bounded = finite && reached[static_cast<std::size_t>(n)] &&
                       dearest < std::numeric_limits<double>::max() / 4.0 / (static_cast<double>(n) + 1.0);
  LazyWalk walk(segments, cost, state, n, bounded);
  // The budget follows the geometric answer's length, so a wide margin or
  // a high hope cannot make a call ask without end.
  const std::size_t characters = forward.starts().size();
  std::size_t budget = static_cast<std::size_t>(kScoresPerCharacter) * characters + 1;
  // Take the cheapest path, score the first candidate on it not yet scored,
  // and repeat until every candidate on the cheapest path has been scored.
  // Each round scores one candidate, so this ends; with `expected` at 1, no
  // score can undercut a guess and the answer is that of scoring them all.
  for (;;) {
    std::size_t segment = walk.firstUnscored();
    // The pieces the recogniser is asked about: the candidate's own, but
    // where the end is not reached the path is the walk's default, the one
    // character 0 .. n, asked about in place of the first segment into n.
    int first = 0, last = n;
    if (segment == kUnreached) {
      const auto into =
          std::find_if(segments.begin(), segments.end(), [&](const Segment& s) { return s.j == n; });
      const auto k = static_cast<std::size_t>(into - segments.begin());
      segment = into != segments.end() && state[k] == State::Unscored ? k : kNone;
    } else if (segment != kNone) {
      first = segments[segment].i;
      last = segments[segment].j;
    }
    if (segment == kNone) return walk.starts();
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
    const double score = scorer(first, last);
    if (scored != nullptr) ++*scored;
    confidence[segment] = score >= 0.0 ? std::min(score, 1.0) : 0.0;
    cost[segment] = withScores(segment);
    walk.changed(segment);
  }
}

}  // namespace vardelo::line_detail
