// wss:// sockets over Boost.Beast: one I/O thread per socket, TLS verified against the system
// store plus the configured CA file, host names checked.
#include <utility>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/send_queue.h"
#include "net/settings.h"
#include "net/ws_socket.h"

namespace Net::Ws::Common {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// An io_context whose pending handlers can be dropped once its thread has ended: they hold the
// socket's state, which owns the context, so left queued they would keep each other alive.
class IoContext : public asio::io_context {
public:
    using asio::io_context::shutdown;
};

// Memory for a socket's reads and writes, reused from one operation to the next (all on its I/O
// thread); what does not fit goes to the heap.
class HandlerMemory {
public:
    void* Allocate(std::size_t n) {
        for (Slot& s : slots_) {
            if (!s.used && n <= sizeof s.bytes) {
                s.used = true;
                return s.bytes;
            }
        }
        return ::operator new(n);
    }
    void Deallocate(void* p) {
        for (Slot& s : slots_) {
            if (p == s.bytes) {
                s.used = false;
                return;
            }
        }
        ::operator delete(p);
    }

private:
    struct Slot {
        alignas(std::max_align_t) unsigned char bytes[2048];
        bool used = false;
    };
    Slot slots_[4];
};

template <typename T>
struct HandlerAllocator {
    using value_type = T;
    explicit HandlerAllocator(HandlerMemory* m) : mem(m) {}
    template <typename U>
    HandlerAllocator(const HandlerAllocator<U>& other) : mem(other.mem) {}
    T* allocate(std::size_t n) { return static_cast<T*>(mem->Allocate(sizeof(T) * n)); }
    void deallocate(T* p, std::size_t) { mem->Deallocate(p); }
    template <typename U>
    bool operator==(const HandlerAllocator<U>& o) const {
        return mem == o.mem;
    }
    template <typename U>
    bool operator!=(const HandlerAllocator<U>& o) const {
        return mem != o.mem;
    }
    HandlerMemory* mem;
};

// A completion handler whose operations take their memory from a HandlerMemory.
template <typename F>
struct WithMemory {
    using allocator_type = HandlerAllocator<void>;
    allocator_type get_allocator() const noexcept { return allocator_type(mem); }
    template <typename... A>
    void operator()(A&&... a) {
        f(std::forward<A>(a)...);
    }
    HandlerMemory* mem;
    F f;
};

template <typename F>
WithMemory<std::decay_t<F>> UsingMemory(HandlerMemory& mem, F&& f) {
    return {&mem, std::forward<F>(f)};
}

class TlsSocket final : public WsSocket, public std::enable_shared_from_this<TlsSocket> {
public:
    using Tls = websocket::stream<beast::ssl_stream<tcp::socket>>;
    static constexpr auto kConnectTimeout = std::chrono::seconds(30);

    explicit TlsSocket(WsUrl u) : url(std::move(u)), resolver(ioc) {
        ctx.set_default_verify_paths();
        std::string ca = TransportSettings::WsCaFile();
        if (!ca.empty()) ctx.load_verify_file(ca);
        ctx.set_verify_mode(ssl::verify_peer);
        tls = std::make_unique<Tls>(ioc, ctx);
    }

    void Connect() override {
        auto self = shared_from_this();
        std::call_once(started, [self] {
            {
                std::lock_guard l(self->postMutex);
                if (self->ended) return;
                self->launched = true;
            }
            StartSocketThread(self, [](TlsSocket& s) {
                s.Start();
                try {
                    s.ioc.run();
                } catch (const std::exception& e) {
                    s.Fail(e.what());
                }
                s.state = WebSocket::Closed;
                s.End();
            });
        });
    }

    int ReadyState() const override { return state.load(); }

    void Send(const uint8_t* data, size_t n) override {
        if (ioc.get_executor().running_in_this_thread()) {
            // From an event on the socket's own thread (an answer to a message): queued at once.
            if (state != WebSocket::Open || !Admit(n)) return;
            Enqueue(data, n);
            DoWrite();
            return;
        }
        if (!Admit(n)) return;
        Bytes copy(data, data + n);
        Post([self = shared_from_this(), copy = std::move(copy)]() mutable {
            if (self->state != WebSocket::Open) {
                self->waiting -= copy.size();
                return;
            }
            self->queue.push_back(std::move(copy));
            self->DoWrite();
        });
    }

