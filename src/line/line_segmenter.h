// The stages of the line segmenter and the items they hand on. Each stage is
// a plain function over vectors, so tests can feed one stage a small fixture
// and check its answer. Stages throw std::bad_alloc when memory runs out;
// the C entry points turn that into an error code.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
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
};

struct Box {
  int left = 0, right = 0, top = 0, bottom = 0;
  [[nodiscard]] int width() const { return right - left; }
  [[nodiscard]] int height() const { return bottom - top; }
};

Box boxOf(const StrokeBox& s);
void extend(Box& box, const StrokeBox& s);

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

// Cuts between kept strokes where the ink after the cut starts no further
// left than `overlap` sizes before the rightmost ink so far. Cut k lies
// before kept stroke `before[k]` (a position in StrokeOrder::kept).
struct Candidates {
  std::vector<int> before;
  std::vector<double> gap;  // ink-free space at the cut, in sizes; negative = overlap
};
Candidates findCandidateCuts(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, double size,
                             const VardeloLineParams& params);

// The pieces between consecutive candidate cuts, as boxes in kept order.
std::vector<Box> pieceBoxes(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept,
                            const Candidates& cuts);

// Cost of one character made of pieces first .. last-1 (gaps[k] is the gap
// before piece k, gaps[0] unused).
double segmentCost(const Box& box, const std::vector<double>& gaps, int first, int last, double size,
                   const VardeloLineParams& params);

// The cheapest way to cut the pieces into characters. Returns the piece
// index at which each character begins; the first is always 0. Empty for no
// pieces.
std::vector<int> bestPath(const std::vector<Box>& pieces, const std::vector<double>& gaps, double size,
                          const VardeloLineParams& params);

// Confidence (0 .. 1, negative: none) that pieces first .. last-1 are one
// character.
using SegmentScorer = std::function<double(int first, int last)>;

// bestPath with a recogniser. Segments on a path within `margin` of the best
// geometric cost may be scored (unless no other such segment shares a piece
// with them, when their score could change nothing), and each costs
// `weight` * confidence less (no opinion or not scored: no change). They are
// scored lazily: one not yet scored counts as confidence `expected`, and only
// those on the cheapest path so far are scored, until that path holds no
// unscored one. `expected` 1 gives the answer of scoring every candidate;
// lower values score fewer. `scored` receives how many segments were scored.
std::vector<int> bestPathRecognized(const std::vector<Box>& pieces, const std::vector<double>& gaps,
                                    double size, const VardeloLineParams& params, const SegmentScorer& scorer,
                                    double weight, double margin, double expected, int* scored = nullptr);

// The writer's usual space between characters, in sizes: the median gap at
// the cuts of `path` (0 when it has none, never negative).
double usualGap(const std::vector<int>& path, const std::vector<double>& gaps);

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
