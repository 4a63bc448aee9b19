// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <cmath>
#include <limits>

#include "cut_model.h"
#include "line_segmenter.h"

namespace vardelo::line_detail {

Pieces makePieces(const std::vector<StrokeBox>& strokes, const std::vector<int>& kept, const Candidates& cuts,
                  double size) {
  (void)size;
  Pieces pieces;
  if (kept.empty()) return pieces;
  const std::size_t count = cuts.before.size() + 1;
  pieces.boxes.reserve(count);
  pieces.gaps.assign(count, 0.0);
  pieces.jumps.assign(count, 0.0);
  pieces.starts.reserve(count);
  pieces.ends.reserve(count);
  pieces.lastStarts.reserve(count);
  std::size_t nextCut = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const StrokeBox& s = strokes[static_cast<std::size_t>(kept[k])];
    if (k == 0 || (nextCut < cuts.before.size() && cuts.before[nextCut] == static_cast<int>(k))) {
      if (k != 0) {
        pieces.gaps[nextCut + 1] = cuts.gap[nextCut];
        if (nextCut < cuts.jump.size()) pieces.jumps[nextCut + 1] = cuts.jump[nextCut];
        ++nextCut;
      }
      pieces.boxes.push_back(boxOf(s));
      pieces.starts.emplace_back(s.startX, s.startY);
      pieces.ends.emplace_back(s.endX, s.endY);
      pieces.lastStarts.emplace_back(s.startX, s.startY);
    } else {
      extend(pieces.boxes.back(), s);
      pieces.ends.back() = {s.endX, s.endY};
      pieces.lastStarts.back() = {s.startX, s.startY};
    }
  }
  return pieces;
}

namespace {
// How far the pen moved, from whole coordinates: their squares sum exactly,
// and one square root rounds once, where std::hypot pays several times as
// much to guard against an overflow that int16 ink cannot reach.
double penDistance(int dx, int dy) {
  return std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
}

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
constexpr double kLogTwo = 0.69314718055994531;
// Sides below this share of the size count as this share: a stroke of one
// line has no width, and log(0) says nothing useful about it.
constexpr double kSmallestSide = 0.08;
// A voicing mark's strokes are no longer than this share of the size.
constexpr double kMarkSide = 0.15;
// What the learned model reads as a mark may be larger (real writers' are),
// and lie this far from a corner at most.
constexpr double kMarkPiece = 0.3;
constexpr double kFarMark = 1.5;
// A voicing mark begins no further right of the ink before it (see
// marksEnd) than this share of the size.
constexpr double kMarkReach = 0.1;
// How far left of a mark (in sizes) the ink it ends may reach, and how
// many pieces back it may be seen.
constexpr double kMarkWindow = 0.5;
constexpr int kMarkPieces = 6;
// Where the learned model reads a character that would begin with such a
// mark to have begun (right and down, in sizes): as far from its corner
// as its knots go, as the hand-written corner term charges it.
constexpr double kMarkCorner = 1.2;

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
}  // namespace

namespace {

// A side of a character in sizes (at least kSmallestSide) and its log.
struct Side {
  double value = kSmallestSide;
  double log = 0.0;
};

Side sideOf(int length, double size) {
  const double value = std::max(length / size, kSmallestSide);
  return Side{value, std::log(value)};
}

// Where the terms go: apart for reports, or summed at once for the search.
struct Total {
  double sum = 0.0;
};
inline void add(Terms& t, Term term, double value) { t.value[term] += value; }
inline void add(Total& t, Term, double value) { t.sum += value; }

// What the segment terms read of the line and the weights, worked out once.
struct Priors {
  double logPitch = std::numeric_limits<double>::quiet_NaN();  // of the line's pitch; NaN: none
  bool narrow = false;                                         // whether the narrow kind is known
  double logAspect = 0.0, logHeight = 0.0;                     // of the narrow kind's aspect and height
};

Priors priorsOf(double pitch, const VardeloLineParams& params) {
  Priors p;
  if (pitch > 0.0) p.logPitch = std::log(std::max(pitch, kSmallestSide));
  // Weights that leave the narrow kind no shape know only the square one.
  p.narrow = params.narrowAspect > 0.0 && params.narrowSize > 0.0;
  if (p.narrow) {
    p.logAspect = std::log(params.narrowAspect);
    p.logHeight = std::log(params.narrowSize);
  }
  return p;
}

// The terms of one character whose sides are w and h. Two kinds of
// character are known: square ones (CJK) as tall as the line's size, and
// narrow ones (letters, digits) narrowAspect as wide as tall and narrowSize
// high. A character is costed as the kind it fits better, so a tall thin
// letter is not charged for not being square. `edgeGaps` is the space at
// both ends of the character (each clamped to a size): a narrow character
// with room on both sides is a letter, so a gap the width of a narrow letter
// between two of them is a cut.
template <class Sink>
void addSegmentTerms(Sink& t, Side w, Side h, double innerGaps, double edgeGaps, double corner,
                     const Priors& priors, const VardeloLineParams& params) {
  // A small mark (a comma, a dot) has no shape to speak of: how square it
  // is counts in proportion to its size.
  const double extent = std::min(std::max(w.value, h.value), 1.0);
  const double logSize = std::max(w.log, h.log);
  double shape = params.squareness * extent * std::fabs(w.log - h.log);
  double size = logSize > 0 ? params.sizeFit * logSize : -params.smallFit * logSize;
  double width = params.widthFit * std::fabs(w.log);
  double kind = 0.0, room = 0.0;
  if (priors.narrow) {
    // A narrow character may be any narrower (1, l, the stem of i): only
    // being wider than its aspect counts, and its height against its own.
    const double narrowShape = params.squareness * extent * std::max(w.log - h.log - priors.logAspect, 0.0);
    const double logHeight = h.log - priors.logHeight;
    // Marks (, . ; ' -) are as small as they are: one no longer than half
    // a letter's height is charged nothing for its size.
    const bool mark = std::max(w.log, h.log) < priors.logHeight - kLogTwo;
    const double narrowSize = mark            ? 0.0
                              : logHeight > 0 ? params.sizeFit * logHeight
                                              : -params.smallFit * logHeight;
    const double narrowRoom = -0.5 * params.narrowGap * edgeGaps;
    if (params.narrowKind + narrowShape + narrowSize + narrowRoom < shape + size + width) {
      shape = narrowShape;
      size = narrowSize;
      width = 0.0;
      kind = params.narrowKind;
      room = narrowRoom;
    }
  }
  add(t, kCharacters, params.perCharacter);
  add(t, kShape, shape);
  add(t, kSize, size);
  add(t, kWidth, width);
  add(t, kKind, kind);
  add(t, kCutGaps, room);
  add(t, kInnerGaps, params.innerGap * innerGaps);
  add(t, kCorner, params.startCorner * std::min(corner, 2.0));
  if (priors.logPitch == priors.logPitch)
    add(t, kPitch, params.pitchFit * std::fabs(w.log - priors.logPitch));
}

}  // namespace

