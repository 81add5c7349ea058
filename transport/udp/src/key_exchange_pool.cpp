// The key-exchange worker pool: one queue, up to kMaxThreads threads started on demand and
// joined at exit.
#include "net/key_exchange_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include "net/nd.h"

namespace Net::Udp::Common {

namespace {

// Nice value of the pool's threads.
constexpr int kPoolNice = 10;

struct Pool {
    std::mutex mutex;  // guards the fields below
    std::condition_variable cv;
    std::condition_variable idleCv;  // signalled when the last job has finished
    std::deque<std::function<void()>> jobs;
    std::vector<std::thread> threads;
    int idle = 0;
    int busy = 0;
    bool stopping = false;

    Pool() {
        // The crypto library's own clean-up calls this first, so no job outlives it whatever
        // the order of the process's exit handlers.
        OPENSSL_atexit(&StopAtExit);
    }
    ~Pool() { Stop(); }
    static void StopAtExit();

    // A job in flight finishes; queued ones are dropped.
    void Stop() {
        std::vector<std::thread> all;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            jobs.clear();
            all.swap(threads);
        }
        cv.notify_all();
        for (auto& t : all) {
            if (t.get_id() == std::this_thread::get_id()) {
                t.detach();
            } else {
                t.join();
            }
        }
    }
};

Pool& P() {
    static Pool pool;
    return pool;
}

void Pool::StopAtExit() {
    P().Stop();
}

void Work() {
    // Key exchanges are bulk work: under a full machine the links already established (the tick
    // and receive threads) go first. Lowering its own priority needs no privilege.
    (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kPoolNice);
    Pool& p = P();
    std::unique_lock lock(p.mutex);
    for (;;) {
        ++p.idle;
        p.cv.wait(lock, [&] { return p.stopping || !p.jobs.empty(); });
        --p.idle;
        if (p.stopping) return;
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
        if (p.busy == 0 && p.jobs.empty()) p.idleCv.notify_all();
    }
}

int Wanted() {
    const int hw = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(hw / 2, 1, KeyExchangePool::kMaxThreads);
}

}  // namespace

void KeyExchangePool::Submit(std::function<void()> job) {
    Pool& p = P();
    {
        std::lock_guard lock(p.mutex);
        if (p.stopping) return;
        p.jobs.push_back(std::move(job));
        if (p.idle == 0 && static_cast<int>(p.threads.size()) < Wanted())
            p.threads.emplace_back(Work);
    }
    p.cv.notify_one();
}

bool KeyExchangePool::WaitIdle(std::chrono::milliseconds timeout) {
    Pool& p = P();
    std::unique_lock lock(p.mutex);
    return p.idleCv.wait_for(lock, timeout, [&] { return p.busy == 0 && p.jobs.empty(); });
}

int KeyExchangePool::Backlog() {
    Pool& p = P();
    std::lock_guard lock(p.mutex);
    return static_cast<int>(p.jobs.size()) + p.busy;
}

}  // namespace Net::Udp::Common
