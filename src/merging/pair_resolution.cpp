#include <algorithm>
#include <cstdlib>
#include <limits>

#include "memory.h"
#include "working_set.h"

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

bool shouldMerge(const zBOX& group, const zBOX& partner, std::int64_t s) {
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

// Makes room for `extra` more members; the list starts with room for 30.
bool reserveMembers(zBOX& group, std::uint32_t extra) {
  const std::uint64_t needed = std::uint64_t{group.memberCount} + extra;
  if (group.members != nullptr && needed <= group.memberCapacity) return true;
  std::uint64_t capacity = group.memberCapacity == 0 ? kInitialMemberCapacity : group.memberCapacity;
  while (capacity < needed) capacity *= 2;
  // Refused rather than allocated truncated, as it could be where size_t
  // has 32 bits.
  const std::size_t bytes = memberListBytes(capacity);
  if (bytes == 0) return false;
  void* grown = reallocateMemory(group.members, bytes);
  if (grown == nullptr) return false;
  group.members = static_cast<std::uint32_t*>(grown);
  group.memberCapacity = static_cast<std::uint32_t>(capacity);
  return true;
}

bool absorb(WorkingSet& ws, int i, int w) {
  zBOX& group = ws.groups[i];
  zBOX& partner = ws.groups[w];
  if (!reserveMembers(group, partner.memberCount + 1)) return false;
  group.unionWith(partner);
  if (partner.start < group.start) group.start = partner.start;
  std::copy_n(partner.members, partner.memberCount, group.members + group.memberCount);
  group.memberCount += partner.memberCount;
  group.members[group.memberCount++] = static_cast<std::uint32_t>(w);
  partner.active = 0;
  ++ws.retiredCount;
  return true;
}

bool retireAlone(WorkingSet& ws, int i) {
  // The merged box: it covers every absorbed group, holes in the run or not.
  if (!ws.appendBlock(ws.groups[i])) return false;
  ws.groups[i].active = 0;
  ++ws.retiredCount;
  return true;
}

bool retireThroughTests(WorkingSet& ws, int i) {
  // The block starts from the scan box; only absorbed groups that continue
  // the index run without a hole join it.
  if (!ws.appendBlock(ws.scanBoxes[i])) return false;
  zBOX& block = ws.blocks[ws.blockCount - 1];
  zBOX& group = ws.groups[i];
  group.active = 0;
  if (group.members != nullptr) {
    std::sort(group.members, group.members + group.memberCount);
    std::uint64_t expected = static_cast<std::uint64_t>(i) + 1;
    for (std::uint32_t k = 0; k < group.memberCount; ++k) {
      const std::uint32_t member = group.members[k];
      if (member != expected) {
        // The first group after a hole goes back into play; later ones stay out.
        ws.groups[member].active = 1;
        --ws.retiredCount;
        break;
      }
      block.unionWith(ws.scanBoxes[member]);
      expected = std::uint64_t{member} + 1;
    }
  }
  ++ws.retiredCount;
  return true;
}

}  // namespace

bool resolvePairs(WorkingSet& ws) {
  // Changes made earlier in the pass are seen later in it: an absorbed or
  // retired group is skipped, and a group put back at a higher index is
  // visited with the nearest entry of the last round it searched in.
  for (int i = 0; i <= ws.lastGroup; ++i) {
    if (ws.groups[i].active != 1) continue;
    const std::int32_t w = ws.nearest[i];
    if (w == -1) {
      if (!retireAlone(ws, i)) return false;
      continue;
    }
    if (ws.groups[w].active != 1 || ws.nearest[w] != i) continue;
    const bool ok = shouldMerge(ws.groups[i], ws.groups[w], ws.strokeScale) ? absorb(ws, i, w)
                                                                            : retireThroughTests(ws, i);
    if (!ok) return false;
  }
  return true;
}

void releaseMemberLists(WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) {
    releaseMemory(ws.groups[i].members);
    ws.groups[i].members = nullptr;
    ws.groups[i].memberCount = 0;
    ws.groups[i].memberCapacity = 0;
  }
}

}  // namespace vardelo::detail
