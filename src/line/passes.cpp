// SPDX-License-Identifier: Apache-2.0
// The passes of the search and the line reading between them. Reads the
// pieces, the size and the weights; makes the geometric answer and how the
// line was read. Each pass is a configuration (Pass) of one lattice and one
// walk.
#include <algorithm>
#include <cmath>
#include <limits>

#include "lattice.h"
#include "stages.h"
#include "walk.h"

namespace vardelo::line_detail {

namespace {

// A run of narrow characters is judged over the characters this many places
// on either side: five in all, as long as a short word or a year.
constexpr std::size_t kRunReach = 2;
// A line whose square reading is not narrow on the whole is still one of
// letters when its letters' reading is narrower than this, in sizes: the
// square prior may join letters in pairs as wide as CJK characters, but
// CJK characters read as letters keep most of their width (their halves
// are rarely cheaper).
constexpr double kLettersPitch = 0.45;
// Letters, digits and symbols hold at most four strokes (E, #), so a pair
// of them at most eight: a line whose square reading holds more in the
// median is no line of letters, and its letters' reading is not tried.
constexpr int kMostPairStrokes = 8;

// The one of `values` whose rank is `share` of their count; reorders them.
template <class T>
T atRank(std::vector<T>& values, double share) {
  const auto at = values.begin() + static_cast<std::ptrdiff_t>(static_cast<double>(values.size()) * share);
  std::nth_element(values.begin(), at, values.end());
  return *at;
}

// The middle one of `values` (the upper one of an even count); reorders them.
template <class T>
T middleOf(std::vector<T>& values) {
  return atRank(values, 0.5);
}

// The cheapest path of one pass, costed as the segments are visited: nothing
// is stored but the walk.
std::vector<int> cheapestOf(const Lattice& lattice) {
  const int n = lattice.size();
  if (n == 0) return {};
  CheapestWalk walk(n);
  double entering = 0.0;  // best(i) and the cut before piece i, for the current i
  int current = -1;
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    if (i != current) {
      current = i;
      entering = walk.best(i) + lattice.cut(i);
    }
    walk.offer(i, j, entering + lattice.segment(i, j, box));
  });
  return walk.starts();
}

// The first pass: the square kind alone, no pitch, the hand-written terms
// alone. What it finds tells what the line is.
constexpr Pass kFirstPass{};

// The median number of pieces of the characters of `path` (of n pieces).
int medianStrokes(const std::vector<int>& path, int n) {
  std::vector<int> counts(path.size());
  for (std::size_t c = 0; c < path.size(); ++c) counts[c] = (c + 1 < path.size() ? path[c + 1] : n) - path[c];
  return middleOf(counts);
}

// The gap at the cuts of `path` whose rank is `share` of their count (0 when
// it has none).
double gapAtRank(const std::vector<int>& path, const std::vector<double>& gaps, double share) {
  std::vector<double> atCuts;
  for (std::size_t c = 1; c < path.size(); ++c) atCuts.push_back(gaps[static_cast<std::size_t>(path[c])]);
  if (atCuts.empty()) return 0.0;
  return atRank(atCuts, share);
}

}  // namespace

ModelReading modelReading(const Pieces& pieces, double size, const LineReading& line, bool letters) {
  const ModelTable table = tableOf(line, letters);
  static constexpr const double* kTables[kModelTables] = {model::kFitted, model::kLetters, model::kDense,
                                                          model::kFew};
  const bool costed = !pieces.boxes.empty() && (table == kFewTable || lineWidth(pieces) > kWidestLone * size);
  return ModelReading{costed ? kTables[table] : nullptr, line.gap, table == kDenseTable};
}

std::vector<int> bestPath(const Pieces& pieces, double size, const VardeloLineParams& params,
                          const Pass& pass) {
  return cheapestOf(Lattice(pieces, size, params, pass));
}

int lineWidth(const Pieces& pieces) {
  if (pieces.boxes.empty()) return 0;
  int left = pieces.boxes.front().left, right = pieces.boxes.front().right;
  for (const Box& b : pieces.boxes) {
    left = std::min(left, b.left);
    right = std::max(right, b.right);
  }
  return right - left;
}

