// Test helpers for the UDP transport: generated keys, a raw UDP socket, a recording handler,
// and hand-built KCP segments and frames for scripted peers.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <kcp/segment.h>

#include "net/contracts.h"
#include "net/socket.h"
#include "net/udp_server.h"

namespace udptest {

using Net::Bytes;

struct KeyPair {
    std::string priv, pub;
};
// Generated once per process: the server's pair and an unrelated one.
const KeyPair& ServerKeys();
const KeyPair& OtherKeys();

Bytes B(const std::string& s);
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// A datagram socket on a loopback address (127.0.0.1 unless given) with a free port.
class RawUdp {
public:
    explicit RawUdp(const char* address = "127.0.0.1");
    uint16_t Port() const { return port_; }
    void SendTo(uint16_t port, const Bytes& datagram);
    // The next datagram and its sender's port, or none after timeoutMs.
    std::optional<Bytes> Recv(int timeoutMs = 2000, uint16_t* fromPort = nullptr);

private:
    Net::SocketPtr sock_;
    uint16_t port_ = 0;
};

// Records handler calls: "init", "connected:1", "msg", "disconnected", "close".
class RecordingHandler : public Net::Common::IHandlerMessage {
public:
    void HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) override;
    void HandleConnected(bool v) override;
    void Handle(const Bytes& message) override;
    void HandleDisconnected() override;
    void HandleClose() override;

    std::vector<std::string> Events() const;
    std::vector<Bytes> Messages() const;
    bool WaitConnected(int timeoutMs = 5000) const;
    bool WaitMessages(size_t n, int timeoutMs = 5000) const;
    std::shared_ptr<Net::Common::IConnection> Connection() const;

    std::function<void(RecordingHandler&, const Bytes&)> OnMessage;
    std::function<void(RecordingHandler&)> OnConnected;

private:
    void Add(const std::string& e);
    mutable std::mutex mutex_;
    mutable std::condition_variable cv_;
    std::vector<std::string> events_;
    std::vector<Bytes> messages_;
    std::weak_ptr<Net::Common::IConnection> conn_;
};

// Sends every message straight back.
class EchoHandler : public RecordingHandler {
public:
    EchoHandler();
};

// Counts the handlers a registry made and keeps them.
struct HandlerLog {
    std::mutex mutex;
    std::vector<std::shared_ptr<RecordingHandler>> made;
    size_t Count();
    std::shared_ptr<RecordingHandler> At(size_t i);
};
// A registry factory that makes echo handlers and records them in log.
Net::Common::HandleConnFunc EchoFactory(std::shared_ptr<HandlerLog> log);

// Our server on 127.0.0.1 with a free port; its registry makes echo handlers recorded in log,
// or uses factory.
struct EchoServer {
    std::shared_ptr<HandlerLog> log = std::make_shared<HandlerLog>();
    std::shared_ptr<Net::Udp::Server::UDPServerHandler> registry =
        std::make_shared<Net::Udp::Server::UDPServerHandler>();
    std::shared_ptr<Net::Udp::Server::UDPServer> server;

    explicit EchoServer(Net::Common::HandleConnFunc factory = nullptr);
    ~EchoServer();
    uint16_t Port() const { return server->EndPoint()->Port; }
};

// One KCP segment (conv 10086) with a payload.
Bytes Segment(uint8_t cmd, uint32_t sn, uint32_t una, const Bytes& payload = {}, uint8_t frg = 0,
              uint32_t ts = 0, uint16_t wnd = 32);
struct ParsedSegment {
    Kcp::Header h;
    Bytes data;
};
std::vector<ParsedSegment> ParseSegments(const Bytes& datagram);

// An unencrypted frame (flag = seq) around payload.
Bytes PlainFrame(const Bytes& payload, int seq);

// Scripted peer speaking KCP by hand: numbers its pushes, acks what it receives in order.
class ScriptedKcp {
public:
    explicit ScriptedKcp(RawUdp& sock, uint16_t peerPort) : sock_(sock), peer_(peerPort) {}
    // Sends one message as one push segment (and acks of everything taken so far).
    void SendMessage(const Bytes& message);
    // Waits for the next complete in-order message from the peer, acking as it goes.
    std::optional<Bytes> NextMessage(int timeoutMs = 3000);
    uint32_t NextSn() const { return sndNxt_; }
    // A push read off the socket by hand counts as taken: ack it and expect the next one.
    void Took(const Kcp::Header& push);

private:
    RawUdp& sock_;
    uint16_t peer_;
    uint32_t sndNxt_ = 0, rcvNxt_ = 0;
    std::vector<std::pair<uint32_t, Bytes>> pending_;  // out-of-order pushes
    std::vector<Bytes> ready_;
    Bytes partial_;
};

}  // namespace udptest
