// Test helpers for the UDP transport.
#include "udp_testkit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "crypto/rsa.h"

namespace udptest {

// Gives the UDP tests their keys, waiting helpers, recording handlers, raw sockets and a
// hand-driven KCP peer. Transport threads call a RecordingHandler, which stores events and
// messages under its mutex and wakes the test thread; the getters return copies, so a test can
// compare them while traffic goes on. For tests below the client level, RawUdp moves single
// datagrams, Segment and ParseSegments build and split them, and ScriptedKcp adds sequence
// numbers, acks and reassembly on top. EchoServer joins a registry, a handler log and a running
// server for the length of a test.
const KeyPair& ServerKeys() {
    // A function-local static is built once, on first use and safely across threads, so the tests
    // of one process share the pair and pay for key generation once.
    static const KeyPair keys = [] {
        KeyPair k;
        Crypto::Rsa::Key(k.priv, k.pub, 1024);
        return k;
    }();
    return keys;
}

// Generated independently of ServerKeys, so data encrypted for one pair can't be decrypted with
// the other.
const KeyPair& OtherKeys() {
    static const KeyPair keys = [] {
        KeyPair k;
        Crypto::Rsa::Key(k.priv, k.pub, 1024);
        return k;
    }();
    return keys;
}

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The condition is tested before the clock, so even a time-out of 0 tests it at least once. It
// runs on the caller's thread about every 2 ms, and its own running time can carry the wait past
// the limit.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

RawUdp::RawUdp(const char* address) {
    sock_ = Net::Socket::Create(AF_INET, SOCK_DGRAM);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    if (::inet_pton(AF_INET, address, &a.sin_addr) != 1)
        throw std::runtime_error(std::string("not an IPv4 address: ") + address);
    if (::bind(sock_->Handle(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
        throw std::runtime_error("bind failed");
    socklen_t len = sizeof a;
    ::getsockname(sock_->Handle(), reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
}

void RawUdp::SendTo(uint16_t port, const Bytes& datagram) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    (void)::sendto(sock_->Handle(), datagram.data(), datagram.size(), 0,
                   reinterpret_cast<sockaddr*>(&a), sizeof a);
}

// Returns nothing on time-out or error, whereas an empty datagram comes back as an empty buffer.
// The buffer is larger than any UDP payload, so nothing is cut off.
std::optional<Bytes> RawUdp::Recv(int timeoutMs, uint16_t* fromPort) {
    pollfd p{sock_->Handle(), POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
    Bytes buf(65536);
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(sock_->Handle(), buf.data(), buf.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &len);
    if (n < 0) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    if (fromPort) *fromPort = ntohs(from.sin_port);
    return buf;
}

void RecordingHandler::Add(const std::string& e) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(e);
    }
    cv_.notify_all();
}

void RecordingHandler::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    {
        std::lock_guard lock(mutex_);
        // Stored before "init" is recorded, so a test that sees the event can already ask for the
        // connection. The reference is weak: the handler does not keep its connection alive.
        conn_ = conn;
    }
    Add("init");
}

void RecordingHandler::HandleConnected(bool v) {
    Add(v ? "connected:1" : "connected:0");
    // Runs after the event is recorded and without the mutex, because the callback may call
    // Connection(), which locks it. It is also called when v is false.
    if (OnConnected) OnConnected(*this);
}

void RecordingHandler::Handle(const Bytes& message) {
    {
        // Message and event are added under one lock, so a reader never finds one without the
        // other.
        std::lock_guard lock(mutex_);
        messages_.push_back(message);
        events_.push_back("msg");
    }
    cv_.notify_all();
    if (OnMessage) OnMessage(*this, message);
}

void RecordingHandler::HandleDisconnected() {
    Add("disconnected");
}
void RecordingHandler::HandleClose() {
    Add("close");
}

std::vector<std::string> RecordingHandler::Events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

std::vector<Bytes> RecordingHandler::Messages() const {
    std::lock_guard lock(mutex_);
    return messages_;
}

// Searches the whole history, so it stays true after a later disconnect; "connected:0" does not
// count. A time-out of 0 just checks the present state.
bool RecordingHandler::WaitConnected(int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return std::find(events_.begin(), events_.end(), "connected:1") != events_.end();
    });
}

