// The key-exchange worker pool: one queue, up to kMaxThreads threads started on demand.
#include "net/key_exchange_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "net/nd.h"

namespace Net::Udp::Common {

namespace {

struct Pool {
    std::mutex mutex;  // guards the fields below
    std::condition_variable cv;
    std::deque<std::function<void()>> jobs;
    int threads = 0;
    int idle = 0;
    int busy = 0;
};

Pool& P() {
    static Pool* pool = new Pool();  // its threads run until process exit
    return *pool;
}

void Work() {
    Pool& p = P();
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.idle;
        p.cv.wait(lock, [&] { return !p.jobs.empty(); });
        --p.idle;
        std::function<void()> job = std::move(p.jobs.front());
        p.jobs.pop_front();
        ++p.busy;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            ND::LogException(e);
        }
        job = nullptr;
        lock.lock();
        --p.busy;
    }
}

int Wanted() {
    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hw / 2, 1, KeyExchangePool::kMaxThreads);
}

}  // namespace

void KeyExchangePool::Submit(std::function<void()> job) {
    Pool& p = P();
    bool start = false;
    {
        std::lock_guard lock(p.mutex);
        p.jobs.push_back(std::move(job));
        if (p.idle == 0 && p.threads < Wanted()) {
            ++p.threads;
            start = true;
        }
    }
    p.cv.notify_one();
    if (start) std::thread(Work).detach();
}

int KeyExchangePool::Backlog() {
    Pool& p = P();
    std::lock_guard lock(p.mutex);
    return static_cast<int>(p.jobs.size()) + p.busy;
}

}  // namespace Net::Udp::Common