    void Close(uint16_t code, const std::string& reason) override {
        Post([self = shared_from_this(), code, reason] {
            self->userClosed = true;
            int s = self->state;
            if (s == WebSocket::Open) {
                self->state = WebSocket::Closing;
                self->closeCode = code;
                self->closeReason = reason;
                self->DoClose();
            } else if (s == WebSocket::Connecting) {
                self->state = WebSocket::Closing;
                self->resolver.cancel();
                self->connectTimer.cancel();
                self->CloseLowest();
            }
        });
    }

    bool EndIfNeverStarted() override {
        {
            std::lock_guard l(postMutex);
            if (launched) return false;
            ended = true;
        }
        ioc.shutdown();
        return true;
    }

private:
    void Fail(const std::string& message) {
        if (finished.exchange(true)) return;
        state = WebSocket::Closed;
        CloseLowest();
        if (!userClosed) {
            if (auto ev = Current(); ev && ev->OnError) ev->OnError(message);
        }
        ioc.stop();  // drop the stream's timers: nothing is left to do on this socket
    }

    void Finish(uint16_t code, const std::string& reason) {
        if (finished.exchange(true)) return;
        state = WebSocket::Closed;
        CloseLowest();
        if (auto ev = Current(); ev && ev->OnClose) ev->OnClose(code, reason);
        ioc.stop();
    }

    // Counts n more bytes waiting to be written; a peer that lets them pass the bound is cut
    // off, which the read side tells as a dropped link.
    bool Admit(size_t n) {
        if (cutOff) return false;
        const size_t before = waiting.fetch_add(n);
        if (Net::Common::SendQueue::Admits(before, n)) return true;
        waiting -= n;
        if (!cutOff.exchange(true)) Post([self = shared_from_this()] { self->CloseLowest(); });
        return false;
    }

    void CloseLowest() {
        beast::error_code ignored;
        beast::get_lowest_layer(*tls).close(ignored);
    }

    void Start() {
        auto self = shared_from_this();
        resolver.async_resolve(
            url.host, url.port, [self](beast::error_code ec, tcp::resolver::results_type r) {
                if (ec) return self->Fail(ec.message());
                self->connectTimer.expires_after(kConnectTimeout);
                self->connectTimer.async_wait([self](beast::error_code tec) {
                    if (tec) return;  // cancelled: the connect ended first
                    self->connectTimedOut = true;
                    self->CloseLowest();
                });
                asio::async_connect(beast::get_lowest_layer(*self->tls), r,
                                    [self](beast::error_code ec2, const tcp::endpoint&) {
                                        self->connectTimer.cancel();
                                        if (self->connectTimedOut)
                                            return self->Fail("The connect timed out");
                                        if (ec2) return self->Fail(ec2.message());
                                        self->AfterConnect();
                                    });
            });
    }

    void AfterConnect() {
        auto self = shared_from_this();
        beast::error_code ignored;  // without it frames are only slower
        beast::get_lowest_layer(*tls).set_option(tcp::no_delay(true), ignored);
        SSL_set_tlsext_host_name(tls->next_layer().native_handle(), url.host.c_str());
        tls->next_layer().set_verify_callback(ssl::host_name_verification(url.host));
        tls->next_layer().async_handshake(ssl::stream_base::client, [self](beast::error_code ec) {
            if (ec) return self->Fail(ec.message());
            self->Handshake();
        });
    }

    void Handshake() {
        auto self = shared_from_this();
        auto& ws = *tls;
        ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
        ws.binary(true);
        ws.read_message_max(static_cast<size_t>(TransportSettings::MaxFrameLength()));
        ws.async_handshake(url.HostHeader(), url.target, [self](beast::error_code ec) {
            if (ec) return self->Fail(ec.message());
            if (self->userClosed) {
                self->state = WebSocket::Closing;
                return self->DoClose();
            }
            self->state = WebSocket::Open;
            if (auto ev = self->Current(); ev && ev->OnOpen) ev->OnOpen();
            self->DoRead();
            self->DoWrite();
        });
    }

