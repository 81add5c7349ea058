// UDP contracts: a datagram connection and the server registry that feeds it.
#pragma once

#include <memory>
#include <string>

#include "net/contracts.h"

namespace Net::Common {
struct ReceiveState;  // a received datagram with its buffer and sender
}

namespace Net::Udp::Common {

class IUDPConnection : public Net::Common::IConnection {
public:
    // Peer address text, ":" and port.
    virtual std::string Key() const = 0;
    // One received datagram's bytes.
    virtual void Receive(const Bytes& buffer, int offset, int len) = 0;
    // The periodic tick.
    virtual void Update() = 0;
};

}  // namespace Net::Udp::Common

namespace Net::Udp::Server {

class IUDPHandlerServer : public Net::Common::IHandlerServer {
public:
    virtual void Initialize(std::shared_ptr<Net::Common::IServer> server) = 0;
    // A receive state with a pooled 4096-byte buffer.
    virtual std::shared_ptr<Net::Common::ReceiveState> PopSocketAsyncEventArgs() = 0;
    // One datagram has arrived in e.
    virtual void OnReceive(std::shared_ptr<Net::Common::ReceiveState> e) = 0;
};

}  // namespace Net::Udp::Server
