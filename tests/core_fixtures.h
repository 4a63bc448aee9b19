// Small builders for inks and boxes shared by the core tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "vardelo.h"
#include "working_set.h"

namespace vardelo::testing {

using Stroke = std::vector<std::pair<int, int>>;

// Points of the strokes in order, each stroke's last point flagged '@'.
std::vector<zPOINT> inkFromStrokes(const std::vector<Stroke>& strokes);

// Both calls on the same ink, with the process-wide factors.
struct BothCalls {
  int splitCharCount = 0;
  bool splitCharNull = false;
  std::vector<int> splitCharEntries;
  int splitChar2Count = 0;
  std::vector<int> splitChar2Entries;
};
BothCalls runBothCalls(const std::vector<zPOINT>& ink);

struct Edges {
  int left, right, top, bottom;
  std::uint32_t start = 0;
};

// Sets a box's edges and start (edges stored as their low 16 bits).
void setBox(detail::zBOX& box, const Edges& edges);
Edges edgesOf(const detail::zBOX& box);
bool operator==(const Edges& a, const Edges& b);

// A working set whose groups 0.. are the given boxes, all active.
void prepareGroups(detail::WorkingSet& ws, const std::vector<Edges>& boxes);
// A working set whose blocks are the given boxes.
void prepareBlocks(detail::WorkingSet& ws, const std::vector<Edges>& boxes);

}  // namespace vardelo::testing