double segmentCost(const Box& box, double innerGaps, double corner, double pitch, double size,
                   const VardeloLineParams& params) {
  Total t;
  addSegmentTerms(t, sideOf(box.width(), size), sideOf(box.height(), size), innerGaps, 0.0, corner,
                  priorsOf(pitch, params), params);
  return t.sum;
}

namespace {

// The learned model's table for a line costed with `params` and read as
// `line`: lines of letters (their weights knowing the narrow kind
// throughout), lines of few characters and densely written lines have
// their own, and any other line no wider than kWidestLone has none.
const double* modelFor(const Pieces& pieces, double size, const VardeloLineParams& params,
                       const LineReading& line) {
  if (pieces.boxes.empty()) return nullptr;
  const ModelTable table = tableOf(line, params.narrowAspect > 0.0);
  if (table != kFewTable && lineWidth(pieces) <= kWidestLone * size) return nullptr;
  static constexpr const double* kTables[kModelTables] = {model::kFitted, model::kLetters, model::kDense,
                                                          model::kFew};
  return kTables[table];
}

// What the learned model reads of a line beside the pieces.
struct ModelReading {
  const double* table = nullptr;                          // none: the hand-written terms alone
  double gap = std::numeric_limits<double>::quiet_NaN();  // the usual gap at a cut (NaN: none known)
  // Whether it reads how far a cut's first pen-down lies from where the
  // stroke before it began (kSameStart).
  bool sameStarts = false;
};

// The model's reading of a line costed with `params` and read as `line`.
// Only a densely written line reads kSameStart: with no air between
// characters, 口 cut after its first stroke looks like two; with air the gap
// tells, and every stroke of a lone character begins the way a new one
// would.
ModelReading modelReading(const Pieces& pieces, double size, const VardeloLineParams& params,
                          const LineReading& line) {
  return ModelReading{modelFor(pieces, size, params, line), line.gap,
                      tableOf(line, params.narrowAspect > 0.0) == kDenseTable};
}

// The terms of every segment and cut, each read in constant time: the
// positive gaps as running sums, so a segment's inner gaps are one
// difference.
class Lattice {
 public:
  Lattice(const Pieces& pieces, double size, const VardeloLineParams& params, double pitch,
          const ModelReading& model = {})
      : pieces_(pieces),
        size_(size),
        params_(params),
        priors_(priorsOf(pitch, params)),
        innerSum_(pieces.boxes.size() + 1, 0.0),
        open_(pieces.boxes.size() + 1, 1) {
    for (std::size_t k = 1; k < pieces.boxes.size(); ++k) {
      innerSum_[k] = innerSum_[k - 1] + std::max(0.0, pieces.gaps[k]);
      open_[k] = pieces.gaps[k] < -kDeepestCut ? 0 : 1;
    }
    // Sides are whole units: their logs are read from a table as long as the
    // line's height or the widest character, whichever is longer (within
    // reason; longer sides are computed).
    if (pieces.boxes.empty()) return;
    int top = pieces.boxes.front().top, bottom = pieces.boxes.front().bottom;
    for (const Box& b : pieces.boxes) {
      top = std::min(top, b.top);
      bottom = std::max(bottom, b.bottom);
    }
    top_ = top;
    bottom_ = bottom;
    logLineWidth_ = std::log(std::max(lineWidth(pieces) / size, kSmallestSide));
    rightBefore_.resize(pieces.boxes.size());
    int furthest = pieces.boxes.front().right;
    for (std::size_t k = 1; k < pieces.boxes.size(); ++k) {
      rightBefore_[k] = furthest;
      furthest = std::max(furthest, pieces.boxes[k].right);
    }
    const double longest = std::max<double>(bottom - top, params.maxWidth * size);
    const auto entries = static_cast<std::size_t>(std::min(longest, static_cast<double>(kLongestTable))) + 1;
    sides_.resize(entries);
    for (std::size_t length = 0; length < entries; ++length)
      sides_[length] = sideOf(static_cast<int>(length), size);
    learn(model, pitch, params.perCharacter);
  }

