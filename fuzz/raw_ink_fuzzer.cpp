// SPDX-License-Identifier: Apache-2.0
// Any bytes as ink: byte 0 is the sensitivity (signed, so clamping is
// reached too), the rest are zPOINT records exactly as a host passes them.
// One stray byte after the records turns the count negative.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ink_invariants.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  SetSplitThreshold(static_cast<signed char>(data[0]));
  const std::size_t records = (size - 1) / sizeof(zPOINT);
  const bool negative = (size - 1) % sizeof(zPOINT) == 1;

  // A buffer of exactly the records, so any read past the ink is caught.
  std::vector<zPOINT> ink(records);
  if (records > 0) std::memcpy(ink.data(), data + 1, records * sizeof(zPOINT));
  const zPOINT* points = records == 0 ? nullptr : ink.data();
  const int count = negative ? -static_cast<int>(records) : static_cast<int>(records);
  const int strokes = count > 0 ? vardelo::invariants::countStrokes(points, count) : 0;

  const std::string fault = vardelo::invariants::checkBothCalls(points, count, strokes);
  if (!fault.empty()) {
    std::fprintf(stderr, "invariant broken: %s\n", fault.c_str());
    std::abort();
  }
  return 0;
}
