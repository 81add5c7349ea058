// Counts allocations of 1 MiB or more made through operator new by the test binary.
#pragma once

#include <atomic>
#include <cstddef>

namespace testutil {

class LargeAllocCounter {
public:
    void Start() {
        count_ = 0;
        counting_ = true;
    }
    // Stops counting and answers the count.
    int Stop() {
        counting_ = false;
        return count_.load();
    }
    void Note(std::size_t size) {
        if (size >= (1u << 20) && counting_.load(std::memory_order_relaxed)) ++count_;
    }

private:
    std::atomic<bool> counting_{false};
    std::atomic<int> count_{0};
};

LargeAllocCounter& LargeAllocs();

}  // namespace testutil
