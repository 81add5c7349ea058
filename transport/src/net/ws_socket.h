// What the two WebSocket implementations share: the parsed URL, the events of the moment and the
// process-wide count of socket threads. Plain sockets run on the shared event threads; TLS
// sockets run Beast, one thread each.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/websocket.h"

namespace Net::Ws::Common {

struct WsUrl {
    bool tls = false;
    std::string host, port, target;
    // host:port for the Host header, an IPv6 literal in brackets.
    std::string HostHeader() const;
};

// Raises ArgumentError for a URL that is not ws:// or wss://.
WsUrl ParseWsUrl(const std::string& url);

// One socket (connect, event) thread more or less, as counted by WebSocket::ActiveThreads. The end
// also lets go of the thread's crypto library state.
void WsThreadStarted();
void WsThreadEnded();

// Runs body(*self) on a new socket thread, counted until it has let go of self, so a waiter
// never sees the socket half freed.
template <typename T, typename F>
void StartSocketThread(std::shared_ptr<T> self, F body) {
    WsThreadStarted();
    std::thread([self = std::move(self), body = std::move(body)]() mutable {
        body(*self);
        self.reset();
        WsThreadEnded();
    }).detach();
}

class WsSocket {
public:
    using Events = WebSocket::Events;
    virtual ~WsSocket() = default;

    virtual void Connect() = 0;
    virtual int ReadyState() const = 0;
    virtual void Send(const uint8_t* data, size_t n) = 0;
    virtual void Close(uint16_t code, const std::string& reason) = 0;
    // Without a thread nothing would ever end the socket: ends it at once, unless started.
    virtual bool EndIfNeverStarted() = 0;

    void SetEvents(std::shared_ptr<const Events> events) {
        std::lock_guard l(eventsMutex_);
        events_ = std::move(events);
    }
    void ClearEvents() {
        std::shared_ptr<const Events> old;  // released outside the lock
        std::lock_guard l(eventsMutex_);
        old = std::move(events_);
    }

protected:
    // The callbacks of the moment, to be called outside the lock.
    std::shared_ptr<const Events> Current() {
        std::lock_guard l(eventsMutex_);
        return events_;
    }

private:
    std::mutex eventsMutex_;  // guards events_
    std::shared_ptr<const Events> events_;
};

std::shared_ptr<WsSocket> MakePlainSocket(WsUrl url);
std::shared_ptr<WsSocket> MakeTlsSocket(WsUrl url);

}  // namespace Net::Ws::Common
