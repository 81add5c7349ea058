// IIOCP: what a TCP receive thread feeds (connections and the key-exchange receivers).
#pragma once

#include <chrono>
#include <optional>

#include "net/receive_state.h"
#include "net/socket.h"

namespace Net::Tcp::Common {

class PollWake;

class IIOCP {
public:
    virtual ~IIOCP() = default;
    // The socket being received on; none once the consumer has let it go.
    virtual SocketPtr Socket() const = 0;
    // Sets the window of e for the first receive.
    virtual void IOCPInitialize(Net::Common::ReceiveState& e) = 0;
    // len bytes arrived in e's window; answer true to keep receiving.
    virtual bool IOCPReceived(int len, Net::Common::ReceiveState& e) = 0;
    virtual void IOCPClose() = 0;

    // When set, the receive thread closes the consumer once this moment has passed.
    virtual std::optional<std::chrono::steady_clock::time_point> Deadline() const {
        return std::nullopt;
    }
    // Output waiting for room in the socket; the receive thread then also polls for writability.
    virtual bool WantsWrite() const { return false; }
    virtual void IOCPWritable() {}
    // Signalled when WantsWrite turns on from another thread, so the poll picks it up at once.
    virtual PollWake* Wake() { return nullptr; }
};

}  // namespace Net::Tcp::Common
