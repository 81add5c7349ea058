// Shared test helpers: generated test keys, loopback socket pairs, raw reads and writes, and a
// handler that records every call.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "net/contracts.h"
#include "net/socket.h"

namespace testutil {

using Net::Bytes;

struct KeyPair {
    std::string priv;
    std::string pub;
};
// One 1024-bit pair per process, and a second unrelated one.
const KeyPair& Keys1024();
const KeyPair& OtherKeys1024();

Bytes B(const std::string& s);
Bytes Hex(const std::string& hex);
std::string ToHex(const Bytes& b);

// A connected TCP pair over 127.0.0.1 (first: the connecting end, second: the accepted end).
std::pair<Net::SocketPtr, Net::SocketPtr> LoopbackPair();
// A listening TCP socket on 127.0.0.1 with a free port.
Net::SocketPtr Listen(int* port);
Net::SocketPtr ConnectTo(int port);
Net::SocketPtr AcceptOne(const Net::SocketPtr& listener, int timeout_ms = 5000);

// Writes all bytes (blocking); reads exactly n bytes or fails the test after timeout_ms.
void WriteAll(const Net::SocketPtr& s, const Bytes& data);
Bytes ReadExact(const Net::SocketPtr& s, size_t n, int timeout_ms = 5000);
// True when the peer closed (read gives 0) within timeout_ms; bytes read before are dropped.
bool WaitClosed(const Net::SocketPtr& s, int timeout_ms = 5000);
// Bytes readable right now without waiting longer than wait_ms.
Bytes ReadAvailable(const Net::SocketPtr& s, int wait_ms);

bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = 5000);

// Descriptors of this process's connected TCP sockets whose local port (or, with peer set, whose
// peer's port) is port.
std::vector<int> LinkedSockets(int port, bool peer);
bool NoDelay(int fd);

// Records handler calls as text ("init", "connected:1", "msg:<hex>", "disconnected", "close").
class RecordingHandler : public Net::Common::IHandlerMessage {
public:
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(const Bytes& message) override;
    void HandleDisconnected() override;
    void HandleClose() override;

    std::vector<std::string> Events() const;
    std::vector<Bytes> Messages() const;
    size_t Count(const std::string& event) const;
    bool WaitFor(const std::string& event, size_t times = 1, int timeout_ms = 5000) const;
    bool WaitMessages(size_t n, int timeout_ms = 5000) const;
    std::shared_ptr<Net::Common::IConnection> Connection() const;

    std::function<void(const Bytes&)> OnMessage;  // extra action on each message
    std::function<void()> OnConnected;

private:
    void Add(std::string e);
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> events_;
    std::vector<Bytes> messages_;
    std::weak_ptr<Net::Common::IConnection> conn_;
};

}  // namespace testutil
