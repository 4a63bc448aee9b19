/* SPDX-License-Identifier: Apache-2.0 */
// Group merging: merge rounds in which every active group finds its nearest
// active neighbour (one of the searches below) and each mutual pair is
// merged or retired by pair resolution, until every group is a block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interface/working_set.h"

namespace vardelo::detail {

// The distance of two boxes: the larger of the gaps between them on the two
// axes, negative where they overlap. Reads only the four edges.
std::int32_t boxDistance(const zBOX& a, const zBOX& b);

// The plain search: every active group scans every other one.
// Reads: groups 0 .. lastGroup (edges, active). Writes: nearest of every
// active group (the entry of an inactive one keeps its value).
void findNearestNeighbours(WorkingSet& ws);

// One pass of pair resolution over groups 0 .. lastGroup.
// REQUIRES: this round's search wrote nearest; scanBoxes hold the scan's boxes.
// Reads: nearest, scanBoxes, strokeScale. Writes: groups (box, start,
// active, member lists), blocks, blockCount, retiredCount, memberStorage.
// False when a member list cannot be had.
[[nodiscard]] bool resolvePairs(WorkingSet& ws);

// The same pass for a search that keeps its answers between rounds. It
// visits the groups through a bit set of the active ones instead of testing
// every entry of the table, and notes each group whose box or activity it
// changes, so that the search need not look for them.
struct PassRecord {
  // Bit g is set while group g is active; kept in step by the pass.
  std::uint64_t* activeBits = nullptr;
  // Bit g is set at least for every active group with no nearest or whose
  // nearest names it back: the only groups a pass can act on. Set by the
  // search before the pass, and by the pass for the groups it puts back.
  std::uint64_t* actionBits = nullptr;
  // Groups the pass absorbed into, absorbed, retired or put back, each once.
  std::int32_t* touched = nullptr;
  // Nonzero for the groups in `touched`; the reader clears it.
  std::uint8_t* touchedFlag = nullptr;
  // For a group the pass made inactive: the group that absorbed it, or -1
  // when it was retired.
  std::int32_t* absorbedBy = nullptr;
  int touchedCount = 0;
};
[[nodiscard]] bool resolvePairs(WorkingSet& ws, PassRecord& record);

// Releases every member list and the stage's storage. Reads and writes:
// groups' member lists, memberStorage. Called once the rounds are over, and
// safe to call again.
void releaseMemberLists(WorkingSet& ws);

// Bytes of a member list with room for `capacity` entries, or 0 when the
// room does not fit the 32-bit capacity field or the bytes do not fit size_t.
std::size_t memberListBytes(std::uint64_t capacity);

// How the rounds find each group's nearest neighbour. All give the same
// `nearest` entries in every round; allPairs is the plain search that the
// faster ones are checked against. `packed` searches all pairs sixteen at a
// time where the processor has AVX2, else eight (`packedNarrow` always
// eight); where the boxes do not suit it, or without SSE2, it goes on as
// `incremental`. `adaptive`, what the entry points use, picks by the policy
// in merge_rounds.cpp.
enum class MergeSearch { adaptive, indexed, incremental, packed, packedNarrow, allPairs };

// Called after each round's search and before its pass; returning false
// stops the rounds there.
using RoundObserver = bool (*)(const WorkingSet& ws, void* context);

enum class RoundsEnd { done, outOfMemory, stopped };

// The merge stage: the snapshot into scanBoxes, then rounds until every
// group is retired. Does nothing with fewer than two groups.
// REQUIRES: the point scan and the stroke scale ran.
// Reads: groups, lastGroup, strokeScale. Writes: scanBoxes, nearest,
// groups, blocks, blockCount, retiredCount, rounds, distanceEvaluations.
// The member lists stay until releaseMemberLists.
[[nodiscard]] RoundsEnd runMergeRounds(WorkingSet& ws, MergeSearch search, RoundObserver observer = nullptr,
                                       void* context = nullptr);
// The adaptive search without an observer; false when out of memory.
[[nodiscard]] inline bool runMergeRounds(WorkingSet& ws) {
  return runMergeRounds(ws, MergeSearch::adaptive) == RoundsEnd::done;
}

// Groups the packed search takes at once on this processor: 16, 8, or 0
// where it is not built.
int packedSearchLanes();

}  // namespace vardelo::detail
