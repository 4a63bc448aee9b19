/* SPDX-License-Identifier: Apache-2.0 */
// What the round driver (merge_rounds.cpp) needs of each search: a way to
// run rounds with it. The driver's policy decides which runs when.
#pragma once

#include <cstddef>
#include <cstdint>

#include "merging/merge_rounds.h"

namespace vardelo::detail {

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

// The observer of the rounds, if any.
struct RoundHooks {
  RoundObserver observer = nullptr;
  void* context = nullptr;
  // False when the observer stops the rounds.
  bool observe(const WorkingSet& ws) const { return observer == nullptr || observer(ws, context); }
};

// How a stretch of rounds with one search ended: goOn hands the rest of the
// rounds to the next search.
enum class SearchEnd { done, outOfMemory, stopped, goOn };

// Rounds with the plain search to the end.
SearchEnd runPlainRounds(WorkingSet& ws, const RoundHooks& hooks);

// The rest of the rounds with the incremental search; the first of them
// searches every group afresh, whatever rounds came before. `limited`: goOn
// once a round takes many more distances than its groups' count.
SearchEnd runIncrementalRounds(WorkingSet& ws, const RoundHooks& hooks, bool limited = false);

// The rest of the rounds with the indexed search, which searches every
// group afresh first; without memory for its state, the incremental search
// goes on.
SearchEnd runIndexedRounds(WorkingSet& ws, const RoundHooks& hooks);
// Bytes the indexed search asks of the heap for its state.
std::size_t indexedSearchBytes(int groupCount);

// Rounds with the packed search while `goOnPacked(before, after)` holds
// after each (active groups before and after the round's pass); goOn when
// the boxes do not suit it or its state cannot be had. Only built with SSE2.
inline constexpr int kMaxPackedGroups = 256;
using PackedPolicy = bool (*)(int before, int after);
SearchEnd runPackedRounds(WorkingSet& ws, bool wide, PackedPolicy goOnPacked, const RoundHooks& hooks);
// Whether the processor (and the system) runs the sixteen-lane search.
bool hasWideLanes();

}  // namespace vardelo::detail
