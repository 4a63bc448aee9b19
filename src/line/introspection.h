/* SPDX-License-Identifier: Apache-2.0 */
// What the trainer (tools/fit/line_train) and the reports (tools/fit/
// line_report) read of the line segmenter: the stages of one line kept
// apart, a path's cost term by term, and every segment's hand-written cost
// with the learned model's inputs. views.cpp makes them from the same
// lattice and walk as the search, so the fit aims at the answers the
// library gives.
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "segment_costs.h"
#include "stages.h"
#include "types.h"

namespace vardelo::line_detail {

// The stages of one line up to the geometric answer, kept for reports.
struct LineAnalysis {
  double size = 1.0;
  StrokeOrder order;
  Candidates cuts;
  Pieces pieces;
  LineReading reading;  // as the second pass read the line
  std::vector<int> path;
};
LineAnalysis analyseLine(const zPOINT* points, const std::vector<StrokeBox>& strokes,
                         const VardeloLineParams& params);

// `line` as the second pass reads it (its weights, pitch and table): the
// terms of `path`'s cost.
Terms pathTerms(const Pieces& pieces, double size, const LineReading& line, const std::vector<int>& path);
// The learned model's part of pathTerms, input by input (model::kInputs of
// them, then the constants: every character, the first, the last); all 0
// where the line has no table.
std::vector<double> pathInputs(const Pieces& pieces, double size, const LineReading& line,
                               const std::vector<int>& path);
// Whether the square kind's lattice holds the segment of pieces first .. last-1.
bool latticeHolds(const Pieces& pieces, double size, const VardeloLineParams& params, int first, int last);

// Every segment of the lattice with its cost by the hand-written terms
// alone (the cut before it included) and the learned model's inputs spread
// over their knots: what the trainer fits the model on.
struct SegmentInputs {
  int first = 0, last = 0;  // pieces first .. last-1
  double cost = 0.0;
  std::vector<std::pair<int, double>> shares;  // (slot of a table, share), in slot order
};
// Calls visit(inputs) for each, in the order of the search (first
// ascending, last ascending within each first); `inputs` is reused.
void forEachLatticeInput(const Pieces& pieces, double size, const LineReading& line,
                         const std::function<void(const SegmentInputs&)>& visit);

}  // namespace vardelo::line_detail
