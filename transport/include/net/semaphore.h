// Counting semaphore returned by the clients' Connect: starts at 0, never counts past its maximum.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace Net::Common {

class Semaphore {
public:
    explicit Semaphore(int initial = 0, int maximum = 1024) : count_(initial), max_(maximum) {}

    // Adds one; answers false (and changes nothing) when the count is at its maximum.
    bool Release() {
        {
            std::lock_guard lock(mutex_);
            if (count_ >= max_) return false;
            ++count_;
        }
        cv_.notify_one();
        return true;
    }

    // Takes one, waiting up to timeout; false when the wait ran out.
    template <typename Rep, typename Period>
    bool WaitOne(std::chrono::duration<Rep, Period> timeout) {
        std::unique_lock lock(mutex_);
        if (!cv_.wait_for(lock, timeout, [&] { return count_ > 0; })) return false;
        --count_;
        return true;
    }
    void WaitOne() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return count_ > 0; });
        --count_;
    }

    int CurrentCount() const {
        std::lock_guard lock(mutex_);
        return count_;
    }
    int MaximumCount() const { return max_; }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int count_;
    const int max_;
};

}  // namespace Net::Common
