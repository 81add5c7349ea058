// UDPConnection: KCP fed from received datagrams and drained on the tick; key exchange, then
// frames.
#include "net/udp_connection.h"

#include <sys/socket.h>

#include <charconv>
#include <chrono>
#include <climits>
#include <cstring>

#include "net/cpack.h"
#include "net/datagram_sender.h"
#include "net/frame_cutter.h"
#include "net/key_exchange.h"
#include "net/key_exchange_pool.h"
#include "net/nd.h"

namespace Net::Udp::Common {

using Net::Common::ConnectionPtr;
using Net::Common::FrameCutter;
using Net::Common::HandlerPtr;

namespace {
// Created on first use, so a clock read during static initialization elsewhere still finds it
// ready. One offset serves the whole process.
std::atomic<uint32_t>& ClockOffset() {
    static std::atomic<uint32_t> offset{0};
    return offset;
}
}  // namespace

// The milliseconds are cut to 32 bits and wrap after about 49.7 days. Compare two such times
// through Kcp::Diff, not with a plain less-than.
uint32_t UDPConnection::ClockMs() {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count()) +
           ClockOffset().load(std::memory_order_relaxed);
}

void UDPConnection::AdvanceClock(uint32_t ms) {
    // Moves the time of every connection in the process, so KCP timers, silence and session age
    // all jump ahead together.
    ClockOffset().fetch_add(ms);
}

Kcp::Config UdpKcpSettings::Config() {
    Kcp::Config c;
    // Both ends build their endpoint from this one configuration. KCP accepts only segments that
    // carry its own conversation number, so the value must be the same on both sides.
    c.conv = Conv;
    c.interval = IntervalMs;
    c.resend = FastResend;
    c.nodelay = NoDelay;
    c.mtu = Mtu;
    c.sndWnd = SendWindow;
    c.rcvWnd = ReceiveWindow;
    c.initialRto = InitialRtoMs;
    c.minRto = MinRtoMs;
    c.deadLink = DeadLink;
    return c;
}

bool IsResetDatagram(const uint8_t* data, size_t size) {
    // The size is tested first, so shorter data is not read past its end. A KCP segment has a
    // 24-byte header, so a datagram of four bytes cannot be one.
    return size == 4 && data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0;
}

// An IPv4 address is written without inet_ntop: the server looks a key up for every datagram.
std::string UDPConnection::KeyOf(const IPEndPoint& endPoint) {
    if (endPoint.Address.IsV6())
        return endPoint.Address.ToString() + ":" + std::to_string(endPoint.Port);
    // Room for the longest text, 21 characters, and one to spare, so to_chars cannot run out of
    // space. No terminator is written: the string is built from the two pointers.
    char text[sizeof "255.255.255.255:65535"];
    char* at = text;
    char* const end = text + sizeof text;
    const uint8_t* b = endPoint.Address.Bytes();
    for (int i = 0; i < 4; ++i) {
        at = std::to_chars(at, end, unsigned{b[i]}).ptr;
        *at++ = i < 3 ? '.' : ':';
    }
    at = std::to_chars(at, end, unsigned{endPoint.Port}).ptr;
    return std::string(text, at);
}

UDPConnection::UDPConnection(SocketPtr sock, IPEndPoint endPoint,
                             std::shared_ptr<Net::Common::IPack> pack,
                             Net::Common::CloseAction close, std::string rsa, HandlerFunc func,
                             bool server, uint8_t cflag)
    : m_EndPoint(endPoint),
      m_Pack(pack ? std::move(pack) : std::make_shared<Net::Common::CPack>()),
      m_Key(KeyOf(endPoint)),
      m_Server(server),
      m_Socket(std::move(sock)),
      m_Rsa(std::move(rsa)),
      m_CCCFlag(cflag),
      m_HFunc(std::move(func)),
      m_Close(std::move(close)) {
    // Converted once here, since the server side needs the raw address for every datagram it
    // sends.
    m_PeerAddrLen = m_EndPoint.ToSockAddr(m_PeerAddr);
    // The buffers start empty and grow with what arrives: a burst of new sessions then costs
    // no fresh pages for bytes most of them never hold.
}

UDPConnection::~UDPConnection() = default;

int64_t UDPConnection::AgeMs() const {
    // Uses the shared clock, so AdvanceClock makes a session older too.
    return Kcp::Diff(ClockMs(), m_Created);
}

