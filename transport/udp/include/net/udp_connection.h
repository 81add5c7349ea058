// UDPConnection: one KCP link over UDP, on the client or as a server session. The key exchange
// runs inside its first KCP messages, frames after it; its owner ticks it when work arrives or
// KCP's check time comes.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <kcp/endpoint.h>

#include "crypto/aes.h"
#include "net/contracts.h"
#include "net/udp_common.h"

namespace Net::Udp::Common {

class DatagramSender;

// KCP settings of every UDP link.
struct UdpKcpSettings {
    static constexpr uint32_t Conv = 10086;
    static constexpr uint32_t IntervalMs = 30;
    static constexpr uint32_t FastResend = 2;
    static constexpr uint32_t NoDelay = 0;
    static constexpr uint32_t Mtu = 1400;
    static constexpr uint32_t SendWindow = 32;
    // The receive window is at least 128 segments, as with other KCP peers: a peer may send
    // messages of up to 127 fragments whatever window it is told.
    static constexpr uint32_t ReceiveWindow = 128;
    static constexpr uint32_t InitialRtoMs = 200;
    static constexpr uint32_t MinRtoMs = 100;
    static constexpr uint32_t DeadLink = 10;
    // A dead link is closed once the peer has also been silent this long: a lossy peer that still
    // sends keeps its link, one that vanished does not.
    static constexpr int DeadLinkSilenceMs = 5000;
    // A reset datagram younger sessions ignore: within this time it is a late or duplicated
    // copy of the reset that came before the session's own key offer.
    static constexpr int ResetGuardMs = 500;
    // Received bytes held between two ticks at most; later datagrams wait for KCP to resend.
    static constexpr size_t MaxPendingInput = 1024 * 1024;
    // Largest KCP message: 127 full segments, the most one message may be cut into.
    static constexpr size_t MaxMessage = 127 * (Mtu - Kcp::kHeaderSize);

    static Kcp::Config Config();
};

// The 4-byte all-zero datagram a client sends when it connects; it ends the sender's session.
bool IsResetDatagram(const uint8_t* data, size_t size);

class UDPConnection : public IUDPConnection, public std::enable_shared_from_this<UDPConnection> {
public:
    enum class ConnState { Transra = 0, Message = 1 };
    // Yields the handler once the key exchange has finished; self is this connection.
    using HandlerFunc =
        std::function<Net::Common::HandlerPtr(const Net::Common::ConnectionPtr& self)>;

    // rsa: the server's public key on a client, its private key on a session. Datagrams leave
    // from sock: to endPoint on a session, on the connected socket on a client.
    UDPConnection(SocketPtr sock, IPEndPoint endPoint, std::shared_ptr<Net::Common::IPack> pack,
                  Net::Common::CloseAction close, std::string rsa, HandlerFunc func, bool server,
                  uint8_t cflag);
    ~UDPConnection() override;

    // Creates the KCP state; a client sends its key offer. Raises CryptoError("Rsa Encrypt error").
    void Initialize() override;
    // One message as a frame; length has no effect. Errors reach the caller.
    void Send(const Bytes& data, int64_t length = 0) override;
    // Raw KCP send of len bytes from offset as one KCP message; answers KCP's result.
    int Send(const Bytes& data, int offset, int len);
    void Receive(const Bytes& buffer, int offset, int len) override;
    void Update() override;
    // The tick with the clock already read (one reading serves a whole pass over sessions).
    void Update(uint32_t now);
    // The millisecond clock KCP runs on, and the age of sessions.
    static uint32_t ClockMs();
    // Moves that clock forward for every link of the process (tests of time-outs and dead links).
    static void AdvanceClock(uint32_t ms);
    // Called (on any thread) when the link has work for its next tick that no clock foresaw: a
    // send, or a finished key job. Set by the owner before Initialize; called once per
    // MarkQueued until ClearQueued.
    void SetWorkHook(std::function<void()> hook) { m_WorkHook = std::move(hook); }
    // A session's datagrams go through sender instead of a sendto each; set before Initialize.
    void SetSender(std::shared_ptr<DatagramSender> sender) { m_Sender = std::move(sender); }
    // True for the first caller since the last ClearQueued: that caller queues the link.
    bool MarkQueued() { return !m_Queued.exchange(true); }
    // The ticking thread takes the link off its queue, before ticking it.
    void ClearQueued() { m_Queued.store(false); }
    // When the link next wants a tick: now when input waits or a send is unflushed, otherwise
    // KCP's own check time.
    uint32_t NextTickAt(uint32_t now) const;
    // Calls the owner's close action once; the handler is not told.
    void Close() override;
    // Closed by the transport itself (a dead link: a segment sent DeadLink times and still not
    // acknowledged while the peer has been silent for DeadLinkSilenceMs; the server stopping):
    // as Close, then the
    // handler, if the key exchange gave it one, hears HandleDisconnected and HandleClose.
    void CloseAndTell();
    // True once, for the first caller, while the session still counts as a pending key exchange.
    bool LeavePending() { return m_Pending.exchange(false); }

