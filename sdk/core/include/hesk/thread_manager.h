// ThreadManager: the SDK's main-thread queue, filled from any thread and emptied by Update once
// per frame on the main thread.
#pragma once

#include <functional>

namespace Hesk {

class ThreadManager {
public:
    ThreadManager() = default;

    // Appends the action (an empty one is skipped when its turn comes). Thread-safe.
    static void RunInMainThread(std::function<void()> fun);

    // Runs the queued actions in order on the calling thread. Actions queued from inside an action
    // on this thread run in the same Update; actions queued from other threads meanwhile run in
    // the next one. An action that throws ends this Update with its error; the actions still
    // queued wait for the next Update.
    static void Update();

    // Drops every queued action (tests).
    static void Clear();
};

}  // namespace Hesk
