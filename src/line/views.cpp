// SPDX-License-Identifier: Apache-2.0
// The views the trainer and the reports read (introspection.h), from the
// lattice the second pass costs.
#include <algorithm>

#include "introspection.h"
#include "lattice.h"

namespace vardelo::line_detail {

namespace {

// The pass that costs a line read as `line`: as the second pass (or, in a
// line of letters, its only pass after the first) costs it.
Pass secondPass(const Pieces& pieces, double size, const LineReading& line) {
  return Pass{line.letters, line.pitch, modelReading(pieces, size, line, line.letters)};
}

}  // namespace

// Each step reads what earlier ones stored in the line: the size goes into every later step, the
// kept strokes give the cuts, and the cuts give the pieces the path runs over. A step moved up
// would read a field not yet filled.
LineAnalysis analyseLine(const zPOINT* points, const std::vector<StrokeBox>& strokes,
                         const VardeloLineParams& params) {
  LineAnalysis line;
  line.size = estimateSize(points, strokes, params);
  line.order = separateLateStrokes(strokes, line.size, params);
  line.cuts = findCandidateCuts(strokes, line.order.kept, line.size, params);
  line.pieces = makePieces(strokes, line.order.kept, line.cuts, line.size);
  line.path = bestPathTwice(line.pieces, line.size, params, line.reading);
  return line;
}

// A character ends where the next one in the path begins, and the last ends at lattice.size().
// With path {0, 2, 3} and a size of 5 the segments are 0-2, 2-3 and 3-5; an empty path adds no
// terms.
Terms pathTerms(const Pieces& pieces, double size, const LineReading& line, const std::vector<int>& path) {
  const Lattice lattice(pieces, size, line.spaced, secondPass(pieces, size, line));
  Terms t;
  for (std::size_t c = 0; c < path.size(); ++c) {
    const int j = c + 1 < path.size() ? path[c + 1] : lattice.size();
    lattice.addCut(t, path[c]);
    lattice.addSegment(t, path[c], j, lattice.boxOf(path[c], j));
  }
  return t;
}

std::vector<double> pathInputs(const Pieces& pieces, double size, const LineReading& line,
                               const std::vector<int>& path) {
  std::vector<double> by(static_cast<std::size_t>(model::kInputs) + 1, 0.0);
  const Pass pass = secondPass(pieces, size, line);
  const double* table = pass.model.table;
  // Without a table there is nothing to weigh, and the caller gets kInputs + 1 zeros.
  if (table == nullptr) return by;
  const Lattice lattice(pieces, size, line.spaced, pass);
  // Slots that belong to the same input add up in one entry, each share weighted by the table's
  // value for its slot.
  const auto add = [&](int slot, double share) {
    by[static_cast<std::size_t>(model::inputOfSlot(slot))] += table[slot] * share;
  };
  for (std::size_t c = 0; c < path.size(); ++c) {
    const int j = c + 1 < path.size() ? path[c + 1] : lattice.size();
    lattice.modelInputs(path[c], j, lattice.boxOf(path[c], j), add);
  }
  return by;
}

void forEachLatticeInput(const Pieces& pieces, double size, const LineReading& line,
                         const std::function<void(const SegmentInputs&)>& visit) {
  // The model's inputs, and the cost by the hand-written terms alone.
  Pass pass = secondPass(pieces, size, line);
  pass.model.table = nullptr;
  const Lattice lattice(pieces, size, line.spaced, pass);
  // One object serves every segment, so a visitor must copy what it wants to keep before it
  // returns.
  SegmentInputs inputs;
  const auto emit = [&](int slot, double share) { inputs.shares.emplace_back(slot, share); };
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    Total t;
    lattice.addCut(t, i);
    lattice.addSegment(t, i, j, box);
    inputs.first = i;
    inputs.last = j;
    inputs.cost = t.sum;
    // emit only appends, so the shares of the segment before must go first.
    inputs.shares.clear();
    lattice.modelInputs(i, j, box, emit);
    std::sort(inputs.shares.begin(), inputs.shares.end());
    visit(inputs);
  });
}

// Each call builds a lattice of its own, so asking about many segments repeats that work.
bool latticeHolds(const Pieces& pieces, double size, const VardeloLineParams& params, int first, int last) {
  return Lattice(pieces, size, params, Pass{}).holds(first, last);
}

}  // namespace vardelo::line_detail
