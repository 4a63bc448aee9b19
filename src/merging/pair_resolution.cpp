// SPDX-License-Identifier: Apache-2.0
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <limits>

#include "memory.h"
#include "merging/merge_rounds.h"

namespace vardelo::detail {

namespace {

std::int64_t extent(const zBOX& box) {
  const std::int32_t w = box.width();
  const std::int32_t h = box.height();
  return w > h ? w : h;
}

// The width-to-height quotient is below 1.0 or undefined (0/0); equal sides
// give exactly 1.0 and a flat box an infinite quotient, neither upright.
bool isUpright(const zBOX& box) {
  const std::int32_t w = std::abs(box.width());
  const std::int32_t h = std::abs(box.height());
  return w < h || (w == 0 && h == 0);
}

// Inlined: it runs for every mutual pair of every pass.
[[gnu::always_inline]] inline bool shouldMerge(const zBOX& group, const zBOX& partner, std::int64_t s) {
  zBOX pairBox;
  pairBox.copyFrom(group);
  pairBox.unionWith(partner);
  const bool upright = isUpright(pairBox);

  const std::int64_t dx =
      (std::int64_t{group.left} + group.right) - (std::int64_t{partner.left} + partner.right);
  const std::int64_t dy =
      (std::int64_t{group.top} + group.bottom) - (std::int64_t{partner.top} + partner.bottom);
  if (std::llabs(dx) < 2 * s && std::llabs(dy) < 2 * s && upright) return true;
  if (extent(group) < s / 4) return true;
  if (extent(partner) < s / 4) return true;
  const std::int32_t gapX =
      std::int32_t{std::max(group.left, partner.left)} - std::min(group.right, partner.right);
  if (gapX >= s / 5) return false;
  const std::int32_t gapY =
      std::int32_t{std::max(group.top, partner.top)} - std::min(group.bottom, partner.bottom);
  if (gapY >= s / 5) return false;
  return upright;
}

}  // namespace

std::size_t memberListBytes(std::uint64_t capacity) {
  if (capacity > std::numeric_limits<std::uint32_t>::max()) return 0;
  if (capacity > std::numeric_limits<std::size_t>::max() / sizeof(std::uint32_t)) return 0;
  return static_cast<std::size_t>(capacity) * sizeof(std::uint32_t);
}

namespace {

// The block of first lists covers the groups of ink within the data model;
// groups beyond get lists of their own, so that long ink never takes one
// large block that would come fresh from the system on every call.
constexpr int kSlabGroups = kStrokeTableSize;

int slabGroups(const WorkingSet& ws) {
  return ws.lastGroup + 1 < kSlabGroups ? ws.lastGroup + 1 : kSlabGroups;
}

// The first list of group i, with room for 30, in the call's block of first
// lists; null if the block does not cover it.
std::uint32_t* firstListOf(const WorkingSet& ws, int i) {
  if (ws.memberStorage.firstLists == nullptr || i >= kSlabGroups) return nullptr;
  return ws.memberStorage.firstLists + static_cast<std::size_t>(i) * kInitialMemberCapacity;
}

// Gives group i room for `needed` members when its list has less (or none).
// Its list starts with room for 30 in the block of first lists, which the
// call takes from the heap at its first absorption: one allocation instead
// of one per absorbing group. A list that outgrows that room moves to memory
// of its own.
[[gnu::noinline]] bool growMembers(WorkingSet& ws, int i, std::uint64_t needed) {
  zBOX& group = ws.groups[i];
  if (group.members == nullptr && needed <= kInitialMemberCapacity && i < kSlabGroups) {
    if (ws.memberStorage.firstLists == nullptr) {
      const std::size_t bytes = memberListBytes(std::uint64_t(slabGroups(ws)) * kInitialMemberCapacity);
      ws.memberStorage.firstLists = static_cast<std::uint32_t*>(allocateMemory(bytes));
      if (ws.memberStorage.firstLists == nullptr) return false;
    }
    group.members = firstListOf(ws, i);
    group.memberCapacity = kInitialMemberCapacity;
    return true;
  }
  std::uint64_t capacity = group.memberCapacity == 0 ? kInitialMemberCapacity : group.memberCapacity;
  while (capacity < needed) capacity *= 2;
  // Refused rather than allocated truncated, as it could be where size_t
  // has 32 bits.
  const std::size_t bytes = memberListBytes(capacity);
  if (bytes == 0) return false;
  void* grown = nullptr;
  if (group.members != nullptr && group.members == firstListOf(ws, i)) {
    grown = allocateMemory(bytes);
    if (grown != nullptr) std::copy_n(group.members, group.memberCount, static_cast<std::uint32_t*>(grown));
  } else {
    grown = reallocateMemory(group.members, bytes);
  }
  if (grown == nullptr) return false;
  group.members = static_cast<std::uint32_t*>(grown);
  group.memberCapacity = static_cast<std::uint32_t>(capacity);
  return true;
}

// What a pass tells about its changes. The plain pass walks the table and
// needs to be told nothing.
struct TableWalk {
  const WorkingSet& ws;
  int first() const { return next(-1); }
  int next(int i) const {
    for (++i; i <= ws.lastGroup; ++i) {
      if (ws.groups[i].active == 1) return i;
    }
    return i;
  }
  bool isActive(int g) const { return ws.groups[g].active == 1; }
  void activated(int) {}
  void retired(int) {}
  void absorbed(int, int) {}
  void leftAlone(int) {}
};

// Walks the active groups the pass can act on, reading the words again at
// every step so that a group put back later in the table is still visited
// in this pass. Every other active group would only be looked at and left.
struct RecordedWalk {
  const WorkingSet& ws;
  PassRecord& record;
  int first() const { return next(-1); }
  int next(int i) const {
    const int end = ws.lastGroup + 1;
    const int from = i + 1;
    if (from >= end) return end;
    std::size_t word = static_cast<std::size_t>(from) >> 6;
    std::uint64_t bits =
        record.actionBits[word] & record.activeBits[word] & (~std::uint64_t{0} << (from & 63));
    const std::size_t words = (static_cast<std::size_t>(end) + 63) >> 6;
    while (bits == 0) {
      if (++word == words) return end;
      bits = record.actionBits[word] & record.activeBits[word];
    }
    const int g = static_cast<int>(word * 64) + std::countr_zero(bits);
    return g < end ? g : end;
  }
  bool isActive(int g) const { return (record.activeBits[g >> 6] >> (g & 63) & 1) != 0; }
  void note(int g) {
    if (record.touchedFlag[g] != 0) return;
    record.touchedFlag[g] = 1;
    record.touched[record.touchedCount++] = g;
  }
  void activated(int g) {
    const std::uint64_t bit = std::uint64_t{1} << (g & 63);
    record.activeBits[g >> 6] |= bit;
    // It acts with the nearest of the last round it searched in.
    const std::int32_t w = ws.nearest[g];
    if (w == -1 || (w >= 0 && w <= ws.lastGroup && ws.nearest[w] == g)) record.actionBits[g >> 6] |= bit;
    note(g);
  }
  void deactivated(int g) {
    record.activeBits[g >> 6] &= ~(std::uint64_t{1} << (g & 63));
    note(g);
  }
  void retired(int g) {
    deactivated(g);
    record.absorbedBy[g] = -1;
  }
  void absorbed(int w, int into) {
    deactivated(w);
    record.absorbedBy[w] = into;
    note(into);
  }
  // w named a group that retired beside it: with its nearest gone it can do
  // nothing more in this pass, so the walk need not stop at it.
  void leftAlone(int w) { record.actionBits[w >> 6] &= ~(std::uint64_t{1} << (w & 63)); }
};

// Makes room for `extra` more members of group i; most absorptions find it.
bool reserveMembers(WorkingSet& ws, int i, std::uint32_t extra) {
  const zBOX& group = ws.groups[i];
  const std::uint64_t needed = std::uint64_t{group.memberCount} + extra;
  if (group.members != nullptr && needed <= group.memberCapacity) return true;
  return growMembers(ws, i, needed);
}

template <typename Walk>
bool absorb(WorkingSet& ws, int i, int w, Walk& walk) {
  zBOX& group = ws.groups[i];
  zBOX& partner = ws.groups[w];
  if (!reserveMembers(ws, i, partner.memberCount + 1)) return false;
  group.unionWith(partner);
  if (partner.start < group.start) group.start = partner.start;
  std::copy_n(partner.members, partner.memberCount, group.members + group.memberCount);
  group.memberCount += partner.memberCount;
  group.members[group.memberCount++] = static_cast<std::uint32_t>(w);
  partner.active = 0;
  ++ws.retiredCount;
  walk.absorbed(w, i);
  return true;
}

template <typename Walk>
bool retireAlone(WorkingSet& ws, int i, Walk& walk) {
  // The merged box: it covers every absorbed group, holes in the run or not.
  if (!ws.appendBlock(ws.groups[i])) return false;
  ws.groups[i].active = 0;
  ++ws.retiredCount;
  walk.retired(i);
  return true;
}

template <typename Walk>
bool retireThroughTests(WorkingSet& ws, int i, Walk& walk) {
  // The block starts from the scan box; only absorbed groups that continue
  // the index run without a hole join it.
  if (!ws.appendBlock(ws.scanBoxes[i])) return false;
  zBOX& block = ws.blocks[ws.blockCount - 1];
  zBOX& group = ws.groups[i];
  group.active = 0;
  walk.retired(i);
  if (group.members != nullptr) {
    std::sort(group.members, group.members + group.memberCount);
    std::uint64_t expected = static_cast<std::uint64_t>(i) + 1;
    for (std::uint32_t k = 0; k < group.memberCount; ++k) {
      const std::uint32_t member = group.members[k];
      if (member != expected) {
        // The first group after a hole goes back into play; later ones stay out.
        ws.groups[member].active = 1;
        --ws.retiredCount;
        walk.activated(static_cast<int>(member));
        break;
      }
      block.unionWith(ws.scanBoxes[member]);
      expected = std::uint64_t{member} + 1;
    }
  }
  ++ws.retiredCount;
  return true;
}

template <typename Walk>
bool resolvePass(WorkingSet& ws, Walk& walk) {
  // Changes made earlier in the pass are seen later in it: an absorbed or
  // retired group is skipped, and a group put back at a higher index is
  // visited with the nearest entry of the last round it searched in.
  for (int i = walk.first(); i <= ws.lastGroup; i = walk.next(i)) {
    const std::int32_t w = ws.nearest[i];
    if (w == -1) {
      if (!retireAlone(ws, i, walk)) return false;
      continue;
    }
    if (ws.nearest[w] != i || !walk.isActive(w)) continue;
    if (shouldMerge(ws.groups[i], ws.groups[w], ws.strokeScale)) {
      if (!absorb(ws, i, w, walk)) return false;
      continue;
    }
    if (!retireThroughTests(ws, i, walk)) return false;
    walk.leftAlone(w);
  }
  return true;
}

}  // namespace

bool resolvePairs(WorkingSet& ws) {
  TableWalk walk{ws};
  return resolvePass(ws, walk);
}

bool resolvePairs(WorkingSet& ws, PassRecord& record) {
  RecordedWalk walk{ws, record};
  return resolvePass(ws, walk);
}

void releaseMemberLists(WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) {
    zBOX& group = ws.groups[i];
    if (group.members != nullptr && group.members != firstListOf(ws, i)) releaseMemory(group.members);
    group.members = nullptr;
    group.memberCount = 0;
    group.memberCapacity = 0;
  }
  releaseMemory(ws.memberStorage.firstLists);
  ws.memberStorage.firstLists = nullptr;
}

}  // namespace vardelo::detail