    void DoRead() {
        auto self = shared_from_this();
        auto& ws = *tls;
        ws.async_read(
            inboxBuffer, UsingMemory(handlerMemory, [self, &ws](beast::error_code ec, size_t) {
                if (ec) {
                    if (ws.reason().code != websocket::close_code::none ||
                        ec == websocket::error::closed) {
                        return self->Finish(
                            static_cast<uint16_t>(ws.reason().code),
                            std::string(ws.reason().reason.data(), ws.reason().reason.size()));
                    }
                    // The link went away without a closing handshake.
                    return self->Finish(1006, "");
                }
                // The message is handed over in place; its array serves the next one.
                if (auto ev = self->Current(); ev && ev->OnMessage) ev->OnMessage(self->inbox);
                self->inboxBuffer.consume(self->inboxBuffer.size());
                self->DoRead();
            }));
    }

    void DoWrite() {
        if (writing || queue.empty() || state != WebSocket::Open) return;
        writing = true;
        auto self = shared_from_this();
        tls->binary(true);
        tls->async_write(asio::buffer(queue.front()),
                         UsingMemory(handlerMemory, [self](beast::error_code ec, size_t) {
                             self->writing = false;
                             if (!self->queue.empty()) {
                                 self->waiting -= self->queue.front().size();
                                 // The written array is kept for a later message.
                                 if (self->spare.size() < kSpareArrays)
                                     self->spare.push_back(std::move(self->queue.front()));
                                 self->queue.pop_front();
                             }
                             if (ec) return;  // the read side reports the broken link
                             self->DoWrite();
                         }));
    }

    void DoClose() {
        auto self = shared_from_this();
        tls->async_close(
            websocket::close_reason(static_cast<websocket::close_code>(closeCode), closeReason),
            [self](beast::error_code ec) {
                if (ec) self->Finish(self->closeCode, self->closeReason);
            });
    }

    // Posts f to the I/O thread; nothing once that thread has ended.
    template <typename F>
    void Post(F&& f) {
        std::lock_guard l(postMutex);
        if (!ended) asio::post(ioc, std::forward<F>(f));
    }

    // On the I/O thread after its last handler: later posts are refused and queued ones dropped.
    void End() {
        {
            std::lock_guard l(postMutex);
            ended = true;
        }
        ioc.shutdown();
    }

    // A message for the write queue, in a kept array where one is spare (on the I/O thread).
    void Enqueue(const uint8_t* data, size_t n) {
        Bytes b;
        if (!spare.empty()) {
            b = std::move(spare.back());
            spare.pop_back();
        }
        b.assign(data, data + n);
        queue.push_back(std::move(b));
    }

    WsUrl url;
    // Before the context, so it outlives every operation the context may still hold.
    HandlerMemory handlerMemory;  // for the reads and writes
    IoContext ioc;
    std::mutex postMutex;  // guards ended against posts racing the end of the I/O thread
    bool ended = false;
    bool launched = false;
    ssl::context ctx{ssl::context::tls_client};
    tcp::resolver resolver;
    asio::steady_timer connectTimer{ioc};
    bool connectTimedOut = false;  // I/O thread only
    std::unique_ptr<Tls> tls;
    Bytes inbox;  // the message being read, then handled
    asio::dynamic_vector_buffer<uint8_t, std::allocator<uint8_t>> inboxBuffer{inbox};
    static constexpr size_t kSpareArrays = 4;
    std::deque<Bytes> queue;          // touched on the I/O thread only, like spare
    std::atomic<size_t> waiting{0};   // bytes sent and not yet written, posted ones too
    std::atomic<bool> cutOff{false};  // past the bound: no more sends
    std::vector<Bytes> spare;
    bool writing = false;
    std::atomic<int> state{WebSocket::Connecting};
    std::atomic<bool> finished{false};
    std::atomic<bool> userClosed{false};
    uint16_t closeCode = 1000;
    std::string closeReason;
    std::once_flag started;
};

}  // namespace

std::shared_ptr<WsSocket> MakeTlsSocket(WsUrl url) {
    return std::make_shared<TlsSocket>(std::move(url));
}

}  // namespace Net::Ws::Common
