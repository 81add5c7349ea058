// Queue through which any thread hands work to the main thread. The frame loop runs the work
// posted before a frame starts at the beginning of that frame, right after the time step and
// before fixed steps, tasks and updates; work posted while the queue runs waits for the next frame.
#pragma once

#include <cstddef>
#include <functional>

namespace engine {

class MainThreadQueue {
public:
    // Thread-safe. An exception thrown by the work is caught and logged; the rest still runs.
    static void Post(std::function<void()> work);
    // Runs what was posted so far, in posting order; returns how many ran. Main thread only
    // (the frame loop calls it; tests may too).
    static size_t RunPending();
    static size_t PendingCount();
    // Drops everything still queued (engine shutdown).
    static void Clear();
};

}  // namespace engine
