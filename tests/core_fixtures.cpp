// SPDX-License-Identifier: Apache-2.0
#include "core_fixtures.h"

#include <cstdlib>
#include <ostream>

#include "memory.h"

namespace vardelo::testing {

// Turns plain values into the library's points, boxes and working sets, and reads the results back
// in a form tests can compare. Some helpers build an ink and run the public calls on it; others
// fill the groups or blocks of a working set so that one pipeline step can run alone. Filling a
// working set starts with its prepare call, and the readers then go by lastGroup or blockCount.
// Coordinates and edges are narrowed to 16 bits on the way in, while start keeps its full value.
std::vector<zPOINT> inkFromStrokes(const std::vector<Stroke>& strokes) {
  std::vector<zPOINT> ink;
  for (const Stroke& stroke : strokes) {
    for (std::size_t k = 0; k < stroke.size(); ++k) {
      zPOINT point;
      point.x = static_cast<std::int16_t>(stroke[k].first);
      point.y = static_cast<std::int16_t>(stroke[k].second);
      // An empty stroke adds no point, so it leaves no end mark either.
      point.flag = k + 1 == stroke.size() ? '@' : 0;
      ink.push_back(point);
    }
  }
  return ink;
}

void appendLoosePoints(std::vector<zPOINT>& ink, const Stroke& points) {
  for (const auto& [x, y] : points) {
    zPOINT point;
    point.x = static_cast<std::int16_t>(x);
    point.y = static_cast<std::int16_t>(y);
    point.flag = 0;
    ink.push_back(point);
  }
}

// SplitChar passes back an array that the caller must free, so its entries are copied out first. A
// null result leaves the entries empty even when the count is 1, as for a single group.
BothCalls runBothCalls(const zPOINT* points, int count) {
  BothCalls result;
  int* starts = nullptr;
  result.splitCharCount = SplitChar(points, count, starts);
  result.splitCharNull = starts == nullptr;
  if (starts != nullptr) {
    result.splitCharEntries.assign(starts, starts + result.splitCharCount);
    std::free(starts);
  }
  std::vector<int> room(detail::kSplitChar2Entries + 8, kUntouched);
  result.splitChar2Count = SplitChar2(points, count, room.data());
  // The count serves as an offset into the room, so it must lie between 0 and the room's size.
  result.splitChar2Entries.assign(room.begin(), room.begin() + result.splitChar2Count);
  result.splitChar2Room = room;
  return result;
}

BothCalls runBothCalls(const std::vector<zPOINT>& ink) {
  return runBothCalls(ink.data(), static_cast<int>(ink.size()));
}

// An edge of -1 is stored as 65535, and edgesOf returns it as 65535, not -1. The active flag and
// the member list are left as they were.
void setBox(detail::zBOX& box, const Edges& edges) {
  box.left = static_cast<std::uint16_t>(edges.left);
  box.right = static_cast<std::uint16_t>(edges.right);
  box.top = static_cast<std::uint16_t>(edges.top);
  box.bottom = static_cast<std::uint16_t>(edges.bottom);
  box.start = edges.start;
}

Edges edgesOf(const detail::zBOX& box) { return Edges{box.left, box.right, box.top, box.bottom, box.start}; }

bool operator==(const Edges& a, const Edges& b) {
  return a.left == b.left && a.right == b.right && a.top == b.top && a.bottom == b.bottom &&
         a.start == b.start;
}

std::ostream& operator<<(std::ostream& os, const Edges& edges) {
  return os << "(" << edges.left << "," << edges.right << "," << edges.top << "," << edges.bottom << " start "
            << edges.start << ")";
}

void prepareGroups(detail::WorkingSet& ws, const std::vector<Edges>& boxes) {
  (void)ws.prepare(static_cast<int>(boxes.size()));
  for (std::size_t i = 0; i < boxes.size(); ++i) setBox(ws.groups[i], boxes[i]);
  // lastGroup is an inclusive index: three boxes give 2, and an empty list gives -1, which makes
  // the loops up to lastGroup run zero times.
  ws.lastGroup = static_cast<int>(boxes.size()) - 1;
}

// Scan box i mirrors group i at this moment; later changes to the group do not reach it.
void snapshotGroups(detail::WorkingSet& ws) {
  for (int i = 0; i <= ws.lastGroup; ++i) ws.scanBoxes[i].copyFrom(ws.groups[i]);
}

void prepareBlocks(detail::WorkingSet& ws, const std::vector<Edges>& boxes) {
  (void)ws.prepare(static_cast<int>(boxes.size()));
  // Blocks are appended through the working set, which keeps blockCount itself, whereas
  // prepareGroups has to set lastGroup by hand.
  for (const Edges& edges : boxes) {
    detail::zBOX box;
    setBox(box, edges);
    (void)ws.appendBlock(box);
  }
}

// An existing list would be overwritten without being released, so the group must not hold one
// yet. Even an empty list allocates the initial capacity, and memberCapacity records the room
// really allocated, not the number of members.
void giveMembers(detail::zBOX& group, const std::vector<std::uint32_t>& members) {
  const std::size_t capacity =
      members.size() < detail::kInitialMemberCapacity ? detail::kInitialMemberCapacity : members.size();
  // The working set releases member lists through the library's allocator.
  group.members = static_cast<std::uint32_t*>(detail::allocateMemory(capacity * sizeof(std::uint32_t)));
  for (std::size_t k = 0; k < members.size(); ++k) group.members[k] = members[k];
  group.memberCount = static_cast<std::uint32_t>(members.size());
  group.memberCapacity = static_cast<std::uint32_t>(capacity);
}

std::vector<std::uint32_t> membersOf(const detail::zBOX& group) {
  if (group.members == nullptr) return {};
  return std::vector<std::uint32_t>(group.members, group.members + group.memberCount);
}

std::vector<Edges> groupEdges(const detail::WorkingSet& ws) {
  std::vector<Edges> edges;
  for (int i = 0; i <= ws.lastGroup; ++i) edges.push_back(edgesOf(ws.groups[i]));
  return edges;
}

std::vector<Edges> blockEdges(const detail::WorkingSet& ws) {
  std::vector<Edges> edges;
  for (int i = 0; i < ws.blockCount; ++i) edges.push_back(edgesOf(ws.blocks[i]));
  return edges;
}

std::vector<int> activeFlags(const detail::WorkingSet& ws) {
  std::vector<int> flags;
  for (int i = 0; i <= ws.lastGroup; ++i) flags.push_back(ws.groups[i].active);
  return flags;
}

// The + 1 turns the inclusive lastGroup into an end pointer; at -1 the range is empty.
std::vector<int> nearestEntries(const detail::WorkingSet& ws) {
  return std::vector<int>(ws.nearest, ws.nearest + ws.lastGroup + 1);
}

void scanInk(detail::WorkingSet& ws, const std::vector<zPOINT>& ink) {
  // The measured stroke count sizes the working set, so prepare has to come before the scan writes
  // into it.
  const detail::InkExtent extent = detail::measureInk(ink.data(), static_cast<int>(ink.size()));
  (void)ws.prepare(extent.strokeCount);
  detail::scanPoints(ws, extent.points, extent.count);
}

}  // namespace vardelo::testing
