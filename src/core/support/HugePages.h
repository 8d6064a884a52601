#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>

namespace HugePages {

// A hint only: fresh memory of several megabytes is faulted in by large pages
// where the system has them, since touching it page by page costs more than
// filling it.
inline void advise(const void* buffer, std::size_t size) {
    constexpr std::uintptr_t page = 4096;
    if (size < (std::size_t(2) << 20))
        return;
    const std::uintptr_t from = (std::uintptr_t(buffer) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (std::uintptr_t(buffer) + size) & ~(page - 1);
    if (to > from)
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

} // namespace HugePages
