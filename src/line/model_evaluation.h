/* SPDX-License-Identifier: Apache-2.0 */
// The learned model's evaluation. Reads the line's geometry and what the
// pass reads of the line (ModelReading); makes each segment's model value
// for the search, and its inputs spread over their knots for the trainer.
// Each input of model_inputs.h is computed once, in the parts below,
// through a reader: the search's reads the table's value at the input's
// value, the trainer's spreads it over its knots. What depends on the cut
// alone, on the stroke count or on one side is read from tables made once
// per line.
#pragma once

#include <cmath>
#include <limits>
#include <vector>

#include "lattice_geometry.h"
#include "model_inputs.h"

namespace vardelo::line_detail {

// What the learned model reads as a mark may be larger than a voicing mark
// (real writers' are), and lie this far from a corner at most.
constexpr double kMarkPiece = 0.3;
constexpr double kFarMark = 1.5;
// Where the learned model reads a character that would begin with a voicing
// mark to have begun (right and down, in sizes): as far from its corner as
// its knots go, as the hand-written corner term charges it.
constexpr double kMarkCorner = 1.2;

// How far the pen moved, from whole coordinates: their squares sum exactly,
// and one square root rounds once, where std::hypot pays several times as
// much to guard against an overflow that int16 ink cannot reach.
inline double penDistance(int dx, int dy) {
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

class LearnedModel {
 public:
  explicit LearnedModel(const LineGeometry& geometry) : g_(geometry) {}

  // Reads `model` (no table: no model value, but the inputs are still
  // made), widths against `pitch`, `perCharacter` as what the hand-written
  // terms charge each character.
  void learn(const ModelReading& model, double pitch, double perCharacter) {
    const Pieces& pieces = g_.pieces();
    sameStarts_ = model.sameStarts && pieces.lastStarts.size() == pieces.boxes.size();
    logPitch_ =
        pitch > 0.0 ? std::log(std::max(pitch, kSmallestSide)) : std::numeric_limits<double>::quiet_NaN();
    perCharacter_ = perCharacter;
    usualGap_ = model.gap;
    logLineWidth_ = std::log(std::max(g_.width() / g_.size(), kSmallestSide));
    table_ = penKnown() && !pieces.boxes.empty() ? model.table : nullptr;
    if (table_ != nullptr) makeTables();
  }

  [[nodiscard]] bool active() const { return table_ != nullptr; }
  // Whether the pieces say where the pen went down and lifted, which the
  // model reads: pieces made without them are costed by the hand-written
  // terms alone.
  [[nodiscard]] bool penKnown() const {
    const Pieces& pieces = g_.pieces();
    return pieces.starts.size() == pieces.boxes.size() && pieces.ends.size() == pieces.boxes.size();
  }

  // The model's value of segment i .. j-1 (active only) whose sides are w
  // and h and whose first piece is a voicing mark when `mark`.
  [[nodiscard]] double value(int i, int j, const Box& box, Side w, Side h, double inner, bool mark) const {
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    const Read read{table_};
    double sum = cutPart_[at(i)] + strokesPart_[at(std::min(j - i, kMostStrokes))] +
                 sidePart(widthPart_, box.width(), model::kLogWidth, w) +
                 sidePart(heightPart_, box.height(), model::kLogHeight, h);
    return segmentPart(read, sum, i, j, box, w, h, inner, mark);
  }

  // Calls emit(slot, share) for every input of segment i .. j-1 spread over
  // its knots, and for the constants.
  template <class Emit>
  void inputs(int i, int j, const Box& box, Side w, Side h, double inner, bool mark, Emit& emit) const {
    const Spread<Emit> spread{emit};
    cutPart(spread, i);
    strokesPart(spread, j - i);
    sideValue(spread, model::kLogWidth, w);
    sideValue(spread, model::kLogHeight, h);
    segmentPart(spread, 0.0, i, j, box, w, h, inner, mark);
  }

 private:
  // The search's reader: the table's value of each input.
  struct Read {
    const double* table;
    double operator()(int input, double value) const { return model::valueOf(table, input, value); }
    [[nodiscard]] double constant(int slot) const { return table[slot]; }
  };
  // The trainer's: the input spread over its knots (its value counts 0).
  template <class Emit>
  struct Spread {
    Emit& emit;
    double operator()(int input, double value) const {
      model::spread(input, value, emit);
      return 0.0;
    }
    [[nodiscard]] double constant(int slot) const {
      emit(slot, 1.0);
      return 0.0;
    }
  };

  // What depends on the cut before piece i alone.
  template <class Reader>
  double cutPart(const Reader& r, int i) const {
    using namespace model;
    const Pieces& p = g_.pieces();
    const auto k = static_cast<std::size_t>(i);
    const double s = g_.size();
    double sum = r.constant(kEvery) + r(kSpaced, perCharacter_) + r(kLineWidth, logLineWidth_) +
                 r(kFirstWidth, g_.side(p.boxes[k].width()).log) +
                 r(kFirstHeight, g_.side(p.boxes[k].height()).log);
    if (i == 0) return sum + r.constant(kFirst);
    const auto [x, y] = p.starts[k];
    const auto [ex, ey] = p.ends[k - 1];
    const double before = g_.rightBefore(i);
    sum += r(kGapAhead, p.gaps[k]) + r(kGapUsual, offUsual(i)) + r(kGapWide, wider(i)) +
           r(kJumpX, (x - ex) / s) + r(kJumpY, (y - ey) / s) +
           r(kJumpLength, penDistance(x - ex, y - ey) / s) + r(kStartX, (x - before) / s) +
           r(kStartY, (y - g_.top()) / s);
    if (sameStarts_) sum += r(kSameStart, sameStart(i));
    return sum;
  }

  template <class Reader>
  double strokesPart(const Reader& r, int strokes) const {
    return r(model::kLogStrokes, std::log(static_cast<double>(strokes)));
  }

  // A side's input and, for the width, the pitch's.
  template <class Reader>
  double sideValue(const Reader& r, int input, Side side) const {
    double value = r(input, side.log);
    if (input == model::kLogWidth)
      value += r(model::kWidthPitch, logPitch_ == logPitch_ ? side.log - logPitch_ : 0.0);
    return value;
  }

  // The rest, added to `sum`.
  template <class Reader>
  double segmentPart(const Reader& r, double sum, int i, int j, const Box& box, Side w, Side h, double inner,
                     bool mark) const {
    using namespace model;
    const Pieces& p = g_.pieces();
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    const double per = 1.0 / g_.size();
    sum += r(kAspect, w.log - h.log) + r(kInner, inner);
    const auto [x, y] = p.starts[at(i)];
    sum += r(kCornerX, mark ? kMarkCorner : (x - box.left) * per) +
           r(kCornerY, mark ? kMarkCorner : (y - box.top) * per);
    sum += r(kTop, (box.top - g_.top()) * per) + r(kBottom, (g_.bottom() - box.bottom) * per);
    const auto [lx, ly] = p.ends[at(j) - 1];
    sum += r(kEndX, (box.right - lx) * per) + r(kEndY, (box.bottom - ly) * per);
    if (i > 0) {
      const double before = g_.rightBefore(i);
      sum += r(kGapSelf, (box.left - before) * per) + r(kReach, (box.right - before) * per);
      sum += r(kLastEnd, (p.ends[at(i) - 1].first - box.left) * per);
    }
    sum += r(kNextMark, nextMark(j, box));
    sum += r(kOwnMark, ownMark(i, j));
    if (j < g_.count()) {
      const auto [nx, ny] = p.starts[at(j)];
      sum += r(kNextX, (nx - box.right) * per) + r(kNextY, (ny - box.top) * per) +
             r(kNextLeft, (p.boxes[at(j)].left - box.right) * per);
    } else {
      sum += r.constant(kLast);
    }
    return sum;
  }

  // The value of a side's inputs, from the table of whole lengths where the
  // length is in it.
  [[nodiscard]] double sidePart(const std::vector<double>& table, int length, int input, Side side) const {
    if (static_cast<std::size_t>(length) < table.size()) return table[static_cast<std::size_t>(length)];
    return sideValue(Read{table_}, input, side);
  }

  // The tables of what depends on the cut alone, on the stroke count and on
  // the sides.
  void makeTables() {
    const Read read{table_};
    const std::size_t n = g_.pieces().boxes.size();
    cutPart_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!g_.open(static_cast<int>(i))) continue;  // no character begins there
      cutPart_[i] = cutPart(read, static_cast<int>(i));
    }
    strokesPart_.assign(static_cast<std::size_t>(kMostStrokes) + 1, 0.0);
    for (int k = 1; k <= kMostStrokes; ++k) strokesPart_[static_cast<std::size_t>(k)] = strokesPart(read, k);
    const std::vector<Side>& sides = g_.sides();
    widthPart_.resize(sides.size());
    heightPart_.resize(sides.size());
    for (std::size_t length = 0; length < sides.size(); ++length) {
      widthPart_[length] = sideValue(read, model::kLogWidth, sides[length]);
      heightPart_[length] = sideValue(read, model::kLogHeight, sides[length]);
    }
  }

