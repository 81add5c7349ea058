// WhenAll over started tasks.
#include "engine/when_all.h"

namespace engine {

Task<void> WhenAll(std::vector<TaskHandle> tasks) {
    // The by-value parameter lives in the coroutine frame, so this reference stays valid across
    // the co_await.
    auto all_over = [&tasks] {
        for (const auto& t : tasks)
            if (t.IsRunning()) return false;
        return true;
    };
    if (!all_over()) {
        auto wait = WaitUntil(all_over);
        co_await wait;
    }
    // The first error in vector order wins, not the earliest one thrown.
    for (const auto& t : tasks)
        if (t.Error()) std::rethrow_exception(t.Error());
}

}  // namespace engine
