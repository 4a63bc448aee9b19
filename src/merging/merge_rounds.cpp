#include <algorithm>
#include <bit>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#  include <immintrin.h>
#endif

#include "memory.h"
#include "working_set.h"

namespace vardelo::detail {

namespace {

// The box distance for any record with the four edges: the zBOX of the
// tables and the 32-bit edges the incremental search keeps.
template <typename Box>
std::int32_t edgeDistance(const Box& a, const Box& b) {
  const std::int32_t maxLeft = a.left > b.left ? a.left : b.left;
  const std::int32_t minRight = a.right < b.right ? a.right : b.right;
  const std::int32_t maxTop = a.top > b.top ? a.top : b.top;
  const std::int32_t minBottom = a.bottom < b.bottom ? a.bottom : b.bottom;
  const std::int32_t h = maxLeft - minRight;
  const std::int32_t v = maxTop - minBottom;
  return h > v ? h : v;
}

}  // namespace

std::int32_t boxDistance(const zBOX& a, const zBOX& b) { return edgeDistance(a, b); }

void findNearestNeighbours(WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) {
    // An inactive group keeps the entry of the last round it searched in;
    // pair resolution reads it when the group is put back into play.
    if (ws.groups[i].active != 1) continue;
    std::int32_t best = -1;
    std::int32_t bestDistance = kCoordinateBound;
    std::int64_t evaluations = 0;
    // Scanning upward with a strict comparison gives the lowest index on ties.
    for (int j = 0; j <= ws.lastGroup; ++j) {
      if (j == i || ws.groups[j].active != 1) continue;
      ++evaluations;
      const std::int32_t d = boxDistance(ws.groups[i], ws.groups[j]);
      if (d < bestDistance) {
        bestDistance = d;
        best = j;
      }
    }
    ws.distanceEvaluations += evaluations;
    ws.nearest[i] = best;
  }
}

namespace {

// The incremental search. After the first round a group's nearest neighbour
// can only change when its own box grew, when its nearest left the active
// set, or when another group's box grew or came back into play (a put-back)
// and now lies nearer. Every other group keeps its entry, so each round
// searches afresh only the groups whose answer may have changed and tests
// the rest against the few boxes that changed.
//
// The active groups are kept in horizontal bands by top edge, and within a
// band by left edge. A search visits only bands that can hold a candidate
// nearer than the best so far, and within a band sweeps outwards from the
// searcher's left edge until the edges alone put every further candidate
// beyond that distance. Candidates are compared by distance, then index,
// which is exactly what the all-pairs scan with its strict comparison gives;
// the bands and sweeps only decide which candidates need to be looked at.
class IncrementalSearch {
 public:
  struct Edges {
    std::int32_t left;
    std::int32_t right;
    std::int32_t top;
    std::int32_t bottom;
  };

  // Storage for groups 0 .. n-1: the caller's buffer when it is big enough,
  // else the heap. False when the heap has none to give.
  bool attach(int groupCount, void* buffer, std::size_t bufferBytes);
  ~IncrementalSearch() { releaseMemory(heap_); }

  // Every active group searches, as in the first round.
  void searchAll(WorkingSet& ws);
  // Brings `nearest` up to date after the pass of pair resolution that
  // filled `record` (see passRecord).
  void update(WorkingSet& ws);
  // For the pass: the active set and an empty list of changed groups.
  PassRecord& passRecord() {
    record_.touchedCount = 0;
    return record_;
  }

  static constexpr std::size_t bytesFor(int groupCount) {
    const auto n = static_cast<std::size_t>(groupCount);
    return n * (2 * sizeof(std::uint64_t) + sizeof(Edges) + kArrays * sizeof(std::int32_t) + 2) +
           2 * bitWords(groupCount) * sizeof(std::uint64_t);
  }

 private:
  static constexpr std::size_t bitWords(int groupCount) {
    return (static_cast<std::size_t>(groupCount) + 63) / 64;
  }
  static constexpr int kArrays = 9;
  static constexpr int kMaxBands = 16;
  // A band is at least this tall, so that one line of writing lies in one
  // or two bands and only ink of several lines is split further.
  static constexpr std::int32_t kMinBandHeight = 64;
  // Edges of an empty band: beyond every 16-bit edge, yet far from
  // overflowing when an edge is subtracted.
  static constexpr std::int32_t kNoTop = 1 << 20;
  static constexpr std::int32_t kNoBottom = -(1 << 20);

  // What a round's changes mean for a group.
  enum Mark : std::uint8_t {
    kInactive,  // not among the candidates of the last search
    kKept,      // active in both searches with the same box
    kChanged,   // active now with a box it did not have at the last search
    kStale,     // same box, but its nearest is gone or moved away
  };

  struct Band {
    int begin;  // places in order_
    int end;
    std::int32_t minTop;
    std::int32_t maxBottom;
    std::int32_t maxBottomUpToHere;  // over this band and every band above it
  };

  std::int32_t distance(int a, int b) const { return edgeDistance(edges_[a], edges_[b]); }
  bool precedes(int a, int b) const { return key_[a] < key_[b]; }
  // No box of the band is nearer to g than this.
  std::int32_t bandBound(const Band& band, int g) const {
    const std::int32_t below = band.minTop - edges_[g].bottom;
    const std::int32_t above = edges_[g].top - band.maxBottom;
    return below > above ? below : above;
  }
  void load(const WorkingSet& ws, int g);
  bool sameBox(const WorkingSet& ws, int g) const;
  void sortOrder();
  int measureBands(WorkingSet* ws, std::int32_t& reach);
  // Sets the action bits for the pass from the nearest entries.
  void markActions(const WorkingSet& ws);
  int placeInBand(const Band& band, int g) const;
  // Whether one of the first few active groups in index order lies as near
  // g as any box can; if so it is g's nearest, and no search is needed.
  bool probeLowest(WorkingSet& ws, int g);
  // For a kept group whose nearest `gone` left or moved away: the next
  // unchanged candidate at the same distance, if one exists.
  [[gnu::always_inline]] inline bool resume(WorkingSet& ws, int g, std::int32_t gone);
  template <typename Visit>
  void sweep(const Band& band, int from, int g, const std::int32_t& limit, Visit visit) const;
  template <typename SweepBand>
  void forNearBands(int g, const std::int32_t& limit, SweepBand sweepBand) const;
  // Kept out of line: inlined into the one-band sweeps it would take
  // their registers.
  [[gnu::noinline]] void search(WorkingSet& ws, int g);
  // Searches for each of `count` groups of the list.
  void searchEach(WorkingSet& ws, const std::int32_t* list, int count);
  [[gnu::noinline]] void offerChanged(WorkingSet& ws, int c, std::int32_t reach);
  // Offers each of `count` changed groups of the list.
  void offerEach(WorkingSet& ws, const std::int32_t* list, int count, std::int32_t reach);

