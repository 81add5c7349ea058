// WSClient: connect by URL, send the key offer when the socket opens, deliver raw messages.
#include "net/ws_client.h"

#include "crypto/rsa.h"
#include "net/cpack.h"
#include "net/key_exchange.h"
#include "net/nd.h"
#include "net/settings.h"

namespace Net::Tcp::Common {

// Sends the offer as two messages, the length first: a cipher of 256 bytes gives a message with
// the number 256 and then one with the 256 bytes. On a socket that is not open it returns without
// sending or throwing.
void AesKeyIV::SendAesKeyIVRsa(const std::shared_ptr<Net::Ws::Common::WebSocket>& sock,
                               const std::string& rsaPub, const Bytes& kiv) {
    if (!sock || sock->ReadyState() != Net::Ws::Common::WebSocket::Open) return;
    Bytes cipher;
    try {
        cipher = EncryptOffer(rsaPub, kiv);
    } catch (...) {
        // Closed before the exception goes on, because WSClient::OnOpen just logs it and relies on
        // the socket's close event to end the attempt.
        sock->CloseAsync();
        throw;
    }
    sock->Send(Helper::NetHelper::ToBytes(static_cast<int32_t>(cipher.size())));
    sock->Send(cipher);
}

}  // namespace Net::Tcp::Common

namespace Net::Ws::Common {

WSConnection::WSConnection(std::shared_ptr<WebSocket> socket, Net::Common::HandlerPtr handler,
                           std::shared_ptr<Net::Common::IPack> pack, Net::Common::CloseAction close,
                           const Bytes& key, uint8_t cccflag)
    : m_Close(std::move(close)),
      m_Handler(std::move(handler)),
      m_Pack(std::move(pack)),
      m_AesDecryptor(key, key),
      m_AesEncryptor(key, key),
      m_CCCFlag(cccflag),
      m_Socket(std::move(socket)) {}

Net::Common::HandlerPtr WSConnection::Handler() const {
    std::lock_guard l(m_Lock);
    return m_Handler;
}

// Takes effect once and starts no receiving of its own, as messages are pushed in through
// IOCPReceived. m_Running is set before the handler is called, so a Close from inside
// HandleConnected works.
void WSConnection::Initialize() {
    Net::Common::HandlerPtr handler;
    {
        std::lock_guard l(m_Lock);
        if (m_Initialized) return;
        m_Initialized = true;
        m_Running = true;
        handler = m_Handler;
    }
    if (handler) {
        handler->HandleInitialize(shared_from_this());
        handler->HandleConnected(true);
    }
}

// Passes the buffer on as one message, with the length rule of WebSocket::Send. The socket is
// copied out so that the lock is not held while sending. After Close there is no socket and the
// data is dropped silently.
void WSConnection::Send(const Bytes& buffer, int64_t length) {
    std::shared_ptr<WebSocket> sock;
    {
        std::lock_guard l(m_Lock);
        sock = m_Socket;
    }
    if (sock) sock->Send(buffer, length);
}

void WSConnection::IOCPReceived(const Bytes& bytes) {
    if (!m_Running) return;
    // The copy keeps the handler alive through the call, even if Close drops the member meanwhile.
    auto h = Handler();
    if (!h) return;
    try {
        h->Handle(bytes);
    } catch (const std::exception& e) {
        // As on TCP: the handler's failure ends the link, and the handler hears so.
        ND::LogException(e);
        Close();
    }
}

// Lets go of the WebSocket without closing it; that happens through the close action, by way of
// WSClient::Close. The exchange makes the handler hear the end once, and a connection that was not
// initialized is left as it is.
void WSConnection::Close() {
    if (!m_Running.exchange(false)) return;
    Net::Common::CloseAction close;
    Net::Common::HandlerPtr handler;
    {
        std::lock_guard l(m_Lock);
        m_Socket.reset();
        close = std::move(m_Close);
        m_Close = nullptr;
        handler = m_Handler;
    }
    // The owner goes first, so the client has already forgotten this link when the handler hears
    // of it and may connect anew.
    if (close) close(shared_from_this());
    if (handler) {
        handler->HandleDisconnected();
        handler->HandleClose();
    }
    std::lock_guard l(m_Lock);
    m_Handler.reset();
}

}  // namespace Net::Ws::Common

