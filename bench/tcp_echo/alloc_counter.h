// Heap allocation counter for the echo benchmarks; alloc_counter.cpp, linked into the program,
// replaces the global allocator to feed it.
#pragma once

#include <atomic>
#include <cstdint>

namespace echobench {

struct AllocCounts {
    std::atomic<bool> counting{false};
    std::atomic<uint64_t> receive{0};  // everything outside a send
    std::atomic<uint64_t> send{0};     // inside a SendScope
};

inline AllocCounts& Allocs() {
    static AllocCounts counts;
    return counts;
}

inline thread_local int t_sendDepth = 0;

// Allocations made while one is alive count as the send side's.
struct SendScope {
    SendScope() { ++t_sendDepth; }
    ~SendScope() { --t_sendDepth; }
    SendScope(const SendScope&) = delete;
    SendScope& operator=(const SendScope&) = delete;
};

inline void CountAllocation() {
    AllocCounts& c = Allocs();
    if (!c.counting.load(std::memory_order_relaxed)) return;
    (t_sendDepth > 0 ? c.send : c.receive).fetch_add(1, std::memory_order_relaxed);
}

// Starts counting from zero.
inline void StartCounting() {
    Allocs().receive = 0;
    Allocs().send = 0;
    Allocs().counting = true;
}

inline void StopCounting() {
    Allocs().counting = false;
}

}  // namespace echobench
