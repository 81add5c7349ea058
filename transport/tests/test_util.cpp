// Test helpers over real loopback sockets.
#include "test_util.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <filesystem>
#include <thread>

#include "crypto/rsa.h"

namespace testutil {

// The function-local static generates the pair on the first call and hands out the same object
// afterwards, so the RSA cost is paid once per process and the reference stays valid between
// tests.
const KeyPair& Keys1024() {
    static KeyPair k = [] {
        KeyPair p;
        Crypto::Rsa::Key(p.priv, p.pub, 1024);
        return p;
    }();
    return k;
}

// Runs its own generation into its own static, so tests can have a key that does not match the one
// from Keys1024.
const KeyPair& OtherKeys1024() {
    static KeyPair k = [] {
        KeyPair p;
        Crypto::Rsa::Key(p.priv, p.pub, 1024);
        return p;
    }();
    return k;
}

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Collects digits two at a time and skips every other character, so "4f 2A" gives the bytes 79 and
// 42. A separator inside a pair does not reset it, and an unpaired last digit is dropped.
Bytes Hex(const std::string& hex) {
    Bytes out;
    int hi = -1;
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        else
            continue;
        if (hi < 0) {
            hi = v;
        } else {
            // For "4f", hi is 4 and v is 15, giving 4 * 16 + 15 = 79.
            out.push_back(static_cast<uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

std::string ToHex(const Bytes& b) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (uint8_t x : b) {
        // The high nibble goes first: 79 gives d[4] and then d[15], "4f".
        s += d[x >> 4];
        s += d[x & 15];
    }
    return s;
}

Net::SocketPtr Listen(int* port) {
    auto s = Net::Socket::Create(AF_INET, SOCK_STREAM);
    int one = 1;
    ::setsockopt(s->Handle(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    // Port 0 lets the kernel pick a free port, so the number can be read back from the socket only
    // after bind.
    socklen_t len = Net::IPEndPoint(Net::IPAddress::Loopback(), 0).ToSockAddr(ss);
    EXPECT_EQ(::bind(s->Handle(), reinterpret_cast<sockaddr*>(&ss), len), 0);
    EXPECT_EQ(::listen(s->Handle(), 64), 0);
    *port = s->LocalEndPoint()->Port;
    return s;
}

Net::SocketPtr ConnectTo(int port) {
    auto c = Net::Socket::Create(AF_INET, SOCK_STREAM);
    sockaddr_storage ss{};
    socklen_t len =
        Net::IPEndPoint(Net::IPAddress::Loopback(), static_cast<uint16_t>(port)).ToSockAddr(ss);
    EXPECT_EQ(::connect(c->Handle(), reinterpret_cast<sockaddr*>(&ss), len), 0);
    return c;
}

// Returns null on timeout, on an interrupted poll or when accept4 fails, so callers must check the
// result.
Net::SocketPtr AcceptOne(const Net::SocketPtr& listener, int timeout_ms) {
    pollfd p{listener->Handle(), POLLIN, 0};
    if (::poll(&p, 1, timeout_ms) != 1) return nullptr;
    int fd = ::accept4(listener->Handle(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_shared<Net::Socket>(fd, AF_INET);
}

// Works on one thread because the kernel completes the TCP handshake from the listen backlog,
// letting connect return before accept is called. The client end comes first, and the accepted end
// is null if AcceptOne gives up.
std::pair<Net::SocketPtr, Net::SocketPtr> LoopbackPair() {
    int port = 0;
    auto l = Listen(&port);
    auto c = ConnectTo(port);
    auto a = AcceptOne(l);
    return {c, a};
}

void WriteAll(const Net::SocketPtr& s, const Bytes& data) {
    // ASSERT_TRUE needs a void function and leaves just this helper on failure; the calling test
    // carries on.
    ASSERT_TRUE(s->SendAll(data.data(), data.size(), 5000));
}

// Reads until n bytes, end of stream, a hard error or the deadline. A short read records a test
// failure and still returns the bytes that arrived.
Bytes ReadExact(const Net::SocketPtr& s, size_t n, int timeout_ms) {
    Bytes out(n);
    size_t got = 0;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got < n) {
        // Recomputed on each pass so that partial reads share one overall time limit.
        int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        deadline - std::chrono::steady_clock::now())
                                        .count());
        if (left <= 0) break;
        pollfd p{s->Handle(), POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) continue;
        // MSG_DONTWAIT turns a false readiness report into EAGAIN, which loops again, where a
        // blocking recv could outlast the deadline.
        ssize_t r = ::recv(s->Handle(), out.data() + got, n - got, MSG_DONTWAIT);
        if (r > 0)
            got += static_cast<size_t>(r);
        else if (r == 0)
            break;
        else if (errno != EAGAIN && errno != EINTR)
            break;
    }
    EXPECT_EQ(got, n) << "short read";
    out.resize(got);
    return out;
}

// Discards pending data until it meets end of stream or an error, so unread bytes do not hide a
// close.
bool WaitClosed(const Net::SocketPtr& s, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    uint8_t buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{s->Handle(), POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        ssize_t r = ::recv(s->Handle(), buf, sizeof buf, MSG_DONTWAIT);
        if (r == 0) return true;
        if (r < 0 && errno != EAGAIN && errno != EINTR) return true;  // reset counts as closed
    }
    return false;
}

// Keeps collecting for the whole wait_ms even after data has arrived, and stops early once recv
// returns no bytes or fails.
Bytes ReadAvailable(const Net::SocketPtr& s, int wait_ms) {
    Bytes out;
    uint8_t buf[4096];
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{s->Handle(), POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        ssize_t r = ::recv(s->Handle(), buf, sizeof buf, MSG_DONTWAIT);
        if (r <= 0) break;
        out.insert(out.end(), buf, buf + r);
    }
    return out;
}

// Tests pred before looking at the clock, so a timeout of 0 still gives it one try. It runs on the
// calling thread and must do its own locking.
bool WaitUntil(const std::function<bool()>& pred, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Scans this process's descriptors for connected stream sockets whose remote port (peer true) or
// local port (peer false) matches. With a listener on 5000 and a client on 40000, asking for 5000
// finds the client end with peer true and the accepted end with peer false.
std::vector<int> LinkedSockets(int port, bool peer) {
    std::vector<int> out;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        int fd = std::stoi(entry.path().filename().string());
        int type = 0;
        socklen_t tl = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &tl) != 0 || type != SOCK_STREAM) continue;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        auto* sa = reinterpret_cast<sockaddr*>(&ss);
        if (::getpeername(fd, sa, &len) != 0) continue;  // listeners and closed sockets
        if (!peer) {
            // getpeername has overwritten len with the size of the address it stored, so the full
            // capacity is restored.
            len = sizeof ss;
            if (::getsockname(fd, sa, &len) != 0) continue;
        }
        auto ep = Net::IPEndPoint::FromSockAddr(sa, len);
        if (ep && ep->Port == port) out.push_back(fd);
    }
    return out;
}

// A failed getsockopt also gives false.
bool NoDelay(int fd) {
    int v = 0;
    socklen_t len = sizeof v;
    return ::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &v, &len) == 0 && v != 0;
}

void RecordingHandler::Add(std::string e) {
    {
        std::lock_guard l(mutex_);
        events_.push_back(std::move(e));
    }
    // Notifying after the lock is released spares woken waiters from blocking on mutex_ straight
    // away.
    cv_.notify_all();
}

void RecordingHandler::HandleInitialize(std::shared_ptr<Net::Common::IConnection> conn) {
    {
        // The inner scope must end before Add, which locks mutex_ itself. Storing conn_ first
        // means that whoever sees "init" can already ask for the connection.
        std::lock_guard l(mutex_);
        conn_ = conn;
    }
    Add("init");
}

void RecordingHandler::HandleConnected(bool v) {
    Add(v ? "connected:1" : "connected:0");
    // Called with mutex_ free, so the callback may use the handler's own accessors.
    if (v && OnConnected) OnConnected();
}

void RecordingHandler::Handle(const Bytes& message) {
    {
        std::lock_guard l(mutex_);
        // Stored before the "msg" event, so a test woken by that event finds the message in
        // Messages().
        messages_.push_back(message);
    }
    Add("msg");
    if (OnMessage) OnMessage(message);
}

void RecordingHandler::HandleDisconnected() {
    Add("disconnected");
}
void RecordingHandler::HandleClose() {
    Add("close");
}

std::vector<std::string> RecordingHandler::Events() const {
    std::lock_guard l(mutex_);
    return events_;
}

std::vector<Bytes> RecordingHandler::Messages() const {
    std::lock_guard l(mutex_);
    return messages_;
}

size_t RecordingHandler::Count(const std::string& event) const {
    std::lock_guard l(mutex_);
    size_t n = 0;
    for (auto& e : events_) n += e == event;
    return n;
}

// Counts from the start of the recording, not from this call, so events that came earlier satisfy
// it at once. False means the timeout passed with fewer than the requested number.
bool RecordingHandler::WaitFor(const std::string& event, size_t times, int timeout_ms) const {
    std::unique_lock l(mutex_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeout_ms), [&] {
        // The predicate runs with mutex_ held, so it counts here instead of calling Count, which
        // would lock again.
        size_t n = 0;
        for (auto& e : events_) n += e == event;
        return n >= times;
    });
}

// The wake-up comes from the Add that follows each stored message, so this can return just before
// the matching "msg" event is recorded.
bool RecordingHandler::WaitMessages(size_t n, int timeout_ms) const {
    std::unique_lock l(mutex_);
    return cv_.wait_for(l, std::chrono::milliseconds(timeout_ms),
                        [&] { return messages_.size() >= n; });
}

std::shared_ptr<Net::Common::IConnection> RecordingHandler::Connection() const {
    std::lock_guard l(mutex_);
    // lock() yields null if no connection was set or it has since been destroyed; the handler does
    // not keep it alive.
    return conn_.lock();
}

}  // namespace testutil