std::vector<int> firstAnswer(const Pieces& pieces, double size, const VardeloLineParams& params) {
  return cheapestOf(Lattice(pieces, size, params, kFirstPass));
}

LineReading readLine(const std::vector<int>& first, const Pieces& pieces, double size,
                     const VardeloLineParams& params) {
  LineReading r;
  r.spaced = params;
  const double middle = middleGap(first, pieces.gaps);
  const double gap = std::max(0.0, middle);
  r.spaced.perCharacter += params.spacing * gap;
  const double low = lowGap(first, pieces.gaps);
  r.dense = low < kDenseGap;
  if (r.dense && middle >= kDenseGap) r.airyGap = middle;
  r.few = first.size() < kFewest;
  const double linePitch = usualPitch(first, pieces, size);
  r.pitch = params.pitchFit != 0.0 ? linePitch : 0.0;
  // In a line of letters the narrow kind is known for every character, and
  // every segment is costed again. Its square reading is narrow on the
  // whole, or, where it joined the letters in pairs, its letters' reading
  // (the hand-written terms alone, as here) is.
  r.letters = linePitch > 0.0 && linePitch < params.narrowPitch;
  if (!r.letters && linePitch > 0.0 &&
      medianStrokes(first, static_cast<int>(pieces.boxes.size())) <= kMostPairStrokes) {
    const Pass asLetters{true, r.pitch, {}};
    const double pitch = usualPitch(cheapestOf(Lattice(pieces, size, r.spaced, asLetters)), pieces, size);
    r.letters = pitch > 0.0 && pitch < kLettersPitch;
  }
  // The learned model reads each cut's gap against the usual one; a line of
  // few characters tells no usual gap, as it tells no pitch. The square
  // first answer joins letters in pairs rather than splitting them, so a
  // line of letters takes the median.
  r.gap = r.few ? std::numeric_limits<double>::quiet_NaN() : r.dense && !r.letters ? low : middle;
  // Where no air tells a cut, two narrow kana (し and い) joined look as
  // square as one character: a dense line charges being out of square more.
  if (r.dense && !r.letters && !r.few) r.spaced.squareness *= kDenseSquareness;
  return r;
}

