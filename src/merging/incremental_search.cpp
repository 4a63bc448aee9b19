// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

#include "memory.h"
#include "merging/searches.h"

namespace vardelo::detail {

namespace {

// A round of handwriting takes a few distances per group; one that takes
// many more has met boxes the bands cannot sort out (long boxes in every
// band, ties the shortcuts miss), and the indexed search goes on.
constexpr std::int64_t kLimitPerGroup = 16;
constexpr std::int64_t kLimitBase = 4096;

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
  [[nodiscard]] bool searchAll(WorkingSet& ws);
  // Brings `nearest` up to date after the pass of pair resolution that
  // filled `record` (see passRecord).
  [[nodiscard]] bool update(WorkingSet& ws);
  // Both give up, false, once a round has taken more than `perGroup`
  // distances per active group and `base` besides: the sweeps and offers
  // are not bounded by anything else (see runIncrementalRounds).
  void limitRounds(std::int64_t perGroup, std::int64_t base) {
    perGroup_ = perGroup;
    base_ = base;
  }
  // For the pass: the active set and an empty list of changed groups.
  PassRecord& passRecord() {
    record_.touchedCount = 0;
    return record_;
  }

  static constexpr std::size_t bytesFor(int groupCount) {
    const auto n = static_cast<std::size_t>(groupCount);
    return n * (2 * sizeof(std::uint64_t) + sizeof(Edges) + kArrays * sizeof(std::int32_t) + 3) +
           2 * bitWords(groupCount) * sizeof(std::uint64_t);
  }

 private:
  static constexpr std::size_t bitWords(int groupCount) {
    return (static_cast<std::size_t>(groupCount) + 63) / 64;
  }
  static constexpr int kArrays = 12;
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
  int measureBands(WorkingSet* ws, std::int32_t& reach, bool dropInactive, bool changedFollow);
  [[gnu::always_inline]] inline void checkKept(WorkingSet& set, std::int32_t g, int& staleCount,
                                               std::int32_t* reach, std::int64_t& evaluations);
  // Sets the action bits for the pass from the nearest entries.
  void markActions(const WorkingSet& ws);
  int placeInBand(const Band& band, int g) const;
  // Whether one of the first few active groups in index order lies as near
  // g as any box can; if so it is g's nearest, and no search is needed.
  bool probeLowest(WorkingSet& ws, int g);
  // For a kept group whose nearest `gone` left or moved away: the next
  // unchanged candidate at the same distance, if one exists.
  [[gnu::always_inline]] inline bool resume(WorkingSet& ws, int g, std::int32_t gone);
  // resume for a group whose nearest `gone` left the active set, taking the
  // answer of an earlier group with the same box that resumed from it.
  [[gnu::always_inline]] inline bool resumeLikeOthers(WorkingSet& ws, int g, std::int32_t gone,
                                                      std::int64_t& evaluations);
  // The arrays a sweep reads, taken into locals once per search or list.
  struct Places {
    const Edges* edges;
    const std::int32_t* order;
    const std::int32_t* rightmost;
  };
  Places places() const { return Places{edges_, order_, rightmost_}; }
  // The band sweep, the one loop every search and offer runs.
  template <typename Visit>
  [[gnu::always_inline]] static inline void sweepPlaces(const Places& p, const Edges& box, int begin, int end,
                                                        int right, int left, const std::int32_t& limit,
                                                        Visit visit);
  template <typename Visit>
  void sweep(const Places& p, const Band& band, int from, int g, const std::int32_t& limit,
             Visit visit) const;
  template <typename SweepBand>
  void forNearBands(int g, const std::int32_t& limit, SweepBand sweepBand) const;
  // Kept out of line: inlined into the one-band sweeps it would take
  // their registers.
  [[gnu::noinline]] void search(WorkingSet& ws, int g);
  // Searches for each of `count` groups of the list.
  bool searchEach(WorkingSet& ws, const std::int32_t* list, int count);
  [[gnu::noinline]] void offerChanged(WorkingSet& ws, int c, std::int32_t reach);
  // Offers each of `count` changed groups of the list.
  bool offerEach(WorkingSet& ws, const std::int32_t* list, int count, std::int32_t reach);
  // Starts the count of a round's distances against its limit.
  void startRound(const WorkingSet& ws) {
    roundEnd_ = perGroup_ < 0 ? std::numeric_limits<std::int64_t>::max()
                              : ws.distanceEvaluations + perGroup_ * activeCount_ + base_;
  }
  bool overLimit(const WorkingSet& ws, std::int64_t pending) const {
    return ws.distanceEvaluations + pending > roundEnd_;
  }
  std::int64_t perGroup_ = -1;
  std::int64_t base_ = 0;
  std::int64_t roundEnd_ = std::numeric_limits<std::int64_t>::max();