namespace Net::Ws::Client {

using Net::Common::Semaphore;
using Net::Ws::Common::WebSocket;
using Net::Ws::Common::WSConnection;

// The getters return a copy made under the lock, which stays valid for the caller while Close
// moves the members out. Each can return null once that has happened.
std::shared_ptr<WebSocket> WSClient::SocketArgs::Socket() const {
    std::lock_guard l(m_Lock);
    return m_Socket;
}

std::shared_ptr<WSConnection> WSClient::SocketArgs::Connection() const {
    std::lock_guard l(m_Lock);
    return m_Connection;
}

std::shared_ptr<Semaphore> WSClient::SocketArgs::Semaphore() const {
    std::lock_guard l(m_Lock);
    return m_Semaphore;
}

void WSClient::SocketArgs::SetConnection(std::shared_ptr<WSConnection> conn) {
    std::lock_guard l(m_Lock);
    m_Connection = std::move(conn);
}

// Ends an attempt in whatever state it is. Only one that had opened releases its semaphore again
// and closes its connection; the socket is closed in both cases.
void WSClient::SocketArgs::Close() {
    const bool connected = IsConnected.exchange(false);
    std::shared_ptr<WSConnection> conn;
    std::shared_ptr<Net::Common::Semaphore> semaphore;
    std::shared_ptr<WebSocket> sock;
    {
        // The members are moved out here and used below without the lock, because closing the
        // connection runs the handler, which may call back.
        std::lock_guard l(m_Lock);
        if (connected) {
            conn = std::move(m_Connection);
            semaphore = std::move(m_Semaphore);
        }
        sock = std::move(m_Socket);
    }
    if (connected) {
        if (semaphore) semaphore->Release();
        // May be null even when connected is true, as OnOpen sets the flag before it has built the
        // connection.
        if (conn) conn->Close();
    }
    // A socket still connecting is abandoned too, so it cannot open for nobody.
    if (sock) {
        // Events are cleared before closing, so the close does not come back as OnClose for an
        // attempt already torn down.
        sock->ClearEvents();
        sock->CloseAsync();
    }
}

std::string WSClient::DefaultRsaPub() {
    return TransportSettings::DefaultRsaPub();
}

WSClient::WSClient(Net::Common::HandlerPtr handler)
    : m_Handler(std::move(handler)), m_Pack(std::make_shared<Net::Common::CPack>()) {}

// The weak references held by the callbacks no longer resolve at this point, so closing the
// attempt does not lead back into the client.
WSClient::~WSClient() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard l(m_Lock);
        args = std::move(m_SocketArgs);
    }
    if (args) args->Close();
}

std::shared_ptr<WSClient> WSClient::Create(Net::Common::HandlerPtr handler) {
    return std::make_shared<WSClient>(std::move(handler));
}

// Refused while an attempt is held, because OnOpen reads the pack only when the socket opens. A
// null pack changes nothing.
void WSClient::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    std::lock_guard l(m_Lock);
    if (m_SocketArgs) {
        ND::LogError("Please set before connect.");
        return;
    }
    if (pack) m_Pack = std::move(pack);
}

bool WSClient::Running() const {
    std::lock_guard l(m_Lock);
    return m_SocketArgs != nullptr;
}

bool WSClient::Connected() const {
    std::lock_guard l(m_Lock);
    return m_SocketArgs && m_SocketArgs->IsConnected;
}

std::shared_ptr<Net::Common::IPack> WSClient::Pack() const {
    std::lock_guard l(m_Lock);
    return m_Pack;
}

