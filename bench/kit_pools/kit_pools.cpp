// Pool benchmark: ObjectPool Acquire/Release of TimeItem in batches of 64, beside new/delete of
// the same item. Prints RESULT lines; the last is the ratio.
#include <kit/object_pool.h>
#include <kit/time_item.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using Drell::MiniGameBase::ObjectPool;
using Drell::MiniGameBase::TimeItem;

constexpr int kBatch = 64;
constexpr int kBatches = 100000;
constexpr int kRounds = 5;

using Clock = std::chrono::steady_clock;

// Keeps the compiler from dropping the work.
void Touch(TimeItem* const* items) {
    // The empty assembly takes the array's address and declares memory clobbered, so the compiler
    // must assume the items are read there and cannot cancel an allocation against its release.
    asm volatile("" : : "r"(items) : "memory");
}

}  // namespace

int main() {
    TimeItem* items[kBatch];
    double best_pool = 1e30, best_new = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int b = 0; b < kBatches; ++b) {
            // The whole batch is acquired before anything is released, so 64 items are live at
            // once and one item cannot simply be handed back and forth.
            for (auto& item : items) item = ObjectPool<>::Acquire<TimeItem>();
            Touch(items);
            for (auto* item : items) ObjectPool<>::Release(item);
        }
        auto t1 = Clock::now();
        for (int b = 0; b < kBatches; ++b) {
            for (auto& item : items) item = new TimeItem();
            Touch(items);
            for (auto* item : items) delete item;
        }
        auto t2 = Clock::now();
        // 100,000 batches of 64 make 6,400,000 items per round, and the time per item covers both
        // getting it and giving it back.
        double ops = double(kBatches) * kBatch;
        // Keeping the lowest of the five rounds drops those slowed by a cold start or by other
        // work on the machine.
        best_pool =
            std::min(best_pool, std::chrono::duration<double, std::nano>(t1 - t0).count() / ops);
        best_new =
            std::min(best_new, std::chrono::duration<double, std::nano>(t2 - t1).count() / ops);
    }
    std::printf("RESULT batch %d\n", kBatch);
    std::printf("RESULT new_delete_ns_per_item %.3f\n", best_new);
    std::printf("RESULT pool_ns_per_item %.3f\n", best_pool);
    std::printf("RESULT ratio_pool_vs_new_delete %.3f\n", best_pool / best_new);
    return 0;
}
