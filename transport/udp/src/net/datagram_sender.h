// DatagramSender: datagrams of many server sessions queued by whoever flushes KCP and sent from
// a thread of its own in batches, so the tick thread never waits in the kernel.
#pragma once

#include <sys/socket.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "net/socket.h"

namespace Net::Udp::Common {

class DatagramSender {
public:
    // Datagrams leave from sock, which the sender keeps open until it has stopped.
    explicit DatagramSender(SocketPtr sock);
    ~DatagramSender();
    DatagramSender(const DatagramSender&) = delete;
    DatagramSender& operator=(const DatagramSender&) = delete;

    // Queues one datagram to `to`; dropped (KCP resends) when the queue is full or the sender
    // has stopped.
    void Send(std::span<const uint8_t> datagram, const sockaddr_storage& to, socklen_t toLen);
    // Sends what is queued, then ends the thread; later datagrams are dropped.
    void Stop();

    // Queued bytes beyond which new datagrams are dropped.
    static constexpr size_t kMaxQueuedBytes = 4 * 1024 * 1024;

private:
    struct Entry {
        size_t at;
        size_t size;
        sockaddr_storage to;
        socklen_t toLen;
    };
    void Run();
    void SendBatch(const std::vector<uint8_t>& data, const std::vector<Entry>& entries);

    SocketPtr m_Socket;
    std::mutex m_Lock;  // the queue and m_Stop
    std::condition_variable m_Cv;
    std::vector<uint8_t> m_Data;
    std::vector<Entry> m_Entries;
    bool m_Stop = false;
    bool m_Idle = false;  // the thread waits for datagrams
    std::thread m_Thread;
};

}  // namespace Net::Udp::Common
