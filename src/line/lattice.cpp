#include <algorithm>
#include <cmath>
#include <limits>

#include "line_segmenter.h"

namespace vardelo::line_detail {

std::vector<Box> pieceBoxes(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept,
                            const Candidates& cuts) {
  std::vector<Box> pieces;
  if (kept.empty()) return pieces;
  pieces.reserve(cuts.before.size() + 1);
  std::size_t nextCut = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const StrokeBox& s = strokes[static_cast<std::size_t>(kept[k])];
    if (k == 0 || (nextCut < cuts.before.size() && cuts.before[nextCut] == static_cast<int>(k))) {
      if (k != 0) ++nextCut;
      pieces.push_back(boxOf(s));
    } else {
      Box& box = pieces.back();
      box.left = std::min(box.left, s.left);
      box.right = std::max(box.right, s.right);
      box.top = std::min(box.top, s.top);
      box.bottom = std::max(box.bottom, s.bottom);
    }
  }
  return pieces;
}

namespace {
// Sides below this share of the size count as this share: a stroke of one
// line has no width, and log(0) says nothing useful about it.
constexpr double kSmallestSide = 0.08;
}  // namespace

double segmentCost(const Box& box, const std::vector<double>& gaps, int first, int last, double size,
                   const VardeloLineParams& params) {
  const double w = std::max(box.width() / size, kSmallestSide);
  const double h = std::max(box.height() / size, kSmallestSide);
  // A small mark (a comma, a dot) has no shape to speak of: how square it
  // is counts in proportion to its size.
  const double extent = std::min(std::max(w, h), 1.0);
  const double logSize = std::log(std::max(w, h));
  const double sizeCost = logSize > 0 ? params.sizeFit * logSize : -params.smallFit * logSize;
  double cost = params.perCharacter + params.squareness * extent * std::fabs(std::log(w / h)) + sizeCost +
                params.widthFit * std::fabs(std::log(w));
  for (int k = first + 1; k < last; ++k)
    cost += params.innerGap * std::max(0.0, gaps[static_cast<std::size_t>(k)]);
  return cost;
}

