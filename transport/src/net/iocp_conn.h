// IOCPConn: one background receive thread per socket, polling for readability every 50 ms.
#pragma once

#include <chrono>
#include <memory>

#include "net/tcp_common.h"

namespace Net::Tcp::Common {

class IOCPConn {
public:
    static constexpr int PollMs = 50;
    // The limit of each readability poll; PollMs unless a test lengthens it.
    static std::chrono::milliseconds PollInterval();
    static void SetPollInterval(std::chrono::milliseconds interval);
    // Pops a receive state with a pooled buffer, lets iocp set its window and starts the thread.
    static void Start(std::shared_ptr<IIOCP> iocp);
    // Shuts down both directions and closes the socket.
    static void Close(const SocketPtr& sock);
    // Receive threads still running, process-wide.
    static int ActiveThreads();
    // Waits until at most `count` receive threads run; false when timeout ran out first.
    static bool WaitForThreads(int count, std::chrono::milliseconds timeout);
};

}  // namespace Net::Tcp::Common
