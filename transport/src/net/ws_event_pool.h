// The shared event threads of open ws:// sockets: each thread waits on its own epoll set and
// serves the sockets handed to it, one call at a time, so a socket's events stay in order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/poll_wake.h"

namespace Net::Ws::Common {

class WsEventLoop;

// A socket served by an event thread. Every call below comes on that thread.
class WsPolled {
public:
    using Clock = std::chrono::steady_clock;
    virtual ~WsPolled() = default;
    // First call once the socket has its thread: watches its descriptor on loop. False once the
    // socket has ended.
    virtual bool Start(WsEventLoop& loop) = 0;
    // The descriptor has events (epoll bits); false once the socket has ended.
    virtual bool Ready(uint32_t events) = 0;
    // Ends the socket if one of its time limits has passed, else lowers next to its nearest
    // one; false once the socket has ended.
    virtual bool Tick(Clock::time_point now, Clock::time_point& next) = 0;
    // Ends the socket after an exception left one of the calls above.
    virtual void Abort(const std::string& message) = 0;
};

// One event thread. Every call may come from any thread.
class WsEventLoop {
public:
    ~WsEventLoop();
    WsEventLoop(const WsEventLoop&) = delete;
    WsEventLoop& operator=(const WsEventLoop&) = delete;

    // A place taken with ReserveEventThread is used by one open socket, or given back.
    void Attach(std::shared_ptr<WsPolled> socket);
    void Release();

    // Level-triggered: readable always, writable too while write is set.
    bool Watch(int fd, WsPolled* socket, bool write);
    void Rewatch(int fd, WsPolled* socket, bool write);
    void Unwatch(int fd);
    // Sockets with a time limit running, one more or less; the thread then reckons its wait again.
    void TimerAdded();
    void TimerEnded();

private:
    friend struct WsEventPool;
    friend std::shared_ptr<WsEventLoop> ReserveEventThread(std::string& error);
    WsEventLoop() = default;
    // Empty on success, else why the thread's descriptors could not be made.
    std::string Open();
    void Run();
    // Calls f on a socket, ending the socket if it throws; false once the socket has ended.
    template <typename F>
    bool Guarded(WsPolled& socket, F f);

    int epoll_ = -1;
    Net::Tcp::Common::PollWake wake_;
    std::atomic<int> timers_{0};
    std::atomic<bool> idle_{false};  // every place given back: the thread ends
    std::mutex mutex_;               // guards incoming_
    std::vector<std::shared_ptr<WsPolled>> incoming_;
    size_t load_ = 0;  // places taken and not yet given back or ended; under the pool's lock
    // The thread's own.
    std::vector<std::shared_ptr<WsPolled>> members_;
};

// A place for a socket about to connect on the least busy event thread, starting one while
// fewer run than TransportSettings::WsEventThreads; null with the reason in error when no
// thread can be had.
std::shared_ptr<WsEventLoop> ReserveEventThread(std::string& error);

}  // namespace Net::Ws::Common
