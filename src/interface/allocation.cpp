// SPDX-License-Identifier: Apache-2.0
#include <cstdlib>

#include "memory.h"

namespace vardelo::detail {
namespace {
// Read and written without a lock; while null, every request goes straight to the C heap.
AllocationFailureHook failureHook = nullptr;
}

void* allocateMemory(std::size_t bytes) {
  if (failureHook != nullptr && failureHook(bytes)) return nullptr;
  return std::malloc(bytes);
}

void* reallocateMemory(void* block, std::size_t bytes) {
  // As when realloc fails, a refusal leaves the old block valid and still the caller's to release.
  if (failureHook != nullptr && failureHook(bytes)) return nullptr;
  return std::realloc(block, bytes);
}

void releaseMemory(void* block) { std::free(block); }

void setAllocationFailureHook(AllocationFailureHook hook) { failureHook = hook; }

}  // namespace vardelo::detail
