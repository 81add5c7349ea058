// ws:// sockets: a short-lived thread per socket connects and does the opening handshake, then
// one of the shared event threads serves the socket, reading as much as is there and handing on
// every whole message in it. Sends are framed and written by the calling thread under the send
// lock; only what the socket does not take waits for the event thread.
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/beast/http.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "base64.h"
#include "net/poll_wake.h"
#include "net/send_queue.h"
#include "net/settings.h"
#include "net/ws_event_pool.h"
#include "net/ws_frame.h"
#include "net/ws_socket.h"

namespace Net::Ws::Common {

namespace {

namespace http = boost::beast::http;
using Clock = std::chrono::steady_clock;
using Net::Common::SendQueue;
using Net::Tcp::Common::PollWake;

constexpr auto kConnectTimeout = std::chrono::seconds(30);
// Opening and closing handshakes each end within this time.
constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
constexpr size_t kReadChunk = 64 * 1024;
constexpr size_t kMaxResponseHeader = 16 * 1024;
// Arrays kept between messages up to this size; larger ones are let go after use.
constexpr size_t kKeptArray = 256 * 1024;
constexpr std::string_view kAcceptGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";

std::string RandomKey() {
    uint8_t raw[16];
    if (RAND_bytes(raw, sizeof raw) != 1) throw std::runtime_error("No random bytes for a key");
    return Crypto::detail::Base64Encode(raw, sizeof raw);
}

std::string AcceptFor(const std::string& key) {
    std::string in = key + std::string(kAcceptGuid);
    uint8_t digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const uint8_t*>(in.data()), in.size(), digest);
    return Crypto::detail::Base64Encode(digest, sizeof digest);
}

bool HasToken(boost::beast::string_view list, boost::beast::string_view token) {
    for (auto t : http::token_list(list))
        if (boost::beast::iequals(t, token)) return true;
    return false;
}

class PlainSocket final : public WsSocket,
                          public WsPolled,
                          public WsReader::Handler,
                          public std::enable_shared_from_this<PlainSocket> {
public:
    explicit PlainSocket(WsUrl u)
        : url_(std::move(u)), reader_(static_cast<uint64_t>(TransportSettings::MaxFrameLength())) {}

    ~PlainSocket() override { CloseDescriptor(); }

    void Connect() override {
        auto self = shared_from_this();
        std::call_once(started_, [self] {
            {
                std::lock_guard l(self->sendMutex_);
                if (self->ended_) return;
                self->launched_ = true;
            }
            StartSocketThread(self, [](PlainSocket& s) { s.Run(); });
        });
    }

    int ReadyState() const override { return state_.load(); }

    void Send(const uint8_t* data, size_t n) override {
        std::lock_guard l(sendMutex_);
        if (state_ != WebSocket::Open) return;
        WriteFrameLocked(WsOpcode::Binary, data, n);
    }

    void Close(uint16_t code, const std::string& reason) override {
        userClosed_ = true;
        {
            std::lock_guard l(sendMutex_);
            if (state_ == WebSocket::Open) {
                state_ = WebSocket::Closing;
                uint8_t payload[125];
                payload[0] = static_cast<uint8_t>(code >> 8);
                payload[1] = static_cast<uint8_t>(code);
                const size_t len = std::min<size_t>(reason.size(), sizeof payload - 2);
                std::memcpy(payload + 2, reason.data(), len);
                WriteFrameLocked(WsOpcode::Close, payload, len + 2);
                closeSent_ = true;
                closeCode_ = code;
                closeReason_ = reason;
                closeDeadline_ = Clock::now() + kHandshakeTimeout;
                CountTimerLocked();
            } else if (state_ == WebSocket::Connecting) {
                state_ = WebSocket::Closing;
            }
            if (connectWake_) connectWake_->Signal();
        }
    }

    bool EndIfNeverStarted() override {
        std::lock_guard l(sendMutex_);
        if (launched_) return false;
        ended_ = true;
        return true;
    }

    // Reader events, on the socket's thread.
    void OnMessage(const Bytes& message) override {
        if (auto ev = Current(); ev && ev->OnMessage) ev->OnMessage(message);
    }
    void OnPing(const uint8_t* payload, size_t n) override {
        std::lock_guard l(sendMutex_);
        if (state_ == WebSocket::Open) WriteFrameLocked(WsOpcode::Pong, payload, n);
    }
    void OnPeerClose(uint16_t code, const std::string& reason) override {
        peerCode_ = code;
        peerReason_ = reason;
    }

    // On the event thread.
    bool Start(WsEventLoop& loop) override {
        {
            std::lock_guard l(sendMutex_);
            loop_ = &loop;  // sends meanwhile only note that they wait
        }
        if (auto ev = Current(); ev && ev->OnOpen) ev->OnOpen();
        // Frames that came with the handshake response.
        if (rend_ > rbeg_ && !Consume()) return false;
        {
            std::lock_guard l(sendMutex_);
            if (ended_) return false;
            watched_ = fd_ >= 0 && loop.Watch(fd_, this, wantWrite_);
            if (watched_) {
                if (closeSent_) CountTimerLocked();
                return true;
            }
        }
        Finish(1006, "");
        return false;
    }

    bool Ready(uint32_t events) override {
        if (events & EPOLLOUT) Flush();
        if (!(events & (EPOLLIN | EPOLLERR | EPOLLHUP))) return true;
        if (rbeg_ == rend_) rbeg_ = rend_ = 0;
        if (rbuf_.size() - rend_ < kReadChunk / 2 && rbeg_ > 0) {
            std::memmove(rbuf_.data(), rbuf_.data() + rbeg_, rend_ - rbeg_);
            rend_ -= rbeg_;
            rbeg_ = 0;
        }
        ssize_t n = ::recv(fd_, rbuf_.data() + rend_, rbuf_.size() - rend_, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            // The link went away without a closing handshake.
            Finish(1006, "");
            return false;
        }
        rend_ += static_cast<size_t>(n);
        return Consume();
    }

    bool Tick(Clock::time_point now, Clock::time_point& next) override {
        {
            std::lock_guard l(sendMutex_);
            if (!closeSent_) return true;
            if (now < closeDeadline_) {
                next = std::min(next, closeDeadline_);
                return true;
            }
        }
        // No answer to our close in time.
        Finish(closeCode_, closeReason_);
        return false;
    }

    void Abort(const std::string& message) override { Fail(message); }

private:
    void Run() {
        try {
            // The event thread is had first: without it the socket could not be served.
            Seat seat;
            std::string error;
            seat.loop = ReserveEventThread(error);
            if (!seat.loop) return Fail(error);
            if (!MakeConnectWake()) return Fail("No wake descriptor for the connect");
            if (!ConnectSocket(error) || !Handshake(error)) {
                if (userClosed_) {
                    End();
                    return;
                }
                return Fail(error.empty() ? "The connect failed" : error);
            }
            {
                std::lock_guard l(sendMutex_);
                if (state_ != WebSocket::Connecting) {
                    state_ = WebSocket::Closed;  // closed while connecting: nothing to tell
                } else {
                    state_ = WebSocket::Open;
                }
            }
            if (state_ != WebSocket::Open) {
                End();
                return;
            }
            DropConnectWake();
            // From here the event thread tells open, messages and the end.
            std::exchange(seat.loop, nullptr)->Attach(shared_from_this());
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail("Unknown error on a socket thread");
        }
    }

    // The event thread's place while connecting, given back unless the socket opens.
    struct Seat {
        std::shared_ptr<WsEventLoop> loop;
        ~Seat() {
            if (loop) loop->Release();
        }
    };

    // Without it a close could not reach the connecting thread, so the connect is refused.
    bool MakeConnectWake() {
        std::lock_guard l(sendMutex_);
        connectWake_.emplace();
        if (connectWake_->Handle() >= 0) return true;
        connectWake_.reset();
        return false;
    }

    void DropConnectWake() {
        std::lock_guard l(sendMutex_);
        connectWake_.reset();
    }

    // The close handshake's time limit runs on the event thread. Under sendMutex_.
    void CountTimerLocked() {
        if (!loop_ || !watched_ || timerCounted_) return;
        timerCounted_ = true;
        loop_->TimerAdded();
    }

    // Waits until the socket is ready for events or the wake descriptor is signalled; false on
    // time-out or a close asked for meanwhile.
    bool Wait(short events, Clock::time_point deadline, std::string& error) {
        for (;;) {
            if (userClosed_) return false;
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return false;
            pollfd p[2] = {{fd_, events, 0}, {connectWake_->Handle(), POLLIN, 0}};
            int r = ::poll(p, 2, static_cast<int>(std::min<int64_t>(left.count() + 1, 60000)));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                error = std::strerror(errno);
                return false;
            }
            if (r > 0 && (p[1].revents & POLLIN)) connectWake_->Drain();
            if (r > 0 && p[0].revents) return true;
        }
    }