namespace {

// Calls visit(i, j, box) for every segment of pieces i .. j-1 that the width
// limit allows, i ascending, j ascending within each i.
template <class Visit>
void forEachSegment(const std::vector<Box>& pieces, double size, const VardeloLineParams& params,
                    Visit visit) {
  const int n = static_cast<int>(pieces.size());
  const double widest = params.maxWidth * size;
  for (int i = 0; i < n; ++i) {
    Box box = pieces[static_cast<std::size_t>(i)];
    for (int j = i + 1; j <= n; ++j) {
      if (j > i + 1) {
        const Box& next = pieces[static_cast<std::size_t>(j - 1)];
        box.left = std::min(box.left, next.left);
        box.right = std::max(box.right, next.right);
        box.top = std::min(box.top, next.top);
        box.bottom = std::max(box.bottom, next.bottom);
        // Pieces only grow the box, so no longer segment fits either.
        if (box.width() > widest) break;
      }
      visit(i, j, box);
    }
  }
}

// Cutting before piece i rewards the space there (clamped: a wide gap is a
// cut, however wide).
double cutCost(const std::vector<double>& gaps, int i, const VardeloLineParams& params) {
  return i == 0 ? 0.0 : -params.cutGap * std::min(gaps[static_cast<std::size_t>(i)], 1.0);
}

// The cheapest path when segment (i, j) costs cost(i, j, box).
template <class Cost>
std::vector<int> cheapestPath(const std::vector<Box>& pieces, const std::vector<double>& gaps, double size,
                              const VardeloLineParams& params, Cost cost) {
  const int n = static_cast<int>(pieces.size());
  std::vector<int> starts;
  if (n == 0) return starts;
  // best[j]: cheapest cut of pieces 0 .. j-1; from[j]: where its last
  // character begins. Segments come i ascending, so best[i] is final when
  // the first segment from i is visited.
  std::vector<double> best(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity());
  std::vector<int> from(static_cast<std::size_t>(n) + 1, 0);
  best[0] = 0.0;
  forEachSegment(pieces, size, params, [&](int i, int j, const Box& box) {
    const double total = best[static_cast<std::size_t>(i)] + cutCost(gaps, i, params) + cost(i, j, box);
    // Ties go to the first path found, the one with the longer last
    // character: strict comparison keeps it.
    if (total < best[static_cast<std::size_t>(j)]) {
      best[static_cast<std::size_t>(j)] = total;
      from[static_cast<std::size_t>(j)] = i;
    }
  });
  for (int j = n; j > 0; j = from[static_cast<std::size_t>(j)])
    starts.push_back(from[static_cast<std::size_t>(j)]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace

std::vector<int> bestPath(const std::vector<Box>& pieces, const std::vector<double>& gaps, double size,
                          const VardeloLineParams& params) {
  return cheapestPath(pieces, gaps, size, params, [&](int i, int j, const Box& box) {
    return segmentCost(box, gaps, i, j, size, params);
  });
}

std::vector<int> bestPathRecognized(const std::vector<Box>& pieces, const std::vector<double>& gaps,
                                    double size, const VardeloLineParams& params, const SegmentScorer& scorer,
                                    double weight, double margin, double expected, int* scored) {
  const int n = static_cast<int>(pieces.size());
  if (scored != nullptr) *scored = 0;
  if (n == 0) return {};
  const auto infinity = std::numeric_limits<double>::infinity();
  // Forward and backward cheapest geometric costs: a segment (i, j) lies on
  // a path of cost forward[i] + cut + segment + backward[j].
  std::vector<double> forward(static_cast<std::size_t>(n) + 1, infinity);
  std::vector<double> backward(static_cast<std::size_t>(n) + 1, infinity);
  struct Segment {
    int i, j;
    double cost;
  };
  std::vector<Segment> segments;
  // Segments come i ascending, j ascending within each i, so segment (i, j)
  // is number firstOf[i] + (j - i - 1).
  std::vector<std::size_t> firstOf(static_cast<std::size_t>(n), 0);
  forward[0] = 0.0;
  forEachSegment(pieces, size, params, [&](int i, int j, const Box& box) {
    if (j == i + 1) firstOf[static_cast<std::size_t>(i)] = segments.size();
    const double cost = cutCost(gaps, i, params) + segmentCost(box, gaps, i, j, size, params);
    segments.push_back(Segment{i, j, cost});
    forward[static_cast<std::size_t>(j)] =
        std::min(forward[static_cast<std::size_t>(j)], forward[static_cast<std::size_t>(i)] + cost);
  });
  backward[static_cast<std::size_t>(n)] = 0.0;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    backward[static_cast<std::size_t>(it->i)] = std::min(
        backward[static_cast<std::size_t>(it->i)], it->cost + backward[static_cast<std::size_t>(it->j)]);
  }
  const double limit = forward[static_cast<std::size_t>(n)] + margin;
  std::vector<bool> near(segments.size(), false);
  // How many near-best segments cover each piece: a segment that is the
  // only one over its pieces lies on every near-best path, and its score
  // could change nothing.
  std::vector<int> cover(static_cast<std::size_t>(n), 0);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& seg = segments[k];
    const double through =
        forward[static_cast<std::size_t>(seg.i)] + seg.cost + backward[static_cast<std::size_t>(seg.j)];
    if (!(through <= limit)) continue;
    near[k] = true;
    for (int p = seg.i; p < seg.j; ++p) ++cover[static_cast<std::size_t>(p)];
  }
  // A candidate that may be scored counts as `expected` until it is.
  enum class State : unsigned char { Fixed, Unscored, Scored };
  std::vector<State> state(segments.size(), State::Fixed);
  std::vector<double> confidence(segments.size(), 0.0);
  // NaN, like any value below 0, hopes for nothing.
  const double hope = expected > 0.0 ? std::min(expected, 1.0) : 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& seg = segments[k];
    if (!near[k]) continue;
    bool contested = false;
    for (int p = seg.i; p < seg.j && !contested; ++p) contested = cover[static_cast<std::size_t>(p)] > 1;
    if (!contested) continue;
    state[k] = State::Unscored;
    confidence[k] = hope;
  }
  // Take the cheapest path, score the first candidate on it not yet scored,
  // and repeat until every candidate on the cheapest path has been scored.
  // Each round scores one candidate, so this ends; with `expected` at 1, no
  // score can undercut a guess and the answer is that of scoring them all.
  for (;;) {
    std::size_t k = 0;
    const std::vector<int> starts =
        cheapestPath(pieces, gaps, size, params, [&](int i, int j, const Box& box) {
          // Visited in the same order as the segments above.
          const double c = confidence[k++];
          return segmentCost(box, gaps, i, j, size, params) - weight * c;
        });
    bool settled = true;
    for (std::size_t c = 0; c < starts.size() && settled; ++c) {
      const int i = starts[c];
      const int j = c + 1 < starts.size() ? starts[c + 1] : n;
      const std::size_t segment = firstOf[static_cast<std::size_t>(i)] + static_cast<std::size_t>(j - i - 1);
      if (state[segment] != State::Unscored) continue;
      settled = false;
      state[segment] = State::Scored;
      const double score = scorer(i, j);
      if (scored != nullptr) ++*scored;
      confidence[segment] = score >= 0.0 ? std::min(score, 1.0) : 0.0;
    }
    if (settled) return starts;
  }
}

double usualGap(const std::vector<int>& path, const std::vector<double>& gaps) {
  std::vector<double> atCuts;
  for (std::size_t c = 1; c < path.size(); ++c) atCuts.push_back(gaps[static_cast<std::size_t>(path[c])]);
  if (atCuts.empty()) return 0.0;
  const auto middle = atCuts.begin() + static_cast<std::ptrdiff_t>(atCuts.size() / 2);
  std::nth_element(atCuts.begin(), middle, atCuts.end());
  return std::max(0.0, *middle);
}

}  // namespace vardelo::line_detail