bool WSClient::IsCurrent(const std::shared_ptr<SocketArgs>& args) const {
    std::lock_guard l(m_Lock);
    return m_SocketArgs == args;
}

// A host and port cannot be used here, as this client is addressed by URL.
std::shared_ptr<Semaphore> WSClient::Connect(const std::string&, int, int) {
    throw NotImplementedError();
}

std::shared_ptr<Semaphore> WSClient::Connect(const std::string& ws_url, const std::string& pub,
                                             int timeout, std::function<void()> action) {
    return Connect(ws_url, pub, true, Helper::NetHelper::DefaultCCCFlag, timeout,
                   std::move(action));
}

// Replaces the current link with a new attempt and returns its semaphore, released when the socket
// opens. While an earlier attempt is still connecting it returns null and changes nothing, so
// callers must test the result.
std::shared_ptr<Semaphore> WSClient::Connect(const std::string& ws_url, const std::string& pub,
                                             bool, uint8_t cccflag, int,
                                             std::function<void()> action) {
    std::shared_ptr<SocketArgs> old;
    {
        std::lock_guard l(m_Lock);
        if (m_SocketArgs) {
            auto current = m_SocketArgs->Socket();
            if (current && current->ReadyState() == WebSocket::Connecting) return nullptr;
        }
        // Taken away before the key and the URL are checked, so an invalid argument also leaves
        // the client without its old link.
        old = std::move(m_SocketArgs);
        m_SocketArgs.reset();
    }
    if (auto oldSocket = old ? old->Socket() : nullptr) {
        // The old socket is dropped without a word to its connection or handler.
        oldSocket->ClearEvents();
        oldSocket->CloseAsync();
    }

    std::string key = pub.empty() ? DefaultRsaPub() : pub;
    bool ok = false;
    // A key that cannot be parsed leaves ok at false and gives the same ArgumentError as one of
    // the wrong kind.
    try {
        ok = Crypto::Rsa::CheckIsPub(key);
    } catch (const std::exception&) {
    }
    if (!ok) throw ArgumentError(ND::Format("RsaPub error {0}", {key}), "pub");

    auto args = std::make_shared<SocketArgs>();
    args->m_Semaphore = std::make_shared<Semaphore>(0, 1024);
    args->m_NetClient = weak_from_this();
    // Throws on a malformed URL. The attempt is not published yet, so the client is then simply
    // not running.
    auto sock = std::make_shared<WebSocket>(ws_url);
    args->m_Socket = sock;
    auto semaphore = args->m_Semaphore;
    {
        // Published before the socket starts, because the event methods ignore an attempt that is
        // not current, and an early OnOpen would be lost.
        std::lock_guard l(m_Lock);
        m_RsaPub = key;
        m_CCCFlag = cccflag;
        m_SocketArgs = args;
    }
    std::weak_ptr<WSClient> weak = weak_from_this();
    std::weak_ptr<SocketArgs> weakArgs = args;
    // Holds both sides weakly: the socket keeps these callbacks and the attempt keeps the socket,
    // so a strong reference would form a cycle. While fn runs, the locked pointers keep both
    // alive.
    auto with = [weak, weakArgs](auto fn) {
        auto self = weak.lock();
        auto a = weakArgs.lock();
        if (self && a) fn(*self, a);
    };
    WebSocket::Events ev;
    ev.OnOpen = [with] { with([](WSClient& c, const auto& a) { c.OnOpen(a); }); };
    ev.OnMessage = [with](const Bytes& m) {
        with([&](WSClient& c, const auto& a) { c.OnMessage(a, m); });
    };
    ev.OnClose = [with](uint16_t code, const std::string& reason) {
        with([&](WSClient& c, const auto& a) { c.OnClose(a, code, reason); });
    };
    ev.OnError = [with](const std::string& msg) {
        with([&](WSClient& c, const auto& a) { c.OnError(a, msg); });
    };
    // Set before ConnectAsync, so the first event already finds its callback.
    sock->SetEvents(std::move(ev));
    ND::LogError("WSClient Connect {0}", WebSocket::Redact(ws_url));
    sock->ConnectAsync();
    // Runs once connecting has been started; the socket need not be open yet.
    if (action) action();
    return semaphore;
}