  // The shortcuts of probeLowest and resume pay where boxes tie; in
  // handwriting they seldom do. While most of the recent tries of one have
  // failed, it is tried only now and then, so that it comes back when ink
  // that ties follows ink that does not. Either way the answers are the same.
  struct Shortcut {
    int tries = 0;
    int hits = 0;
    unsigned skipped = 0;
    bool worthTrying() { return tries < 16 || hits * 4 >= tries || (++skipped & 7) == 0; }
    bool hit() { return count(true); }
    bool miss() { return count(false); }
    // The last 32 to 64 tries count.
    bool count(bool found) {
      ++tries;
      hits += found ? 1 : 0;
      if (tries == 64) {
        tries /= 2;
        hits /= 2;
      }
      return found;
    }
  };
  Shortcut probes_;
  Shortcut resumes_;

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
  // For a group that left the active set in the last pass: the last group
  // that resumed from it in this update, or -1.
  std::int32_t* resumedBy_ = nullptr;
  // For such a group: the first two unchanged active groups above it in
  // index order (-1 where there are fewer), or kUnknown before they are
  // needed.
  std::int32_t* firstAbove_ = nullptr;
  std::int32_t* secondAbove_ = nullptr;
  static constexpr std::int32_t kUnknown = -2;
  // Bit 0 (1) when the first of them covers the box that left, in edges;
  // the same for the second.
  std::uint8_t* covers_ = nullptr;
  void findFirstAbove(int gone);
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
  std::int32_t** arrays[kArrays] = {
      &band_,           &bestDistance_,      &order_,     &position_,   &rightmost_,  &changed_, &stale_,
      &record_.touched, &record_.absorbedBy, &resumedBy_, &firstAbove_, &secondAbove_};
  for (int a = 0; a < kArrays; ++a) *arrays[a] = words + static_cast<std::size_t>(a) * n;
  mark_ = reinterpret_cast<std::uint8_t*>(words + kArrays * n);
  record_.touchedFlag = mark_ + n;
  covers_ = record_.touchedFlag + n;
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

// The part of measureBands for one kept group, done in the same walk as
// the places where there is one band.
inline void IncrementalSearch::checkKept(WorkingSet& set, std::int32_t g, int& staleCount,
                                         std::int32_t* reach, std::int64_t& evaluations) {
  const std::int32_t n = set.nearest[g];
  if (n < 0 || mark_[n] == kInactive) {
    // A nearest that was absorbed lives on in the group that took it in.
    // If that group now comes before the old answer, it comes before
    // every unchanged candidate too, and the changed ones are offered
    // below: no search needed.
    const std::int32_t into = n < 0 ? -1 : record_.absorbedBy[n];
    if (into >= 0 && into != g && mark_[into] != kInactive) {
      ++evaluations;
      const std::int32_t d = distance(g, into);
      if (d < bestDistance_[g] || (d == bestDistance_[g] && into < n)) {
        set.nearest[g] = into;
        bestDistance_[g] = d;
        if (reach != nullptr && d > *reach) *reach = d;
        return;
      }
    }
    if (n < 0 || !resumeLikeOthers(set, g, n, evaluations)) {
      mark_[g] = kStale;
      stale_[staleCount++] = g;
      return;
    }
  } else if (mark_[n] == kChanged) {
    ++evaluations;
    const std::int32_t d = distance(g, n);
    if (d > bestDistance_[g] && !resume(set, g, n)) {
      mark_[g] = kStale;
      stale_[staleCount++] = g;
      return;
    }
    if (d <= bestDistance_[g]) bestDistance_[g] = d;
  }
  if (reach != nullptr && bestDistance_[g] > *reach) *reach = bestDistance_[g];
}

// Places, band extents and running right edges for the sorted order. After
// a pass of pair resolution (`ws` given) it also finds the kept groups that
// must search again: a kept group whose nearest left, or whose nearest grew
// and is no nearer (boxes only grow, so only something odd does that).
// Where changed groups follow (`changedFollow`), whose offers read it, the
// largest best distance of the others goes to `reach`. Returns how many
// went to the stale list. With `dropInactive` (one band only) the walk also
// drops the groups that left from the order.
int IncrementalSearch::measureBands(WorkingSet* ws, std::int32_t& reach, bool dropInactive,
                                    bool changedFollow) {
  int staleCount = 0;
  std::int64_t evaluations = 0;
  // Only offers of changed groups read the reach.
  std::int32_t* const changedReach = changedFollow ? &reach : nullptr;
  for (int b = 0; b < bandCount_; ++b) {
    bands_[b] = Band{0, 0, kNoTop, kNoBottom, kNoBottom};
  }
  std::int32_t rightmost = std::numeric_limits<std::int32_t>::min();
  if (bandCount_ == 1) {
    // One band is never compared with another, so it needs no edges.
    int kept = 0;
    for (int k = 0; k < activeCount_; ++k) {
      const std::int32_t g = order_[k];
      const std::uint8_t mark = mark_[g];
      if (dropInactive && mark == kInactive) continue;
      order_[kept++] = g;
      if (ws != nullptr && mark == kKept) checkKept(*ws, g, staleCount, changedReach, evaluations);
    }
    activeCount_ = kept;
    bands_[0].end = activeCount_;
    // Only this round's searches and offers read the places; where every
    // group kept or resumed its answer there are none.
    if (ws == nullptr || changedFollow || staleCount != 0) {
      for (int k = 0; k < activeCount_; ++k) {
        const std::int32_t g = order_[k];
        position_[g] = k;
        if (edges_[g].right > rightmost) rightmost = edges_[g].right;
        rightmost_[k] = rightmost;
      }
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

  for (int k = 0; ws != nullptr && bandCount_ != 1 && k < activeCount_; ++k) {
    if (mark_[order_[k]] == kKept) checkKept(*ws, order_[k], staleCount, changedReach, evaluations);
  }
  if (ws != nullptr) ws->distanceEvaluations += evaluations;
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
// search would look at every candidate. It looks at kResumeSteps candidates
// at most: ties among that many interleaved families are found, and in
// handwriting, where ties are rare, a failed walk costs little.
inline bool IncrementalSearch::resume(WorkingSet& ws, int g, std::int32_t gone) {
  constexpr int kResumeSteps = 16;
  if (!resumes_.worthTrying()) return false;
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
        return resumes_.miss();
      }
      bits = active[w];
    }
    const std::int32_t c = w * 64 + std::countr_zero(bits);
    bits &= bits - 1;
    if (c == g || mark_[c] == kChanged) continue;
    // Handwriting seldom ties: a few steps tell, and the search does the rest.
    if (++evaluations > kResumeSteps) {
      ws.distanceEvaluations += evaluations - 1;
      return resumes_.miss();
    }
    const std::int32_t d = distance(g, c);
    if (d > target) continue;
    ws.distanceEvaluations += evaluations;
    // Nearer than the old answer would break what the rounds keep; leave it
    // to a full search.
    if (d < target) return resumes_.miss();
    ws.nearest[g] = c;
    return resumes_.hit();
  }
}

// Where many groups named the group that left, as when equal boxes tie
// everywhere, most have the same box, and resume would walk the same
// candidates for each. For groups s and g with the same edges and the same
// old distance, every candidate x other than s and g is as near to one as to
// the other, so g's walk sees what s's walk saw except s itself. If s found
// its answer a before reaching s's own place, a is g's answer too (unless it
// is g); otherwise s lies before a in g's walk and decides by its distance.
inline bool IncrementalSearch::resumeLikeOthers(WorkingSet& ws, int g, std::int32_t gone,
                                                std::int64_t& evaluations) {
  // The walk starts at the first unchanged candidate above the one that
  // left (the second when the first is g), the same for all. A box that
  // covers the one that left is at most as far from g (boxes that grow come
  // no farther), and no unchanged candidate is nearer: it is at the old
  // distance, and the answer, with no distance to take. So it is when dots
  // beyond the right edge of the data model, whose boxes all start there,
  // retire one by one.
  if (firstAbove_[gone] == kUnknown) findFirstAbove(gone);
  const bool second = firstAbove_[gone] == g;
  const std::int32_t first = second ? secondAbove_[gone] : firstAbove_[gone];
  if (first < 0) return false;
  if ((covers_[gone] >> int{second} & 1) != 0) {
    ws.nearest[g] = first;
    return true;
  }
  const std::int32_t target = bestDistance_[g];
  const std::int32_t s = resumedBy_[gone];
  if (s >= 0 && bestDistance_[s] == target && std::memcmp(&edges_[s], &edges_[g], sizeof(Edges)) == 0) {
    const std::int32_t answer = ws.nearest[s];
    if (answer != g) {
      if (s < gone || s > answer) {
        ws.nearest[g] = answer;
        return true;
      }
      ++evaluations;
      const std::int32_t d = distance(g, s);
      if (d >= target) {
        ws.nearest[g] = d == target ? s : answer;
        return true;
      }
    }
  }
  // Otherwise the first candidate is tried; where every box ties, the walk
  // ends there.
  ++evaluations;
  const std::int32_t d = distance(g, first);
  if (d == target) {
    ws.nearest[g] = first;
    return true;
  }
  if (d < target || !resume(ws, g, gone)) return false;
  resumedBy_[gone] = g;
  return true;
}

void IncrementalSearch::findFirstAbove(int gone) {
  const std::uint64_t* const active = record_.activeBits;
  const auto words = static_cast<int>(bitWords(groupCount_));
  std::int32_t found[2] = {-1, -1};
  int count = 0;
  int w = (gone + 1) >> 6;
  std::uint64_t bits = w < words ? active[w] & (~std::uint64_t{0} << ((gone + 1) & 63)) : 0;
  while (count < 2) {
    while (bits == 0 && ++w < words) bits = active[w];
    if (bits == 0) break;
    const std::int32_t c = w * 64 + std::countr_zero(bits);
    bits &= bits - 1;
    if (mark_[c] != kChanged) found[count++] = c;
  }
  firstAbove_[gone] = found[0];
  secondAbove_[gone] = found[1];
  const Edges& left = edges_[gone];
  const auto coversGone = [&](std::int32_t c) {
    const Edges& box = edges_[c];
    return c >= 0 && box.left <= left.left && box.right >= left.right && box.top <= left.top &&
           box.bottom >= left.bottom;
  };
  covers_[gone] = static_cast<std::uint8_t>((coversGone(found[0]) ? 1 : 0) | (coversGone(found[1]) ? 2 : 0));
}

// No box lies nearer g than g's own edges allow: the larger of its negated
// width and height. Where many equal boxes lie over one another, as when a
// pen writes the same stroke again and again, every search ends on that
// bound with a tie among all of them, and a sweep would look at every one;
// the first in index order at the bound is the answer.
bool IncrementalSearch::probeLowest(WorkingSet& ws, int g) {
  constexpr int kProbes = 4;
  if (!probes_.worthTrying()) return false;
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
        return probes_.hit();
      }
      if (++probes == kProbes) return probes_.miss();
    }
  }
  return probes_.miss();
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