std::vector<int> bestPathTwice(const Pieces& pieces, double size, const VardeloLineParams& params,
                               LineReading& line) {
  line = LineReading{params, 0.0, false, false};
  Lattice hand(pieces, size, params, kFirstPass);
  const int n = hand.size();
  if (n == 0) return {};
  // Every segment with its box, so that the later passes cost the same
  // segments without walking the lattice again.
  struct Kept {
    int i, j;
    Box box;
    double cost, hand;
  };
  std::vector<Kept> kept;
  kept.reserve(static_cast<std::size_t>(n) * 8);
  hand.forEachSegment([&](int i, int j, const Box& box) {
    const double cost = hand.cut(i) + hand.segment(i, j, box);
    kept.push_back(Kept{i, j, box, cost, cost});
  });
  const auto cheapest = [&](auto cost) { return cheapestPath(kept, n, cost); };
  line = readLine(cheapest([&](std::size_t k) { return kept[k].cost; }), pieces, size, params);
  const VardeloLineParams& spaced = line.spaced;
  const double pitch = line.pitch;
  // A line of letters: one pass that knows the narrow kind throughout, with
  // the letters' table.
  if (line.letters)
    return cheapestOf(
        Lattice(pieces, size, spaced, Pass{true, pitch, modelReading(pieces, size, line, true)}));
  // The second pass: every character charged the line's usual space and
  // widths away from its pitch, and the learned model of the line's kind, on
  // top of the first pass's cost.
  const double extra = spaced.perCharacter - params.perCharacter;
  hand.learn(modelReading(pieces, size, line, false), pitch, spaced.perCharacter);
  const double logPitch = priorsOf(pitch, false, params).logPitch;
  // Most lines are costed with the model; where none is read, no call is
  // paid per segment.
  const bool learned = hand.learns();
  for (Kept& k : kept) {
    k.cost = k.hand + extra + (learned ? hand.modelValue(k.i, k.j, k.box) : 0.0);
    if (logPitch == logPitch) k.cost += params.pitchFit * std::fabs(hand.logWidth(k.box) - logPitch);
  }
  const std::vector<int> second = cheapest([&](std::size_t k) { return kept[k].cost; });
  // The third pass, where runs are judged (narrowRun above 0): letters and
  // digits among CJK characters. A character may be narrow where the
  // characters about it are narrow on the whole. The halves of ハ, い or 林
  // lie among characters as wide as the line's size, a word or a number
  // among CJK characters does not.
  if (!(params.narrowRun > 0.0) || second.size() < 3) return second;
  std::vector<double> widths(second.size());
  for (std::size_t c = 0; c < second.size(); ++c)
    widths[c] = hand.boxOf(second[c], c + 1 < second.size() ? second[c + 1] : n).width() / size;
  // wide[p]: pieces before p that lie among wide characters.
  std::vector<int> wide(static_cast<std::size_t>(n) + 1, 0);
  std::vector<double> around;
  for (std::size_t c = 0; c < second.size(); ++c) {
    const std::size_t from = c >= kRunReach ? c - kRunReach : 0;
    const std::size_t to = std::min(second.size(), c + kRunReach + 1);
    around.assign(widths.begin() + static_cast<std::ptrdiff_t>(from),
                  widths.begin() + static_cast<std::ptrdiff_t>(to));
    const int high = middleOf(around) >= params.narrowRun ? 1 : 0;
    const int end = c + 1 < second.size() ? second[c + 1] : n;
    for (int p = second[c]; p < end; ++p)
      wide[static_cast<std::size_t>(p) + 1] = wide[static_cast<std::size_t>(p)] + high;
  }
  if (wide[static_cast<std::size_t>(n)] == n) return second;
  // The narrow kind's saving on each segment within a run, from a lattice
  // that knows it; the first pass's lattice now reads the letters' table.
  const Lattice narrow(pieces, size, params, Pass{true, 0.0, {}});
  hand.learn(modelReading(pieces, size, line, true), pitch, spaced.perCharacter);
  std::vector<double> saving(kept.size(), 0.0);
  for (std::size_t at = 0; at < kept.size(); ++at) {
    const auto [i, j, box, cost, costByHand] = kept[at];
    if (wide[static_cast<std::size_t>(j)] != wide[static_cast<std::size_t>(i)]) continue;
    // Where the hand-written terms find the narrow kind cheaper, it is
    // costed as a line of letters costs it, with the letters' table.
    const double narrowHand = narrow.cut(i) + narrow.segment(i, j, box);
    if (!(narrowHand < costByHand)) continue;
    double asLetter = narrowHand + extra + hand.modelValue(i, j, box);
    if (logPitch == logPitch) asLetter += params.pitchFit * std::fabs(hand.logWidth(box) - logPitch);
    saving[at] = std::min(0.0, asLetter - cost);
  }
  return cheapest([&](std::size_t k) { return kept[k].cost + saving[k]; });
}

double middleGap(const std::vector<int>& path, const std::vector<double>& gaps) {
  return gapAtRank(path, gaps, 0.5);
}

double lowGap(const std::vector<int>& path, const std::vector<double>& gaps) {
  return gapAtRank(path, gaps, 1.0 / 3.0);
}

double usualPitch(const std::vector<int>& path, const Pieces& pieces, double size) {
  if (path.size() < 3) return 0.0;
  std::vector<double> widths;
  widths.reserve(path.size());
  const int n = static_cast<int>(pieces.boxes.size());
  for (std::size_t c = 0; c < path.size(); ++c) {
    const int end = c + 1 < path.size() ? path[c + 1] : n;
    Box box = pieces.boxes[static_cast<std::size_t>(path[c])];
    for (int p = path[c] + 1; p < end; ++p) {
      const Box& next = pieces.boxes[static_cast<std::size_t>(p)];
      box.left = std::min(box.left, next.left);
      box.right = std::max(box.right, next.right);
    }
    widths.push_back(box.width() / size);
  }
  return middleOf(widths);
}

}  // namespace vardelo::line_detail