  // From now on the learned model's part is costed too, with widths read
  // against `pitch`; the hand-written terms keep the weights and pitch the
  // lattice was made with. The second pass adds the model to the first
  // pass's costs on the first pass's lattice.
  void learn(const ModelReading& model, double pitch, double perCharacter) {
    sameStarts_ = model.sameStarts && pieces_.lastStarts.size() == pieces_.boxes.size();
    modelLogPitch_ = priorsOf(pitch, params_).logPitch;
    modelPerCharacter_ = perCharacter;
    modelUsualGap_ = model.gap;
    // The model reads where the pen went down and lifted; pieces made
    // without them are costed by the hand-written terms alone.
    const bool pen =
        pieces_.starts.size() == pieces_.boxes.size() && pieces_.ends.size() == pieces_.boxes.size();
    model_ = pen && !pieces_.boxes.empty() ? model.table : nullptr;
    if (model_ != nullptr) makeModelTables();
  }

  [[nodiscard]] int size() const { return static_cast<int>(pieces_.boxes.size()); }
  [[nodiscard]] double characterSize() const { return size_; }

  // Calls visit(i, j, box) for every segment of pieces i .. j-1 between
  // open cuts that the width and stroke limits allow (and the first from
  // each open cut, whatever its width), i ascending, j ascending within each i.
  template <class Visit>
  void forEachSegment(Visit visit) const {
    const int n = size();
    const double widest = params_.maxWidth * size_;
    for (int i = 0; i < n; ++i) {
      if (!open(i)) continue;
      Box box = pieces_.boxes[static_cast<std::size_t>(i)];
      // The first segment from i ends at the next open cut, whatever its
      // width and strokes: every open cut leads on, so a path always exists.
      bool any = false;
      for (int j = i + 1; j <= n; ++j) {
        if (j > i + 1) {
          extend(box, pieces_.boxes[static_cast<std::size_t>(j - 1)]);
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

  // Cutting before piece i rewards the space there and the pen's move to
  // the right, and charges the ink reaching back over it (each clamped: a
  // wide gap is a cut, however wide).
  [[nodiscard]] double cut(int i) const {
    Total t;
    addCut(t, i);
    return t.sum;
  }

  template <class Sink>
  void addCut(Sink& t, int i) const {
    if (i == 0) return;
    const double gap = pieces_.gaps[static_cast<std::size_t>(i)];
    if (gap >= 0.0) {
      add(t, kCutGaps, -params_.cutGap * std::min(gap, 1.0));
    } else {
      add(t, kOverlaps, params_.overlap * std::min(-gap, 2.0));
    }
    if (!pieces_.jumps.empty())
      add(t, kJumps, -params_.penJump * std::clamp(pieces_.jumps[static_cast<std::size_t>(i)], -1.0, 1.0));
  }

  [[nodiscard]] double segment(int i, int j, const Box& box) const {
    Total t;
    addSegment(t, i, j, box);
    return t.sum;
  }

  template <class Sink>
  void addSegment(Sink& t, int i, int j, const Box& box) const {
    double corner = 0.0;
    if (!pieces_.starts.empty()) {
      const auto [x, y] = pieces_.starts[static_cast<std::size_t>(i)];
      corner = (static_cast<double>(x - box.left) + static_cast<double>(y - box.top)) / size_;
      // A voicing mark is written last, at its character's top right: a
      // character that would begin with one is charged as far from its
      // corner as any.
      if (marksEnd(i)) corner = 2.0;
    }
    const double inner =
        j - 1 > i ? innerSum_[static_cast<std::size_t>(j - 1)] - innerSum_[static_cast<std::size_t>(i)] : 0.0;
    const auto room = [&](int k) {
      return k > 0 && k < size() ? std::clamp(pieces_.gaps[static_cast<std::size_t>(k)], 0.0, 1.0) : 0.0;
    };
    const double edges = priors_.narrow ? room(i) + room(j) : 0.0;
    const Side w = side(box.width()), h = side(box.height());
    addSegmentTerms(t, w, h, inner, edges, corner, priors_, params_);
    if (model_ != nullptr) add(t, kModel, learned(i, j, box, w, h, inner));
  }

  // The learned model's value of segment i .. j-1 (0 without a model).
  [[nodiscard]] double modelValue(int i, int j, const Box& box) const {
    if (model_ == nullptr) return 0.0;
    const double inner =
        j - 1 > i ? innerSum_[static_cast<std::size_t>(j - 1)] - innerSum_[static_cast<std::size_t>(i)] : 0.0;
    return learned(i, j, box, side(box.width()), side(box.height()), inner);
  }

  // The learned model's value of segment i .. j-1: what depends on the cut
  // alone and on the sides alone is read from tables made once per line.
  [[nodiscard]] double learned(int i, int j, const Box& box, Side w, Side h, double inner) const {
    using namespace model;
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    const double per = 1.0 / size_;
    double sum = cutPart_[at(i)] + strokesPart_[at(std::min(j - i, kMostStrokes))] +
                 sidePart(widthPart_, box.width(), kLogWidth, w) +
                 sidePart(heightPart_, box.height(), kLogHeight, h);
    sum += valueAt(kAspect, w.log - h.log) + valueAt(kInner, inner);
    const auto [x, y] = pieces_.starts[at(i)];
    const bool mark = marksEnd(i);
    sum += valueAt(kCornerX, mark ? kMarkCorner : (x - box.left) * per) +
           valueAt(kCornerY, mark ? kMarkCorner : (y - box.top) * per);
    sum += valueAt(kTop, (box.top - top_) * per) + valueAt(kBottom, (bottom_ - box.bottom) * per);
    const auto [lx, ly] = pieces_.ends[at(j) - 1];
    sum += valueAt(kEndX, (box.right - lx) * per) + valueAt(kEndY, (box.bottom - ly) * per);
    if (i > 0) {
      const double before = rightBefore_[at(i)];
      sum += valueAt(kGapSelf, (box.left - before) * per) + valueAt(kReach, (box.right - before) * per);
      sum += valueAt(kLastEnd, (pieces_.ends[at(i) - 1].first - box.left) * per);
    }
    sum += valueAt(kNextMark, nextMark(j, box));
    sum += valueAt(kOwnMark, ownMark(i, j));
    if (j < size()) {
      const auto [nx, ny] = pieces_.starts[at(j)];
      sum += valueAt(kNextX, (nx - box.right) * per) + valueAt(kNextY, (ny - box.top) * per) +
             valueAt(kNextLeft, (pieces_.boxes[at(j)].left - box.right) * per);
    } else {
      sum += model_[kLast];
    }
    return sum;
  }

  // How far piece j, where it is as small as a voicing mark, lies from the
  // top right corner of `box` (its centre, the larger of the two distances,
  // in sizes); kFarMark where it is larger or there is none. A mark written
  // last at its character's corner is no character's beginning.
  [[nodiscard]] double nextMark(int j, const Box& box) const {
    if (j >= size()) return kFarMark;
    const Box& next = pieces_.boxes[static_cast<std::size_t>(j)];
    if (std::max(next.width(), next.height()) > kMarkPiece * size_) return kFarMark;
    const double across = std::fabs((next.left + next.right) * 0.5 - box.right);
    const double down = std::fabs((next.top + next.bottom) * 0.5 - box.top);
    return std::min(std::max(across, down) / size_, kFarMark);
  }

  // The gap at cut i against the line's usual one (0 where none is known).
  // Where characters touch or overlap, no air tells a cut, but the writer's
  // usual overlap does: how far it lies from it, either way.
  [[nodiscard]] double offUsual(int i) const {
    return modelUsualGap_ < kDenseGap ? std::fabs(pieces_.gaps[static_cast<std::size_t>(i)] - modelUsualGap_)
                                      : 0.0;
  }
  // With air between characters a gap narrower than the usual one may lie
  // inside a character (川, 化) as well as between two: only how much wider
  // than the usual one it is.
  [[nodiscard]] double wider(int i) const {
    return modelUsualGap_ >= kDenseGap
               ? std::max(0.0, pieces_.gaps[static_cast<std::size_t>(i)] - modelUsualGap_)
               : 0.0;
  }

  // nextMark of the last piece of segment i .. j-1 against the rest of it:
  // a voicing mark lies at the corner of the ink it ends, a character's
  // first dot (ツ) a space right of the character before.
  [[nodiscard]] double ownMark(int i, int j) const {
    if (j - 1 <= i) return kFarMark;
    const Box& last = pieces_.boxes[static_cast<std::size_t>(j) - 1];
    if (std::max(last.width(), last.height()) > kMarkPiece * size_) return kFarMark;
    return nextMark(j - 1, boxOf(i, j - 1));
  }

  // How far piece i's first pen-down lies from where the stroke before it
  // began, in sizes: 口 and 日 begin two strokes at one corner.
  [[nodiscard]] double sameStart(int i) const {
    const auto [x, y] = pieces_.starts[static_cast<std::size_t>(i)];
    const auto [px, py] = pieces_.lastStarts[static_cast<std::size_t>(i) - 1];
    return penDistance(x - px, y - py) / size_;
  }

  // The table's value of one input, interpolated between its knots.
  [[nodiscard]] double valueAt(int input, double value) const { return model::valueOf(model_, input, value); }

  // The value of a side's input (and, for the width, the pitch's), from the
  // table of whole lengths where the length is in it.
  [[nodiscard]] double sidePart(const std::vector<double>& table, int length, int input, Side side) const {
    if (static_cast<std::size_t>(length) < table.size()) return table[static_cast<std::size_t>(length)];
    return sideValue(input, side);
  }

  [[nodiscard]] double sideValue(int input, Side side) const {
    double value = valueAt(input, side.log);
    if (input == model::kLogWidth)
      value +=
          valueAt(model::kWidthPitch, modelLogPitch_ == modelLogPitch_ ? side.log - modelLogPitch_ : 0.0);
    return value;
  }

  // The tables of what depends on the cut alone, on the stroke count and on
  // the sides.
  void makeModelTables() {
    using namespace model;
    const std::size_t n = pieces_.boxes.size();
    cutPart_.assign(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!open(static_cast<int>(i))) continue;  // no character begins there
      double sum = model_[kEvery] + valueAt(kSpaced, modelPerCharacter_) +
                   valueAt(kLineWidth, logLineWidth_) +
                   valueAt(kFirstWidth, side(pieces_.boxes[i].width()).log) +
                   valueAt(kFirstHeight, side(pieces_.boxes[i].height()).log);
      if (i == 0) {
        sum += model_[kFirst];
      } else {
        const auto [x, y] = pieces_.starts[i];
        const auto [ex, ey] = pieces_.ends[i - 1];
        const double before = rightBefore_[i];
        sum += valueAt(kGapAhead, pieces_.gaps[i]) + valueAt(kGapUsual, offUsual(static_cast<int>(i))) +
               valueAt(kGapWide, wider(static_cast<int>(i))) + valueAt(kJumpX, (x - ex) / size_) +
               valueAt(kJumpY, (y - ey) / size_) + valueAt(kJumpLength, penDistance(x - ex, y - ey) / size_) +
               valueAt(kStartX, (x - before) / size_) + valueAt(kStartY, (y - top_) / size_);
        if (sameStarts_) sum += valueAt(kSameStart, sameStart(static_cast<int>(i)));
      }
      cutPart_[i] = sum;
    }
    strokesPart_.assign(static_cast<std::size_t>(kMostStrokes) + 1, 0.0);
    for (int k = 1; k <= kMostStrokes; ++k)
      strokesPart_[static_cast<std::size_t>(k)] = valueAt(kLogStrokes, std::log(static_cast<double>(k)));
    widthPart_.resize(sides_.size());
    heightPart_.resize(sides_.size());
    for (std::size_t length = 0; length < sides_.size(); ++length) {
      widthPart_[length] = sideValue(kLogWidth, sides_[length]);
      heightPart_[length] = sideValue(kLogHeight, sides_[length]);
    }
  }

  // The learned model's inputs of segment i .. j-1 (see cut_model.h).
  template <class Emit>
  void modelInputs(int i, int j, const Box& box, Side w, Side h, double inner, Emit& emit) const {
    using namespace model;
    const auto at = [](int k) { return static_cast<std::size_t>(k); };
    const double s = size_;
    emit(kEvery, 1.0);
    spread(kSpaced, modelPerCharacter_, emit);
    spread(kLineWidth, logLineWidth_, emit);
    spread(kWidthPitch, modelLogPitch_ == modelLogPitch_ ? w.log - modelLogPitch_ : 0.0, emit);
    spread(kLogWidth, w.log, emit);
    spread(kLogHeight, h.log, emit);
    spread(kAspect, w.log - h.log, emit);
    spread(kLogStrokes, std::log(static_cast<double>(j - i)), emit);
    spread(kInner, inner, emit);
    const auto [x, y] = pieces_.starts[at(i)];
    spread(kFirstWidth, side(pieces_.boxes[at(i)].width()).log, emit);
    spread(kFirstHeight, side(pieces_.boxes[at(i)].height()).log, emit);
    const bool mark = marksEnd(i);
    spread(kCornerX, mark ? kMarkCorner : (x - box.left) / s, emit);
    spread(kCornerY, mark ? kMarkCorner : (y - box.top) / s, emit);
    spread(kTop, (box.top - top_) / s, emit);
    spread(kBottom, (bottom_ - box.bottom) / s, emit);
    if (i == 0) {
      emit(kFirst, 1.0);
    } else {
      const double before = rightBefore_[at(i)];
      const auto [ex, ey] = pieces_.ends[at(i) - 1];
      spread(kGapAhead, pieces_.gaps[at(i)], emit);
      spread(kGapUsual, offUsual(i), emit);
      spread(kGapWide, wider(i), emit);
      spread(kGapSelf, (box.left - before) / s, emit);
      spread(kReach, (box.right - before) / s, emit);
      spread(kJumpX, (x - ex) / s, emit);
      spread(kJumpY, (y - ey) / s, emit);
      spread(kJumpLength, penDistance(x - ex, y - ey) / s, emit);
      spread(kLastEnd, (ex - box.left) / s, emit);
      spread(kStartX, (x - before) / s, emit);
      spread(kStartY, (y - top_) / s, emit);
      if (sameStarts_) spread(kSameStart, sameStart(i), emit);
    }
    const auto [lx, ly] = pieces_.ends[at(j) - 1];
    spread(kEndX, (box.right - lx) / s, emit);
    spread(kEndY, (box.bottom - ly) / s, emit);
    spread(kNextMark, nextMark(j, box), emit);
    spread(kOwnMark, ownMark(i, j), emit);
    if (j < size()) {
      const auto [nx, ny] = pieces_.starts[at(j)];
      spread(kNextX, (nx - box.right) / s, emit);
      spread(kNextY, (ny - box.top) / s, emit);
      spread(kNextLeft, (pieces_.boxes[at(j)].left - box.right) / s, emit);
    } else {
      emit(kLast, 1.0);
    }
  }

  // The hand-written cost of segment i .. j-1 with the cut before it, and
  // the model's inputs.
  void inputs(int i, int j, const Box& box, SegmentInputs& out) const {
    Total t;
    addCut(t, i);
    addSegment(t, i, j, box);
    out.first = i;
    out.last = j;
    out.cost = t.sum;
    out.shares.clear();
    double inner =
        j - 1 > i ? innerSum_[static_cast<std::size_t>(j - 1)] - innerSum_[static_cast<std::size_t>(i)] : 0.0;
    auto emit = [&](int slot, double share) { out.shares.emplace_back(slot, share); };
    if (pieces_.starts.size() == pieces_.boxes.size() && pieces_.ends.size() == pieces_.boxes.size())
      modelInputs(i, j, box, side(box.width()), side(box.height()), inner, emit);
  }

  // Whether piece i is a small mark above the middle of the ink just before
  // it and right of its centre: the end of that ink's character. The ink
  // just before is that of the last few pieces (kMarkPieces) reaching
  // within kMarkWindow sizes left of the mark, as much of its character as
  // one can tell: a mark may lie above that character's last stroke (the
  // dot of ふ in ぶ).
  [[nodiscard]] bool marksEnd(int i) const {
    // Letters know no such marks: an apostrophe after a t is a character.
    if (i == 0 || priors_.narrow) return false;
    const Box& mark = pieces_.boxes[static_cast<std::size_t>(i)];
    if (std::max(mark.width(), mark.height()) > kMarkSide * size_) return false;
    // A dot with the next stroke begun below it and to its left heads a
    // character (文, 六).
    if (static_cast<std::size_t>(i) + 1 < pieces_.starts.size()) {
      const auto [x, y] = pieces_.starts[static_cast<std::size_t>(i) + 1];
      if (x < mark.left && y > mark.bottom) return false;
    }
    Box before = pieces_.boxes[static_cast<std::size_t>(i) - 1];
    for (int k = i - 2; k >= 0 && k >= i - kMarkPieces; --k) {
      const Box& b = pieces_.boxes[static_cast<std::size_t>(k)];
      if (b.right < mark.left - size_) break;
      if (b.right < mark.left - kMarkWindow * size_) continue;
      extend(before, b);
    }
    return 2 * mark.bottom < before.top + before.bottom && mark.bottom > before.top &&
           mark.left + mark.right > before.left + before.right &&
           mark.left < before.right + kMarkReach * size_;
  }

  [[nodiscard]] double logWidth(const Box& box) const { return side(box.width()).log; }

  [[nodiscard]] Box boxOf(int i, int j) const {
    Box box = pieces_.boxes[static_cast<std::size_t>(i)];
    for (int p = i + 1; p < j; ++p) extend(box, pieces_.boxes[static_cast<std::size_t>(p)]);
    return box;
  }

  [[nodiscard]] bool holds(int i, int j) const {
    if (!(j > i && open(i) && open(j))) return false;
    int next = i + 1;
    while (!open(next)) ++next;
    return j == next || (j - i <= kMostStrokes && boxOf(i, j).width() <= params_.maxWidth * size_);
  }

  // Whether a character may begin (or end) before piece k (see kDeepestCut).
  [[nodiscard]] bool open(int k) const { return open_[static_cast<std::size_t>(k)] != 0; }

 private:
  static constexpr int kLongestTable = 1 << 16;

  [[nodiscard]] Side side(int length) const {
    return static_cast<std::size_t>(length) < sides_.size() ? sides_[static_cast<std::size_t>(length)]
                                                            : sideOf(length, size_);
  }

  const Pieces& pieces_;
  double size_;
  const VardeloLineParams& params_;
  Priors priors_;
  std::vector<Side> sides_;
  std::vector<double> innerSum_;     // innerSum_[k]: positive gaps before pieces 1 .. k
  std::vector<unsigned char> open_;  // open_[k]: a character may begin before piece k
  const double* model_ = nullptr;    // the learned model's table, or none
  bool sameStarts_ = false;          // see ModelReading
  double modelPerCharacter_ = 0.0;   // what the hand-written terms charge a character, as the model reads it
  // The line's usual gap at a cut, negative where characters overlap (NaN: none).
  double modelUsualGap_ = 0.0;
  double modelLogPitch_ = 0.0;  // the pitch the model reads widths against (NaN: none)
  std::vector<double> cutPart_, strokesPart_, widthPart_, heightPart_;
  int top_ = 0, bottom_ = 0;      // of the whole line
  double logLineWidth_ = 0.0;     // in sizes
  std::vector<int> rightBefore_;  // rightmost ink of the pieces before each
};

struct Segment {
  int i, j;
  double cost;   // the cut before it and the segment
  double share;  // its width in sizes, what a recogniser's confidence is worth
};

// Every segment the limits allow, in the order forEachSegment visits them.
std::vector<Segment> allSegments(const Lattice& lattice) {
  std::vector<Segment> segments;
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    // A recogniser that knows both halves of a character as characters
    // must not win by their number: confidence counts by the width it
    // covers.
    const double share = std::clamp(box.width() / lattice.characterSize(), 0.25, 1.5);
    segments.push_back(Segment{i, j, lattice.cut(i) + lattice.segment(i, j, box), share});
  });
  return segments;
}

// The cheapest path when segment k costs cost(k); segments come i
// ascending, so best[i] is final when the first segment from i is reached.
template <class Segments, class Cost>
std::vector<int> cheapestPath(const Segments& segments, int n, Cost cost) {
  std::vector<int> starts;
  if (n == 0) return starts;
  // best[j]: cheapest cut of pieces 0 .. j-1; from[j]: where its last
  // character begins.
  std::vector<double> best(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity());
  std::vector<int> from(static_cast<std::size_t>(n) + 1, 0);
  best[0] = 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& s = segments[k];
    const double total = best[static_cast<std::size_t>(s.i)] + cost(k);
    // Ties go to the first path found, the one with the longer last
    // character: strict comparison keeps it.
    if (total < best[static_cast<std::size_t>(s.j)]) {
      best[static_cast<std::size_t>(s.j)] = total;
      from[static_cast<std::size_t>(s.j)] = s.i;
    }
  }
  for (int j = n; j > 0; j = from[static_cast<std::size_t>(j)])
    starts.push_back(from[static_cast<std::size_t>(j)]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace

Terms pathTerms(const Pieces& pieces, double size, const LineReading& line, const std::vector<int>& path) {
  const Lattice lattice(pieces, size, line.spaced, line.pitch, modelReading(pieces, size, line.spaced, line));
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
  const ModelReading model = modelReading(pieces, size, line.spaced, line);
  const double* table = model.table;
  if (table == nullptr) return by;
  const Lattice lattice(pieces, size, line.spaced, line.pitch, model);
  SegmentInputs inputs;
  for (std::size_t c = 0; c < path.size(); ++c) {
    const int j = c + 1 < path.size() ? path[c + 1] : lattice.size();
    lattice.inputs(path[c], j, lattice.boxOf(path[c], j), inputs);
    for (const auto& [slot, share] : inputs.shares) {
      // Inputs hold their knots in order; the constants come after them all.
      int input = 0;
      while (input < model::kInputs && slot >= model::kOffsets.of[input] + model::kKnots[input].count)
        ++input;
      by[static_cast<std::size_t>(input)] += table[slot] * share;
    }
  }
  return by;
}

void forEachLatticeInput(const Pieces& pieces, double size, const LineReading& line,
                         const std::function<void(const SegmentInputs&)>& visit) {
  // The model's inputs, and the cost by the hand-written terms alone.
  ModelReading model = modelReading(pieces, size, line.spaced, line);
  model.table = nullptr;
  const Lattice lattice(pieces, size, line.spaced, line.pitch, model);
  SegmentInputs inputs;
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    lattice.inputs(i, j, box, inputs);
    visit(inputs);
  });
}

bool latticeHolds(const Pieces& pieces, double size, const VardeloLineParams& params, int first, int last) {
  return Lattice(pieces, size, params, 0.0).holds(first, last);
}

namespace {
std::vector<int> cheapestOf(const Lattice& lattice);
}  // namespace

std::vector<int> bestPath(const Pieces& pieces, double size, const VardeloLineParams& params, double pitch) {
  return cheapestOf(Lattice(pieces, size, params, pitch, modelReading(pieces, size, params, LineReading{})));
}

namespace {
std::vector<int> cheapestOf(const Lattice& lattice) {
  const int n = lattice.size();
  std::vector<int> starts;
  if (n == 0) return starts;
  // As cheapestPath, but costed as the segments are visited: nothing is
  // stored but the best cut to each piece.
  std::vector<double> best(static_cast<std::size_t>(n) + 1, std::numeric_limits<double>::infinity());
  std::vector<int> from(static_cast<std::size_t>(n) + 1, 0);
  best[0] = 0.0;
  double entering = 0.0;  // best[i] and the cut before piece i, for the current i
  int current = -1;
  lattice.forEachSegment([&](int i, int j, const Box& box) {
    if (i != current) {
      current = i;
      entering = best[static_cast<std::size_t>(i)] + lattice.cut(i);
    }
    const double total = entering + lattice.segment(i, j, box);
    // Ties go to the first path found, the one with the longer last
    // character: strict comparison keeps it.
    if (total < best[static_cast<std::size_t>(j)]) {
      best[static_cast<std::size_t>(j)] = total;
      from[static_cast<std::size_t>(j)] = i;
    }
  });
  for (int j = n; j > 0; j = from[static_cast<std::size_t>(j)])
    starts.push_back(from[static_cast<std::size_t>(j)]);
  std::reverse(starts.begin(), starts.end());
  return starts;
}

}  // namespace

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
  VardeloLineParams square = params;
  square.narrowAspect = 0.0;
  return cheapestOf(Lattice(pieces, size, square, 0.0));
}

