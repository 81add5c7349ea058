// KeyExchangePool: a few worker threads for the RSA work of UDP key offers, so the tick thread
// that serves every established session never waits on it.
#pragma once

#include <chrono>
#include <functional>

namespace Net::Udp::Common {

class KeyExchangePool {
public:
    // Runs job on a pool thread; threads start on first use and last until the process exits,
    // when a job in flight finishes and queued ones are dropped.
    static void Submit(std::function<void()> job);
    // Waits until no job is queued or running; false when timeout ran out first. A server that
    // stops waits so, and no RSA work outlives it.
    static bool WaitIdle(std::chrono::milliseconds timeout);
    // Jobs submitted and not yet finished, process-wide.
    static int Backlog();
    static constexpr int kMaxThreads = 4;
};

}  // namespace Net::Udp::Common
