// WebSocket client over Boost.Beast: one I/O thread per socket, TLS verified against the system
// store plus the configured CA file, host names checked.
#include <utility>

#include "net/websocket.h"

#include <openssl/crypto.h>
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "net/settings.h"

namespace Net::Ws::Common {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

struct Threads {
    std::mutex mutex;  // guards active
    std::condition_variable cv;
    int active = 0;
};
Threads& T() {
    static Threads* t = new Threads();
    return *t;
}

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

struct Url {
    bool tls = false;
    std::string host, port, target;
};

Url ParseUrl(const std::string& url) {
    Url u;
    auto sep = url.find("://");
    if (sep == std::string::npos) throw ArgumentError("Invalid WebSocket URL", "ws_url");
    std::string scheme = url.substr(0, sep);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
    if (scheme == "wss")
        u.tls = true;
    else if (scheme != "ws")
        throw ArgumentError("Invalid WebSocket URL", "ws_url");
    std::string rest = url.substr(sep + 3);
    size_t pathAt = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathAt);
    u.target = pathAt == std::string::npos ? "/" : rest.substr(pathAt);
    if (auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
    if (u.target.empty() || u.target[0] != '/') u.target = "/" + u.target;
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string::npos) throw ArgumentError("Invalid WebSocket URL", "ws_url");
        u.host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':')
            u.port = authority.substr(close + 2);
    } else {
        auto colon = authority.rfind(':');
        u.host = authority.substr(0, colon);
        if (colon != std::string::npos) u.port = authority.substr(colon + 1);
    }
    if (u.host.empty()) throw ArgumentError("Invalid WebSocket URL", "ws_url");
    if (u.port.empty()) u.port = u.tls ? "443" : "80";
    return u;
}

}  // namespace

struct WebSocket::Impl : std::enable_shared_from_this<Impl> {
    // Plain sockets underneath: the websocket layer keeps its own handshake timer, and the connect
    // has one here, so no per-operation timer (and its allocation) rides on every read and write.
    using Plain = websocket::stream<tcp::socket>;
    using Tls = websocket::stream<beast::ssl_stream<tcp::socket>>;
    static constexpr auto kConnectTimeout = std::chrono::seconds(30);

    explicit Impl(Url u) : url(std::move(u)), resolver(ioc) {
        if (url.tls) {
            ctx.set_default_verify_paths();
            std::string ca = TransportSettings::WsCaFile();
            if (!ca.empty()) ctx.load_verify_file(ca);
            ctx.set_verify_mode(ssl::verify_peer);
            tls = std::make_unique<Tls>(ioc, ctx);
        } else {
            plain = std::make_unique<Plain>(ioc);
        }
    }

    template <typename F>
    void With(F&& f) {
        if (tls)
            f(*tls);
        else
            f(*plain);
    }

    // Event dispatch: the callbacks of the moment, called outside the lock.
    std::shared_ptr<const Events> Current() {
        std::lock_guard l(eventsMutex);
        return events;
    }

    void Fail(const std::string& message) {
        if (finished.exchange(true)) return;
        state = Closed;
        CloseLowest();
        if (!userClosed) {
            if (auto ev = Current(); ev && ev->OnError) ev->OnError(message);
        }
        ioc.stop();  // drop the stream's timers: nothing is left to do on this socket
    }

    void Finish(uint16_t code, const std::string& reason) {
        if (finished.exchange(true)) return;
        state = Closed;
        CloseLowest();
        if (auto ev = Current(); ev && ev->OnClose) ev->OnClose(code, reason);
        ioc.stop();
    }