// Visits places rightwards from `right` up to `end` and leftwards from
// `left` down to `begin`, while the edges leave a candidate within `limit`
// of `box` (which the visits may lower). Rightwards every group starts at
// or after the place's left edge, so its distance is at least that left
// edge minus the box's right edge; leftwards no group at or before place k
// ends after rightmost[k].
template <typename Visit>
inline void IncrementalSearch::sweepPlaces(const Places& p, const Edges& box, int begin, int end, int right,
                                           int left, const std::int32_t& limit, Visit visit) {
  for (int k = right; k < end; ++k) {
    const std::int32_t c = p.order[k];
    if (p.edges[c].left - box.right > limit) break;
    visit(c);
  }
  for (int k = left; k >= begin; --k) {
    if (box.left - p.rightmost[k] > limit) break;
    visit(p.order[k]);
  }
}

// Visits the band's groups other than g outwards from place `from`.
template <typename Visit>
void IncrementalSearch::sweep(const Places& p, const Band& band, int from, int g, const std::int32_t& limit,
                              Visit visit) const {
  sweepPlaces(p, p.edges[g], band.begin, band.end, from, from - 1, limit, [&](std::int32_t c) {
    if (c != g) visit(c);
  });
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
  if (probeLowest(ws, g)) return;
  // The arrays and the best so far in locals: this is where the merge
  // spends most of its time.
  const Places p = places();
  const Edges box = p.edges[g];
  std::int32_t bestDistance = kCoordinateBound;
  std::int32_t best = -1;
  std::int64_t evaluations = 0;
  const auto consider = [&](std::int32_t c) {
    ++evaluations;
    const std::int32_t d = edgeDistance(box, p.edges[c]);
    if (d < bestDistance || (d == bestDistance && c < best)) {
      bestDistance = d;
      best = c;
    }
  };
  // The searcher's own band first: it usually holds the nearest.
  forNearBands(g, bestDistance,
               [&](const Band& band, int from) { sweep(p, band, from, g, bestDistance, consider); });
  ws.distanceEvaluations += evaluations;
  ws.nearest[g] = best;
  bestDistance_[g] = bestDistance;
}

