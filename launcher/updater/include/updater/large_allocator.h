// An allocator for the updater's big tables: blocks of 2 MiB and more are aligned to and advised
// onto large pages, which keeps the random accesses of hash lookups from missing the TLB.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace AB {

template <class T>
class LargeAllocator {
public:
    using value_type = T;
    static constexpr std::size_t kLargePage = 2u << 20;

    LargeAllocator() noexcept = default;
    template <class U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t n) {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kLargePage) return static_cast<T*>(::operator new(bytes));
        const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
        void* p = std::aligned_alloc(kLargePage, rounded);
        if (p == nullptr) throw std::bad_alloc();
        ::madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (n * sizeof(T) < kLargePage)
            ::operator delete(p);
        else
            std::free(p);
    }
    // Elements made without a value are left uninitialised (filled right after, as decompressed
    // bytes are), so that big buffers are not written twice.
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0)
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

// Bytes in a large-page buffer that is not cleared before it is filled.
using ByteBuffer = std::vector<std::uint8_t, LargeAllocator<std::uint8_t>>;

}  // namespace AB