namespace {

// The median number of pieces of the characters of `path` (of n pieces).
int medianStrokes(const std::vector<int>& path, int n) {
  std::vector<int> counts(path.size());
  for (std::size_t c = 0; c < path.size(); ++c) counts[c] = (c + 1 < path.size() ? path[c + 1] : n) - path[c];
  return middleOf(counts);
}

}  // namespace

LineReading readLine(const std::vector<int>& first, const Pieces& pieces, double size,
                     const VardeloLineParams& params) {
  LineReading r;
  r.spaced = params;
  r.spaced.narrowAspect = 0.0;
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
    VardeloLineParams letters = r.spaced;
    letters.narrowAspect = params.narrowAspect;
    const double asLetters = usualPitch(cheapestOf(Lattice(pieces, size, letters, r.pitch)), pieces, size);
    r.letters = asLetters > 0.0 && asLetters < kLettersPitch;
  }
  if (r.letters) r.spaced.narrowAspect = params.narrowAspect;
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
  line.spaced.narrowAspect = 0.0;
  // The first pass knows square characters only, and the hand-written
  // terms alone: what it finds tells what the line is (its usual gap and
  // pitch, whether it is one of letters and digits).
  VardeloLineParams square = params;
  square.narrowAspect = 0.0;
  Lattice hand(pieces, size, square, 0.0);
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
  if (line.letters)
    return cheapestOf(Lattice(pieces, size, spaced, pitch, modelReading(pieces, size, spaced, line)));
  // The second pass: every character charged the line's usual space and
  // widths away from its pitch, and the learned model, on top of the first
  // pass's cost.
  const double extra = spaced.perCharacter - params.perCharacter;
  hand.learn(modelReading(pieces, size, spaced, line), pitch, spaced.perCharacter);
  const double logPitch = priorsOf(pitch, params).logPitch;
  for (Kept& k : kept) {
    k.cost = k.hand + extra + hand.modelValue(k.i, k.j, k.box);
    if (logPitch == logPitch) k.cost += params.pitchFit * std::fabs(hand.logWidth(k.box) - logPitch);
  }
  const std::vector<int> second = cheapest([&](std::size_t k) { return kept[k].cost; });
  // Elsewhere (letters and digits among CJK characters) each run of the
  // second answer is judged on its own: a character may be narrow where the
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
  VardeloLineParams narrowToo = square;
  narrowToo.narrowAspect = params.narrowAspect;
  const Lattice narrow(pieces, size, narrowToo, 0.0);
  VardeloLineParams lettersToo = spaced;
  lettersToo.narrowAspect = params.narrowAspect;
  hand.learn(modelReading(pieces, size, lettersToo, line), pitch, lettersToo.perCharacter);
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

