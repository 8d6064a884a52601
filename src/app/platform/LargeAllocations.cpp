#include "platform/LargeAllocations.h"

#include <malloc.h>

namespace {

// Blocks from this size on are mapped on their own: a growth costs a
// remapping, and a few such blocks cost little address space.
constexpr int mappedFromBytes = 1 << 20;

} // namespace

void keepLargeAllocationsMapped() {
    // A fixed threshold also stops glibc from raising it.
    mallopt(M_MMAP_THRESHOLD, mappedFromBytes);
}