  int groupCount_ = 0;
  void* heap_ = nullptr;
  // Band, left edge and index in one number, so that the order compares once.
  std::uint64_t* key_ = nullptr;
  // Scratch for the first sort: the keys themselves, which end in the index.
  std::uint64_t* sortedKeys_ = nullptr;
  // Each group's edges side by side, so that a sweep needs one base
  // register for all four.
  Edges* edges_ = nullptr;
  std::int32_t* band_ = nullptr;
  // Distance to nearest[g], valid for every active group after a search.
  std::int32_t* bestDistance_ = nullptr;
  // Active groups by band, left edge and index; each one's place in it; and
  // the largest right edge in the band up to each place, which bounds how
  // near any group further left in the band can be.
  std::int32_t* order_ = nullptr;
  std::int32_t* position_ = nullptr;
  std::int32_t* rightmost_ = nullptr;
  // Per-round lists: groups whose box changed, and groups that must search
  // again with their box unchanged.
  std::int32_t* changed_ = nullptr;
  std::int32_t* stale_ = nullptr;
  std::uint8_t* mark_ = nullptr;
  PassRecord record_;
  int activeCount_ = 0;

  std::int32_t bandOrigin_ = 0;
  std::int32_t bandHeight_ = kMinBandHeight;
  int bandCount_ = 1;
  Band bands_[kMaxBands] = {};
};

bool IncrementalSearch::attach(int groupCount, void* buffer, std::size_t bufferBytes) {
  groupCount_ = groupCount;
  const std::size_t bytes = bytesFor(groupCount);
  auto* storage = static_cast<unsigned char*>(buffer);
  if (bytes > bufferBytes) {
    heap_ = allocateMemory(bytes);
    if (heap_ == nullptr) return false;
    storage = static_cast<unsigned char*>(heap_);
  }
  const auto n = static_cast<std::size_t>(groupCount);
  key_ = reinterpret_cast<std::uint64_t*>(storage);
  sortedKeys_ = key_ + n;
  record_.activeBits = sortedKeys_ + n;
  record_.actionBits = record_.activeBits + bitWords(groupCount);
  edges_ = reinterpret_cast<Edges*>(record_.actionBits + bitWords(groupCount));
  auto* words = reinterpret_cast<std::int32_t*>(edges_ + n);
  std::int32_t** arrays[kArrays] = {&band_,     &bestDistance_,   &order_,
                                    &position_, &rightmost_,      &changed_,
                                    &stale_,    &record_.touched, &record_.absorbedBy};
  for (int a = 0; a < kArrays; ++a) *arrays[a] = words + static_cast<std::size_t>(a) * n;
  mark_ = reinterpret_cast<std::uint8_t*>(words + kArrays * n);
  record_.touchedFlag = mark_ + n;
  return true;
}

void IncrementalSearch::load(const WorkingSet& ws, int g) {
  const zBOX& box = ws.groups[g];
  edges_[g].left = box.left;
  edges_[g].right = box.right;
  edges_[g].top = box.top;
  edges_[g].bottom = box.bottom;
  const std::int32_t band = bandCount_ == 1 ? 0 : (edges_[g].top - bandOrigin_) / bandHeight_;
  band_[g] = band < 0 ? 0 : band >= bandCount_ ? bandCount_ - 1 : band;
  key_[g] = (std::uint64_t(band_[g]) << 48) | (std::uint64_t(box.left) << 32) | std::uint32_t(g);
}

bool IncrementalSearch::sameBox(const WorkingSet& ws, int g) const {
  const zBOX& box = ws.groups[g];
  return edges_[g].left == box.left && edges_[g].right == box.right && edges_[g].top == box.top &&
         edges_[g].bottom == box.bottom;
}

// Insertion sort: between rounds only grown and returning groups are out of
// place, so this costs little more than one pass.
void IncrementalSearch::sortOrder() {
  for (int k = 1; k < activeCount_; ++k) {
    const std::int32_t g = order_[k];
    int p = k;
    while (p > 0 && precedes(g, order_[p - 1])) {
      order_[p] = order_[p - 1];
      --p;
    }
    order_[p] = g;
  }
}

// Places, band extents and running right edges for the sorted order. After
// a pass of pair resolution (`ws` given) it also finds the kept groups that
// must search again: a kept group whose nearest left, or whose nearest grew
// and is no nearer (boxes only grow, so only something odd does that). The
// largest best distance of the others goes to `reach`; returns how many
// went to the stale list.
int IncrementalSearch::measureBands(WorkingSet* ws, std::int32_t& reach) {
  for (int b = 0; b < bandCount_; ++b) {
    bands_[b] = Band{0, 0, kNoTop, kNoBottom, kNoBottom};
  }
  std::int32_t rightmost = std::numeric_limits<std::int32_t>::min();
  if (bandCount_ == 1) {
    // One band is never compared with another, so it needs no edges.
    bands_[0].end = activeCount_;
    for (int k = 0; k < activeCount_; ++k) {
      const std::int32_t g = order_[k];
      position_[g] = k;
      if (edges_[g].right > rightmost) rightmost = edges_[g].right;
      rightmost_[k] = rightmost;
    }
  } else {
    int current = -1;
    for (int k = 0; k < activeCount_; ++k) {
      const std::int32_t g = order_[k];
      Band& band = bands_[band_[g]];
      if (band_[g] != current) {
        current = band_[g];
        band.begin = k;
        rightmost = std::numeric_limits<std::int32_t>::min();
      }
      band.end = k + 1;
      if (edges_[g].top < band.minTop) band.minTop = edges_[g].top;
      if (edges_[g].bottom > band.maxBottom) band.maxBottom = edges_[g].bottom;
      position_[g] = k;
      if (edges_[g].right > rightmost) rightmost = edges_[g].right;
      rightmost_[k] = rightmost;
    }
  }

  int staleCount = 0;
  for (int k = 0; ws != nullptr && k < activeCount_; ++k) {
    const std::int32_t g = order_[k];
    if (mark_[g] != kKept) continue;
    const std::int32_t n = ws->nearest[g];
    if (n < 0 || mark_[n] == kInactive) {
      // A nearest that was absorbed lives on in the group that took it in.
      // If that group now comes before the old answer, it comes before
      // every unchanged candidate too, and the changed ones are offered
      // below: no search needed.
      const std::int32_t into = n < 0 ? -1 : record_.absorbedBy[n];
      if (into >= 0 && into != g && mark_[into] != kInactive) {
        ++ws->distanceEvaluations;
        const std::int32_t d = distance(g, into);
        if (d < bestDistance_[g] || (d == bestDistance_[g] && into < n)) {
          ws->nearest[g] = into;
          bestDistance_[g] = d;
          if (d > reach) reach = d;
          continue;
        }
      }
      if (n < 0 || !resume(*ws, g, n)) {
        mark_[g] = kStale;
        stale_[staleCount++] = g;
        continue;
      }
    } else if (mark_[n] == kChanged) {
      ++ws->distanceEvaluations;
      const std::int32_t d = distance(g, n);
      if (d > bestDistance_[g] && !resume(*ws, g, n)) {
        mark_[g] = kStale;
        stale_[staleCount++] = g;
        continue;
      }
      if (d <= bestDistance_[g]) bestDistance_[g] = d;
    }
    if (bestDistance_[g] > reach) reach = bestDistance_[g];
  }
  std::int32_t maxBottom = kNoBottom;
  for (int b = 0; b < bandCount_; ++b) {
    maxBottom = std::max(maxBottom, bands_[b].maxBottom);
    bands_[b].maxBottomUpToHere = maxBottom;
  }
  return staleCount;
}

// Every unchanged candidate c was active at g's last search with the box it
// has now, so (distance, index) of c is above that of g's old nearest. The
// least of them, if it ties the old distance, is the first such c above the
// old nearest in index order; changed candidates are offered afterwards.
// Where every box ties with every other, as when many equal strokes are
// written over one another, this finds the answer in a step or two, where a
// search would look at every candidate. Each call resumes where the last
// one stopped, so a group's walks over one distance add up to one pass over
// the indices.
inline bool IncrementalSearch::resume(WorkingSet& ws, int g, std::int32_t gone) {
  const std::int32_t target = bestDistance_[g];
  const std::uint64_t* const active = record_.activeBits;
  const auto words = static_cast<int>(bitWords(groupCount_));
  std::int64_t evaluations = 0;
  int w = (gone + 1) >> 6;
  std::uint64_t bits = w < words ? active[w] & (~std::uint64_t{0} << ((gone + 1) & 63)) : 0;
  for (;;) {
    while (bits == 0) {
      if (++w >= words) {
        ws.distanceEvaluations += evaluations;
        return false;
      }
      bits = active[w];
    }
    const std::int32_t c = w * 64 + std::countr_zero(bits);
    bits &= bits - 1;
    if (c == g || mark_[c] == kChanged) continue;
    ++evaluations;
    const std::int32_t d = distance(g, c);
    if (d > target) continue;
    ws.distanceEvaluations += evaluations;
    // Nearer than the old answer would break what the rounds keep; leave it
    // to a full search.
    if (d < target) return false;
    ws.nearest[g] = c;
    return true;
  }
}

// No box lies nearer g than g's own edges allow: the larger of its negated
// width and height. Where many equal boxes lie over one another, as when a
// pen writes the same stroke again and again, every search ends on that
// bound with a tie among all of them, and a sweep would look at every one;
// the first in index order at the bound is the answer.
bool IncrementalSearch::probeLowest(WorkingSet& ws, int g) {
  constexpr int kProbes = 4;
  const Edges& box = edges_[g];
  const std::int32_t bound = std::max(box.left - box.right, box.top - box.bottom);
  if (bound >= kCoordinateBound) return false;
  const std::uint64_t* const active = record_.activeBits;
  const auto words = static_cast<int>(bitWords(groupCount_));
  int probes = 0;
  for (int w = 0; w < words; ++w) {
    for (std::uint64_t bits = active[w]; bits != 0; bits &= bits - 1) {
      const std::int32_t c = w * 64 + std::countr_zero(bits);
      if (c == g) continue;
      ++ws.distanceEvaluations;
      if (distance(g, c) == bound) {
        ws.nearest[g] = c;
        bestDistance_[g] = bound;
        return true;
      }
      if (++probes == kProbes) return false;
    }
  }
  return false;
}

// The first place in the band whose group does not start left of g.
int IncrementalSearch::placeInBand(const Band& band, int g) const {
  int lo = band.begin;
  int hi = band.end;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (edges_[order_[mid]].left < edges_[g].left) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// Visits the band's groups other than g outwards from place `from`, while
// the edges leave a candidate within `limit` (which the visits may lower).
template <typename Visit>
void IncrementalSearch::sweep(const Band& band, int from, int g, const std::int32_t& limit,
                              Visit visit) const {
  // Rightwards every group starts at or after the place's left edge, so its
  // distance is at least its left edge minus g's right edge.
  for (int k = from; k < band.end; ++k) {
    const std::int32_t c = order_[k];
    if (edges_[c].left - edges_[g].right > limit) break;
    if (c != g) visit(c);
  }
  // Leftwards no group at or before place k ends after rightmost_[k].
  for (int k = from - 1; k >= band.begin; --k) {
    if (edges_[g].left - rightmost_[k] > limit) break;
    const std::int32_t c = order_[k];
    if (c != g) visit(c);
  }
}

// Calls sweepBand(band, from) for g's own band and then for every band that
// may hold a group within `limit` of g (which the sweeps may lower). Tops
// rise from band to band, so going down the first band whose top edge is
// beyond the limit ends the walk; going up, the lowest bottom edge of all
// bands from there up does.
template <typename SweepBand>
void IncrementalSearch::forNearBands(int g, const std::int32_t& limit, SweepBand sweepBand) const {
  const int own = band_[g];
  sweepBand(bands_[own], position_[g]);
  for (int b = own + 1; b < bandCount_; ++b) {
    const Band& band = bands_[b];
    if (band.begin == band.end) continue;
    if (band.minTop - edges_[g].bottom > limit) break;
    if (bandBound(band, g) <= limit) sweepBand(band, placeInBand(band, g));
  }
  for (int b = own - 1; b >= 0; --b) {
    const Band& band = bands_[b];
    if (edges_[g].top - band.maxBottomUpToHere > limit) break;
    if (band.begin != band.end && bandBound(band, g) <= limit) sweepBand(band, placeInBand(band, g));
  }
}

void IncrementalSearch::search(WorkingSet& ws, int g) {
  // The loops are written out, with the arrays and the best so far in
  // locals, because this is where the merge spends most of its time.
  const Edges* const edges = edges_;
  const std::int32_t* const order = order_;
  const std::int32_t* const rightmost = rightmost_;
  if (probeLowest(ws, g)) return;
  const Edges box = edges[g];
  std::int32_t bestDistance = kCoordinateBound;
  std::int32_t best = -1;
  std::int64_t evaluations = 0;
  const auto consider = [&](std::int32_t c) {
    ++evaluations;
    const std::int32_t d = edgeDistance(box, edges[c]);
    if (d < bestDistance || (d == bestDistance && c < best)) {
      bestDistance = d;
      best = c;
    }
  };
  const auto sweepBand = [&](const Band& band, int from) {
    // Rightwards every group starts at or after the place's left edge, so
    // its distance is at least its left edge minus g's right edge.
    for (int k = from; k < band.end; ++k) {
      const std::int32_t c = order[k];
      if (edges[c].left - box.right > bestDistance) break;
      if (c != g) consider(c);
    }
    // Leftwards no group at or before place k ends after rightmost[k].
    for (int k = from - 1; k >= band.begin; --k) {
      if (box.left - rightmost[k] > bestDistance) break;
      const std::int32_t c = order[k];
      if (c != g) consider(c);
    }
  };
  // The searcher's own band first: it usually holds the nearest.
  forNearBands(g, bestDistance, sweepBand);
  ws.distanceEvaluations += evaluations;
  ws.nearest[g] = best;
  bestDistance_[g] = bestDistance;
}

void IncrementalSearch::searchEach(WorkingSet& ws, const std::int32_t* list, int count) {
  if (bandCount_ != 1) {
    for (int n = 0; n < count; ++n) search(ws, list[n]);
    return;
  }
  // One line of writing lies in one band. Then each search is two plain
  // sweeps from the group's place, with the arrays in registers for the
  // whole list.
  const Edges* const edges = edges_;
  const std::int32_t* const order = order_;
  const std::int32_t* const rightmost = rightmost_;
  const int end = activeCount_;
  std::int64_t evaluations = 0;
  for (int n = 0; n < count; ++n) {
    const std::int32_t g = list[n];
    if (probeLowest(ws, g)) continue;
    const Edges box = edges[g];
    std::int32_t bestDistance = kCoordinateBound;
    std::int32_t best = -1;
    const auto consider = [&](std::int32_t c) {
      const std::int32_t d = edgeDistance(box, edges[c]);
      if (d < bestDistance || (d == bestDistance && c < best)) {
        bestDistance = d;
        best = c;
      }
    };
    const int from = position_[g];
    int k = from + 1;
    for (; k < end; ++k) {
      const std::int32_t c = order[k];
      if (edges[c].left - box.right > bestDistance) break;
      consider(c);
    }
    int j = from - 1;
    for (; j >= 0; --j) {
      if (box.left - rightmost[j] > bestDistance) break;
      consider(order[j]);
    }
    evaluations += (k - from - 1) + (from - 1 - j);
    ws.nearest[g] = best;
    bestDistance_[g] = bestDistance;
  }
  ws.distanceEvaluations += evaluations;
}

// Offers the changed group c to every kept group that may now find it
// nearer. No kept group's best distance exceeds `reach`.
void IncrementalSearch::offerChanged(WorkingSet& ws, int c, std::int32_t reach) {
  std::int64_t evaluations = 0;
  const auto offer = [&](std::int32_t g) {
    if (mark_[g] != kKept) return;
    ++evaluations;
    const std::int32_t d = distance(g, c);
    if (d < bestDistance_[g] || (d == bestDistance_[g] && c < ws.nearest[g])) {
      bestDistance_[g] = d;
      ws.nearest[g] = c;
    }
  };
  forNearBands(c, reach, [&](const Band& band, int from) { sweep(band, from, c, reach, offer); });
  ws.distanceEvaluations += evaluations;
}

void IncrementalSearch::offerEach(WorkingSet& ws, const std::int32_t* list, int count, std::int32_t reach) {
  if (bandCount_ != 1) {
    for (int n = 0; n < count; ++n) offerChanged(ws, list[n], reach);
    return;
  }
  // One band: the sweeps of offerChanged written out, as in searchEach.
  const Edges* const edges = edges_;
  const std::int32_t* const order = order_;
  const std::int32_t* const rightmost = rightmost_;
  const std::uint8_t* const mark = mark_;
  std::int32_t* const nearest = ws.nearest;
  std::int32_t* const bestDistance = bestDistance_;
  const int end = activeCount_;
  std::int64_t evaluations = 0;
  for (int n = 0; n < count; ++n) {
    const std::int32_t c = list[n];
    const Edges box = edges[c];
    const auto offer = [&](std::int32_t g) {
      if (mark[g] != kKept) return;
      ++evaluations;
      const std::int32_t d = edgeDistance(box, edges[g]);
      if (d < bestDistance[g] || (d == bestDistance[g] && c < nearest[g])) {
        bestDistance[g] = d;
        nearest[g] = c;
      }
    };
    const int from = position_[c];
    for (int k = from + 1; k < end; ++k) {
      const std::int32_t g = order[k];
      if (edges[g].left - box.right > reach) break;
      offer(g);
    }
    for (int k = from - 1; k >= 0; --k) {
      if (box.left - rightmost[k] > reach) break;
      offer(order[k]);
    }
  }
  ws.distanceEvaluations += evaluations;
}

void IncrementalSearch::searchAll(WorkingSet& ws) {
  // Bands are fixed for the call from the tops the scan left.
  std::int32_t minTop = std::numeric_limits<std::int32_t>::max();
  std::int32_t maxTop = std::numeric_limits<std::int32_t>::min();
  for (int g = 0; g < groupCount_; ++g) {
    minTop = std::min(minTop, std::int32_t{ws.groups[g].top});
    maxTop = std::max(maxTop, std::int32_t{ws.groups[g].top});
  }
  bandOrigin_ = minTop;
  bandHeight_ = std::max(kMinBandHeight, (maxTop - minTop) / kMaxBands + 1);
  bandCount_ = std::min(kMaxBands, (maxTop - minTop) / bandHeight_ + 1);

  activeCount_ = 0;
  for (std::size_t w = 0; w < bitWords(groupCount_); ++w) record_.activeBits[w] = 0;
  for (int g = 0; g < groupCount_; ++g) {
    load(ws, g);
    mark_[g] = kInactive;
    record_.touchedFlag[g] = 0;
    record_.absorbedBy[g] = -1;
    if (ws.groups[g].active != 1) continue;
    mark_[g] = kKept;
    record_.activeBits[g >> 6] |= std::uint64_t{1} << (g & 63);
    order_[activeCount_++] = g;
  }
  // Sorting the keys rather than indices into them saves a load per
  // comparison. Ink written left to right comes nearly in order, where
  // insertion is cheapest; other ink is sorted outright once insertion has
  // moved keys a few times their number.
  for (int k = 0; k < activeCount_; ++k) sortedKeys_[k] = key_[order_[k]];
  std::int64_t moves = 4 * std::int64_t{activeCount_};
  for (int k = 1; k < activeCount_ && moves >= 0; ++k) {
    const std::uint64_t key = sortedKeys_[k];
    int p = k;
    for (; p > 0 && key < sortedKeys_[p - 1]; --p) sortedKeys_[p] = sortedKeys_[p - 1];
    sortedKeys_[p] = key;
    moves -= k - p;
  }
  if (moves < 0) std::sort(sortedKeys_, sortedKeys_ + activeCount_);
  for (int k = 0; k < activeCount_; ++k) order_[k] = static_cast<std::int32_t>(sortedKeys_[k] & 0xFFFFFFFFu);
  std::int32_t unused = 0;
  (void)measureBands(nullptr, unused);
  searchEach(ws, order_, activeCount_);
  markActions(ws);
}

void IncrementalSearch::markActions(const WorkingSet& ws) {
  // Without a branch per group: which pairs name each other is anybody's
  // guess.
  std::uint64_t* const bits = record_.actionBits;
  for (std::size_t w = 0; w < bitWords(groupCount_); ++w) bits[w] = 0;
  const std::int32_t* const nearest = ws.nearest;
  for (int k = 0; k < activeCount_; ++k) {
    const std::int32_t g = order_[k];
    const std::int32_t n = nearest[g];
    const bool acts = (n < 0) | (nearest[n < 0 ? g : n] == g);
    bits[g >> 6] |= std::uint64_t{acts} << (g & 63);
  }
}

void IncrementalSearch::update(WorkingSet& ws) {
  // Only the groups the pass changed can have left the active set, come
  // back to it or grown.
  int changedCount = 0;
  bool removed = false;
  for (int t = 0; t < record_.touchedCount; ++t) {
    const std::int32_t g = record_.touched[t];
    record_.touchedFlag[g] = 0;
    const bool active = ws.groups[g].active == 1;
    if (mark_[g] == kInactive) {
      if (!active) continue;
      // Back in play: a candidate again, with the box it has now.
      order_[activeCount_++] = g;
    } else if (!active) {
      mark_[g] = kInactive;
      removed = true;
      continue;
    } else if (sameBox(ws, g)) {
      continue;
    }
    load(ws, g);
    mark_[g] = kChanged;
    changed_[changedCount++] = g;
  }
  if (removed) {
    int kept = 0;
    for (int k = 0; k < activeCount_; ++k) {
      const std::int32_t g = order_[k];
      if (mark_[g] != kInactive) order_[kept++] = g;
    }
    activeCount_ = kept;
  }
  sortOrder();

  std::int32_t reach = std::numeric_limits<std::int32_t>::min();
  const int staleCount = measureBands(&ws, reach);

  searchEach(ws, changed_, changedCount);
  searchEach(ws, stale_, staleCount);
  offerEach(ws, changed_, changedCount, reach);
  for (int k = 0; k < changedCount; ++k) mark_[changed_[k]] = kKept;
  for (int k = 0; k < staleCount; ++k) mark_[stale_[k]] = kKept;
  markActions(ws);
}

#if defined(__SSE2__)

// Sixteen 16-bit lanes, as AVX2 holds them. Code that uses them is compiled
// for AVX2 and runs only where the processor has it. Aligned to 16 bytes
// only, so that no stack needs more (64-bit Windows does not realign its
// stack beyond that).
using WideLanes = std::int16_t __attribute__((vector_size(32), aligned(16)));

// The all-pairs search with the active groups packed into rows of 16-bit
// edges. Eight or sixteen groups search at once, one to a lane, against
// every candidate in turn. While each round changes a good part of the
// groups, as the rounds of a line of writing do, searching every pair afresh
// this way costs less than the incremental search's upkeep.
template <int kMaxGroups>
class PackedSearch {
 public:
  static_assert(kMaxGroups % 64 == 0);

  // `wide`: sixteen lanes with AVX2, which the caller has found the
  // processor to have; else eight with SSE2.
  explicit PackedSearch(bool wide) : wide_(wide) {}

  // Packs the active groups in index order, so that the first of equally
  // near candidates is the lowest index. False when the packed edges would
  // not hold every box exactly: too many groups, or an edge of 2^15 or more,
  // beyond which a difference of two edges overflows 16 bits. Boxes only
  // grow by union, which takes edges the scan left, so what holds for the
  // scan's boxes holds for every box of the rounds.
  [[nodiscard]] bool pack(const WorkingSet& ws) {
    if (ws.lastGroup + 1 > kMaxGroups) return false;
    unsigned edges = 0;
    count_ = 0;
    for (int g = 0; g <= ws.lastGroup; ++g) {
      const zBOX& box = ws.groups[g];
      edges |= unsigned{box.left} | box.right | box.top | box.bottom;
      place_[g] = -1;
      if (box.active != 1) continue;
      place_[g] = static_cast<std::int16_t>(count_);
      group_[count_] = g;
      setBox(count_, box);
      ++count_;
    }
    liveCount_ = count_;
    setFirstLive(count_);
    padTail();
    return edges < 0x8000u;
  }

  // After a pass, from its record: a group it made inactive leaves a far
  // box in its place, one it grew or put back takes its box as it is now.
  // The places are laid out afresh from the active set once that would save
  // a vector, or when a group comes back whose place is gone.
  void repack(const WorkingSet& ws) {
    bool relay = false;
    for (int t = 0; t < record_.touchedCount; ++t) {
      const std::int32_t g = record_.touched[t];
      const int p = placeOf(g);
      const zBOX& box = ws.groups[g];
      const std::uint64_t bit = std::uint64_t{1} << (p & 63);
      if (box.active != 1) {
        if (p < 0 || (liveBits_[p >> 6] & bit) == 0) continue;
        setFar(p);
        liveBits_[p >> 6] &= ~bit;
        --liveCount_;
        continue;
      }
      if (p < 0) {
        setCandidate(g, box);
        relay = true;
        continue;
      }
      if ((liveBits_[p >> 6] & bit) == 0) {
        liveBits_[p >> 6] |= bit;
        ++liveCount_;
      }
      setBox(p, box);
    }
    if (relay || count_ - liveCount_ >= lanes()) layOut(ws);
  }

  // Every packed group's nearest active neighbour, as findNearestNeighbours
  // gives it, and the bits of the pass that follows.
  void search(WorkingSet& ws) {
    const int step = lanes();
    for (int first = 0; first < count_; first += step) {
      const auto live = static_cast<unsigned>(liveBits_[first >> 6] >> (first & 63)) & ((1u << step) - 1);
      if (live == 0) continue;
      if (wide_) {
        searchSixteen(first);
      } else {
        searchEight(first);
      }
    }
    ws.distanceEvaluations += std::int64_t{liveCount_} * (liveCount_ - 1);
    publish(ws);
  }

  // For the pass: its walk visits the active groups with no nearest or
  // whose nearest names them back, and the groups it puts back.
  PassRecord& passRecord() { return record_; }

  // Groups packed and active.
  int count() const { return liveCount_; }

 private:
  static constexpr int kWideLanes = 16;
  static constexpr int kNarrowLanes = 8;
  static constexpr int kWords = kMaxGroups / 64;
  // The edges of a box no search chooses: from any packed box it lies
  // 32767 away, beyond the bound, and the subtraction stays in range.
  static constexpr std::int16_t kFar = std::numeric_limits<std::int16_t>::max();
  // A distance that leaves a lane as it is, and one that takes it out of reach.
  static constexpr std::int16_t kNone = std::numeric_limits<std::int16_t>::min();
  static constexpr std::int16_t kReach = std::numeric_limits<std::int16_t>::max();

  int lanes() const { return wide_ ? kWideLanes : kNarrowLanes; }

  void setBox(int p, const zBOX& box) {
    setEdges(p, static_cast<std::int16_t>(box.left), static_cast<std::int16_t>(box.right),
             static_cast<std::int16_t>(box.top), static_cast<std::int16_t>(box.bottom));
  }
  void setFar(int p) { setEdges(p, kFar, 0, kFar, 0); }
  // Place p's edges, and its group's as a candidate.
  void setEdges(int p, std::int16_t left, std::int16_t right, std::int16_t top, std::int16_t bottom) {
    left_[p] = left;
    right_[p] = right;
    top_[p] = top;
    bottom_[p] = bottom;
    setCandidate(group_[p], left, right, top, bottom);
  }
  void setCandidate(std::int32_t g, const zBOX& box) {
    setCandidate(g, static_cast<std::int16_t>(box.left), static_cast<std::int16_t>(box.right),
                 static_cast<std::int16_t>(box.top), static_cast<std::int16_t>(box.bottom));
  }
  // Each edge in all lanes of a vector.
  void setCandidate(std::int32_t g, std::int16_t left, std::int16_t right, std::int16_t top,
                    std::int16_t bottom) {
    if (wide_) {
      setWideCandidate(candidates_[g], left, right, top, bottom);
      return;
    }
    auto* const candidate = reinterpret_cast<__m128i*>(candidates_[g]);
    candidate[0] = _mm_set1_epi16(left);
    candidate[2] = _mm_set1_epi16(right);
    candidate[4] = _mm_set1_epi16(top);
    candidate[6] = _mm_set1_epi16(bottom);
  }
  [[gnu::target("avx2")]] static void setWideCandidate(WideLanes* candidate, std::int16_t left,
                                                       std::int16_t right, std::int16_t top,
                                                       std::int16_t bottom) {
    candidate[0] = WideLanes{} + left;
    candidate[1] = WideLanes{} + right;
    candidate[2] = WideLanes{} + top;
    candidate[3] = WideLanes{} + bottom;
  }
  // Places beyond the packed groups hold far boxes.
  void padTail() {
    for (int p = count_; p % kWideLanes != 0; ++p) {
      left_[p] = kFar;
      right_[p] = 0;
      top_[p] = kFar;
      bottom_[p] = 0;
    }
  }

  // Calls visit(p) for each place that holds an active group, in order.
  template <typename Visit>
  void forLive(Visit visit) const {
    for (int w = 0; w < kWords; ++w) {
      for (std::uint64_t bits = liveBits_[w]; bits != 0; bits &= bits - 1) {
        visit(w * 64 + std::countr_zero(bits));
      }
    }
  }

  // Group g's place, or -1 when it has none. An entry is only trusted when
  // the place names the group back, so that laying out the places afresh
  // need not clear the entries of the groups it leaves out.
  int placeOf(std::int32_t g) const {
    const int p = place_[g];
    return p >= 0 && p < count_ && group_[p] == g ? p : -1;
  }

  // One place per active group, in order, as the pass left the active set;
  // every active group's candidate edges are already its own.
  void layOut(const WorkingSet& ws) {
    int kept = 0;
    for (int w = 0; w < kWords; ++w) {
      for (std::uint64_t bits = activeBits_[w]; bits != 0; bits &= bits - 1) {
        const std::int32_t g = w * 64 + std::countr_zero(bits);
        const zBOX& box = ws.groups[g];
        left_[kept] = static_cast<std::int16_t>(box.left);
        right_[kept] = static_cast<std::int16_t>(box.right);
        top_[kept] = static_cast<std::int16_t>(box.top);
        bottom_[kept] = static_cast<std::int16_t>(box.bottom);
        group_[kept] = g;
        place_[g] = static_cast<std::int16_t>(kept);
        ++kept;
      }
    }
    count_ = liveCount_ = kept;
    setFirstLive(kept);
    padTail();
  }

  // The first `live` places are live, the others not.
  void setFirstLive(int live) {
    for (int w = 0; w < kWords; ++w) {
      const int from = w * 64;
      liveBits_[w] = live <= from        ? 0
                     : live >= from + 64 ? ~std::uint64_t{0}
                                         : (std::uint64_t{1} << (live - from)) - 1;
    }
  }

  // Writes each live group's nearest from the place its lane found, and the
  // bits of the pass: every live group is active, and acts if it found none
  // or its nearest found it back.
  void publish(WorkingSet& ws) {
    for (int t = 0; t < record_.touchedCount; ++t) touchedFlag_[record_.touched[t]] = 0;
    record_.touchedCount = 0;
    // Places are in the order of the groups, so each word of bits is
    // gathered in registers and stored once: or-ing into memory group by
    // group would wait on the previous store every time.
    int word = 0;
    std::uint64_t active = 0;
    std::uint64_t action = 0;
    for (int w = 0; w < kWords; ++w) activeBits_[w] = actionBits_[w] = 0;
    forLive([&](int p) {
      const std::int32_t g = group_[p];
      if ((g >> 6) != word) {
        activeBits_[word] = active;
        actionBits_[word] = action;
        word = g >> 6;
        active = action = 0;
      }
      const int found = nearestPlace_[p];
      ws.nearest[g] = found < 0 ? -1 : group_[found];
      // Without a branch: which pairs name each other is anybody's guess.
      const bool acts = (found < 0) | (nearestPlace_[found < 0 ? p : found] == p);
      active |= std::uint64_t{1} << (g & 63);
      action |= std::uint64_t{acts} << (g & 63);
    });
    activeBits_[word] = active;
    actionBits_[word] = action;
  }

  // The eight places from `first` search at once, one lane each, with the
  // candidates in order of place: a strictly nearer candidate replaces a
  // lane's answer, so each lane ends with the first of its nearest, and a
  // lane that finds none nearer than the bound keeps -1.
  void searchEight(int first) {
    const auto rowOf = [&](const std::int16_t* row) {
      return _mm_load_si128(reinterpret_cast<const __m128i*>(row + first));
    };
    const __m128i left = rowOf(left_);
    const __m128i right = rowOf(right_);
    const __m128i top = rowOf(top_);
    const __m128i bottom = rowOf(bottom_);
    __m128i best = _mm_set1_epi16(static_cast<std::int16_t>(kCoordinateBound));
    __m128i bestPlace = _mm_set1_epi16(-1);
    __m128i candidatePlace = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi16(1);
    const auto offer = [&](int c, __m128i raise) {
      const auto* const box = reinterpret_cast<const __m128i*>(candidates_[group_[c]]);
      const auto edge = [&](int e) { return _mm_load_si128(box + 2 * e); };
      const __m128i h = _mm_sub_epi16(_mm_max_epi16(left, edge(0)), _mm_min_epi16(right, edge(1)));
      const __m128i w = _mm_sub_epi16(_mm_max_epi16(top, edge(2)), _mm_min_epi16(bottom, edge(3)));
      const __m128i d = _mm_max_epi16(_mm_max_epi16(h, w), raise);
      const __m128i nearer = _mm_cmpgt_epi16(best, d);
      best = _mm_min_epi16(best, d);
      bestPlace = _mm_or_si128(_mm_and_si128(nearer, candidatePlace), _mm_andnot_si128(nearer, bestPlace));
      candidatePlace = _mm_add_epi16(candidatePlace, one);
    };
    // Among the eight themselves a searcher's own lane is raised out of
    // reach of its own box.
    const __m128i none = _mm_set1_epi16(kNone);
    const __m128i lane = _mm_set_epi16(7, 6, 5, 4, 3, 2, 1, 0);
    const __m128i reachAboveNone = _mm_set1_epi16(static_cast<std::int16_t>(kReach ^ kNone));
    const int end = count_;
    const int ownEnd = first + kNarrowLanes < end ? first + kNarrowLanes : end;
    for (int c = 0; c < first; ++c) offer(c, none);
    for (int c = first; c < ownEnd; ++c) {
      const __m128i own = _mm_cmpeq_epi16(lane, _mm_set1_epi16(static_cast<std::int16_t>(c - first)));
      offer(c, _mm_xor_si128(none, _mm_and_si128(own, reachAboveNone)));
    }
    for (int c = ownEnd; c < end; ++c) offer(c, none);

    _mm_store_si128(reinterpret_cast<__m128i*>(nearestPlace_ + first), bestPlace);
  }

  // searchEight with sixteen lanes.
  [[gnu::target("avx2")]] void searchSixteen(int first) {
    const WideLanes self[4] = {*reinterpret_cast<const WideLanes*>(left_ + first),
                               *reinterpret_cast<const WideLanes*>(right_ + first),
                               *reinterpret_cast<const WideLanes*>(top_ + first),
                               *reinterpret_cast<const WideLanes*>(bottom_ + first)};
    WideLanes best = WideLanes{} + kCoordinateBound;
    WideLanes bestPlace = WideLanes{} - 1;
    WideLanes candidatePlace = WideLanes{};
    const int end = count_;
    const int ownEnd = first + kWideLanes < end ? first + kWideLanes : end;
    for (int c = 0; c < first; ++c) offerWide(self, candidates_[group_[c]], best, bestPlace, candidatePlace);
    // Among the sixteen themselves a searcher's own lane is raised out of
    // reach of its own box.
    const WideLanes lane = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const WideLanes reach = WideLanes{} + kReach;
    const WideLanes none = WideLanes{} + kNone;
    WideLanes ownLane = WideLanes{};
    for (int c = first; c < ownEnd; ++c) {
      const WideLanes raise = lane == ownLane ? reach : none;
      offerWide(self, candidates_[group_[c]], best, bestPlace, candidatePlace, &raise);
      ownLane += 1;
    }
    for (int c = ownEnd; c < end; ++c)
      offerWide(self, candidates_[group_[c]], best, bestPlace, candidatePlace);

    *reinterpret_cast<WideLanes*>(nearestPlace_ + first) = bestPlace;
  }

  // One candidate for sixteen searchers: its distance to each, raised lane
  // by lane to `raise` if given, replaces a lane's best when strictly smaller.
  [[gnu::target("avx2"), gnu::always_inline]] static inline void offerWide(
      const WideLanes (&self)[4], const WideLanes* box, WideLanes& best, WideLanes& bestPlace,
      WideLanes& candidatePlace, const WideLanes* raise = nullptr) {
    const WideLanes maxLeft = self[0] > box[0] ? self[0] : box[0];
    const WideLanes minRight = self[1] < box[1] ? self[1] : box[1];
    const WideLanes maxTop = self[2] > box[2] ? self[2] : box[2];
    const WideLanes minBottom = self[3] < box[3] ? self[3] : box[3];
    const WideLanes h = maxLeft - minRight;
    const WideLanes v = maxTop - minBottom;
    WideLanes d = h > v ? h : v;
    if (raise != nullptr) d = d > *raise ? d : *raise;
    const WideLanes nearer = d < best;
    best = best < d ? best : d;
    bestPlace = nearer ? candidatePlace : bestPlace;
    candidatePlace += 1;
  }

  const bool wide_;
  std::uint64_t activeBits_[kWords] = {};
  std::uint64_t actionBits_[kWords] = {};
  std::int32_t touched_[kMaxGroups];
  std::uint8_t touchedFlag_[kMaxGroups] = {};
  std::int32_t absorbedBy_[kMaxGroups];
  PassRecord record_{activeBits_, actionBits_, touched_, touchedFlag_, absorbedBy_, 0};
  // Each group as a candidate: its four edges, each in every lane of a
  // vector (the narrow search reads the first eight).
  WideLanes candidates_[kMaxGroups][4];
  // Per place: the edges of its group, or of a far box.
  alignas(16) std::int16_t left_[kMaxGroups];
  alignas(16) std::int16_t right_[kMaxGroups];
  alignas(16) std::int16_t top_[kMaxGroups];
  alignas(16) std::int16_t bottom_[kMaxGroups];
  std::int32_t group_[kMaxGroups];
  // Per place: the place of the nearest its search found, or -1.
  alignas(16) std::int16_t nearestPlace_[kMaxGroups];
  // Each group's place, or -1 when it has none.
  std::int16_t place_[kMaxGroups];
  std::uint64_t liveBits_[kWords] = {};
  // Places in use, live or holding a far box.
  int count_ = 0;
  int liveCount_ = 0;
};

// Whether the processor (and the system, which must save the wide
// registers) runs the sixteen-lane search.
bool hasWideLanes() {
#  if defined(__x86_64__) || defined(__i386__)
  // Reads what the compiler's runtime found at start-up; the first call
  // finds it, should a host segment ink from a static constructor.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
#  else
  return false;
#  endif
}

#endif  // __SSE2__

#if defined(__SSE2__)
enum class PackedRounds { done, outOfMemory, goOn };

// The packed state lives on the stack for ink within the data model (at
// most 100 groups); up to kMaxHeapGroups groups it is taken from the heap,
// and beyond that the incremental search does better anyway.
constexpr int kMaxStackGroups = 128;
constexpr int kMaxHeapGroups = 256;

// Rounds with the packed search, all of them unless `adaptive`: then only
// while they settle a good part of the groups. goOn when the rounds are to
// go on with the incremental search, or the boxes do not suit the packed one.
template <int kMaxGroups>
PackedRounds runPackedRounds(PackedSearch<kMaxGroups>& packed, WorkingSet& ws, bool adaptive,
                             RoundObserver observer, void* context) {
  if (!packed.pack(ws)) return PackedRounds::goOn;
  for (;;) {
    ++ws.rounds;
    packed.search(ws);
    if (observer != nullptr) observer(ws, context);
    if (!resolvePairs(ws, packed.passRecord())) return PackedRounds::outOfMemory;
    if (ws.retiredCount > ws.lastGroup) return PackedRounds::done;
    const int before = packed.count();
    packed.repack(ws);
    // Once a round settles only a few of many groups, keeping the answers
    // of the others costs less than searching them all again.
    constexpr int kFewSettled = 8;
    constexpr int kFewGroups = 24;
    if (adaptive && before > kFewGroups && (before - packed.count()) * kFewSettled < before) {
      return PackedRounds::goOn;
    }
  }
}

// Out of line, so that the packed state and the incremental search's are
// never on the stack at once.
[[gnu::noinline]] PackedRounds runPackedRoundsOnStack(WorkingSet& ws, bool adaptive, bool wide,
                                                      RoundObserver observer, void* context) {
  PackedSearch<kMaxStackGroups> packed(wide);
  return runPackedRounds(packed, ws, adaptive, observer, context);
}

// Without the memory the rounds go on with the incremental search.
PackedRounds runPackedRoundsOnHeap(WorkingSet& ws, bool adaptive, bool wide, RoundObserver observer,
                                   void* context) {
  using Search = PackedSearch<kMaxHeapGroups>;
  // Room to align the state to 16 bytes, which not every malloc gives.
  void* const memory = allocateMemory(sizeof(Search) + alignof(Search));
  if (memory == nullptr) return PackedRounds::goOn;
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (address + alignof(Search) - 1) & ~std::uintptr_t{alignof(Search) - 1};
  auto* const packed = new (reinterpret_cast<void*>(aligned)) Search(wide);
  const PackedRounds rounds = runPackedRounds(*packed, ws, adaptive, observer, context);
  packed->~Search();
  releaseMemory(memory);
  return rounds;
}

PackedRounds runPackedRounds(WorkingSet& ws, bool adaptive, bool wide, RoundObserver observer,
                             void* context) {
  const int groups = ws.lastGroup + 1;
  if (groups <= kMaxStackGroups) return runPackedRoundsOnStack(ws, adaptive, wide, observer, context);
  if (groups <= kMaxHeapGroups) return runPackedRoundsOnHeap(ws, adaptive, wide, observer, context);
  return PackedRounds::goOn;
}
#endif

bool runAllPairs(WorkingSet& ws, RoundObserver observer, void* context) {
  do {
    ++ws.rounds;
    findNearestNeighbours(ws);
    if (observer != nullptr) observer(ws, context);
    if (!resolvePairs(ws)) return false;
  } while (ws.retiredCount <= ws.lastGroup);
  return true;
}

// The rest of the rounds with the incremental search; out of line, like
// runPackedRounds.
[[gnu::noinline]] bool runIncrementalRounds(WorkingSet& ws, RoundObserver observer, void* context) {
  // Ink within the data model (at most one group per stroke) needs no heap
  // for the search state.
  alignas(std::uint64_t) unsigned char buffer[IncrementalSearch::bytesFor(kStrokeTableSize)];
  IncrementalSearch incremental;
  // Without memory for its state the plain search still gives the answer.
  if (!incremental.attach(ws.lastGroup + 1, buffer, sizeof buffer)) return runAllPairs(ws, observer, context);

  // The first search is a full one, whatever rounds came before it.
  incremental.searchAll(ws);
  for (;;) {
    ++ws.rounds;
    if (observer != nullptr) observer(ws, context);
    if (!resolvePairs(ws, incremental.passRecord())) return false;
    if (ws.retiredCount > ws.lastGroup) return true;
    incremental.update(ws);
  }
}

}  // namespace

int packedSearchLanes() {
#if defined(__SSE2__)
  return hasWideLanes() ? 16 : 8;
#else
  return 0;
#endif
}

bool runMergeRounds(WorkingSet& ws) { return runMergeRounds(ws, MergeSearch::adaptive); }

bool runMergeRounds(WorkingSet& ws, MergeSearch search, RoundObserver observer, void* context) {
  if (ws.lastGroup < 1) return true;
  for (int i = 0; i <= ws.lastGroup; ++i) ws.scanBoxes[i].copyFrom(ws.groups[i]);
  ws.retiredCount = 0;
  if (search == MergeSearch::allPairs) return runAllPairs(ws, observer, context);

    // For a few groups the plain search costs less than setting up another:
    // up to 12 beside the packed search, up to 24 beside the incremental one.
#if defined(__SSE2__)
  constexpr int kAllPairsUpTo = 12;
#else
  constexpr int kAllPairsUpTo = 24;
#endif
  if (search == MergeSearch::adaptive && ws.lastGroup + 1 <= kAllPairsUpTo) {
    return runAllPairs(ws, observer, context);
  }
#if defined(__SSE2__)
  if (search != MergeSearch::incremental) {
    const bool wide = search != MergeSearch::packedNarrow && hasWideLanes();
    const PackedRounds packed = runPackedRounds(ws, search == MergeSearch::adaptive, wide, observer, context);
    if (packed != PackedRounds::goOn) return packed == PackedRounds::done;
  }
#endif

  return runIncrementalRounds(ws, observer, context);
}

}  // namespace vardelo::detail
