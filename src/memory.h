/* SPDX-License-Identifier: Apache-2.0 */
// Every heap allocation of the library goes through here, so that tests can
// make any one of them fail.
#pragma once

#include <cstddef>

namespace vardelo::detail {

void* allocateMemory(std::size_t bytes);
void* reallocateMemory(void* block, std::size_t bytes);
void releaseMemory(void* block);

// Test seam, not exported: when set, an allocation for which the hook returns
// true fails. Set it only while no segmentation call runs.
using AllocationFailureHook = bool (*)(std::size_t bytes);
void setAllocationFailureHook(AllocationFailureHook hook);

}  // namespace vardelo::detail