  // How far piece j, where it is as small as a voicing mark, lies from the
  // top right corner of `box` (its centre, the larger of the two distances,
  // in sizes); kFarMark where it is larger or there is none. A mark written
  // last at its character's corner is no character's beginning.
  [[nodiscard]] double nextMark(int j, const Box& box) const {
    if (j >= g_.count()) return kFarMark;
    const Box& next = g_.pieces().boxes[static_cast<std::size_t>(j)];
    if (std::max(next.width(), next.height()) > kMarkPiece * g_.size()) return kFarMark;
    const double across = std::fabs((next.left + next.right) * 0.5 - box.right);
    const double down = std::fabs((next.top + next.bottom) * 0.5 - box.top);
    return std::min(std::max(across, down) / g_.size(), kFarMark);
  }

  // nextMark of the last piece of segment i .. j-1 against the rest of it:
  // a voicing mark lies at the corner of the ink it ends, a character's
  // first dot (ツ) a space right of the character before.
  [[nodiscard]] double ownMark(int i, int j) const {
    if (j - 1 <= i) return kFarMark;
    const Box& last = g_.pieces().boxes[static_cast<std::size_t>(j) - 1];
    if (std::max(last.width(), last.height()) > kMarkPiece * g_.size()) return kFarMark;
    return nextMark(j - 1, g_.boxOf(i, j - 1));
  }

