// WebSocket: the URL, the events and the thread count here; plain sockets run on the shared
// event threads (ws_plain_socket.cpp, ws_event_pool.cpp), TLS sockets over Beast
// (ws_tls_socket.cpp).
#include <utility>

#include "net/websocket.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

#include "net/ws_socket.h"

namespace Net::Ws::Common {

namespace {

struct Threads {
    std::mutex mutex;  // guards active
    std::condition_variable cv;
    int active = 0;
};
Threads& T() {
    // Never deleted, so threads that end while the program is exiting still find a valid mutex and
    // counter.
    static Threads* t = new Threads();
    return *t;
}

}  // namespace

// Splits the text by hand into scheme, host, port and target. After the scheme,
// "host:9000?x=1#top" gives host "host", port "9000" and target "/?x=1". A missing or unknown
// scheme, an unclosed bracket or an empty host throws ArgumentError.
WsUrl ParseWsUrl(const std::string& url) {
    WsUrl u;
    auto sep = url.find("://");
    if (sep == std::string::npos) throw ArgumentError("Invalid WebSocket URL", "ws_url");
    std::string scheme = url.substr(0, sep);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), ::tolower);
    if (scheme == "wss")
        u.tls = true;
    else if (scheme != "ws")
        throw ArgumentError("Invalid WebSocket URL", "ws_url");
    std::string rest = url.substr(sep + 3);
    // The authority ends at the first of these three, so a query may follow the host without a
    // slash.
    size_t pathAt = rest.find_first_of("/?#");
    std::string authority = rest.substr(0, pathAt);
    u.target = pathAt == std::string::npos ? "/" : rest.substr(pathAt);
    // The fragment is for the client alone and is not sent. Cutting it may leave the target empty,
    // which the next step turns into "/".
    if (auto hash = u.target.find('#'); hash != std::string::npos) u.target.resize(hash);
    if (u.target.empty() || u.target[0] != '/') u.target = "/" + u.target;
    // User information is dropped. The last '@' counts, in case the password contains one.
    if (auto at = authority.rfind('@'); at != std::string::npos)
        authority = authority.substr(at + 1);
    // An IPv6 host is full of colons, so the port is looked for only after the bracket. In
    // "[a::b]:81" the bracket closes at 5, the host is the 4 characters from 1 and the port starts
    // at 7.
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
    // Covers a missing port as well as a bare colon with nothing after it.
    if (u.port.empty()) u.port = u.tls ? "443" : "80";
    return u;
}

// Puts back the brackets that parsing removed, since otherwise the port could not be told from an
// IPv6 host. The port is written even when it is the default, as in "host:443".
std::string WsUrl::HostHeader() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + port;
}

// Pairs with WsThreadEnded on the same thread; a missing call would leave ActiveThreads and
// WaitForThreads with a wrong count.
void WsThreadStarted() {
    std::lock_guard l(T().mutex);
    ++T().active;
}

void WsThreadEnded() {
    // Frees OpenSSL's data for this thread. It comes before the count drops, so whoever waits for
    // the count does not go on while the thread is still inside OpenSSL.
    OPENSSL_thread_stop();
    std::lock_guard l(T().mutex);
    --T().active;
    T().cv.notify_all();
}

// A malformed URL throws from the constructor. The scheme alone decides between the two kinds of
// socket.
WebSocket::WebSocket(const std::string& url) {
    WsUrl u = ParseWsUrl(url);
    impl_ = u.tls ? MakeTlsSocket(std::move(u)) : MakePlainSocket(std::move(u));
}

WebSocket::~WebSocket() {
    // Events go first, so the closing below is not reported to an owner that is letting go of this
    // object.
    ClearEvents();
    if (!impl_->EndIfNeverStarted()) CloseAsync();
}

void WebSocket::SetEvents(Events events) {
    // The callbacks are passed on as one immutable shared set, so a thread that holds the pointer
    // can finish with it whatever is set later.
    impl_->SetEvents(std::make_shared<const Events>(std::move(events)));
}

void WebSocket::ClearEvents() {
    impl_->ClearEvents();
}

void WebSocket::ConnectAsync() {
    impl_->Connect();
}

int WebSocket::ReadyState() const {
    return impl_->ReadyState();
}

void WebSocket::Send(const Bytes& data, int64_t length) {
    // Only a length between 1 and the size less one shortens the message. For 10 bytes, a length
    // of 4 sends 4, while 0, -1 or 12 sends all 10. The sign is tested before the cast, which
    // would turn a negative length into a huge one.
    size_t n = (length > 0 && static_cast<uint64_t>(length) < data.size())
                   ? static_cast<size_t>(length)
                   : data.size();
    impl_->Send(data.data(), n);
}

void WebSocket::CloseAsync(uint16_t code, const std::string& reason) {
    impl_->Close(code, reason);
}

// Gives names for log lines; a code without one comes back as its number, so 4000 gives "4000".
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

// Makes a URL fit for the log without throwing on bad input. Credentials, query and fragment are
// removed and the path is kept: after the scheme, "me:pw@host/a?k=v#z" becomes "host/a?***" and
// "host/a#z" becomes "host/a".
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

// True once at most count threads are left, false if that is still not so at the time-out. A count
// of 0 waits for all of them.
bool WebSocket::WaitForThreads(int count, std::chrono::milliseconds timeout) {
    std::unique_lock l(T().mutex);
    return T().cv.wait_for(l, timeout, [&] { return T().active <= count; });
}

}  // namespace Net::Ws::Common
