#include "core_fixtures.h"

#include <cstdlib>
#include <ostream>

namespace vardelo::testing {

std::vector<zPOINT> inkFromStrokes(const std::vector<Stroke>& strokes) {
  std::vector<zPOINT> ink;
  for (const Stroke& stroke : strokes) {
    for (std::size_t k = 0; k < stroke.size(); ++k) {
      zPOINT point;
      point.x = static_cast<std::int16_t>(stroke[k].first);
      point.y = static_cast<std::int16_t>(stroke[k].second);
      point.flag = k + 1 == stroke.size() ? '@' : 0;
      ink.push_back(point);
    }
  }
  return ink;
}

BothCalls runBothCalls(const std::vector<zPOINT>& ink) {
  BothCalls result;
  int* starts = nullptr;
  result.splitCharCount = SplitChar(ink.data(), static_cast<int>(ink.size()), starts);
  result.splitCharNull = starts == nullptr;
  if (starts != nullptr) {
    result.splitCharEntries.assign(starts, starts + result.splitCharCount);
    std::free(starts);
  }
  std::vector<int> room(detail::kSplitChar2Entries + 8, -7);
  result.splitChar2Count = SplitChar2(ink.data(), static_cast<int>(ink.size()), room.data());
  result.splitChar2Entries.assign(room.begin(), room.begin() + result.splitChar2Count);
  return result;
}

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

void prepareGroups(detail::WorkingSet& ws, const std::vector<Edges>& boxes) {
  (void)ws.prepare(static_cast<int>(boxes.size()));
  for (std::size_t i = 0; i < boxes.size(); ++i) setBox(ws.groups[i], boxes[i]);
  ws.lastGroup = static_cast<int>(boxes.size()) - 1;
}

void prepareBlocks(detail::WorkingSet& ws, const std::vector<Edges>& boxes) {
  (void)ws.prepare(static_cast<int>(boxes.size()));
  for (const Edges& edges : boxes) {
    detail::zBOX box;
    setBox(box, edges);
    (void)ws.appendBlock(box);
  }
}

}  // namespace vardelo::testing
