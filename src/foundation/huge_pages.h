#pragma once

#include <cstddef>
#include <memory>
#include <new>

namespace vd {

// Each first write to a small page of fresh memory costs a fault, and a fault is dear in a
// virtual machine: a buffer of many megabytes filled once (a listing, a record) costs thousands
// of them. Backed by huge pages it costs a handful. All of this is advice: where the kernel has
// no huge pages to give, memory behaves as ever.

constexpr size_t hugePageSize = size_t{2} << 20;

// Asks for huge pages behind the whole huge pages inside a buffer not yet written.
void PreferHugePages(const void* data, size_t bytes);

// Memory in whole huge pages, aligned to them and advised as above; release with
// ReleaseHugePages. Throws std::bad_alloc.
void* AllocateHugePages(size_t bytes);
void ReleaseHugePages(void* data);

// An allocator for containers that may grow large: a request of a huge page or more is served by
// AllocateHugePages, smaller ones as usual.
template <typename T> struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <typename U> HugePageAllocator(const HugePageAllocator<U>&) {}

    T* allocate(size_t n) {
        if (n * sizeof(T) >= hugePageSize)
            return static_cast<T*>(AllocateHugePages(n * sizeof(T)));
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) >= hugePageSize)
            ReleaseHugePages(p);
        else
            std::allocator<T>().deallocate(p, n);
    }
    template <typename U> bool operator==(const HugePageAllocator<U>&) const { return true; }
};

} // namespace vd
