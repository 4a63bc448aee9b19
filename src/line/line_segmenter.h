/* SPDX-License-Identifier: Apache-2.0 */
// The stages of the line segmenter and the items they hand on. Each stage is
// a plain function over vectors, so tests can feed one stage a small fixture
// and check its answer. Stages throw std::bad_alloc when memory runs out;
// the C entry points turn that into an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "vardelo.h"
#include "vardelo_line.h"

#if defined(__cpp_exceptions) || defined(_CPPUNWIND)
#  define VARDELO_LINE_EXCEPTIONS 1
#else
#  define VARDELO_LINE_EXCEPTIONS 0
#endif

namespace vardelo::line_detail {

// Out of memory where the stage itself finds it (the core's tables). A
// build without exceptions (WebAssembly) traps instead, as its operator new
// does: no caller could be told, and going on would write through null.
[[noreturn]] inline void outOfMemory() {
#if VARDELO_LINE_EXCEPTIONS
  throw std::bad_alloc();
#else
  __builtin_trap();
#endif
}

// A stroke with the box of all its points (not only its end points: a
// character's extent is what the size prior compares).
struct StrokeBox {
  int first = 0;  // index of the stroke's first point
  int last = 0;   // index of its '@' point
  int left = 0, right = 0, top = 0, bottom = 0;
  // Where the pen came down and lifted: the time-order terms read them.
  int startX = 0, startY = 0, endX = 0, endY = 0;
};

struct Box {
  int left = 0, right = 0, top = 0, bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
};

inline Box boxOf(const StrokeBox& s) { return Box{s.left, s.right, s.top, s.bottom}; }
inline void extend(Box& box, const StrokeBox& s) {
  box.left = s.left < box.left ? s.left : box.left;
  box.right = s.right > box.right ? s.right : box.right;
  box.top = s.top < box.top ? s.top : box.top;
  box.bottom = s.bottom > box.bottom ? s.bottom : box.bottom;
}
inline void extend(Box& box, const Box& b) {
  box.left = b.left < box.left ? b.left : box.left;
  box.right = b.right > box.right ? b.right : box.right;
  box.top = b.top < box.top ? b.top : box.top;
  box.bottom = b.bottom > box.bottom ? b.bottom : box.bottom;
}

// Strokes in writing order; points after the last '@' are dropped.
std::vector<StrokeBox> measureStrokes(const zPOINT* points, int count);

// The character size of the line: a high percentile of the core's block
// heights, or the line's own height when the line is short.
double estimateSize(const zPOINT* points, const std::vector<StrokeBox>& strokes,
                    const VardeloLineParams& params);
// The percentile step alone, on given heights (sorted or not).
double heightPercentile(std::vector<int> heights, double percentile);

// Which strokes continue the line and which were added later to ink further
// left (a dot written after the next character was begun).
struct StrokeOrder {
  std::vector<int> kept;  // stroke indices, ascending
  std::vector<int> late;  // stroke indices, ascending
};
StrokeOrder separateLateStrokes(const std::vector<StrokeBox>& strokes, double size,
                                const VardeloLineParams& params);

// A character holds at most this many strokes: the most of any character
// in the stroke data is 36, and real writers join strokes rather than split
// them. With the width limit this bounds the lattice to linear size. (Only
// where no open cut lies nearer is a character longer; see kDeepestCut.)
constexpr int kMostStrokes = 40;

// A cut may lie before any kept stroke but the first: no geometric rule
// prunes one, the costs decide. Cut k lies before kept stroke `before[k]`
// (a position in StrokeOrder::kept).
//
// The lattice begins and ends characters only at cuts where the ink after
// reaches back over the ink before by at most kDeepestCut sizes: deeper
// than the true cuts of the tuning and validation sets (characters written
// overlapping reach back a fifth of a size), so candidate recall stays as
// it was on them. The pieces stay strokes, so what the costs read is
// unchanged, and the walk leads on from every open cut to the next, so a
// path always exists. It halves the call on handwriting, where most strokes
// begin back over their character's earlier ones.
constexpr double kDeepestCut = 0.5;
struct Candidates {
  std::vector<int> before;
  std::vector<double> gap;   // ink-free space at the cut, in sizes; negative = overlap
  std::vector<double> jump;  // the pen's move rightwards across the cut, in sizes
};
Candidates findCandidateCuts(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, double size,
                             const VardeloLineParams& params);

// What the lattice reads: the pieces between consecutive candidate cuts
// in kept order, with what lies before each (entry 0 unused) and where the
// pen came down to begin each. `jumps` and `starts` may be left empty
// (no time-order terms).
struct Pieces {
  std::vector<Box> boxes;
  std::vector<double> gaps;
  std::vector<double> jumps;
  std::vector<std::pair<int, int>> starts;
  std::vector<std::pair<int, int>> ends;          // where the pen lifted last in each
  std::vector<std::pair<int, int>> lastStarts{};  // where its last stroke began
};
Pieces makePieces(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, const Candidates& cuts,
                  double size);

// Cost of one character of box `box`, holding `innerGaps` sizes of positive
// gap between its pieces, whose first stroke began `corner` sizes (right
// plus down) from the box's top left corner; `pitch` is the line's usual
// character width in sizes (0: none known).
double segmentCost(const Box& box, double innerGaps, double corner, double pitch, double size,
                   const VardeloLineParams& params);

// What the first answer says of the line: the second pass's weights (every
// character charged the usual space, the narrow kind known only in a line
// of letters), its pitch (0: none), whether it is a line of letters, and
// whether it is written densely (the lower third of the gaps at its cuts
// below kDenseGap) and whether it holds few characters (below kFewest): the
// learned model has a table for each kind of line.
struct LineReading {
  VardeloLineParams spaced{};
  double pitch = 0.0;
  bool letters = false;
  bool dense = false;
  bool few = false;
  // The first answer's median gap at its cuts, negative where they overlap,
  // or in a dense line not of letters their lower third (NaN: none known).
  double gap = std::numeric_limits<double>::quiet_NaN();
  // Where the lower third of those gaps calls the line dense and their
  // median would not, the median (NaN elsewhere): tools/line_train fits such
  // a line into the table of lines with air as well, read with that gap.
  double airyGap = std::numeric_limits<double>::quiet_NaN();
};

// A first answer of fewer characters than this tells no pitch and hardly a
// usual space: such lines (a character alone, a word of two letters, a
// number) have a table of their own.
constexpr std::size_t kFewest = 3;

// The learned model's tables, in the order tools/line_train fits them.
enum ModelTable { kSpacedTable, kLettersTable, kDenseTable, kFewTable, kModelTables };

// The table that costs a line read as `line`, costed as one of letters or
// not (the search asks with its weights' narrow kind: a run of letters in
// a line of others reads the letters' table).
inline ModelTable tableOf(const LineReading& line, bool letters) {
  if (line.few) return kFewTable;
  if (letters) return kLettersTable;
  return line.dense ? kDenseTable : kSpacedTable;
}

// Characters written closer than this (in sizes, the gap at the lower third
// of the first answer's cuts) make a dense line: touching and overlapping
// writing, where what tells a cut differs from where air lies between
// characters.
constexpr double kDenseGap = 0.05;

// How much more the second pass charges a character of a dense line (not of
// letters, not of few characters) for being out of square.
constexpr double kDenseSquareness = 1.25;

// The terms of a path's cost, apart, for reports on where the cost model
// loses; they sum to the cost the search minimises.
enum Term {
  kCharacters,
  kShape,
  kSize,
  kWidth,
  kInnerGaps,
  kCorner,
  kPitch,
  kCutGaps,
  kOverlaps,
  kJumps,
  kKind,
  kModel,
  kTerms
};
inline constexpr const char* kTermNames[kTerms] = {"characters", "shape",  "size",  "width",
                                                   "inner gaps", "corner", "pitch", "cut gaps",
                                                   "overlaps",   "jumps",  "kind",  "model"};
struct Terms {
  double value[kTerms] = {};
};
// `line` as the second pass reads it (its weights, pitch and table).
Terms pathTerms(const Pieces& pieces, double size, const LineReading& line, const std::vector<int>& path);
// The learned model's part of pathTerms, input by input (model::kInputs of
// them, then the constants: every character, the first, the last); all 0
// where the line has no table.
std::vector<double> pathInputs(const Pieces& pieces, double size, const LineReading& line,
                               const std::vector<int>& path);
// Whether the lattice holds the segment of pieces first .. last-1.
bool latticeHolds(const Pieces& pieces, double size, const VardeloLineParams& params, int first, int last);

// A line no wider than this many sizes, unless it is one of few characters
// (which has a table of its own), is costed by the hand-written terms
// alone: every stroke of a lone character begins the way a new character
// would.
constexpr double kWidestLone = 1.35;

// Every segment of the lattice with its cost by the hand-written terms
// alone (the cut before it included; `pitch` as for segmentCost) and the learned model's inputs spread
// over their knots: what tools/line_train fits the model on.
struct SegmentInputs {
  int first = 0, last = 0;  // pieces first .. last-1
  double cost = 0.0;
  std::vector<std::pair<int, double>> shares;  // (slot of kFitted, share)
};
// Calls visit(inputs) for each, in the order of the search (first
// ascending, last ascending within each first); `inputs` is reused.
void forEachLatticeInput(const Pieces& pieces, double size, const LineReading& line,
                         const std::function<void(const SegmentInputs&)>& visit);

// The cheapest way to cut the pieces into characters. Returns the piece
// index at which each character begins; the first is always 0. Empty for no
// pieces. `pitch` as for segmentCost.
std::vector<int> bestPath(const Pieces& pieces, double size, const VardeloLineParams& params,
                          double pitch = 0.0);

// The width of the whole line, in units (0 for no pieces).
int lineWidth(const Pieces& pieces);

// The first pass's answer: the square kind alone, the hand-written terms
// alone.
std::vector<int> firstAnswer(const Pieces& pieces, double size, const VardeloLineParams& params);

// The line as its first answer reads it. A line is one of letters where the
// first answer's median width is below narrowPitch, or where the first
// answer's characters hold few strokes (as letters and pairs of them do) and
// the hand-written terms knowing the narrow kind read the line narrower
// still: there the square prior joined letters in pairs.
LineReading readLine(const std::vector<int>& first, const Pieces& pieces, double size,
                     const VardeloLineParams& params);

// The geometric answer: bestPath, then again with every character charged
// the line's usual space (times `spacing`) and widths away from its usual
// pitch, read off the first answer, so that narrow gaps inside characters of
// a loosely written line are not taken for cuts. The first pass knows the
// square kind of character only; in a line of letters (see readLine) the
// second knows the narrow kind too; elsewhere, so does a third, but only within runs of the second answer
// whose five characters about each are narrow (below narrowRun). `line`
// receives how the second pass read the line.
std::vector<int> bestPathTwice(const Pieces& pieces, double size, const VardeloLineParams& params,
                               LineReading& line);

// Confidence (0 .. 1, negative: none) that pieces first .. last-1 are one
// character.
using SegmentScorer = std::function<double(int first, int last)>;

// A recogniser is asked at most this many times per character of the
// geometric answer, plus once: whatever its margin and hope, a call costs
// a bounded number of classifications.
constexpr int kScoresPerCharacter = 4;

// bestPath with a recogniser. Segments on a path within `margin` of the best
// geometric cost may be scored (unless no other such segment shares a piece
// with them, when their score could change nothing), and each costs
// `weight` * confidence * its width in sizes (0.25 .. 1.5) less (no opinion
// or not scored: no change). They are
// scored lazily: one not yet scored counts as confidence `expected`, and only
// those on the cheapest path so far are scored, until that path holds no
// unscored one or the budget of kScoresPerCharacter per character is spent
// (then unscored ones count as no opinion). `expected` 1 gives the answer of
// scoring every candidate when the budget allows; lower values score fewer.
// `scored` receives how many segments were scored.
std::vector<int> bestPathRecognized(const Pieces& pieces, double size, const LineReading& line,
                                    const SegmentScorer& scorer, double weight, double margin,
                                    double expected, int* scored = nullptr);

// The line's usual character width in sizes: the median width of the
// characters of `path` (0 when it has fewer than three).
double usualPitch(const std::vector<int>& path, const Pieces& pieces, double size);

// The median gap at the cuts of `path`, in sizes (0 when it has none).
double middleGap(const std::vector<int>& path, const std::vector<double>& gaps);
// The gap at the lower third of them: the first answer splits a character
// at a wide gap inside it (い, 川) more often than it joins two across a
// wide gap, so the gaps at its cuts run wide of the writer's.
double lowGap(const std::vector<int>& path, const std::vector<double>& gaps);

// Whether every field of `params` is finite and in its range.
bool validParams(const VardeloLineParams& params);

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

// The whole method: the character of every stroke, characters numbered in
// the order of their first stroke. `characters` receives their number.
// `strokes` receives the measured strokes.
std::vector<int> assignStrokes(const zPOINT* points, int count, const VardeloLineParams& params,
                               int& characters, std::vector<StrokeBox>& strokes,
                               const VardeloLineRecognizer* recognizer = nullptr);

// Late strokes go to the character whose box takes them in (or lies
// nearest). `strokeCharacter` holds -1 for each late stroke on entry.
void assignLateStrokes(const std::vector<StrokeBox>& strokes, const std::vector<int>& late, int characters,
                       std::vector<int>& strokeCharacter);

}  // namespace vardelo::line_detail
