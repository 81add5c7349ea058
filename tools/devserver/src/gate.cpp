// Interruptible waits for request handlers.
#include "gate.h"

namespace devserver {

// Handler threads wait here on one shared condition variable: Stop ends all waits for good, while
// ReleaseHangs ends hangs but not sleeps.
bool Gate::Sleep(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, duration, [this] { return stopping_; });
    return !stopping_;
}

void Gate::Hang() {
    std::unique_lock lock(mutex_);
    // Comparing with the number seen on entry frees those already waiting; a later hang needs
    // another release.
    const auto generation = release_generation_;
    changed_.wait(lock, [&] { return stopping_ || release_generation_ != generation; });
}

void Gate::ReleaseHangs() {
    {
        std::lock_guard lock(mutex_);
        ++release_generation_;
    }
    changed_.notify_all();
}

void Gate::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
}

bool Gate::Stopping() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

}  // namespace devserver
