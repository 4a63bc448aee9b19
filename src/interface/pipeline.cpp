#include "working_set.h"

namespace vardelo::detail {

Outcome segment(WorkingSet& ws, const InkExtent& ink, const TuningFactors& factors, int* starts,
                int capacity) {
  // Out of memory for tables of ink beyond the data model: one character.
  if (!ws.prepare(ink.strokeCount)) {
    starts[0] = 0;
    return Outcome{1, false, true};
  }
  scanPoints(ws, ink.points, ink.count);
  computeStrokeScale(ws);
  starts[0] = 0;
  ws.blockCount = 0;
  if (ws.lastGroup == 0) return Outcome{1, true};

  const bool merged = runMergeRounds(ws);
  releaseMemberLists(ws);
  if (!merged) return Outcome{1, false, true};

  orderBlocks(ws);
  measureBlocks(ws);
  return Outcome{splitCharacters(ws, factors, starts, capacity), false};
}

}  // namespace vardelo::detail