// n counts all messages since the handler was made, not those that arrive during the wait.
bool RecordingHandler::WaitMessages(size_t n, int timeoutMs) const {
    std::unique_lock lock(mutex_);
    return cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [&] { return messages_.size() >= n; });
}

std::shared_ptr<Net::Common::IConnection> RecordingHandler::Connection() const {
    std::lock_guard lock(mutex_);
    // Null once the connection is gone or before HandleInitialize has run, so callers that may
    // race with the end of a link must check it.
    return conn_.lock();
}

EchoHandler::EchoHandler() {
    OnMessage = [](RecordingHandler& self, const Bytes& m) {
        if (auto c = self.Connection()) c->Send(m);
    };
}

size_t HandlerLog::Count() {
    std::lock_guard lock(mutex);
    return made.size();
}

std::shared_ptr<RecordingHandler> HandlerLog::At(size_t i) {
    std::lock_guard lock(mutex);
    return i < made.size() ? made[i] : nullptr;
}

Net::Common::HandleConnFunc EchoFactory(std::shared_ptr<HandlerLog> log) {
    return [log](const Net::Common::ConnFactory& newFunc) {
        auto h = std::make_shared<EchoHandler>();
        {
            std::lock_guard lock(log->mutex);
            // Logged before newFunc runs, so the handler can be found as soon as its session
            // exists; for a moment its Connection() may still be null. The log also keeps the
            // handler readable after the session has ended.
            log->made.push_back(h);
        }
        return newFunc(h);
    };
}

// frg counts the fragments that still follow: the first of two carries 1 and the last carries 0.
// The length field is taken from the payload, so the header always matches the data.
Bytes Segment(uint8_t cmd, uint32_t sn, uint32_t una, const Bytes& payload, uint8_t frg,
              uint32_t ts, uint16_t wnd) {
    Kcp::Header h;
    h.conv = 10086;
    h.cmd = cmd;
    h.frg = frg;
    h.wnd = wnd;
    h.ts = ts;
    h.sn = sn;
    h.una = una;
    h.len = static_cast<uint32_t>(payload.size());
    Bytes out(Kcp::kHeaderSize + payload.size());
    Kcp::EncodeHeader(h, out.data());
    std::copy(payload.begin(), payload.end(), out.begin() + Kcp::kHeaderSize);
    return out;
}

// One datagram may hold several segments back to back. With KCP's 24-byte header, 58 bytes can be
// a push with 10 bytes of data (34) followed by a bare ack (24).
std::vector<ParsedSegment> ParseSegments(const Bytes& d) {
    std::vector<ParsedSegment> out;
    size_t at = 0;
    while (d.size() - at >= Kcp::kHeaderSize) {
        ParsedSegment s;
        s.h = Kcp::DecodeHeader(d.data() + at);
        at += Kcp::kHeaderSize;
        // A header that claims more data than is left ends the parsing; the segments before it are
        // still returned.
        if (s.h.len > d.size() - at) break;
        s.data.assign(d.begin() + static_cast<long>(at),
                      d.begin() + static_cast<long>(at + s.h.len));
        at += s.h.len;
        out.push_back(std::move(s));
    }
    return out;
}

Bytes PlainFrame(const Bytes& payload, int seq) {
    Bytes f(9 + payload.size());
    // The length leaves out its own four bytes: a payload of 3 gives a frame of 12 bytes and a
    // length of 8.
    Kcp::Put32(f.data(), static_cast<uint32_t>(payload.size() + 5));
    // Only the low five bits of seq are kept, so 33 is written as 1.
    f[4] = static_cast<uint8_t>(seq & 0x1F);
    std::copy(payload.begin(), payload.end(), f.begin() + 9);
    return f;
}

