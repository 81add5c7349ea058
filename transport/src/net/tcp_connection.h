// TCPConnection: an established TCP link carrying frames, with its receive thread and send queue.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>

#include "crypto/aes.h"
#include "net/contracts.h"
#include "net/poll_wake.h"
#include "net/send_queue.h"
#include "net/tcp_common.h"

namespace Net::Tcp::Common {

class TCPConnection : public Net::Common::IConnection,
                      public IIOCP,
                      public std::enable_shared_from_this<TCPConnection> {
public:
    // key is the session key (AES key and initial counter of both directions).
    TCPConnection(SocketPtr sock, Net::Common::HandlerPtr handler,
                  std::shared_ptr<Net::Common::IPack> pack, Net::Common::CloseAction close,
                  const Bytes& key, uint8_t cccflag);

    // IConnection
    void Close() override;
    void Initialize() override;
    // The whole buffer is one message; length is not used. Bytes the socket cannot take at once
    // are queued and written in order; a send error, or a queue that would pass
    // TransportSettings::MaxSendQueueBytes(), closes the connection.
    void Send(const Bytes& buffer, int64_t length = 0) override;
    Net::Common::HandlerPtr Handler() const override;
    bool Running() const override { return m_Running.load(); }
    std::optional<IPEndPoint> EndPoint() const override { return m_EndPoint; }
    std::shared_ptr<Net::Common::IPack> Pack() const override { return m_Pack; }

    // IIOCP
    SocketPtr Socket() const override;
    void IOCPInitialize(Net::Common::ReceiveState& e) override;
    bool IOCPReceived(int len, Net::Common::ReceiveState& e) override;
    void IOCPClose() override { Close(); }
    bool WantsWrite() const override;
    void IOCPWritable() override;
    PollWake* Wake() override { return &m_Wake; }

private:
    // Under m_SendLock: false when the link must end (logged).
    bool Checked(Net::Common::SendQueue::Result r);

    Net::Common::CloseAction m_Close;
    Net::Common::HandlerPtr m_Handler;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    bool m_Initialized = false;
    Crypto::AesDecryptor m_AesDecryptor;
    Crypto::AesEncryptor m_AesEncryptor;
    std::atomic<bool> m_Running{false};
    mutable std::mutex m_SendLock;  // encode, sequence number, send queue
    int m_SendIdx = 0;
    int m_RecvIdx = 0;
    uint8_t m_CCCFlag;
    std::optional<IPEndPoint> m_EndPoint;
    SocketPtr m_Socket;
    mutable std::mutex m_StateLock;         // guards m_Socket, m_Handler and the close once-check
    Net::Common::SendQueue m_Queue;         // under m_SendLock
    Bytes m_SendFrame;                      // the frame being sent; its array serves the next one
    std::atomic<bool> m_WantsWrite{false};  // m_Queue has bytes waiting for room
    PollWake m_Wake;   // a Send that starts a queue wakes the receive thread to watch for room
    int m_Filled = 0;  // bytes in the receive buffer not yet cut into frames
    Bytes m_Frame;     // the message being handled; its array serves the next one
    static constexpr size_t kKeptFrameCapacity = 64 * 1024;
};

}  // namespace Net::Tcp::Common
