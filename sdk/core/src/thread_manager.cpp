// Main-thread queue. The lock guards only the queue: actions run outside it, so a worker thread
// posting while the main thread runs an action never waits for that action.
#include "hesk/thread_manager.h"

#include <deque>
#include <mutex>
#include <thread>

namespace Hesk {
namespace {

struct Queue {
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
    // Set while Update runs: posts from that thread join the batch being run.
    std::thread::id updating;
    std::deque<std::function<void()>>* batch = nullptr;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

}  // namespace

void ThreadManager::RunInMainThread(std::function<void()> fun) {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    if (q.batch != nullptr && q.updating == std::this_thread::get_id()) {
        q.batch->push_back(std::move(fun));
    } else {
        q.pending.push_back(std::move(fun));
    }
}

void ThreadManager::Update() {
    Queue& q = TheQueue();
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(q.mutex);
        if (q.pending.empty() || q.batch != nullptr) return;
        batch.swap(q.pending);
        q.batch = &batch;
        q.updating = std::this_thread::get_id();
    }
    struct Finish {
        Queue& q;
        std::deque<std::function<void()>>& batch;
        ~Finish() {
            std::lock_guard lock(q.mutex);
            // What did not run (after an error) goes back ahead of later posts.
            while (!batch.empty()) {
                q.pending.push_front(std::move(batch.back()));
                batch.pop_back();
            }
            q.batch = nullptr;
            q.updating = {};
        }
    } finish{q, batch};
    while (true) {
        std::function<void()> action;
        {
            std::lock_guard lock(q.mutex);
            if (batch.empty()) break;
            action = std::move(batch.front());
            batch.pop_front();
        }
        if (action) action();
    }
}

void ThreadManager::Clear() {
    Queue& q = TheQueue();
    std::lock_guard lock(q.mutex);
    q.pending.clear();
}

}  // namespace Hesk