    bool ConnectSocket(std::string& error) {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (int rc = ::getaddrinfo(url_.host.c_str(), url_.port.c_str(), &hints, &found); rc != 0) {
            error = ::gai_strerror(rc);
            return false;
        }
        std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, ::freeaddrinfo);
        const auto deadline = Clock::now() + kConnectTimeout;
        for (addrinfo* a = found; a; a = a->ai_next) {
            int fd = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            if (fd < 0) {
                error = std::strerror(errno);
                continue;
            }
            {
                std::lock_guard l(sendMutex_);
                fd_ = fd;
            }
            int rc = ::connect(fd, a->ai_addr, a->ai_addrlen);
            if (rc != 0 && errno == EINPROGRESS) {
                if (!Wait(POLLOUT, deadline, error)) {
                    if (error.empty() && !userClosed_) error = "The connect timed out";
                    CloseDescriptor();
                    return false;
                }
                int soError = 0;
                socklen_t len = sizeof soError;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &len);
                rc = soError == 0 ? 0 : -1;
                errno = soError;
            }
            if (rc == 0) {
                int one = 1;  // without it small messages wait for the peer's acknowledgement
                ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                return true;
            }
            error = std::strerror(errno);
            CloseDescriptor();
        }
        return false;
    }

    bool Handshake(std::string& error) {
        const auto deadline = Clock::now() + kHandshakeTimeout;
        const std::string key = RandomKey();
        const std::string request = "GET " + url_.target +
                                    " HTTP/1.1\r\n"
                                    "Host: " +
                                    url_.HostHeader() +
                                    "\r\n"
                                    "Upgrade: websocket\r\n"
                                    "Connection: Upgrade\r\n"
                                    "Sec-WebSocket-Key: " +
                                    key +
                                    "\r\n"
                                    "Sec-WebSocket-Version: 13\r\n\r\n";
        size_t sent = 0;
        while (sent < request.size()) {
            ssize_t n = ::send(fd_, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                error = std::strerror(errno);
                return false;
            }
            if (!Wait(POLLOUT, deadline, error)) return TimedOut(error);
        }

        rbuf_.resize(kReadChunk);
        size_t headerEnd = 0;
        for (;;) {
            std::string_view got(reinterpret_cast<const char*>(rbuf_.data()), rend_);
            if (auto at = got.find("\r\n\r\n"); at != std::string_view::npos) {
                headerEnd = at + 4;
                break;
            }
            if (rend_ >= kMaxResponseHeader) {
                error = "The handshake response is too large";
                return false;
            }
            ssize_t n = ::recv(fd_, rbuf_.data() + rend_, kMaxResponseHeader - rend_, 0);
            if (n > 0) {
                rend_ += static_cast<size_t>(n);
                continue;
            }
            if (n == 0) {
                error = "The peer closed the link during the handshake";
                return false;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                error = std::strerror(errno);
                return false;
            }
            if (!Wait(POLLIN, deadline, error)) return TimedOut(error);
        }

        http::response_parser<http::empty_body> parser;
        parser.skip(true);
        boost::beast::error_code ec;
        parser.put(boost::asio::buffer(rbuf_.data(), headerEnd), ec);
        if (ec || !parser.is_header_done()) {
            error = "Bad handshake response: " + (ec ? ec.message() : std::string("incomplete"));
            return false;
        }
        const auto& res = parser.get();
        if (res.result_int() != 101) {
            error = "The WebSocket handshake was declined by the remote peer (status " +
                    std::to_string(res.result_int()) + ")";
            return false;
        }
        if (!HasToken(res[http::field::upgrade], "websocket") ||
            !HasToken(res[http::field::connection], "upgrade") ||
            res[http::field::sec_websocket_accept] != AcceptFor(key)) {
            error = "Bad handshake response: not a WebSocket upgrade";
            return false;
        }
        // Frames that came with the response stay for the reader.
        rbeg_ = headerEnd;
        return true;
    }

    bool TimedOut(std::string& error) {
        if (error.empty() && !userClosed_) error = "The WebSocket handshake timed out";
        return false;
    }

    // Hands on what has been read; false once the socket has ended.
    bool Consume() {
        rbeg_ += reader_.Feed(rbuf_.data() + rbeg_, rend_ - rbeg_, *this);
        if (reader_.failed()) {
            SendClose(reader_.failCode());
            Finish(1006, "");
            return false;
        }
        if (reader_.closed()) {
            SendClose(peerCode_ == 1005 ? 0 : peerCode_);
            Finish(peerCode_, peerReason_);
            return false;
        }
        return true;
    }

    // Answers the peer's close (or reports a fault) unless this side has already closed.
    void SendClose(uint16_t code) {
        std::lock_guard l(sendMutex_);
        if (closeSent_ || state_ == WebSocket::Closed) return;
        closeSent_ = true;
        state_ = WebSocket::Closing;  // no data frame may follow the close frame
        uint8_t payload[2] = {static_cast<uint8_t>(code >> 8), static_cast<uint8_t>(code)};
        WriteFrameLocked(WsOpcode::Close, payload, code == 0 ? 0 : 2);
    }

    // A final frame, masked, written at once where nothing is waiting before it; what the socket
    // does not take waits for the event thread. Under sendMutex_.
    void WriteFrameLocked(WsOpcode opcode, const uint8_t* data, size_t n) {
        if (fd_ < 0 || broken_) return;
        if (maskAt_ + 4 > sizeof masks_) {
            if (RAND_bytes(masks_, sizeof masks_) != 1)
                throw std::runtime_error("No random bytes for a frame mask");
            maskAt_ = 0;
        }
        const uint8_t* mask = masks_ + maskAt_;
        maskAt_ += 4;
        frame_.resize(kMaxFrameHeader + n);
        const size_t header = WriteFrameHeader(frame_.data(), opcode, n, mask);
        if (n > 0) std::memcpy(frame_.data() + header, data, n);
        MaskBytes(frame_.data() + header, n, mask);
        Sent(queue_.Write(fd_, frame_.data(), header + n));
        if (frame_.capacity() > kKeptArray) Bytes().swap(frame_);
    }

    // On the event thread once the socket has room: writes what is waiting.
    void Flush() {
        std::lock_guard l(sendMutex_);
        if (fd_ >= 0 && !broken_) Sent(queue_.Flush(fd_));
    }

    // After a write or flush: the descriptor is watched for room while bytes wait. A send error
    // is told by the read side; a peer that lets the queue pass its bound is cut off, which the
    // read side tells as a dropped link. Under sendMutex_.
    void Sent(SendQueue::Result r) {
        if (r != SendQueue::Result::Ok) {
            broken_ = true;
            queue_.Clear();
            if (r == SendQueue::Result::Overflow) ::shutdown(fd_, SHUT_RDWR);
        }
        const bool want = queue_.Waiting();
        if (want == wantWrite_) return;
        wantWrite_ = want;
        if (watched_) loop_->Rewatch(fd_, this, want);
    }

    void CloseDescriptor() {
        std::lock_guard l(sendMutex_);
        if (watched_) loop_->Unwatch(fd_);
        if (timerCounted_) loop_->TimerEnded();
        watched_ = timerCounted_ = false;
        loop_ = nullptr;
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    // The end of the socket: no more sends, the descriptor closed. True for the first end only.
    bool End() {
        bool first;
        {
            std::lock_guard l(sendMutex_);
            state_ = WebSocket::Closed;
            first = !ended_;
            ended_ = true;
        }
        CloseDescriptor();
        return first;
    }

    // Close or error is told once, whichever ends the socket first (a throwing close handler
    // reaches the thread's catch, which must not report an error too).
    void Fail(const std::string& message) {
        if (!End()) return;
        if (!userClosed_) {
            if (auto ev = Current(); ev && ev->OnError) ev->OnError(message);
        }
    }

    void Finish(uint16_t code, const std::string& reason) {
        if (!End()) return;
        if (auto ev = Current(); ev && ev->OnClose) ev->OnClose(code, reason);
    }

    const WsUrl url_;
    std::once_flag started_;
    std::atomic<int> state_{WebSocket::Connecting};
    std::atomic<bool> userClosed_{false};

    std::mutex sendMutex_;                 // guards the fields below up to the reader's
    std::optional<PollWake> connectWake_;  // while connecting: ends the connect thread's waits
    WsEventLoop* loop_ = nullptr;          // the event thread, once the socket has one
    bool watched_ = false;                 // the descriptor is in loop_'s set
    bool timerCounted_ = false;            // loop_ counts the close time limit
    int fd_ = -1;
    bool launched_ = false;
    bool ended_ = false;
    bool broken_ = false;
    Bytes frame_;             // the frame being written
    SendQueue queue_;         // bytes the socket has not taken yet
    bool wantWrite_ = false;  // queue_ has bytes waiting, so room is watched for
    uint8_t masks_[256];      // masking keys, four bytes each, from the crypto library's generator
    size_t maskAt_ = sizeof masks_;
    bool closeSent_ = false;
    uint16_t closeCode_ = 1000;
    std::string closeReason_;
    Clock::time_point closeDeadline_;

    // The socket's thread (connecting, then event) only.
    Bytes rbuf_;
    size_t rbeg_ = 0, rend_ = 0;
    WsReader reader_;
    uint16_t peerCode_ = 1005;
    std::string peerReason_;
};

}  // namespace

std::shared_ptr<WsSocket> MakePlainSocket(WsUrl url) {
    return std::make_shared<PlainSocket>(std::move(url));
}

}  // namespace Net::Ws::Common
