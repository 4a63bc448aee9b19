/* SPDX-License-Identifier: Apache-2.0 */
// Small builders for inks, boxes and prepared working sets shared by the
// core tests.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <utility>
#include <vector>

#include "interface/pipeline.h"
#include "vardelo.h"

namespace vardelo::testing {

using Stroke = std::vector<std::pair<int, int>>;

// Points of the strokes in order, each stroke's last point flagged '@'.
std::vector<zPOINT> inkFromStrokes(const std::vector<Stroke>& strokes);
// Appends points that end no stroke (flag 0).
void appendLoosePoints(std::vector<zPOINT>& ink, const Stroke& points);

// Both calls on the same ink, with the process-wide factors. SplitChar2 gets
// a room larger than 20 filled with kUntouched, so writes past its count show.
inline constexpr int kUntouched = -7;
struct BothCalls {
  int splitCharCount = 0;
  bool splitCharNull = false;
  std::vector<int> splitCharEntries;
  int splitChar2Count = 0;
  std::vector<int> splitChar2Entries;
  std::vector<int> splitChar2Room;  // the whole room after the call
  friend bool operator==(const BothCalls&, const BothCalls&) = default;
};
BothCalls runBothCalls(const zPOINT* points, int count);
BothCalls runBothCalls(const std::vector<zPOINT>& ink);

// Sets the process-wide sensitivity for one test and puts the default back.
class ScopedThreshold {
 public:
  explicit ScopedThreshold(int threshold) { SetSplitThreshold(threshold); }
  ~ScopedThreshold() { SetSplitThreshold(50); }
  ScopedThreshold(const ScopedThreshold&) = delete;
  ScopedThreshold& operator=(const ScopedThreshold&) = delete;
};

struct Edges {
  int left, right, top, bottom;
  std::uint32_t start = 0;
};
bool operator==(const Edges& a, const Edges& b);
std::ostream& operator<<(std::ostream& os, const Edges& edges);

// Sets a box's edges and start (edges stored as their low 16 bits).
void setBox(detail::zBOX& box, const Edges& edges);
Edges edgesOf(const detail::zBOX& box);

// A working set whose groups 0.. are the given boxes, all active.
void prepareGroups(detail::WorkingSet& ws, const std::vector<Edges>& boxes);
// Copies the groups into the scan boxes, as the first merge round does.
void snapshotGroups(detail::WorkingSet& ws);
// A working set whose blocks are the given boxes.
void prepareBlocks(detail::WorkingSet& ws, const std::vector<Edges>& boxes);
// Gives a group a member list as if it had absorbed these groups.
void giveMembers(detail::zBOX& group, const std::vector<std::uint32_t>& members);
std::vector<std::uint32_t> membersOf(const detail::zBOX& group);

std::vector<Edges> groupEdges(const detail::WorkingSet& ws);
std::vector<Edges> blockEdges(const detail::WorkingSet& ws);
std::vector<int> activeFlags(const detail::WorkingSet& ws);
std::vector<int> nearestEntries(const detail::WorkingSet& ws);

// Prepares a working set for the ink and runs the point scan on it, the way
// a segmentation call does (trailing points are cut by measureInk).
void scanInk(detail::WorkingSet& ws, const std::vector<zPOINT>& ink);

}  // namespace vardelo::testing
