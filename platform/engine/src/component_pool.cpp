// Size-class pools for components: blocks of one size are carved from 64-byte aligned chunks, so
// components of a type lie side by side and the update loop walks memory in order. Freed blocks
// are reused; chunks are kept for the life of the process.
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

#include "engine/component.h"

namespace engine {
namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxPooled = 1024;
constexpr std::size_t kClasses = kMaxPooled / kGranule;
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeBlock {
    FreeBlock* next;
};

struct Pools {
    std::mutex mutex;  // components may be built on loader threads
    FreeBlock* free[kClasses] = {};
    char* cursor[kClasses] = {};
    char* end[kClasses] = {};
    std::vector<void*> chunks;
};

Pools& GetPools() {
    static Pools* p = new Pools();  // never freed: components may outlive static destruction
    return *p;
}

std::size_t ClassOf(std::size_t size) {
    return (size + kGranule - 1) / kGranule - 1;
}

// Under AddressSanitizer the pools would hide use-after-free of components: use the heap.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;
#else
constexpr bool kPooling = true;
#endif

}  // namespace

void* Component::operator new(std::size_t size) {
    if (!kPooling || size == 0 || size > kMaxPooled) return ::operator new(size);
    const std::size_t cls = ClassOf(size);
    const std::size_t block = (cls + 1) * kGranule;
    Pools& p = GetPools();
    std::lock_guard lock(p.mutex);
    if (FreeBlock* b = p.free[cls]) {
        p.free[cls] = b->next;
        return b;
    }
    if (!p.cursor[cls] || p.cursor[cls] + block > p.end[cls]) {
        void* chunk = std::aligned_alloc(64, kChunkBytes);
        if (!chunk) throw std::bad_alloc();
        p.chunks.push_back(chunk);
        p.cursor[cls] = static_cast<char*>(chunk);
        p.end[cls] = p.cursor[cls] + kChunkBytes;
    }
    void* out = p.cursor[cls];
    p.cursor[cls] += block;
    return out;
}

void Component::operator delete(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (!kPooling || size == 0 || size > kMaxPooled) {
        ::operator delete(ptr);
        return;
    }
    Pools& p = GetPools();
    std::lock_guard lock(p.mutex);
    auto* b = static_cast<FreeBlock*>(ptr);
    const std::size_t cls = ClassOf(size);
    b->next = p.free[cls];
    p.free[cls] = b;
}

void* Component::operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
}

void Component::operator delete(void* ptr, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(ptr, align);
}

}  // namespace engine
