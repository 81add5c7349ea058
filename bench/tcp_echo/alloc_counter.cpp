// The benchmark program's global allocator: every allocation is counted while counting is on.
#include "alloc_counter.h"

#include <cstdlib>
#include <new>

namespace {

// Routes the program's heap requests through CountAllocation and then malloc, with the throwing
// forms of new sharing one helper and the delete forms all ending in free.
void* CountedAlloc(std::size_t n) {
    echobench::CountAllocation();
    // Asks for one byte when n is 0, since malloc(0) may return null, which would pass for
    // failure.
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) {
    return CountedAlloc(n);
}
void* operator new[](std::size_t n) {
    return CountedAlloc(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    echobench::CountAllocation();
    return std::malloc(n ? n : 1);
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    echobench::CountAllocation();
    return std::malloc(n ? n : 1);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
