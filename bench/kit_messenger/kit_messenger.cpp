// Messenger benchmark: Send over 1,000 keys of 4 listeners each, beside calling the same 4
// callbacks of each key directly. Prints RESULT lines; the last is the ratio.
#include <kit/event_messager.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Drell::MiniGameBase::EventMessager;
using Drell::MiniGameBase::OnEvent;

// The inner index below is key * kListeners + l, so the flat arrays hold 4,000 entries and key 2
// with listener 3 lands at slot 11.
constexpr int kKeys = 1000;
constexpr int kListeners = 4;
constexpr int kPasses = 1000;
constexpr int kRounds = 5;

struct Counter {
    long hits = 0;
    // The conditional binds looser than the &, so an odd key adds 1 and an even key adds 2. The
    // final check relies on these weights.
    void On(int32_t key, const std::any&) { hits += key & 1 ? 1 : 2; }
};

using Clock = std::chrono::steady_clock;

}  // namespace

int main() {
    // Sized in full before binding, because each delegate keeps the address of an element and a
    // later growth would move them.
    std::vector<Counter> counters(kKeys * kListeners);
    std::vector<OnEvent> direct;
    direct.reserve(counters.size());
    auto& messenger = EventMessager::Instance();
    for (int key = 0; key < kKeys; ++key)
        for (int l = 0; l < kListeners; ++l) {
            OnEvent fn =
                OnEvent::Bind(&counters[static_cast<size_t>(key * kListeners + l)], &Counter::On);
            // The same delegate goes into both paths, so the two timed loops end in the same calls
            // on the same counters.
            direct.push_back(fn);
            messenger.Register(key, fn);
        }
    const std::any param;

    double best_send = 1e30, best_direct = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        auto t0 = Clock::now();
        for (int pass = 0; pass < kPasses; ++pass)
            for (int key = 0; key < kKeys; ++key) messenger.Send(key, param);
        auto t1 = Clock::now();
        for (int pass = 0; pass < kPasses; ++pass)
            for (int key = 0; key < kKeys; ++key)
                for (int l = 0; l < kListeners; ++l)
                    direct[static_cast<size_t>(key * kListeners + l)](key, param);
        auto t2 = Clock::now();
        // One million keys per round divide both times, so the direct figure covers four calls and
        // not one.
        double sends = double(kPasses) * kKeys;
        best_send =
            std::min(best_send, std::chrono::duration<double, std::nano>(t1 - t0).count() / sends);
        best_direct = std::min(best_direct,
                               std::chrono::duration<double, std::nano>(t2 - t1).count() / sends);
    }
    // Key 0 is even, so each call adds 2. Two loops of 1,000 passes over 5 rounds give 2 * 2 *
    // 1000 * 5 = 20,000. Only the first counter is checked.
    if (counters[0].hits != 2L * 2 * kPasses * kRounds) {
        std::fprintf(stderr, "kit_messenger: a listener missed a send\n");
        return 1;
    }
    std::printf("RESULT keys %d\n", kKeys);
    std::printf("RESULT listeners_per_key %d\n", kListeners);
    std::printf("RESULT direct_ns_per_key %.3f\n", best_direct);
    std::printf("RESULT send_ns_per_key %.3f\n", best_send);
    std::printf("RESULT ratio_send_vs_direct %.3f\n", best_send / best_direct);
    return 0;
}