  // The gap at cut i against the line's usual one (0 where none is known).
  // Where characters touch or overlap, no air tells a cut, but the writer's
  // usual overlap does: how far it lies from it, either way.
  [[nodiscard]] double offUsual(int i) const {
    return usualGap_ < kDenseGap ? std::fabs(g_.pieces().gaps[static_cast<std::size_t>(i)] - usualGap_) : 0.0;
  }
  // With air between characters a gap narrower than the usual one may lie
  // inside a character (川, 化) as well as between two: only how much wider
  // than the usual one it is.
  [[nodiscard]] double wider(int i) const {
    return usualGap_ >= kDenseGap ? std::max(0.0, g_.pieces().gaps[static_cast<std::size_t>(i)] - usualGap_)
                                  : 0.0;
  }

  // How far piece i's first pen-down lies from where the stroke before it
  // began, in sizes: 口 and 日 begin two strokes at one corner.
  [[nodiscard]] double sameStart(int i) const {
    const Pieces& p = g_.pieces();
    const auto [x, y] = p.starts[static_cast<std::size_t>(i)];
    const auto [px, py] = p.lastStarts[static_cast<std::size_t>(i) - 1];
    return penDistance(x - px, y - py) / g_.size();
  }

  const LineGeometry& g_;
  const double* table_ = nullptr;  // the learned model's table, or none
  bool sameStarts_ = false;        // see ModelReading
  double perCharacter_ = 0.0;      // what the hand-written terms charge a character, as the model reads it
  // The line's usual gap at a cut, negative where characters overlap (NaN: none).
  double usualGap_ = 0.0;
  double logPitch_ = 0.0;      // the pitch the model reads widths against (NaN: none)
  double logLineWidth_ = 0.0;  // in sizes
  std::vector<double> cutPart_, strokesPart_, widthPart_, heightPart_;
};

}  // namespace vardelo::line_detail
