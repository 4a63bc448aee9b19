// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <limits>
#include <optional>

#include "introspection.h"
#include "shape/character_model.h"
#include "stages.h"

namespace vardelo::line_detail {

namespace {

// Distance from a point to a box along each axis (0 inside), doubled to
// stay in integers with box centres.
long long distanceSquared(const Box& box, long long x2, long long y2) {
  const long long dx = std::max({2LL * box.left - x2, x2 - 2LL * box.right, 0LL});
  const long long dy = std::max({2LL * box.top - y2, y2 - 2LL * box.bottom, 0LL});
  return dx * dx + dy * dy;
}

// The character model as the search's judge of candidates, with the
// host's judge, where there is one, on top of it: a candidate's confidence
// is theirs averaged by their weights, and so is the confidence hoped of one
// not yet scored; the wider margin holds.
class ShapeJudge final : public CandidateScorer {
 public:
  ShapeJudge(double modelWeight, const Weights& params, double lineSize, CandidateScorer* host)
      : CandidateScorer(modelWeight + (host != nullptr ? host->weight() : 0.0),
                        host != nullptr ? std::max(params.shapeMargin, host->margin()) : params.shapeMargin,
                        expectedOf(modelWeight, params, host)),
        modelWeight_(modelWeight),
        lineSize_(lineSize),
        host_(host) {}

  double score(const zPOINT* points, int count) override {
    const double shape = line_shape::characterConfidence(points, count, lineSize_);
    if (host_ == nullptr) return shape;
    const double heard = host_->score(points, count);
    const double total = weight();
    // No opinion of the host's leaves the model's share alone.
    if (!(heard >= 0.0)) return modelWeight_ * shape / total;
    return total > 0.0 ? (modelWeight_ * shape + host_->weight() * std::min(heard, 1.0)) / total : 0.0;
  }

 private:
  static double expectedOf(double modelWeight, const Weights& params, const CandidateScorer* host) {
    if (host == nullptr) return params.shapeExpected;
    const double weight = modelWeight + host->weight();
    return weight > 0.0 ? (modelWeight * params.shapeExpected + host->weight() * host->expected()) / weight
                        : params.shapeExpected;
  }

  double modelWeight_, lineSize_;
  CandidateScorer* host_;
};

}  // namespace

void assignLateStrokes(const std::vector<StrokeBox>& strokes, const std::vector<int>& late, int characters,
                       std::vector<int>& strokeCharacter) {
  if (late.empty() || characters <= 0) return;
  // Boxes of the characters as their in-order strokes left them, so the
  // order in which late strokes are placed does not matter.
  std::vector<Box> boxes(static_cast<std::size_t>(characters));
  std::vector<bool> seen(static_cast<std::size_t>(characters), false);
  for (std::size_t s = 0; s < strokes.size(); ++s) {
    const int c = strokeCharacter[s];
    if (c < 0) continue;
    auto& box = boxes[static_cast<std::size_t>(c)];
    if (!seen[static_cast<std::size_t>(c)]) {
      box = boxOf(strokes[s]);
      seen[static_cast<std::size_t>(c)] = true;
    } else {
      extend(box, strokes[s]);
    }
  }
  for (const int s : late) {
    const StrokeBox& stroke = strokes[static_cast<std::size_t>(s)];
    const long long x2 = static_cast<long long>(stroke.left) + stroke.right;
    const long long y2 = static_cast<long long>(stroke.top) + stroke.bottom;
    int chosen = 0;
    long long nearest = std::numeric_limits<long long>::max();
    for (int c = 0; c < characters; ++c) {
      const long long d = distanceSquared(boxes[static_cast<std::size_t>(c)], x2, y2);
      // The first character that takes the stroke's centre in wins; the
      // strict comparison keeps it.
      if (d < nearest) {
        nearest = d;
        chosen = c;
      }
    }
    strokeCharacter[static_cast<std::size_t>(s)] = chosen;
  }
}

std::vector<int> assignStrokes(const zPOINT* points, int count, const Weights& params, int& characters,
                               std::vector<StrokeBox>& strokes, CandidateScorer* judge) {
  characters = 0;
  strokes = measureStrokes(points, count);
  std::vector<int> strokeCharacter(strokes.size(), -1);
  if (strokes.empty()) return strokeCharacter;

  const LineAnalysis line = analyseLine(points, strokes, params);
  const StrokeOrder& order = line.order;
  const Candidates& cuts = line.cuts;
  const Pieces& pieces = line.pieces;
  std::vector<int> path = line.path;
  // Not in a line no wider than a lone character: there every part of it
  // looks like a character of its own, and geometry keeps it whole.
  const double modelWeight = lineWidth(pieces) <= kWidestLone * line.size ? 0.0 : params.shapeWeight;
  std::optional<ShapeJudge> shape;
  if (modelWeight > 0.0) judge = &shape.emplace(modelWeight, params, line.size, judge);
  if (judge != nullptr && pieces.boxes.size() > 1) {
    // Piece p holds kept strokes pieceStart[p] .. pieceStart[p+1]-1.
    std::vector<std::size_t> pieceStart{0};
    for (const int before : cuts.before) pieceStart.push_back(static_cast<std::size_t>(before));
    pieceStart.push_back(order.kept.size());
    std::vector<zPOINT> candidate;
    const SegmentScorer scorer = [&](int first, int last) {
      candidate.clear();
      for (std::size_t k = pieceStart[static_cast<std::size_t>(first)];
           k < pieceStart[static_cast<std::size_t>(last)]; ++k) {
        const StrokeBox& s = strokes[static_cast<std::size_t>(order.kept[k])];
        candidate.insert(candidate.end(), points + s.first, points + s.last + 1);
      }
      return judge->score(candidate.data(), static_cast<int>(candidate.size()));
    };
    path = bestPathRecognized(pieces, line.size, line.reading, scorer, judge->weight(), judge->margin(),
                              judge->expected());
  }
  characters = static_cast<int>(path.size());

  // Kept stroke k lies in piece p; piece p in character c.
  std::size_t piece = 0;
  std::size_t nextCut = 0;
  std::size_t character = 0;
  for (std::size_t k = 0; k < order.kept.size(); ++k) {
    if (nextCut < cuts.before.size() && cuts.before[nextCut] == static_cast<int>(k)) {
      ++nextCut;
      ++piece;
    }
    while (character + 1 < path.size() && path[character + 1] <= static_cast<int>(piece)) ++character;
    strokeCharacter[static_cast<std::size_t>(order.kept[k])] = static_cast<int>(character);
  }
  assignLateStrokes(strokes, order.late, characters, strokeCharacter);

  // Number the characters by their first stroke, so that a late stroke that
  // went to a character written after it still leaves the starts ascending.
  std::vector<int> rank(static_cast<std::size_t>(characters), -1);
  int next = 0;
  for (const int c : strokeCharacter) {
    if (rank[static_cast<std::size_t>(c)] < 0) rank[static_cast<std::size_t>(c)] = next++;
  }
  for (int& c : strokeCharacter) c = rank[static_cast<std::size_t>(c)];
  return strokeCharacter;
}

}  // namespace vardelo::line_detail
