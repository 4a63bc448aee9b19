/* SPDX-License-Identifier: Apache-2.0 */
// The cheapest-path walk over a lattice, with its backtrace and its tie
// rule, for every pass, the recogniser-guided search and the trainer alike:
// if the trainer broke a tie differently from the library, the fit would aim
// at an answer the library never gives.
#pragma once

#include <algorithm>
#include <limits>
#include <vector>

namespace vardelo::line_detail {

// Nodes 0 .. n are the cuts before each piece (n: the line's end); an edge
// i -> j is the character of pieces i .. j-1. Edges are offered in an order
// where every edge into i comes before any edge out of it (i ascending, as
// Lattice::forEachSegment visits them), so best(i) is final when the first
// edge from i is offered.
class CheapestWalk {
 public:
  explicit CheapestWalk(int n)
      : best_(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity()),
        from_(static_cast<std::size_t>(n) + 1, 0) {
    best_[0] = 0.0;
  }

  // The cheapest cost of pieces 0 .. i-1 found so far.
  [[nodiscard]] double best(int i) const { return best_[static_cast<std::size_t>(i)]; }

  // Reaching j through the edge from i costs `total` in all. Ties go to the
  // first path found, the one with the longer last character: strict
  // comparison keeps it.
  void offer(int i, int j, double total) {
    if (total < best_[static_cast<std::size_t>(j)]) {
      best_[static_cast<std::size_t>(j)] = total;
      from_[static_cast<std::size_t>(j)] = i;
    }
  }

  // The piece index at which each character of the cheapest path to n
  // begins, ascending; the first is 0. Empty for no pieces.
  [[nodiscard]] std::vector<int> starts() const {
    std::vector<int> starts;
    const int n = static_cast<int>(best_.size()) - 1;
    for (int j = n; j > 0; j = from_[static_cast<std::size_t>(j)])
      starts.push_back(from_[static_cast<std::size_t>(j)]);
    std::reverse(starts.begin(), starts.end());
    return starts;
  }

 private:
  std::vector<double> best_;  // best_[j]: cheapest cut of pieces 0 .. j-1
  std::vector<int> from_;     // from_[j]: where its last character begins
};

// The cheapest path when segment k (of fields i and j, in the walk's order)
// costs cost(k).
template <class Segments, class Cost>
std::vector<int> cheapestPath(const Segments& segments, int n, Cost cost) {
  if (n == 0) return {};
  CheapestWalk walk(n);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& s = segments[k];
    walk.offer(s.i, s.j, walk.best(s.i) + cost(k));
  }
  return walk.starts();
}

}  // namespace vardelo::line_detail
