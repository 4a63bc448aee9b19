/* SPDX-License-Identifier: Apache-2.0 */
// The stages of the line segmenter, in the order a call runs them, each a
// plain function over the items of types.h, so tests can feed one stage a
// small fixture and check its answer. Each says what it reads and what it
// makes, and which file holds it.
#pragma once

#include <functional>
#include <vector>

#include "types.h"

namespace vardelo::line_detail {

// strokes.cpp. Reads the ink; makes its strokes in writing order (points
// after the last '@' are dropped).
std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count);

// size_estimate.cpp. Reads the ink and its strokes; makes the character
// size of the line: a high percentile of the core's block heights, or the
// line's own height when the line is short.
double estimateSize(const zPOINT* points, const std::vector<StrokeBox>& strokes, const Weights& params);
// The percentile step alone, on given heights (sorted or not).
double heightPercentile(std::vector<int> heights, double percentile);

// candidates.cpp. Reads the strokes and the size; makes the order (which
// strokes continue the line, which are late), the candidate cuts between
// kept strokes and the pieces between cuts, which the lattice reads.
StrokeOrder separateLateStrokes(const std::vector<StrokeBox>& strokes, double size, const Weights& params);
Candidates findCandidateCuts(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, double size,
                             const Weights& params);
Pieces makePieces(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, const Candidates& cuts,
                  double size);

// segment_costs.cpp. Cost of one character of box `box` by the hand-written
// terms, holding `innerGaps` sizes of positive gap between its pieces, whose
// first stroke began `corner` sizes (right plus down) from the box's top
// left corner; `pitch` is the line's usual character width in sizes (0:
// none known). The square kind alone.
double segmentCost(const Box& box, double innerGaps, double corner, double pitch, double size,
                   const Weights& params);

// passes.cpp: the passes of the search over the lattice (lattice.h).
//
// The cheapest way to cut the pieces into characters in one pass of the
// given configuration (by default the square kind alone, no pitch, the
// hand-written terms alone). Returns the piece index at which each
// character begins; the first is always 0. Empty for no pieces.
std::vector<int> bestPath(const Pieces& pieces, double size, const Weights& params, const Pass& pass = {});

// The width of the whole line, in units (0 for no pieces).
int lineWidth(const Pieces& pieces);

// The first pass: the square kind alone, the hand-written terms alone.
std::vector<int> firstAnswer(const Pieces& pieces, double size, const Weights& params);

// Reads the first answer; makes the line's reading. A line is one of
// letters where the first answer's median width is below narrowPitch, or
// where the first answer's characters hold few strokes (as letters and
// pairs of them do) and the hand-written terms knowing the narrow kind read
// the line narrower still: there the square prior joined letters in pairs.
LineReading readLine(const std::vector<int>& first, const Pieces& pieces, double size, const Weights& params);

// The geometric answer. The first pass reads the line (readLine); the second
// costs every character the line's usual space (times `spacing`) and widths
// away from its usual pitch, and the learned model of its kind, so that
// narrow gaps inside characters of a loosely written line are not taken for
// cuts. The first pass knows the square kind of character only; in a line of
// letters the second knows the narrow kind too; elsewhere, so does a third,
// but only within runs of the second answer whose five characters about
// each are narrow (below narrowRun). `line` receives how the second pass
// read the line.
std::vector<int> bestPathTwice(const Pieces& pieces, double size, const Weights& params, LineReading& line);

// The line's usual character width in sizes: the median width of the
// characters of `path` (0 when it has fewer than three).
double usualPitch(const std::vector<int>& path, const Pieces& pieces, double size);
// The median gap at the cuts of `path`, in sizes (0 when it has none).
double middleGap(const std::vector<int>& path, const std::vector<double>& gaps);
// The gap at the lower third of them: the first answer splits a character
// at a wide gap inside it (い, 川) more often than it joins two across a
// wide gap, so the gaps at its cuts run wide of the writer's.
double lowGap(const std::vector<int>& path, const std::vector<double>& gaps);

// recognized.cpp. Confidence (0 .. 1, negative: none) that pieces first ..
// last-1 are one character.
using SegmentScorer = std::function<double(int first, int last)>;

// bestPath with a recogniser, over the lattice the second pass read (`line`).
// Segments on a path within `margin` of the best geometric cost may be
// scored (unless no other such segment shares a piece with them, when their
// score could change nothing), and each costs `weight` * confidence * its
// width in sizes (0.25 .. 1.5) less (no opinion or not scored: no change).
// They are scored lazily: one not yet scored counts as confidence
// `expected`, and only those on the cheapest path so far are scored, until
// that path holds no unscored one or the budget of kScoresPerCharacter per
// character is spent (then unscored ones count as no opinion). `expected` 1
// gives the answer of scoring every candidate when the budget allows; lower
// values score fewer. `scored` receives how many segments were scored.
std::vector<int> bestPathRecognized(const Pieces& pieces, double size, const LineReading& line,
                                    const SegmentScorer& scorer, double weight, double margin,
                                    double expected, int* scored = nullptr);

// A judge of candidate characters for the recogniser-guided search: the
// host's hook (VardeloLineRecognizer, entry_points.cpp) or the character
// model with the host's hook on top of it (assignment.cpp), each with the
// weight, margin and hope of that search.
class CandidateScorer {
 public:
  CandidateScorer(double weight, double margin, double expected)
      : weight_(weight), margin_(margin), expected_(expected) {}
  CandidateScorer(const CandidateScorer&) = delete;
  CandidateScorer& operator=(const CandidateScorer&) = delete;
  virtual ~CandidateScorer() = default;
  // Confidence 0 .. 1 that `count` points (strokes in writing order, each
  // ending in '@') are one character; negative: no opinion.
  virtual double score(const zPOINT* points, int count) = 0;
  [[nodiscard]] double weight() const { return weight_; }
  [[nodiscard]] double margin() const { return margin_; }
  [[nodiscard]] double expected() const { return expected_; }

 private:
  double weight_, margin_, expected_;
};

// assignment.cpp. The whole method: reads the ink, runs the stages above
// (the recogniser-guided search where `judge` is given or the character
// model's weight is above 0) and makes the
// character of every stroke, characters numbered in the order of their
// first stroke. `characters` receives their number, `strokes` the measured
// strokes.
std::vector<int> assignStrokes(const zPOINT* points, int count, const Weights& params, int& characters,
                               std::vector<StrokeBox>& strokes, CandidateScorer* judge = nullptr);

// Late strokes go to the character whose box takes them in (or lies
// nearest). `strokeCharacter` holds -1 for each late stroke on entry.
void assignLateStrokes(const std::vector<StrokeBox>& strokes, const std::vector<int>& late, int characters,
                       std::vector<int>& strokeCharacter);

}  // namespace vardelo::line_detail