HandlerPtr UDPConnection::Handler() const {
    // Returns a counted copy, so the handler stays alive for the caller even if End drops it
    // meanwhile. Null until the key exchange has finished and again after closing.
    std::lock_guard lock(m_HandlerLock);
    return m_Handler;
}

// KCP calls this from Update and Flush, with m_LockKcp held, so no path here may wait for the
// network. Sessions of a server share one unconnected socket and must name the peer; a client's
// socket is connected and needs no address.
void UDPConnection::Output(std::span<const uint8_t> datagram) {
    if (m_Closed || !m_Socket) return;
    // KCP resends what the socket could not take; the result is of no use here.
    if (m_Server && m_Sender) {
        m_Sender->Send(datagram, m_PeerAddr, m_PeerAddrLen);
    } else if (m_Server) {
        (void)::sendto(m_Socket->Handle(), datagram.data(), datagram.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&m_PeerAddr),
                       m_PeerAddrLen);
    } else {
        (void)::send(m_Socket->Handle(), datagram.data(), datagram.size(),
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void UDPConnection::Initialize() {
    std::lock_guard lock(m_LockKcp);
    // A second call changes nothing, so a running KCP state and its keys are not replaced.
    if (m_Kcp) return;
    // The raw this is enough because the connection owns the endpoint, which cannot outlive it.
    m_Kcp = std::make_unique<Kcp::Endpoint>(UdpKcpSettings::Config(),
                                            [this](std::span<const uint8_t> d) { Output(d); });
    m_KcpBuffer.clear();
    m_KcpSizes.clear();
    m_ConnState = ConnState::Transra;
    // A server has nothing to say first: it waits for the client's offer, the first KCP message.
    if (m_Server) return;

    // The client keeps this key until the answer arrives, because ReadAnswer needs it to recover
    // the server's key.
    m_Kiv = AesKeyIV::GenKeyIV();
    const Bytes offer = AesKeyIV::EncryptOffer(m_Rsa, m_Kiv);
    m_Kcp->Send(offer);
    const uint32_t now = ClockMs();
    m_Kcp->Update(now);  // the first update flushes: the offer leaves now
    m_NextUpdateTime = m_Kcp->Check(now);
}

int UDPConnection::Send(const Bytes& data, int offset, int len) {
    // Both values are widened before they are added, so a large offset plus a large length cannot
    // overflow int and slip past the check.
    if (offset < 0 || len < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(len) > data.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
    int result;
    {
        std::lock_guard lock(m_LockKcp);
        if (!m_Kcp) throw Net::Exception("UDP connection is not initialized");
        // A full window of waiting segments is flushed here and again after the send, so a burst
        // does not pile up in the queue until the next tick.
        if (m_Kcp->SendQueueCount() >= UdpKcpSettings::SendWindow) m_Kcp->Flush();
        // Zero marks a send since the last tick. NextTickAt then reports the connection as due,
        // and Update flushes instead of waiting for the KCP interval.
        m_NextUpdateTime = 0;
        try {
            result = m_Kcp->Send(
                std::span<const uint8_t>(data.data() + offset, static_cast<size_t>(len)));
        } catch (const Kcp::Error& e) {
            throw ArgumentError(e.what(), "data");
        }
        if (m_Kcp->SendQueueCount() >= UdpKcpSettings::SendWindow) m_Kcp->Flush();
    }
    // Called after m_LockKcp is released: Update only tries that lock, so a tick woken too early
    // would find it taken and do nothing.
    NotifyWork();  // it leaves with the next tick, which need not wait for the clock
    return result;
}

void UDPConnection::NotifyWork() {
    // MarkQueued lets through the first call since ClearQueued, so many sends in a row wake the
    // ticking thread once.
    if (m_WorkHook && !m_Closed && MarkQueued()) m_WorkHook();
}

uint32_t UDPConnection::NextTickAt(uint32_t now) const {
    const uint32_t next = m_NextUpdateTime.load();
    // The result is never earlier than now. With next at 1000, a call at 990 gives 1000 (10 ms
    // ahead) and a call at 1010 gives 1010 (due). Unread input or a fresh send also makes it due
    // at once.
    if (next == 0 || m_HasInput.load() || Kcp::Diff(next, now) < 0) return now;
    return next;
}

void UDPConnection::Send(const Bytes& data, int64_t) {
    // Held through both encoding and queuing: the peer decodes with a running key stream and
    // index, so frames must enter KCP in the order they were encoded. FinishKeyExchange swaps the
    // encryptor under the same lock.
    std::lock_guard lock(m_SendLock);
    // Refused before encoding, so neither the sequence number nor the key stream moves.
    if (data.size() + 9 > UdpKcpSettings::MaxMessage) {
        throw ArgumentError("Message of " + std::to_string(data.size()) +
                                " bytes exceeds the largest UDP message of " +
                                std::to_string(UdpKcpSettings::MaxMessage - 9),
                            "data");
    }
    const Bytes frame = m_Pack->Encode(data, m_AesEncryptor.get(), m_SendIdx, m_CCCFlag);
    Send(frame, 0, static_cast<int>(frame.size()));
    // Runs from 0 to 30 and back to 0. The receiving side counts m_RecvIdx in the same way, one
    // step per frame, and the two must stay level.
    m_SendIdx = (m_SendIdx + 1) % 31;
}

// Only copies the datagram; KCP sees it in the next Update. It does not call NotifyWork, so the
// caller has to see to that tick itself.
void UDPConnection::Receive(const Bytes& buffer, int offset, int len) {
    if (offset < 0 || len < 0 ||
        static_cast<size_t>(offset) + static_cast<size_t>(len) > buffer.size())
        throw ArgumentOutOfRangeError("Offset and length were out of bounds for the array",
                                      "offset");
    if (len == 0 || m_Closed) return;
    std::lock_guard lock(m_LockKcp);
    // Beyond the cap the whole datagram is dropped, and KCP at the peer sends it again. This
    // bounds the memory held when ticks fall behind.
    if (m_KcpBuffer.size() + static_cast<size_t>(len) > UdpKcpSettings::MaxPendingInput) return;
    m_KcpBuffer.insert(m_KcpBuffer.end(), buffer.begin() + offset, buffer.begin() + offset + len);
    // Keeps the datagram boundaries, since KCP takes one datagram at a time. Datagrams of 30 and
    // 50 bytes leave 80 bytes in the buffer and the sizes 30 and 50.
    m_KcpSizes.push_back(static_cast<uint32_t>(len));
    // Set under m_LockKcp, the lock under which Update empties the buffer and clears the flag. A
    // datagram cannot arrive between those two steps and be forgotten.
    m_HasInput = true;
    m_LastInput = ClockMs();
}

void UDPConnection::Update() {
    Update(ClockMs());
}

// One tick in three stages: feed input to KCP and collect whole messages under m_LockKcp, process
// them with that lock released so that handlers can send, then flush what they sent.
void UDPConnection::Update(uint32_t now) {
    if (m_Closed) return;
    // Idle: nothing arrived and KCP has no business before its check time.
    if (Kcp::Diff(NextTickAt(now), now) > 0) return;
    // One tick at a time. A second caller leaves instead of waiting, and the receive state used
    // below needs no lock of its own.
    std::unique_lock tick(m_UpdateLock, std::try_to_lock);
    if (!tick) return;
    bool dead = false;
    {
        // If a send holds the lock, this stage is skipped. The input flag and the zero mark stay
        // set, so the connection remains due and the caller can try again.
        std::unique_lock lock(m_LockKcp, std::try_to_lock);
        if (lock && m_Kcp) {
            try {
                size_t at = 0;
                for (uint32_t n : m_KcpSizes) {
                    m_Kcp->Input(std::span<const uint8_t>(m_KcpBuffer.data() + at, n));
                    at += n;
                }
                m_KcpBuffer.clear();
                m_KcpSizes.clear();
                m_HasInput = false;
                if (m_Kcp->PendingAcks() > 0) m_Kcp->Flush();  // acks leave without delay
                if (m_NextUpdateTime == 0) {
                    // A send since the last tick: it leaves now, not at the next flush slot.
                    m_Kcp->Update(now);
                    // Update alone flushes only when KCP's interval has come round, so the data
                    // just sent needs this explicit flush.
                    m_Kcp->Flush();
                    m_NextUpdateTime = m_Kcp->Check(now);
                } else if (Kcp::Diff(now, m_NextUpdateTime) >= 0) {
                    m_Kcp->Update(now);
                    m_NextUpdateTime = m_Kcp->Check(now);
                }
                // Both signs are required: a segment sent DeadLink times without an
                // acknowledgement, and no datagram at all for the silence time. A peer that is
                // still heard keeps a lossy link open.
                dead = m_Kcp->MaxInFlightTransmissions() >= UdpKcpSettings::DeadLink &&
                       Kcp::Diff(now, m_LastInput.load()) >= UdpKcpSettings::DeadLinkSilenceMs;
                for (int n; (n = m_Kcp->PeekSize()) >= 0;) {
                    // The first message is the key offer or answer and is kept apart. Frames that
                    // reach the client along with the answer go to m_RcvBuffer and wait until the
                    // keys are set.
                    if (m_ConnState == ConnState::Transra && !m_HaveKeyMessage) {
                        m_KeyMessage.resize(static_cast<size_t>(n));
                        m_Kcp->Recv(m_KeyMessage);
                        m_HaveKeyMessage = true;
                    } else {
                        const size_t old = m_RcvBuffer.size();
                        m_RcvBuffer.resize(old + static_cast<size_t>(n));
                        m_Kcp->Recv(
                            std::span<uint8_t>(m_RcvBuffer.data() + old, static_cast<size_t>(n)));
                    }
                }
            } catch (const std::exception& e) {
                ND::LogException(e);
            }
        }
    }
    if (dead) {
        // The peer stopped acknowledging: nothing more can reach it.
        ND::LogError("UDP link to {0} is dead, closed", m_Key);
        CloseAndTell();
        return;
    }
    try {
        ProcessReceived();
    } catch (const std::exception& e) {
        // A failed key exchange, a frame that does not decode or an exception from the handler
        // ends the link. The close action runs, but the handler is not told.
        ND::LogException(e);
        Close();
        return;
    }
    // What the handler sent in answer (or the key answer) leaves with this tick.
    std::unique_lock lock(m_LockKcp, std::try_to_lock);
    // The zero mark means that something was sent during processing. If the lock is taken, the
    // mark stays and the next tick sends it.
    if (lock && m_Kcp && m_NextUpdateTime == 0 && !m_Closed) {
        try {
            m_Kcp->Update(now);
            m_Kcp->Flush();
            m_NextUpdateTime = m_Kcp->Check(now);
        } catch (const std::exception& e) {
            ND::LogException(e);
        }
    }
}

// Runs on the tick with m_KeyJobLock held, so it only hands the work over. The job stores its
// outcome under that lock, and ProcessReceived picks it up on a later tick.
void UDPConnection::StartServerKeyExchange(Bytes offer) {
    std::weak_ptr<UDPConnection> weak = weak_from_this();
    // The job holds the session weakly and has its own copies of the key and the offer, so a
    // session closed while the job is queued can go away.
    KeyExchangePool::Submit([weak, rsa = m_Rsa, offer = std::move(offer)] {
        auto self = weak.lock();
        // The check comes before the RSA work, so sessions that ended while waiting cost the pool
        // almost nothing.
        if (!self || self->m_Closed) return;
        std::optional<std::pair<Bytes, Bytes>> result;
        try {
            const Bytes clientKey = AesKeyIV::DecryptOffer(rsa, offer);
            Bytes serverKey = AesKeyIV::GenKeyIV();
            // The answer is the new server key under the key stream of the client's key, so only
            // the holder of that client key can read it.
            Bytes answer = AesKeyIV::ApplyKeyStream(clientKey, serverKey);
            result.emplace(std::move(serverKey), std::move(answer));
        } catch (const std::exception& e) {
            std::lock_guard lock(self->m_KeyJobLock);
            // Kept as text and raised again by ProcessReceived, so the failure closes the session
            // on the tick and not on a pool thread.
            self->m_KeyJobError = e.what();
        }
        if (result) {
            std::lock_guard lock(self->m_KeyJobLock);
            self->m_KeyJobResult = std::move(result);
        }
        // Must follow the storing of the result: a tick that saw the flag earlier would clear it
        // and find nothing. Without the flag Update could treat the session as idle and return.
        self->m_HasInput = true;  // the next tick takes the result up
        self->NotifyWork();
    });
}

void UDPConnection::FinishKeyExchange(const Bytes& serverKey, const Bytes& answer) {
    // The answer goes out unframed and before the handler can send anything, because the client
    // takes the first message it receives as the key.
    if (m_Server) Send(answer, 0, static_cast<int>(answer.size()));
    {
        // Other threads may be in Send. The lock gives them either the old encryptor and index or
        // the new pair, not a mixture.
        std::lock_guard lock(m_SendLock);
        m_Kiv = serverKey;
        m_AesEncryptor = std::make_unique<Crypto::AesEncryptor>(serverKey, serverKey);
        m_SendIdx = 0;
    }
    // The decryptor and m_RecvIdx need no lock, as they are used only within a tick.
    m_AesDecryptor = std::make_unique<Crypto::AesDecryptor>(serverKey, serverKey);
    m_RecvIdx = 0;
    m_ConnState = ConnState::Message;

    auto self = shared_from_this();
    // Moved out so that the factory runs once and whatever it captured is released when this call
    // ends.
    HandlerFunc func = std::move(m_HFunc);
    m_HFunc = nullptr;
    HandlerPtr handler = func ? func(self) : nullptr;
    if (!handler) {
        Close();  // the registry took no handler: nobody would hear this link
        return;
    }
    {
        // Published before the callbacks, so a handler that closes the link from HandleInitialize
        // or HandleConnected is already known to End.
        std::lock_guard lock(m_HandlerLock);
        m_Handler = handler;
    }
    handler->HandleInitialize(self);
    handler->HandleConnected(true);
}

void UDPConnection::ProcessReceived() {
    if (m_ConnState == ConnState::Transra) {
        if (m_Server) {
            std::optional<std::pair<Bytes, Bytes>> result;
            {
                std::lock_guard lock(m_KeyJobLock);
                if (!m_KeyJobError.empty()) throw KeyExchangeError(m_KeyJobError);
                if (!m_KeyJobStarted && m_HaveKeyMessage) {
                    // One job per session: once this is set, no later message can start RSA work
                    // again.
                    m_KeyJobStarted = true;
                    m_HaveKeyMessage = false;
                    StartServerKeyExchange(std::move(m_KeyMessage));
                    m_KeyMessage.clear();
                }
                result = std::move(m_KeyJobResult);
                // A moved-from optional still counts as holding a value, so it is reset to keep a
                // later tick from taking it up again.
                m_KeyJobResult.reset();
            }
            if (!result) return;
            FinishKeyExchange(result->first, result->second);
        } else {
            if (!m_HaveKeyMessage) return;
            const Bytes message = std::move(m_KeyMessage);
            m_KeyMessage.clear();
            m_HaveKeyMessage = false;
            FinishKeyExchange(AesKeyIV::ReadAnswer(m_Kiv, message), {});
        }
    }
    // Frames that came with the key message are handled in the same tick. The closed test is
    // needed because FinishKeyExchange may just have ended the link.
    if (m_ConnState != ConnState::Message || m_RcvBuffer.empty() || m_Closed) return;

    const HandlerPtr handler = Handler();
    // Calls back for each whole frame and returns the bytes used. With 100 bytes holding frames of
    // 40 and 50, consumed is 90 and the last 10 wait for more data.
    const int consumed = FrameCutter::Cut(
        m_RcvBuffer.data(), static_cast<int>(m_RcvBuffer.size()), INT_MAX, nullptr,
        [&](int offset, int size) {
            // A handler may close the link in the middle of the buffer; the frames behind it are
            // then passed over.
            if (m_Closed) return;
            m_Pack->DecodeInto(m_RcvBuffer, offset, size, m_AesDecryptor.get(), m_RecvIdx, m_Frame);
            m_RecvIdx = (m_RecvIdx + 1) % 31;
            if (handler) handler->Handle(m_Frame);
        });
    // Erased once after the last frame, because the offsets handed to the callback refer to the
    // unchanged buffer.
    m_RcvBuffer.erase(m_RcvBuffer.begin(), m_RcvBuffer.begin() + consumed);
}

void UDPConnection::Close() {
    End(false);
}

void UDPConnection::CloseAndTell() {
    End(true);
}

void UDPConnection::End(bool tell) {
    // The first caller does the closing and later ones return, so the close action runs at most
    // once. This also stops the recursion when the close action leads back to Close.
    if (m_Closed.exchange(true)) return;
    Net::Common::CloseAction close;
    Net::Common::HandlerPtr handler;  // let go of it outside the lock
    {
        std::lock_guard lock(m_HandlerLock);
        close = std::move(m_Close);
        m_Close = nullptr;
        handler = std::move(m_Handler);
        m_Handler.reset();
    }
    // Runs outside the lock, since the owner's code may call Handler or Close. The owner lets go
    // of the link first, and only then is the handler told, disconnect before close.
    if (close) close(shared_from_this());
    if (tell && handler) {
        handler->HandleDisconnected();
        handler->HandleClose();
    }
}

}  // namespace Net::Udp::Common
