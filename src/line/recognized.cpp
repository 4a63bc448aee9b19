// SPDX-License-Identifier: Apache-2.0
// The recogniser-guided search. Reads the pieces, the line as the second
// pass read it and a scorer of candidates; makes the answer with the
// recogniser's confidence taken off the geometric costs.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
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

// Nodes walked again at once after a change; the rest wait until asked for.
constexpr int kMostRewalked = 256;

// The cheapest walk of walk.h kept up to date while candidates are scored
// one by one, and read only as far as the next question needs. Each node
// is walked exactly as the full walk does it (its incoming segments in the
// walk's order, the same sums, the same tie rule), so every value it holds
// is the full walk's, bit for bit. A score changes the cost of one segment
// (a, b): node b is walked again at once, and where its cost stays (another
// segment into it ties), nodes after it keep theirs and only learn their
// first unscored candidate anew; otherwise they are walked again, when
// asked.
//
// Which candidate the cheapest path holds first is known before the walk
// reaches the end: the path crosses every cut, so it passes through one of
// the nodes before the frontier whose segments reach past it, and from
// there back it is that node's own way back. When every such node's way
// back holds the same first unscored candidate, that is the path's (and
// every node after the frontier agrees, as its way back passes one of them).
class LazyWalk {
 public:
  // Segment k of `segments` (in the walk's order) costs cost(k) for now.
  template <class Cost>
  LazyWalk(const std::vector<Segment>& segments, Cost cost, const std::vector<State>& state, int n,
           bool bounded)
      : n_(n),
        bounded_(bounded),
        state_(state),
        into_(static_cast<std::size_t>(n) + 2, 0),
        from_(segments.size()),
        cost_(segments.size()),
        segment_(segments.size()),
        at_(segments.size()),
        reach_(static_cast<std::size_t>(n) + 1, -1),
        last_(static_cast<std::size_t>(n) + 1, -1),
        best_(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity()),
        back_(static_cast<std::size_t>(n) + 1, 0),
        via_(static_cast<std::size_t>(n) + 1, kNone),
        first_(static_cast<std::size_t>(n) + 1, kNone) {
    // The segments into each node side by side, in the walk's order (i
    // ascending), so a node is walked reading one run of memory.
    for (const Segment& s : segments) ++into_[static_cast<std::size_t>(s.j) + 1];
    for (std::size_t j = 1; j < into_.size(); ++j) into_[j] += into_[j - 1];
    std::vector<std::size_t> next(into_.begin(), into_.end() - 1);
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const Segment& s = segments[k];
      const std::size_t e = next[static_cast<std::size_t>(s.j)]++;
      from_[e] = s.i;
      cost_[e] = cost(k);
      segment_[e] = static_cast<std::uint32_t>(k);
      at_[k] = static_cast<std::uint32_t>(e);
      reach_[static_cast<std::size_t>(s.i)] = std::max(reach_[static_cast<std::size_t>(s.i)], s.j);
    }
    for (std::size_t j = 1; j <= static_cast<std::size_t>(n); ++j)
      last_[j] = reach_[j - 1] >= 0 ? static_cast<int>(j) - 1 : last_[j - 1];
    // The first segment from each cut may reach as far as the next cut
    // lies; the others hold a few pieces. Should a first one reach past
    // the next cut, every segment counts.
    int longest = 0;
    bool leaps = false;
    for (std::size_t k = 0; k < segments.size(); ++k) {
      const Segment& s = segments[k];
      longest = std::max(longest, s.j - s.i);
      if (k > 0 && segments[k - 1].i == s.i)
        span_ = std::max(span_, s.j - s.i);
      else
        leaps = leaps || last_[static_cast<std::size_t>(s.j)] != s.i;
    }
    if (leaps) span_ = longest;
    best_[0] = 0.0;
  }

  // Segment `k`, of pieces a .. b-1, now costs `cost`. Nodes already
  // walked are walked again from b on as far as a segment from a node whose
  // cost changed reaches; past a few hundred, the rest wait until they are
  // asked for.
  void changed(std::size_t k, int b, double cost) {
    cost_[at_[k]] = cost;
    known_ = std::min(known_, b);
    int reached = b;
    for (int j = b; j <= reached && j < walked_; ++j) {
      if (j - b == kMostRewalked) {
        walked_ = j;
        break;
      }
      const double before = best_[static_cast<std::size_t>(j)];
      walkNode(j);
      if (!sameBits(before, best_[static_cast<std::size_t>(j)]))
        reached = std::max(reached, reach_[static_cast<std::size_t>(j)]);
    }
  }

  // The first unscored candidate on the cheapest path, kNone if it holds
  // none, or kUnreached where the end is not reached at all.
  std::size_t firstUnscored() {
    for (;;) {
      if (known_ > n_) return first_[static_cast<std::size_t>(n_)];
      if (known_ < walked_) {
        // Learning anew costs little; ask only now and then.
        learn(known_++);
        if (known_ < walked_ && known_ % 32 != 0) continue;
      } else {
        walkNode(walked_++);
        learn(known_++);
      }
      if (bounded_ && known_ <= n_) {
        const std::size_t agreed = agreedFirst();
        if (agreed != kNone) return agreed;
      }
    }
  }

  // The cheapest path: the piece index at which each character begins.
  std::vector<int> starts() {
    while (walked_ <= n_) walkNode(walked_++);
    std::vector<int> starts;
    for (int j = n_; j > 0; j = back_[static_cast<std::size_t>(j)])
      starts.push_back(back_[static_cast<std::size_t>(j)]);
    std::reverse(starts.begin(), starts.end());
    return starts;
  }

 private:
  static bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

  void walkNode(int j) {
    double best = std::numeric_limits<double>::infinity();
    std::size_t chosen = kNone;
    const std::size_t end = into_[static_cast<std::size_t>(j) + 1];
    for (std::size_t e = into_[static_cast<std::size_t>(j)]; e < end; ++e) {
      const double total = best_[static_cast<std::size_t>(from_[e])] + cost_[e];
      if (total < best) {
        best = total;
        chosen = e;
      }
    }
    const auto at = static_cast<std::size_t>(j);
    best_[at] = best;
    back_[at] = chosen == kNone ? 0 : from_[chosen];
    via_[at] = chosen == kNone ? kNone : segment_[chosen];
  }

  // The first unscored candidate on node j's way back, from its last
  // segment's and the node before.
  void learn(int j) {
    const auto at = static_cast<std::size_t>(j);
    const std::size_t via = via_[at];
    if (j == 0) return;
    if (via == kNone) {
      first_[at] = kUnreached;
      return;
    }
    const std::size_t before = first_[static_cast<std::size_t>(back_[at])];
    first_[at] = before != kNone ? before : state_[via] == State::Unscored ? via : kNone;
  }

  // The first unscored candidate every node before the frontier that the
  // path may pass through agrees on, or kNone.
  [[nodiscard]] std::size_t agreedFirst() const {
    std::size_t agreed = kNone;
    const auto agrees = [&](int u) {
      if (reach_[static_cast<std::size_t>(u)] < known_) return true;
      const std::size_t first = first_[static_cast<std::size_t>(u)];
      if (first == kNone || first == kUnreached || (agreed != kNone && first != agreed)) return false;
      agreed = first;
      return true;
    };
    const int near = std::max(0, known_ - span_);
    for (int u = known_ - 1; u >= near; --u) {
      if (!agrees(u)) return kNone;
    }
    // Beyond those, only the last cut before the frontier may lead past it.
    const int last = last_[static_cast<std::size_t>(known_)];
    if (last >= 0 && last < near && !agrees(last)) return kNone;
    return agreed;
  }

  const int n_;
  // Whether every path reaches the end at a finite cost, which the early
  // answer needs: otherwise the end's way back may be the walk's default.
  const bool bounded_;
  const std::vector<State>& state_;
  // The segments into node j are e = into_[j] .. into_[j+1]-1, of pieces
  // from_[e] .. j-1, costing cost_[e]; segment_[e] is their index in the
  // walk's order, at_ the inverse.
  std::vector<std::size_t> into_;
  std::vector<int> from_;
  std::vector<double> cost_;
  std::vector<std::uint32_t> segment_, at_;
  std::vector<int> reach_;  // the farthest node a segment from i reaches (-1: none)
  std::vector<int> last_;   // the last node before j with a segment from it (-1: none)
  int span_ = 0;            // the most pieces of a segment not the first from its cut
  // Per node: the cheapest cost, where its last character begins and which
  // segment that is (kNone: unreached), and the first unscored candidate
  // on its way back.
  std::vector<double> best_;
  std::vector<int> back_;
  std::vector<std::size_t> via_, first_;
  int walked_ = 1;  // nodes before it hold the full walk's costs and ways back
  int known_ = 1;   // nodes before it (never past walked_) know their first unscored one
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
  // Nothing to ask: the first walk is the answer.
  if (std::find(state.begin(), state.end(), State::Unscored) == state.end())
    return cheapestPath(segments, n, withScores);
  // Whatever the scores, every cost lies between those of confidence 0 and
  // 1. When both are finite and no path can sum past the double range
  // upwards, every node a segment leads to is reached below infinity, as
  // the early answer needs.
  double dearest = 0.0;
  bool finite = true;
  for (std::size_t k = 0; k < segments.size(); ++k) {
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
  LazyWalk walk(segments, withScores, state, n, bounded);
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
    walk.changed(segment, segments[segment].j, withScores(segment));
  }
}

}  // namespace vardelo::line_detail