std::vector<int> bestPathRecognized(const Pieces& pieces, double size, const LineReading& line,
                                    const SegmentScorer& scorer, double weight, double margin,
                                    double expected, int* scored) {
  const Lattice lattice(pieces, size, line.spaced, line.pitch, modelReading(pieces, size, line.spaced, line));
  const int n = lattice.size();
  if (scored != nullptr) *scored = 0;
  if (n == 0) return {};
  const auto infinity = std::numeric_limits<double>::infinity();
  const std::vector<Segment> segments = allSegments(lattice);
  // Segments come i ascending, j ascending within each i: segment (i, j)
  // is one of the few (kMostStrokes + 1 at most) from firstOf[i] on.
  std::vector<std::size_t> firstOf(static_cast<std::size_t>(n), 0);
  for (std::size_t k = segments.size(); k-- > 0;) firstOf[static_cast<std::size_t>(segments[k].i)] = k;
  // Forward and backward cheapest geometric costs: a segment (i, j) lies on
  // a path of cost forward[i] + its cost + backward[j].
  std::vector<double> forward(static_cast<std::size_t>(n) + 1, infinity);
  std::vector<double> backward(static_cast<std::size_t>(n) + 1, infinity);
  forward[0] = 0.0;
  for (const Segment& s : segments) {
    forward[static_cast<std::size_t>(s.j)] =
        std::min(forward[static_cast<std::size_t>(s.j)], forward[static_cast<std::size_t>(s.i)] + s.cost);
  }
  backward[static_cast<std::size_t>(n)] = 0.0;
  for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
    backward[static_cast<std::size_t>(it->i)] = std::min(
        backward[static_cast<std::size_t>(it->i)], it->cost + backward[static_cast<std::size_t>(it->j)]);
  }
  const double limit = forward[static_cast<std::size_t>(n)] + margin;
  std::vector<bool> near(segments.size(), false);
  // How many near-best segments cover each piece (as differences, then
  // summed): a segment that is the only one over its pieces lies on every
  // near-best path, and its score could change nothing.
  std::vector<int> cover(static_cast<std::size_t>(n) + 1, 0);
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    const double through =
        forward[static_cast<std::size_t>(s.i)] + s.cost + backward[static_cast<std::size_t>(s.j)];
    if (!(through <= limit)) continue;
    near[k] = true;
    ++cover[static_cast<std::size_t>(s.i)];
    --cover[static_cast<std::size_t>(s.j)];
  }
  // contested[p]: pieces before p covered more than once.
  std::vector<int> contested(static_cast<std::size_t>(n) + 1, 0);
  for (int p = 0, running = 0; p < n; ++p) {
    running += cover[static_cast<std::size_t>(p)];
    contested[static_cast<std::size_t>(p) + 1] =
        contested[static_cast<std::size_t>(p)] + (running > 1 ? 1 : 0);
  }
  // A candidate that may be scored counts as `expected` until it is.
  enum class State : unsigned char { Fixed, Unscored, Scored };
  std::vector<State> state(segments.size(), State::Fixed);
  std::vector<double> confidence(segments.size(), 0.0);
  // NaN, like any value below 0, hopes for nothing.
  const double hope = expected > 0.0 ? std::min(expected, 1.0) : 0.0;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const Segment& s = segments[k];
    if (!near[k] || contested[static_cast<std::size_t>(s.j)] == contested[static_cast<std::size_t>(s.i)])
      continue;
    state[k] = State::Unscored;
    confidence[k] = hope;
  }
  const auto withScores = [&](std::size_t k) {
    return segments[k].cost - weight * segments[k].share * confidence[k];
  };
  // The budget follows the geometric answer's length, so a wide margin or
  // a high hope cannot make a call ask without end.
  const std::size_t characters =
      cheapestPath(segments, n, [&](std::size_t k) { return segments[k].cost; }).size();
  std::size_t budget = static_cast<std::size_t>(kScoresPerCharacter) * characters + 1;
  // Take the cheapest path, score the first candidate on it not yet scored,
  // and repeat until every candidate on the cheapest path has been scored.
  // Each round scores one candidate, so this ends; with `expected` at 1, no
  // score can undercut a guess and the answer is that of scoring them all.
  for (;;) {
    const std::vector<int> starts = cheapestPath(segments, n, withScores);
    bool settled = true;
    for (std::size_t c = 0; c < starts.size() && settled; ++c) {
      const int i = starts[c];
      const int j = c + 1 < starts.size() ? starts[c + 1] : n;
      std::size_t segment = firstOf[static_cast<std::size_t>(i)];
      while (segments[segment].j != j) ++segment;
      if (state[segment] != State::Unscored) continue;
      settled = false;
      if (budget == 0) {
        // Spent: the guesses give way to what was heard.
        for (std::size_t k = 0; k < segments.size(); ++k) {
          if (state[k] == State::Unscored) {
            state[k] = State::Fixed;
            confidence[k] = 0.0;
          }
        }
        return cheapestPath(segments, n, withScores);
      }
      --budget;
      state[segment] = State::Scored;
      const double score = scorer(i, j);
      if (scored != nullptr) ++*scored;
      confidence[segment] = score >= 0.0 ? std::min(score, 1.0) : 0.0;
    }
    if (settled) return starts;
  }
}

namespace {

// The gap at the cuts of `path` whose rank is `share` of their count (0 when
// it has none).
double gapAtRank(const std::vector<int>& path, const std::vector<double>& gaps, double share) {
  std::vector<double> atCuts;
  for (std::size_t c = 1; c < path.size(); ++c) atCuts.push_back(gaps[static_cast<std::size_t>(path[c])]);
  if (atCuts.empty()) return 0.0;
  return atRank(atCuts, share);
}

}  // namespace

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
