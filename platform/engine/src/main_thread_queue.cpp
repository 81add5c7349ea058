// Main-thread queue: a locked list swapped out and run by the frame loop.
#include "engine/main_thread_queue.h"

#include <exception>
#include <mutex>
#include <vector>

#include "engine/log.h"

namespace engine {
namespace {

struct QueueState {
    std::mutex mutex;  // guards `work` only; never held while work runs
    std::vector<std::function<void()>> work;
};

QueueState& Queue() {
    static QueueState* q = new QueueState();  // worker threads may post during exit
    return *q;
}

}  // namespace

void MainThreadQueue::Post(std::function<void()> work) {
    if (!work) return;
    QueueState& q = Queue();
    std::lock_guard lock(q.mutex);
    q.work.push_back(std::move(work));
}

size_t MainThreadQueue::RunPending() {
    QueueState& q = Queue();
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        batch.swap(q.work);
    }
    for (auto& w : batch) {
        try {
            w();
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Exception("unknown exception in main-thread work");
        }
    }
    return batch.size();
}

size_t MainThreadQueue::PendingCount() {
    QueueState& q = Queue();
    std::lock_guard lock(q.mutex);
    return q.work.size();
}

void MainThreadQueue::Clear() {
    QueueState& q = Queue();
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard lock(q.mutex);
        dropped.swap(q.work);
    }
}

}  // namespace engine