void WSClient::OnOpen(const std::shared_ptr<SocketArgs>& args) {
    ND::LogError("WSClient OnOpen");
    if (!IsCurrent(args)) return;
    // Waiters wake when the socket opens, before the key offer is sent and before the connection
    // exists.
    if (auto semaphore = args->Semaphore()) semaphore->Release();
    auto sock = args->Socket();
    if (!sock) return;  // closed meanwhile
    Bytes clientKey = Net::Common::KeyMessages::GenKeyIV();
    // Set before the offer, so if that fails, the Close that follows takes the connected branch
    // and releases the semaphore once more.
    args->IsConnected = true;
    std::string pub;
    uint8_t ccc;
    std::shared_ptr<Net::Common::IPack> pack;
    {
        // Copied together, so that key, flag and pack belong to one setting, and the lock is free
        // again before encrypting and sending.
        std::lock_guard l(m_Lock);
        pub = m_RsaPub;
        ccc = m_CCCFlag;
        pack = m_Pack;
    }
    try {
        Net::Tcp::Common::AesKeyIV::SendAesKeyIVRsa(sock, pub, clientKey);
    } catch (const std::exception& e) {
        ND::LogException(e);
        return;  // the socket is closing; its close event ends the attempt
    }
    // As the attempt will hold the connection, its close action refers to the attempt weakly. The
    // IsCurrent test keeps an old connection from ending a newer link, and is false when the close
    // came from the client itself.
    std::weak_ptr<WSClient> weak = weak_from_this();
    std::weak_ptr<SocketArgs> weakArgs = args;
    auto close = [weak, weakArgs](const Net::Common::ConnectionPtr&) {
        auto self = weak.lock();
        auto a = weakArgs.lock();
        if (self && a && self->IsCurrent(a)) self->Close();
    };
    // No answer is awaited here: the connection is built on the client's own key as soon as the
    // offer has been handed to the socket.
    auto conn = std::make_shared<WSConnection>(sock, m_Handler, pack, close, clientKey, ccc);
    // Stored before Initialize, so a Close made by the handler in HandleConnected reaches this
    // connection.
    args->SetConnection(conn);
    conn->Initialize();
}

void WSClient::OnMessage(const std::shared_ptr<SocketArgs>& args, const Bytes& message) {
    if (!IsCurrent(args)) return;
    // A message that arrives before OnOpen has stored the connection is dropped.
    if (auto conn = args->Connection()) conn->IOCPReceived(message);
}

void WSClient::OnClose(const std::shared_ptr<SocketArgs>& args, uint16_t code,
                       const std::string& reason) {
    ND::LogError("WSClient.OnClose webSocket close StatusCode {0}, Reason {1}",
                 WebSocket::CloseStatusName(code), reason);
    // The handler is told through WSConnection::Close, if a connection was made. For a replaced
    // attempt only the log line remains.
    if (IsCurrent(args)) Close();
}

void WSClient::OnError(const std::shared_ptr<SocketArgs>& args, const std::string& message) {
    ND::LogError("WSClient.OnError WebSocket OnError Message = " + message);
    if (!IsCurrent(args)) return;
    // Comes before the handler calls, so Running() is already false in them and a new Connect is
    // possible.
    Close();
    if (m_Handler) {
        m_Handler->HandleConnected(false);
        m_Handler->HandleClose();
    }
}

// The attempt is detached under the lock and closed after it, since the connection's close action
// calls IsCurrent, which takes m_Lock. Repeated calls find nothing to close.
void WSClient::Close() {
    ND::LogError("WSClient Close");
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard l(m_Lock);
        args = std::move(m_SocketArgs);
        m_SocketArgs.reset();
    }
    if (args) args->Close();
}

}  // namespace Net::Ws::Client
