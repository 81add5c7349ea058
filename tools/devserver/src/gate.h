// Interruptible waits for request handlers: delays and hangs end early when the server stops.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace devserver {

class Gate {
public:
    // Sleeps for the duration; returns false when the server began stopping meanwhile.
    bool Sleep(std::chrono::milliseconds duration);
    // Blocks until hangs are released or the server stops.
    void Hang();
    void ReleaseHangs();
    void Stop();
    bool Stopping() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::uint64_t release_generation_ = 0;
};

}  // namespace devserver
