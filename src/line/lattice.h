/* SPDX-License-Identifier: Apache-2.0 */
// The lattice of one pass: every segment of pieces between open cuts that
// the width and stroke limits allow, each costed by the hand-written terms
// (segment_costs.h) and, where the pass reads one, the learned model
// (model_evaluation.h). Reads the pieces, the size, the weights and the
// pass (types.h); the walk (walk.h) finds its cheapest path.
#pragma once

#include <algorithm>
#include <vector>

#include "lattice_geometry.h"
#include "model_evaluation.h"
#include "segment_costs.h"
#include "types.h"

namespace vardelo::line_detail {

class Lattice {
 public:
  Lattice(const Pieces& pieces, double size, const VardeloLineParams& params, const Pass& pass)
      : geometry_(pieces, size, params.maxWidth),
        params_(params),
        priors_(priorsOf(pass.pitch, pass.narrow, params)),
        model_(geometry_) {
    learn(pass.model, pass.pitch, params.perCharacter);
  }
  Lattice(const Lattice&) = delete;
  Lattice& operator=(const Lattice&) = delete;

  // From now on the learned model reads `model`, with widths read against
  // `pitch`; the hand-written terms keep the weights and pitch the lattice
  // was made with. The second pass adds the model to the first pass's costs
  // on the first pass's lattice.
  void learn(const ModelReading& model, double pitch, double perCharacter) {
    model_.learn(model, pitch, perCharacter);
  }

  [[nodiscard]] int size() const { return geometry_.count(); }
  [[nodiscard]] double characterSize() const { return geometry_.size(); }
  [[nodiscard]] const LineGeometry& geometry() const { return geometry_; }

  // Calls visit(i, j, box) for every segment of pieces i .. j-1 between
  // open cuts that the width and stroke limits allow (and the first from
  // each open cut, whatever its width), i ascending, j ascending within each i.
  template <class Visit>
  void forEachSegment(Visit visit) const {
    const Pieces& pieces = geometry_.pieces();
    const int n = size();
    const double widest = params_.maxWidth * geometry_.size();
    for (int i = 0; i < n; ++i) {
      if (!open(i)) continue;
      Box box = pieces.boxes[static_cast<std::size_t>(i)];
      // The first segment from i ends at the next open cut, whatever its
      // width and strokes: every open cut leads on, so a path always exists.
      bool any = false;
      for (int j = i + 1; j <= n; ++j) {
        if (j > i + 1) {
          extend(box, pieces.boxes[static_cast<std::size_t>(j - 1)]);
          // Pieces only grow the box, so no longer segment fits either.
          if (any && (box.width() > widest || j - i > kMostStrokes)) break;
        }
        if (open(j)) {
          visit(i, j, box);
          any = true;
        }
      }
    }
  }

  // The cost of cutting before piece i (none before the first).
  [[nodiscard]] double cut(int i) const {
    Total t;
    addCut(t, i);
    return t.sum;
  }

  template <class Sink>
  void addCut(Sink& t, int i) const {
    if (i == 0) return;
    const Pieces& pieces = geometry_.pieces();
    const auto k = static_cast<std::size_t>(i);
    addCutTerms(t, pieces.gaps[k], !pieces.jumps.empty(), pieces.jumps.empty() ? 0.0 : pieces.jumps[k],
                params_);
  }

  [[nodiscard]] double segment(int i, int j, const Box& box) const {
    Total t;
    addSegment(t, i, j, box);
    return t.sum;
  }

  template <class Sink>
  void addSegment(Sink& t, int i, int j, const Box& box) const {
    const Pieces& pieces = geometry_.pieces();
    double corner = 0.0;
    const bool mark = marksEnd(i);
    if (!pieces.starts.empty()) {
      const auto [x, y] = pieces.starts[static_cast<std::size_t>(i)];
      corner = (static_cast<double>(x - box.left) + static_cast<double>(y - box.top)) / geometry_.size();
      // A voicing mark is written last, at its character's top right: a
      // character that would begin with one is charged as far from its
      // corner as any.
      if (mark) corner = 2.0;
    }
    const double inner = geometry_.inner(i, j);
    const auto room = [&](int k) {
      return k > 0 && k < size() ? std::clamp(pieces.gaps[static_cast<std::size_t>(k)], 0.0, 1.0) : 0.0;
    };
    const double edges = priors_.narrow ? room(i) + room(j) : 0.0;
    const Side w = geometry_.side(box.width()), h = geometry_.side(box.height());
    addSegmentTerms(t, w, h, inner, edges, corner, priors_, params_);
    if (model_.active()) add(t, kModel, model_.value(i, j, box, w, h, inner, mark));
  }

  // Whether the learned model costs the segments.
  [[nodiscard]] bool learns() const { return model_.active(); }

  // The learned model's value of segment i .. j-1 (0 without a model).
  [[nodiscard]] double modelValue(int i, int j, const Box& box) const {
    if (!model_.active()) return 0.0;
    return model_.value(i, j, box, geometry_.side(box.width()), geometry_.side(box.height()),
                        geometry_.inner(i, j), marksEnd(i));
  }

  // Calls emit(slot, share) for the learned model's inputs of segment
  // i .. j-1 (none where the pieces do not say where the pen went).
  template <class Emit>
  void modelInputs(int i, int j, const Box& box, Emit& emit) const {
    if (!model_.penKnown()) return;
    model_.inputs(i, j, box, geometry_.side(box.width()), geometry_.side(box.height()), geometry_.inner(i, j),
                  marksEnd(i), emit);
  }

  // Whether a voicing mark ends the character before piece i; letters know
  // no such marks.
  [[nodiscard]] bool marksEnd(int i) const { return !priors_.narrow && geometry_.marksEnd(i); }

  [[nodiscard]] double logWidth(const Box& box) const { return geometry_.side(box.width()).log; }
  [[nodiscard]] Box boxOf(int i, int j) const { return geometry_.boxOf(i, j); }
  [[nodiscard]] bool open(int k) const { return geometry_.open(k); }

  // Whether the lattice holds the segment of pieces i .. j-1.
  [[nodiscard]] bool holds(int i, int j) const {
    if (!(j > i && open(i) && open(j))) return false;
    int next = i + 1;
    while (!open(next)) ++next;
    return j == next || (j - i <= kMostStrokes && boxOf(i, j).width() <= params_.maxWidth * geometry_.size());
  }

 private:
  LineGeometry geometry_;
  const VardeloLineParams& params_;
  Priors priors_;
  LearnedModel model_;
};

// The learned model's reading of a line costed as one of letters or not
// (`letters`) and read as `line`: lines of letters, lines of few characters
// and densely written lines have their own tables, and any other line no
// wider than kWidestLone has none. Only a densely written line reads
// kSameStart: with no air between characters, 口 cut after its first stroke
// looks like two; with air the gap tells, and every stroke of a lone
// character begins the way a new one would.
ModelReading modelReading(const Pieces& pieces, double size, const LineReading& line, bool letters);

}  // namespace vardelo::line_detail
