/* SPDX-License-Identifier: Apache-2.0 */
// Where the merge stage keeps its member lists. A call's first lists come
// from one block (30 entries for each of the first 100 groups), taken at the
// first absorption; longer lists and groups beyond get memory of their own.
// Only pair resolution fills it, and releaseMemberLists empties it.
#pragma once

#include <cstdint>

namespace vardelo::detail {

struct MemberStorage {
  std::uint32_t* firstLists = nullptr;
};

}  // namespace vardelo::detail