bool IncrementalSearch::searchEach(WorkingSet& ws, const std::int32_t* list, int count) {
  if (bandCount_ != 1) {
    for (int n = 0; n < count; ++n) {
      search(ws, list[n]);
      if (overLimit(ws, 0)) return false;
    }
    return true;
  }
  // One line of writing lies in one band. Then each search is the sweep
  // from either side of the group's own place, with the arrays in registers
  // for the whole list.
  const Places p = places();
  const int end = activeCount_;
  std::int64_t evaluations = 0;
  for (int n = 0; n < count; ++n) {
    const std::int32_t g = list[n];
    if (probeLowest(ws, g)) continue;
    const Edges box = p.edges[g];
    std::int32_t bestDistance = kCoordinateBound;
    std::int32_t best = -1;
    const int from = position_[g];
    sweepPlaces(p, box, 0, end, from + 1, from - 1, bestDistance, [&](std::int32_t c) {
      ++evaluations;
      const std::int32_t d = edgeDistance(box, p.edges[c]);
      if (d < bestDistance || (d == bestDistance && c < best)) {
        bestDistance = d;
        best = c;
      }
    });
    ws.nearest[g] = best;
    bestDistance_[g] = bestDistance;
    if (overLimit(ws, evaluations)) {
      ws.distanceEvaluations += evaluations;
      return false;
    }
  }
  ws.distanceEvaluations += evaluations;
  return true;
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
  const Places p = places();
  forNearBands(c, reach, [&](const Band& band, int from) { sweep(p, band, from, c, reach, offer); });
  ws.distanceEvaluations += evaluations;
}

