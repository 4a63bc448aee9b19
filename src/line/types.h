/* SPDX-License-Identifier: Apache-2.0 */
// The items the line segmenter's stages hand on (stages.h says which stage
// makes and reads each) and the limits the stages share. Stages throw
// std::bad_alloc when memory runs out; the C entry points turn that into an
// error code.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Which strokes continue the line and which were added later to ink further
// left (a dot written after the next character was begun).
struct StrokeOrder {
  std::vector<int> kept;  // stroke indices, ascending
  std::vector<int> late;  // stroke indices, ascending
};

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

// The learned model's tables, in the order tools/fit/line_train fits them.
enum ModelTable { kSpacedTable, kLettersTable, kDenseTable, kFewTable, kModelTables };

// What the first answer says of the line: the second pass's weights (every
// character charged the usual space), its pitch (0: none), whether it is a
// line of letters (the narrow kind known throughout), whether it is written
// densely (the lower third of the gaps at its cuts below kDenseGap) and
// whether it holds few characters (below kFewest): the learned model has a
// table for each kind of line.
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
  // median would not, the median (NaN elsewhere): the trainer fits such a
  // line into the table of lines with air as well, read with that gap.
  double airyGap = std::numeric_limits<double>::quiet_NaN();
};

// A first answer of fewer characters than this tells no pitch and hardly a
// usual space: such lines (a character alone, a word of two letters, a
// number) have a table of their own.
constexpr std::size_t kFewest = 3;

// The table that costs a line read as `line`, costed as one of letters or
// not (a pass that knows the narrow kind reads the letters' table, as a run
// of letters in a line of others does).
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

// A line no wider than this many sizes, unless it is one of few characters
// (which has a table of its own), is costed by the hand-written terms
// alone: every stroke of a lone character begins the way a new character
// would.
constexpr double kWidestLone = 1.35;

// What the learned model reads of a line beside the pieces: which table
// (none: the hand-written terms alone), the usual gap at a cut (NaN: none
// known) and whether it reads how far a cut's first pen-down lies from
// where the stroke before it began.
struct ModelReading {
  const double* table = nullptr;
  double gap = std::numeric_limits<double>::quiet_NaN();
  bool sameStarts = false;
};

// What one pass of the search knows: the kinds of character it costs, the
// line's pitch its widths are read against, and what the learned model
// reads (no table: the hand-written terms alone). The method's modes live
// here, never in the values of the weights.
struct Pass {
  bool narrow = false;  // the narrow kind is known beside the square one
  double pitch = 0.0;   // the line's usual width in sizes (0: none known)
  ModelReading model{};
};

// A recogniser is asked at most this many times per character of the
// geometric answer, plus once: whatever its margin and hope, a call costs
// a bounded number of classifications.
constexpr int kScoresPerCharacter = 4;

}  // namespace vardelo::line_detail
