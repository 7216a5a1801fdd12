/*
 * Fits buffers to whole 2 MiB pages and asks the kernel to back those with huge pages.
 */
#include "huge_pages.h"

#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

namespace vd {

void PreferHugePages(const void* data, size_t bytes) {
    const uintptr_t start = reinterpret_cast<uintptr_t>(data);
    // The start rounds up and the end down, so a 3 MiB buffer starting at 1 MiB is advised from 2
    // to 4 MiB.
    const uintptr_t begin = (start + hugePageSize - 1) & ~(hugePageSize - 1);
    const uintptr_t end = (start + bytes) & ~(hugePageSize - 1);
    if (end > begin)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

void* AllocateHugePages(size_t bytes) {
    const size_t rounded = (bytes + hugePageSize - 1) & ~(hugePageSize - 1);
    void* data = std::aligned_alloc(hugePageSize, rounded);
    if (!data)
        throw std::bad_alloc();
    PreferHugePages(data, rounded);
    return data;
}

void ReleaseHugePages(void* data) {
    std::free(data);
}

} // namespace vd