    void CloseLowest() {
        beast::error_code ignored;
        With([&](auto& ws) { beast::get_lowest_layer(ws).close(ignored); });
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
                self->With([&](auto& ws) {
                    asio::async_connect(beast::get_lowest_layer(ws), r,
                                        [self](beast::error_code ec2, const tcp::endpoint&) {
                                            self->connectTimer.cancel();
                                            if (self->connectTimedOut)
                                                return self->Fail("The connect timed out");
                                            if (ec2) return self->Fail(ec2.message());
                                            self->AfterConnect();
                                        });
                });
            });
    }

    void AfterConnect() {
        auto self = shared_from_this();
        beast::error_code ignored;  // without it frames are only slower
        With([&](auto& ws) {
            beast::get_lowest_layer(ws).set_option(tcp::no_delay(true), ignored);
        });
        if (tls) {
            SSL_set_tlsext_host_name(tls->next_layer().native_handle(), url.host.c_str());
            tls->next_layer().set_verify_callback(ssl::host_name_verification(url.host));
            tls->next_layer().async_handshake(ssl::stream_base::client,
                                              [self](beast::error_code ec) {
                                                  if (ec) return self->Fail(ec.message());
                                                  self->Handshake();
                                              });
        } else {
            Handshake();
        }
    }

    void Handshake() {
        auto self = shared_from_this();
        With([&](auto& ws) {
            ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            ws.binary(true);
            ws.read_message_max(static_cast<size_t>(TransportSettings::MaxFrameLength()));
            std::string hostHeader = url.host + ":" + url.port;
            ws.async_handshake(hostHeader, url.target, [self](beast::error_code ec) {
                if (ec) return self->Fail(ec.message());
                if (self->userClosed) {
                    self->state = Closing;
                    return self->DoClose();
                }
                self->state = Open;
                if (auto ev = self->Current(); ev && ev->OnOpen) ev->OnOpen();
                self->DoRead();
                self->DoWrite();
            });
        });
    }

    void DoRead() {
        auto self = shared_from_this();
        With([&](auto& ws) {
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
        });
    }

    void DoWrite() {
        if (writing || queue.empty() || state != Open) return;
        writing = true;
        auto self = shared_from_this();
        With([&](auto& ws) {
            ws.binary(true);
            ws.async_write(asio::buffer(queue.front()),
                           UsingMemory(handlerMemory, [self](beast::error_code ec, size_t) {
                               self->writing = false;
                               if (!self->queue.empty()) {
                                   // The written array is kept for a later message.
                                   if (self->spare.size() < kSpareArrays)
                                       self->spare.push_back(std::move(self->queue.front()));
                                   self->queue.pop_front();
                               }
                               if (ec) return;  // the read side reports the broken link
                               self->DoWrite();
                           }));
        });
    }

    void DoClose() {
        auto self = shared_from_this();
        With([&](auto& ws) {
            ws.async_close(
                websocket::close_reason(static_cast<websocket::close_code>(closeCode), closeReason),
                [self](beast::error_code ec) {
                    if (ec) self->Finish(self->closeCode, self->closeReason);
                });
        });
    }

    Url url;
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

    // Without an I/O thread nothing would ever run what was posted: end at once.
    bool EndIfNeverStarted() {
        {
            std::lock_guard l(postMutex);
            if (launched) return false;
            ended = true;
        }
        ioc.shutdown();
        return true;
    }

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
    std::unique_ptr<Plain> plain;
    std::unique_ptr<Tls> tls;
    Bytes inbox;  // the message being read, then handled
    asio::dynamic_vector_buffer<uint8_t, std::allocator<uint8_t>> inboxBuffer{inbox};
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

    static constexpr size_t kSpareArrays = 4;
    std::deque<Bytes> queue;  // touched on the I/O thread only, like spare
    std::vector<Bytes> spare;
    bool writing = false;
    std::atomic<int> state{Connecting};
    std::atomic<bool> finished{false};
    std::atomic<bool> userClosed{false};
    uint16_t closeCode = 1000;
    std::string closeReason;
    std::mutex eventsMutex;  // guards events
    std::shared_ptr<const Events> events;
    std::once_flag started;
};

WebSocket::WebSocket(const std::string& url) : impl_(std::make_shared<Impl>(ParseUrl(url))) {}

WebSocket::~WebSocket() {
    ClearEvents();
    if (!impl_->EndIfNeverStarted()) CloseAsync();
}

void WebSocket::SetEvents(Events events) {
    auto shared = std::make_shared<const Events>(std::move(events));
    std::lock_guard l(impl_->eventsMutex);
    impl_->events = std::move(shared);
}