bool IncrementalSearch::offerEach(WorkingSet& ws, const std::int32_t* list, int count, std::int32_t reach) {
  if (bandCount_ != 1) {
    for (int n = 0; n < count; ++n) {
      offerChanged(ws, list[n], reach);
      if (overLimit(ws, 0)) return false;
    }
    return true;
  }
  // One band: the sweep from either side of the changed group's place, with
  // the arrays in registers, as in searchEach.
  const Places p = places();
  const std::uint8_t* const mark = mark_;
  std::int32_t* const nearest = ws.nearest;
  std::int32_t* const bestDistance = bestDistance_;
  const int end = activeCount_;
  std::int64_t evaluations = 0;
  for (int n = 0; n < count; ++n) {
    const std::int32_t c = list[n];
    const Edges box = p.edges[c];
    const int from = position_[c];
    sweepPlaces(p, box, 0, end, from + 1, from - 1, reach, [&](std::int32_t g) {
      if (mark[g] != kKept) return;
      ++evaluations;
      const std::int32_t d = edgeDistance(box, p.edges[g]);
      if (d < bestDistance[g] || (d == bestDistance[g] && c < nearest[g])) {
        bestDistance[g] = d;
        nearest[g] = c;
      }
    });
    if (overLimit(ws, evaluations)) {
      ws.distanceEvaluations += evaluations;
      return false;
    }
  }
  ws.distanceEvaluations += evaluations;
  return true;
}

