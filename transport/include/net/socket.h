// Socket: a shared handle over a platform socket. Close() shuts it down at once; the descriptor
// itself is released when the last holder lets go, so no thread ever polls a reused descriptor.
#pragma once

#include <atomic>
#include <memory>
#include <optional>

#include "net/ip_endpoint.h"

namespace Net {

class Socket {
public:
    // Raises SocketException when the platform refuses a socket.
    static std::shared_ptr<Socket> Create(int family, int type, int protocol = 0);
    explicit Socket(int fd, int family);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int Handle() const { return fd_; }
    int AddressFamily() const { return family_; }
    // True while the socket has a peer and has not been closed.
    bool Connected() const;
    bool IsClosed() const { return closed_.load(); }

    // Both directions; errors are ignored.
    void Shutdown();
    // Shutdown and mark closed; raises nothing.
    void Close();

    void SetNonBlocking(bool on);
    void SetNoDelay(bool on);
    std::optional<IPEndPoint> LocalEndPoint() const;
    std::optional<IPEndPoint> RemoteEndPoint() const;

    // Sends every byte, waiting for room up to timeout_ms per wait; false on error or time-out.
    bool SendAll(const uint8_t* data, size_t size, int timeout_ms);

private:
    int fd_;
    int family_;
    std::atomic<bool> closed_{false};
};

using SocketPtr = std::shared_ptr<Socket>;

}  // namespace Net