// Sends one segment and never repeats it, so the message must fit in a datagram and a lost one
// stays lost.
void ScriptedKcp::SendMessage(const Bytes& message) {
    sock_.SendTo(peer_, Segment(Kcp::kCmdPush, sndNxt_++, rcvNxt_, message));
}

// Moves rcvNxt_ to just after this push without checking for gaps, so pushes must be handed over
// in order. The ack echoes the push's ts, from which a KCP sender measures the round trip.
void ScriptedKcp::Took(const Kcp::Header& push) {
    rcvNxt_ = push.sn + 1;
    sock_.SendTo(peer_, Segment(Kcp::kCmdAck, push.sn, rcvNxt_, {}, 0, push.ts));
}

// Receives datagrams until a whole message is ready, acknowledging each push on the way. The time
// limit covers the entire call, not each datagram.
std::optional<Bytes> ScriptedKcp::NextMessage(int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (ready_.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) return std::nullopt;
        auto d = sock_.Recv(static_cast<int>(left));
        if (!d) return std::nullopt;
        Bytes acks;
        for (ParsedSegment& s : ParseSegments(*d)) {
            if (s.h.cmd != Kcp::kCmdPush) continue;
            // Acked before the check for repeats: a repeated push often means that its first ack
            // was lost, and without a new one the peer would go on resending. The una of 0 is
            // filled in below, once it is known how far delivery got.
            const Bytes ack = Segment(Kcp::kCmdAck, s.h.sn, 0, {}, 0, s.h.ts);
            acks.insert(acks.end(), ack.begin(), ack.end());
            if (Kcp::Diff(s.h.sn, rcvNxt_) < 0) continue;
            pending_.emplace_back(s.h.sn, std::move(s.data));
            // Keep the fragment count with the payload: first byte of the pair's tag.
            pending_.back().second.insert(pending_.back().second.begin(), s.h.frg);
        }
        // Takes segments in sequence whatever order they came in: with rcvNxt_ at 4 and 6, 5, 4
        // pending, three passes take 4, 5 and 6. The scan restarts after each erase, which may
        // invalidate the iterator.
        for (bool moved = true; moved;) {
            moved = false;
            for (auto it = pending_.begin(); it != pending_.end(); ++it) {
                if (it->first != rcvNxt_) continue;
                const uint8_t frg = it->second[0];
                partial_.insert(partial_.end(), it->second.begin() + 1, it->second.end());
                // Fragment 0 closes the message. Until then the pieces stay in partial_, which
                // outlives the call, so a message may span several datagrams and even a timed-out
                // call.
                if (frg == 0) {
                    ready_.push_back(std::move(partial_));
                    partial_.clear();
                }
                ++rcvNxt_;
                pending_.erase(it);
                moved = true;
                break;
            }
        }
        if (!acks.empty()) {
            // The una of every ack tells the peer what arrived in order.
            for (size_t at = 0; at + Kcp::kHeaderSize <= acks.size(); at += Kcp::kHeaderSize)
                Kcp::Put32(acks.data() + at + 16, rcvNxt_);
            sock_.SendTo(peer_, acks);
        }
    }
    // One datagram can complete several messages; the others wait in ready_ and are returned by
    // later calls without touching the socket.
    Bytes m = std::move(ready_.front());
    ready_.erase(ready_.begin());
    return m;
}

EchoServer::EchoServer(Net::Common::HandleConnFunc factory) {
    // With a factory of the caller's own, the log member stays empty unless that factory fills it.
    // The factory is set before Start, so the first session already finds it.
    registry->H(factory ? std::move(factory) : EchoFactory(log));
    server = Net::Udp::Server::UDPServer::Create(registry, Net::IPAddress::Loopback(), 0,
                                                 ServerKeys().priv);
    server->Start();
}

EchoServer::~EchoServer() {
    // Also runs after a test has stopped the server itself, which relies on a second Stop doing
    // nothing.
    server->Stop();
}

}  // namespace udptest