void WebSocket::ClearEvents() {
    std::shared_ptr<const Events> old;  // released outside the lock
    std::lock_guard l(impl_->eventsMutex);
    old = std::move(impl_->events);
}

void WebSocket::ConnectAsync() {
    auto impl = impl_;
    std::call_once(impl->started, [impl] {
        {
            std::lock_guard l(impl->postMutex);
            if (impl->ended) return;
            impl->launched = true;
        }
        {
            std::lock_guard l(T().mutex);
            ++T().active;
        }
        std::thread([impl]() mutable {
            impl->Start();
            try {
                impl->ioc.run();
            } catch (const std::exception& e) {
                impl->Fail(e.what());
            }
            impl->state = Closed;
            impl->End();
            // Let go before counting as ended, so a waiter never sees the state half freed.
            impl.reset();
            OPENSSL_thread_stop();
            std::lock_guard l(T().mutex);
            --T().active;
            T().cv.notify_all();
        }).detach();
    });
}

int WebSocket::ReadyState() const {
    return impl_->state.load();
}

void WebSocket::Send(const Bytes& data, int64_t length) {
    size_t n = (length > 0 && static_cast<uint64_t>(length) < data.size())
                   ? static_cast<size_t>(length)
                   : data.size();
    auto& impl = impl_;
    if (impl->ioc.get_executor().running_in_this_thread()) {
        // From an event on the socket's own thread (an answer to a message): queued at once.
        if (impl->state != Open) return;
        impl->Enqueue(data.data(), n);
        impl->DoWrite();
        return;
    }
    Bytes copy(data.begin(), data.begin() + static_cast<long>(n));
    impl->Post([impl = impl_, copy = std::move(copy)]() mutable {
        if (impl->state != Open) return;
        impl->queue.push_back(std::move(copy));
        impl->DoWrite();
    });
}

void WebSocket::CloseAsync(uint16_t code, const std::string& reason) {
    auto impl = impl_;
    impl->Post([impl, code, reason] {
        impl->userClosed = true;
        int s = impl->state;
        if (s == Open) {
            impl->state = Closing;
            impl->closeCode = code;
            impl->closeReason = reason;
            impl->DoClose();
        } else if (s == Connecting) {
            impl->state = Closing;
            beast::error_code ignored;
            impl->resolver.cancel();
            impl->connectTimer.cancel();
            impl->With([&](auto& ws) { beast::get_lowest_layer(ws).close(ignored); });
        }
    });
}

std::string WebSocket::CloseStatusName(uint16_t code) {
    switch (code) {
        case 1000:
            return "Normal";
        case 1001:
            return "Away";
        case 1002:
            return "ProtocolError";
        case 1003:
            return "UnsupportedData";
        case 1005:
            return "NoStatus";
        case 1006:
            return "Abnormal";
        case 1007:
            return "InvalidData";
        case 1008:
            return "PolicyViolation";
        case 1009:
            return "TooBig";
        case 1010:
            return "MandatoryExtension";
        case 1011:
            return "ServerError";
        case 1015:
            return "TlsHandshakeFailure";
        default:
            return std::to_string(code);
    }
}

std::string WebSocket::Redact(const std::string& url) {
    auto sep = url.find("://");
    if (sep == std::string::npos) return "<invalid url>";
    std::string scheme = url.substr(0, sep + 3);
    std::string rest = url.substr(sep + 3);
    size_t pathAt = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathAt);
    std::string tail = pathAt == std::string::npos ? "" : rest.substr(pathAt);
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    size_t q = tail.find_first_of("?#");
    if (q != std::string::npos) tail = tail.substr(0, q) + (tail[q] == '?' ? "?***" : "");
    return scheme + authority + tail;
}

int WebSocket::ActiveThreads() {
    std::lock_guard l(T().mutex);
    return T().active;
}

bool WebSocket::WaitForThreads(int count, std::chrono::milliseconds timeout) {
    std::unique_lock l(T().mutex);
    return T().cv.wait_for(l, timeout, [&] { return T().active <= count; });
}

}  // namespace Net::Ws::Common
