// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>

#include "memory.h"
#include "merging/searches.h"

#if defined(__SSE2__)

namespace vardelo::detail {

namespace {

// Eight or sixteen 16-bit lanes, as SSE2 and AVX2 hold them. Code that
// searches sixteen at once is compiled for AVX2 and runs only where the
// processor has it. Aligned to 16 bytes only, so that no stack needs more
// (64-bit Windows does not realign its stack beyond that).
template <int kLanes>
struct LaneVector;
template <>
struct LaneVector<8> {
  using type = std::int16_t __attribute__((vector_size(16), aligned(16)));
};
template <>
struct LaneVector<16> {
  using type = std::int16_t __attribute__((vector_size(32), aligned(16)));
};
using WideLanes = LaneVector<16>::type;

alignas(16) constexpr std::int16_t kLaneNumbers[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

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
  // Each edge in all lanes of a vector; the eight-lane search reads the
  // first half.
  void setCandidate(std::int32_t g, std::int16_t left, std::int16_t right, std::int16_t top,
                    std::int16_t bottom) {
    WideLanes* const candidate = candidates_[g];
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

  // The places from `first` search at once, one lane each, with the
  // candidates in order of place: a strictly nearer candidate replaces a
  // lane's answer, so each lane ends with the first of its nearest, and a
  // lane that finds none nearer than the bound keeps -1. Written once for
  // both widths; the sixteen-lane copy is compiled for AVX2.
  template <int kLanes>
  [[gnu::always_inline]] inline void searchLanes(int first) {
    using Lanes = typename LaneVector<kLanes>::type;
    const Lanes self[4] = {
        *reinterpret_cast<const Lanes*>(left_ + first), *reinterpret_cast<const Lanes*>(right_ + first),
        *reinterpret_cast<const Lanes*>(top_ + first), *reinterpret_cast<const Lanes*>(bottom_ + first)};
    Lanes best = Lanes{} + kCoordinateBound;
    Lanes bestPlace = Lanes{} - 1;
    Lanes candidatePlace = Lanes{};
    const Lanes none = Lanes{} + kNone;
    const int end = count_;
    const int ownEnd = first + kLanes < end ? first + kLanes : end;
    for (int c = 0; c < first; ++c)
      offer(self, candidates_[group_[c]], none, best, bestPlace, candidatePlace);
    // Among the searchers themselves a searcher's own lane is raised out of
    // reach of its own box.
    const Lanes lane = *reinterpret_cast<const Lanes*>(kLaneNumbers);
    const Lanes reach = Lanes{} + kReach;
    Lanes ownLane = Lanes{};
    for (int c = first; c < ownEnd; ++c) {
      const Lanes raise = lane == ownLane ? reach : none;
      offer(self, candidates_[group_[c]], raise, best, bestPlace, candidatePlace);
      ownLane += 1;
    }
    for (int c = ownEnd; c < end; ++c)
      offer(self, candidates_[group_[c]], none, best, bestPlace, candidatePlace);
    *reinterpret_cast<Lanes*>(nearestPlace_ + first) = bestPlace;
  }

  // One candidate for every lane: its distance to each, raised lane by lane
  // to `raise`, replaces a lane's best when strictly smaller.
  template <typename Lanes>
  [[gnu::always_inline]] static inline void offer(const Lanes (&self)[4], const WideLanes* box,
                                                  const Lanes& raise, Lanes& best, Lanes& bestPlace,
                                                  Lanes& candidatePlace) {
    const auto& left = *reinterpret_cast<const Lanes*>(&box[0]);
    const auto& right = *reinterpret_cast<const Lanes*>(&box[1]);
    const auto& top = *reinterpret_cast<const Lanes*>(&box[2]);
    const auto& bottom = *reinterpret_cast<const Lanes*>(&box[3]);
    const Lanes maxLeft = self[0] > left ? self[0] : left;
    const Lanes minRight = self[1] < right ? self[1] : right;
    const Lanes maxTop = self[2] > top ? self[2] : top;
    const Lanes minBottom = self[3] < bottom ? self[3] : bottom;
    const Lanes h = maxLeft - minRight;
    const Lanes v = maxTop - minBottom;
    Lanes d = h > v ? h : v;
    d = d > raise ? d : raise;
    const Lanes nearer = d < best;
    best = best < d ? best : d;
    bestPlace = nearer ? candidatePlace : bestPlace;
    candidatePlace += 1;
  }

  void searchEight(int first) { searchLanes<kNarrowLanes>(first); }
  [[gnu::target("avx2")]] void searchSixteen(int first) { searchLanes<kWideLanes>(first); }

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

// The packed state lives on the stack for ink within the data model (at
// most 100 groups); beyond that, up to kMaxPackedGroups, it comes from the heap.
constexpr int kMaxStackGroups = 128;

template <int kMaxGroups>
SearchEnd runRounds(PackedSearch<kMaxGroups>& packed, WorkingSet& ws, PackedPolicy goOnPacked,
                    const RoundHooks& hooks) {
  if (!packed.pack(ws)) return SearchEnd::goOn;
  for (;;) {
    ++ws.rounds;
    packed.search(ws);
    if (!hooks.observe(ws)) return SearchEnd::stopped;
    if (!resolvePairs(ws, packed.passRecord())) return SearchEnd::outOfMemory;
    if (ws.retiredCount > ws.lastGroup) return SearchEnd::done;
    const int before = packed.count();
    packed.repack(ws);
    if (!goOnPacked(before, packed.count())) return SearchEnd::goOn;
  }
}

// Out of line, so that the packed state and the incremental search's are
// never on the stack at once.
[[gnu::noinline]] SearchEnd runOnStack(WorkingSet& ws, bool wide, PackedPolicy goOnPacked,
                                       const RoundHooks& hooks) {
  PackedSearch<kMaxStackGroups> packed(wide);
  return runRounds(packed, ws, goOnPacked, hooks);
}

// Without the memory the rounds go on with the next search.
SearchEnd runOnHeap(WorkingSet& ws, bool wide, PackedPolicy goOnPacked, const RoundHooks& hooks) {
  using Search = PackedSearch<kMaxPackedGroups>;
  // Room to align the state to 16 bytes, which not every malloc gives.
  void* const memory = allocateMemory(sizeof(Search) + alignof(Search));
  if (memory == nullptr) return SearchEnd::goOn;
  const auto address = reinterpret_cast<std::uintptr_t>(memory);
  const std::uintptr_t aligned = (address + alignof(Search) - 1) & ~std::uintptr_t{alignof(Search) - 1};
  auto* const packed = new (reinterpret_cast<void*>(aligned)) Search(wide);
  const SearchEnd end = runRounds(*packed, ws, goOnPacked, hooks);
  packed->~Search();
  releaseMemory(memory);
  return end;
}

}  // namespace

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

SearchEnd runPackedRounds(WorkingSet& ws, bool wide, PackedPolicy goOnPacked, const RoundHooks& hooks) {
  const int groups = ws.lastGroup + 1;
  if (groups <= kMaxStackGroups) return runOnStack(ws, wide, goOnPacked, hooks);
  if (groups <= kMaxPackedGroups) return runOnHeap(ws, wide, goOnPacked, hooks);
  return SearchEnd::goOn;
}

}  // namespace vardelo::detail

#endif  // __SSE2__
