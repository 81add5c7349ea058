// A TCP relay on a loopback port in front of the chat server, switchable to pass, blackhole
// (connections stay open, data is held back until pass again) or drop (connections closed, new
// ones refused). prosody itself cannot come back on its port, so tests cut the link here.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

namespace Hesk::Chat::testing {

class LoopbackRelay {
public:
    enum class Mode { Pass, Blackhole, Drop };

    explicit LoopbackRelay(int target_port);
    ~LoopbackRelay();
    LoopbackRelay(const LoopbackRelay&) = delete;
    LoopbackRelay& operator=(const LoopbackRelay&) = delete;

    int Port() const { return port_; }
    void SetMode(Mode mode);
    Mode GetMode() const { return mode_.load(); }
    // Connections accepted so far.
    int Accepted() const { return accepted_.load(); }

private:
    void Run();

    int target_port_;
    int port_ = 0;
    int listener_ = -1;
    int wake_ = -1;
    std::atomic<Mode> mode_{Mode::Pass};
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::mutex mutex_;  // guards listener_ while the mode changes
    std::thread thread_;
};

}  // namespace Hesk::Chat::testing