bool IncrementalSearch::searchAll(WorkingSet& ws) {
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
    resumedBy_[g] = -1;
    firstAbove_[g] = kUnknown;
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
  (void)measureBands(nullptr, unused, false, true);
  startRound(ws);
  if (!searchEach(ws, order_, activeCount_)) return false;
  markActions(ws);
  return true;
}

void IncrementalSearch::markActions(const WorkingSet& ws) {
  // Without a branch per group: which pairs name each other is anybody's
  // guess.
  // A word at a time, so that no group waits for the one before it to
  // store its bit.
  const std::int32_t* const nearest = ws.nearest;
  for (std::size_t w = 0; w < bitWords(groupCount_); ++w) {
    std::uint64_t word = 0;
    for (std::uint64_t active = record_.activeBits[w]; active != 0; active &= active - 1) {
      const auto g = static_cast<std::int32_t>(w * 64) + std::countr_zero(active);
      const std::int32_t n = nearest[g];
      const bool acts = (n < 0) | (nearest[n < 0 ? g : n] == g);
      word |= std::uint64_t{acts} << (g & 63);
    }
    record_.actionBits[w] = word;
  }
}

bool IncrementalSearch::update(WorkingSet& ws) {
  startRound(ws);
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
      resumedBy_[g] = -1;
      firstAbove_[g] = kUnknown;
      removed = true;
      continue;
    } else if (sameBox(ws, g)) {
      continue;
    }
    load(ws, g);
    mark_[g] = kChanged;
    changed_[changedCount++] = g;
  }
  // With one band and no group to sort in, measureBands drops the groups
  // that left in its own walk.
  const bool dropInWalk = removed && changedCount == 0 && bandCount_ == 1;
  if (removed && !dropInWalk) {
    int kept = 0;
    for (int k = 0; k < activeCount_; ++k) {
      const std::int32_t g = order_[k];
      if (mark_[g] != kInactive) order_[kept++] = g;
    }
    activeCount_ = kept;
  }
  // Without a changed or returning group the order only lost entries.
  if (changedCount != 0) sortOrder();

  std::int32_t reach = std::numeric_limits<std::int32_t>::min();
  const int staleCount = measureBands(&ws, reach, dropInWalk, changedCount != 0);

  if (!searchEach(ws, changed_, changedCount) || !searchEach(ws, stale_, staleCount) ||
      !offerEach(ws, changed_, changedCount, reach)) {
    return false;
  }
  for (int k = 0; k < changedCount; ++k) mark_[changed_[k]] = kKept;
  for (int k = 0; k < staleCount; ++k) mark_[stale_[k]] = kKept;
  markActions(ws);
  return true;
}

}  // namespace

// Out of line, so that the packed state and this search's are never on the
// stack at once.
[[gnu::noinline]] SearchEnd runIncrementalRounds(WorkingSet& ws, const RoundHooks& hooks, bool limited) {
  // Ink within the data model (at most one group per stroke) needs no heap
  // for the search state.
  alignas(std::uint64_t) unsigned char buffer[IncrementalSearch::bytesFor(kStrokeTableSize)];
  IncrementalSearch incremental;
  // Without memory for its state the plain search still gives the answer.
  if (!incremental.attach(ws.lastGroup + 1, buffer, sizeof buffer)) return runPlainRounds(ws, hooks);

  if (limited) incremental.limitRounds(kLimitPerGroup, kLimitBase);
  if (!incremental.searchAll(ws)) return SearchEnd::goOn;
  for (;;) {
    ++ws.rounds;
    if (!hooks.observe(ws)) return SearchEnd::stopped;
    if (!resolvePairs(ws, incremental.passRecord())) return SearchEnd::outOfMemory;
    if (ws.retiredCount > ws.lastGroup) return SearchEnd::done;
    if (!incremental.update(ws)) return SearchEnd::goOn;
  }
}

}  // namespace vardelo::detail