    bool Running() const override { return true; }
    std::string Key() const override { return m_Key; }
    // The key of a peer's session: its address text, ":" and the port.
    static std::string KeyOf(const IPEndPoint& endPoint);
    Net::Common::HandlerPtr Handler() const override;
    std::optional<IPEndPoint> EndPoint() const override { return m_EndPoint; }
    std::shared_ptr<Net::Common::IPack> Pack() const override { return m_Pack; }

    // The owner's ticking thread's note of when it will tick this link next; only that thread
    // reads or writes it.
    struct TickSlot {
        uint64_t gen = 0;  // bumped per scheduled tick, so older entries are known as stale
        uint32_t at = 0;
        bool live = false;
    };
    TickSlot& Slot() { return m_Slot; }

    ConnState State() const { return m_ConnState.load(); }
    // Milliseconds since construction.
    int64_t AgeMs() const;
    bool Closed() const { return m_Closed.load(); }

private:
    void Output(std::span<const uint8_t> datagram);
    void ProcessReceived();
    void FinishKeyExchange(const Bytes& serverKey, const Bytes& answer);
    // Server: the offer's RSA work goes to the key-exchange pool; its result comes back here.
    void StartServerKeyExchange(Bytes offer);
    void End(bool tell);
    void NotifyWork();

    IPEndPoint m_EndPoint;
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::string m_Key;
    std::unique_ptr<Kcp::Endpoint> m_Kcp;
    std::atomic<uint32_t> m_NextUpdateTime{0};  // written under m_LockKcp
    std::atomic<bool> m_HasInput{false};        // m_KcpBuffer holds datagrams
    std::mutex m_LockKcp;                       // KCP state and the input buffer
    Bytes m_KcpBuffer;                 // datagrams received since the last tick, end to end
    std::vector<uint32_t> m_KcpSizes;  // their sizes, so each is its own KCP input
    Bytes m_RcvBuffer;                 // KCP messages not yet cut into frames
    Bytes m_Frame;                     // the message being handled; its array serves the next
    Bytes m_KeyMessage;                // the first KCP message, while exchanging keys
    bool m_HaveKeyMessage = false;
    std::mutex m_UpdateLock;  // one tick at a time; guards the two buffers above
    bool m_Server;
    SocketPtr m_Socket;
    sockaddr_storage m_PeerAddr{};
    socklen_t m_PeerAddrLen = 0;
    std::atomic<ConnState> m_ConnState{ConnState::Transra};
    std::string m_Rsa;
    Bytes m_Kiv;
    std::unique_ptr<Crypto::AesDecryptor> m_AesDecryptor;
    std::unique_ptr<Crypto::AesEncryptor> m_AesEncryptor;
    int m_SendIdx = 0;
    int m_RecvIdx = 0;
    uint8_t m_CCCFlag;
    HandlerFunc m_HFunc;
    Net::Common::CloseAction m_Close;
    mutable std::mutex m_HandlerLock;  // guards Handler and m_Close
    Net::Common::HandlerPtr m_Handler;
    std::mutex m_SendLock;  // frame encoding and sequence order; taken before m_LockKcp
    std::atomic<bool> m_Closed{false};
    std::function<void()> m_WorkHook;
    std::shared_ptr<DatagramSender> m_Sender;
    std::atomic<bool> m_Queued{false};  // the owner has the link queued for a tick
    TickSlot m_Slot;
    std::atomic<bool> m_Pending{true};  // counted among the server's pending key exchanges
    std::atomic<uint32_t> m_LastInput{ClockMs()};  // when the peer's last datagram arrived
    uint32_t m_Created = ClockMs();
    // The pool's answer to the offer: the server key and the answer message, or a failure.
    std::mutex m_KeyJobLock;  // guards the three fields below
    bool m_KeyJobStarted = false;
    std::optional<std::pair<Bytes, Bytes>> m_KeyJobResult;
    std::string m_KeyJobError;
};

}  // namespace Net::Udp::Common
