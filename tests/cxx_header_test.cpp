// SPDX-License-Identifier: Apache-2.0
// A C++ host: SplitChar takes its result pointer by reference.
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "vardelo.h"

// Checks from C++ that a point takes 5 bytes and that SplitChar has the expected signature, then
// splits a two-stroke ink and reports success through the exit code.
static_assert(sizeof(zPOINT) == 5);
static_assert(std::is_same_v<decltype(&SplitChar), int (*)(const zPOINT*, int, int*&)>);

int main() {
  const zPOINT ink[] = {{10, 10, 0}, {20, 20, 0}, {30, 30, '@'}, {100, 10, 0}, {110, 20, 0}, {120, 30, '@'}};
  int* starts = nullptr;
  const int n = SplitChar(ink, 6, starts);
  // The null test comes first so that a missing array is never indexed.
  const bool ok = n == 2 && starts != nullptr && starts[0] == 0 && starts[1] == 3;
  std::free(starts);
  if (!ok) std::fprintf(stderr, "SplitChar returned %d\n", n);
  return ok ? 0 : 1;
}
