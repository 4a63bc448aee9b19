// SPDX-License-Identifier: Apache-2.0
#include <algorithm>

#include "interface/pipeline.h"
#include "memory.h"

using namespace vardelo::detail;

extern "C" VARDELO_API int SplitChar(const zPOINT* points, int count, int*& starts) {
  const InkExtent ink = measureInk(points, count);
  // One entry per stroke is enough for any answer, so long lines are never
  // cut short; 1024 is the room hosts have always been given.
  const int entries = std::max(kSplitCharEntries, ink.strokeCount);
  auto* result = static_cast<int*>(allocateMemory(static_cast<std::size_t>(entries) * sizeof(int)));
  starts = result;
  if (result == nullptr) return 1;
  result[0] = 0;

  WorkingSet ws;
  SegmentOptions options;
  options.factors = processFactors();
  const Outcome outcome = segment(ws, ink, options, result, entries);
  if (outcome.singleGroup()) {
    releaseMemory(result);
    starts = nullptr;
  }
  return outcome.count;
}

extern "C" VARDELO_API int SplitChar2(const zPOINT* points, int count, int* starts) {
  WorkingSet ws;
  SegmentOptions options;
  options.factors = processFactors();
  return segment(ws, measureInk(points, count), options, starts, kSplitChar2Entries).count;
}
