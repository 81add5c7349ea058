// The test binary's global allocator, noting large allocations for LargeAllocs().
#include "large_alloc_counter.h"

#include <cstdlib>
#include <new>

namespace testutil {

// A function-local static is ready at its first use, even when operator new runs during static
// initialisation.
LargeAllocCounter& LargeAllocs() {
    static LargeAllocCounter counter;
    return counter;
}

}  // namespace testutil

void* operator new(std::size_t n) {
    testutil::LargeAllocs().Note(n);
    // malloc(0) may return null, which would look like a failure, so an empty request takes one
    // byte.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
