// TCPClient: resolve, connect with an optional watcher, send the key offer, await the answer and
// run the link on a TCPConnection.
#include "net/tcp_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "crypto/rsa.h"
#include "net/cpack.h"
#include "net/iocp_conn.h"
#include "net/key_exchange.h"
#include "net/key_receivers.h"
#include "net/nd.h"
#include "net/settings.h"
#include "net/tcp_connection.h"

namespace Net::Tcp::Client {

using Net::Common::Semaphore;
using Net::Tcp::Common::AesKeyIV;
using Net::Tcp::Common::AesKeyIVAes;
using Net::Tcp::Common::IOCPConn;
using Net::Tcp::Common::TCPConnection;

namespace {

bool IsPublicKey(const std::string& key) {
    try {
        return Crypto::Rsa::CheckIsPub(key);
    } catch (const std::exception&) {
        return false;  // not XML at all: the same error as any other bad key
    }
}

// Reading SO_ERROR fetches and clears the pending error of the finished connect: 0 means it
// succeeded. If getsockopt itself fails, its errno is returned, so the caller still sees a
// non-zero value.
int SocketErrorOf(const SocketPtr& s) {
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(s->Handle(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

}  // namespace

// The exchange lets one caller take the linked branch, however often or from wherever Close is
// called. That branch releases the semaphore a second time, after the release made when TCP came
// up. An attempt that never linked skips it, so its semaphore is not released here.
void TCPClient::SocketArgs::Close() {
    std::shared_ptr<TCPConnection> conn;
    if (IsConnected.exchange(false)) {
        std::lock_guard lock(mutex_);
        if (m_Semaphore) m_Semaphore->Release();
        conn = std::move(m_Connection);
        m_Semaphore.reset();
    }
    // Closed after mutex_ is dropped, because this runs the close action and the handler, which
    // may call back into the client.
    if (conn) conn->Close();
    // An attempt that never linked is forgotten; its socket is closed so nothing keeps running.
    IOCPConn::Close(m_Socket);
}

std::string TCPClient::DefaultRsaPub() {
    return TransportSettings::DefaultRsaPub();
}

TCPClient::TCPClient(Net::Common::HandlerPtr handler)
    : m_Handler(std::move(handler)), m_Pack(std::make_shared<Net::Common::CPack>()) {}

TCPClient::~TCPClient() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
    }
    if (args) args->Close();
}

std::shared_ptr<TCPClient> TCPClient::Create(Net::Common::HandlerPtr handler) {
    return std::make_shared<TCPClient>(std::move(handler));
}

// Refused while an attempt or link exists, since OnAnswer reads the pack later, when it builds the
// connection. A null pack is ignored, so the CPack set by the constructor stays in place.
void TCPClient::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    std::lock_guard lock(m_Lock);
    if (m_SocketArgs) {
        ND::LogError("Please set before connect.");
        return;
    }
    if (pack) m_Pack = std::move(pack);
}

std::shared_ptr<TCPClient::SocketArgs> TCPClient::Current() const {
    std::lock_guard lock(m_Lock);
    return m_SocketArgs;
}

// Compares identity, not state. Work running on other threads asks this before it acts, so an
// attempt that was closed or replaced cannot touch its successor.
bool TCPClient::IsCurrent(const std::shared_ptr<SocketArgs>& args) const {
    std::lock_guard lock(m_Lock);
    return m_SocketArgs == args;
}

bool TCPClient::Running() const {
    return Current() != nullptr;
}

// Becomes true in OnAnswer, not when TCP comes up. Until the key answer arrives, Running() is true
// and this is false.
bool TCPClient::Connected() const {
    auto args = Current();
    return args && args->IsConnected;
}

std::optional<IPEndPoint> TCPClient::RemoteEndPoint() const {
    std::lock_guard lock(m_Lock);
    return m_RemoteEndPoint;
}

std::shared_ptr<Net::Common::IPack> TCPClient::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

std::string TCPClient::RsaPub() const {
    std::lock_guard lock(m_Lock);
    return m_RsaPub;
}

uint8_t TCPClient::CCCFlag() const {
    std::lock_guard lock(m_Lock);
    return m_CCCFlag;
}

std::shared_ptr<Semaphore> TCPClient::Connect(const std::string& addr, int port, int timeout) {
    return Connect(addr, port, "", true, Helper::NetHelper::DefaultCCCFlag, timeout, nullptr);
}

std::shared_ptr<Semaphore> TCPClient::Connect(const std::string& addr, int port,
                                              const std::string& pub, int timeout,
                                              std::function<void()> cb) {
    return Connect(addr, port, pub, true, Helper::NetHelper::DefaultCCCFlag, timeout,
                   std::move(cb));
}

// Starts a new attempt and returns its semaphore, which begins at 0 and is released when TCP is
// up, before the keys are exchanged. A failed attempt does not release it. The client must be
// owned by a shared_ptr, as Create arranges, because the attempt takes weak and shared references
// to it.
std::shared_ptr<Semaphore> TCPClient::Connect(const std::string& addr, int port,
                                              const std::string& pub, bool async, uint8_t cccflag,
                                              int timeout, std::function<void()> cb) {
    std::optional<IPAddress> ip;
    // A parse exception is only logged. The address then stays empty and ends in the same
    // ArgumentError as an address that parsed to nothing.
    try {
        ip = Helper::NetHelper::ParseIpAddressV6(addr, port);
    } catch (const SocketException& e) {
        ND::LogException(e);
    }
    if (!ip || port < 0 || port > 65535) throw ArgumentError("Unknown addr = " + addr, "addr");

    // Comes after the address check and before the key check: a bad address or port leaves the
    // present link alone, while a bad key is reported with the old link already gone.
    Close();

    std::string key = pub.empty() ? DefaultRsaPub() : pub;
    if (!IsPublicKey(key)) throw ArgumentError(ND::Format("RsaPub error {0}", {key}), "pub");

    auto args = std::make_shared<SocketArgs>();
    args->m_Semaphore = std::make_shared<Semaphore>(0, 1024);
    args->m_NetClient = weak_from_this();
    args->m_Socket = Socket::Create(ip->AddressFamily(), SOCK_STREAM);
    auto semaphore = args->m_Semaphore;
    IPEndPoint remote(*ip, static_cast<uint16_t>(port));
    {
        // Key, flag, end point and attempt are published under one lock. From here on
        // IsCurrent(args) holds, which the completion code needs before it will go on.
        std::lock_guard lock(m_Lock);
        m_RsaPub = key;
        m_CCCFlag = cccflag;
        m_RemoteEndPoint = remote;
        m_SocketArgs = args;
    }

    sockaddr_storage ss{};
    socklen_t len = remote.ToSockAddr(ss);
    // The blocking form does not use the time-out. Failures are thrown to the caller after the
    // attempt is closed, and Fail, with its handler calls, is not involved.
    if (!async) {
        try {
            if (::connect(args->m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), len) != 0)
                throw SocketException(std::strerror(errno), errno);
            args->m_Socket->SetNoDelay(true);
            Connected(args);
        } catch (...) {
            Close();
            throw;
        }
        if (cb) cb();
        return semaphore;
    }

    args->m_Socket->SetNonBlocking(true);
    int rc = ::connect(args->m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), len);
    // errno must be read before another call can change it. EINPROGRESS is the normal start of a
    // non-blocking connect and counts as no error. Other errors go to the thread, so they reach
    // the handler through Fail instead of being thrown from here.
    int err = (rc == 0 || errno == EINPROGRESS) ? 0 : errno;
    auto self = shared_from_this();
    // The captured self keeps the client alive until the detached thread has finished with the
    // attempt.
    std::thread([self, args, timeout, err] {
        if (err != 0) {
            self->ConnectCallback(args, err);
        } else {
            self->WaitConnect(args, timeout);
        }
    }).detach();
    // On this path the callback means that connecting has begun, not that it succeeded.
    if (cb) cb();
    return semaphore;
}

// Waits for the connect to complete (or the watcher's time-out) and runs the completion.
void TCPClient::WaitConnect(std::shared_ptr<SocketArgs> args, int timeout) {
    using Clock = std::chrono::steady_clock;
    // The time-out is in seconds. Zero or less sets no deadline, and the loop then runs until the
    // connect completes or the attempt is replaced.
    auto deadline = Clock::now() + std::chrono::seconds(timeout > 0 ? timeout : 0);
    for (;;) {
        if (!IsCurrent(args)) {
            IOCPConn::Close(args->m_Socket);  // superseded: only its socket is closed
            return;
        }
        pollfd p{args->m_Socket->Handle(), POLLOUT, 0};
        // Short waits let the loop notice a replaced attempt or a passed deadline within about 50
        // ms; a time-out of 2 takes about 40 rounds. A negative result, such as an interrupted
        // poll, just goes round again.
        int r = ::poll(&p, 1, 50);
        // A ready socket may have connected or failed, since poll reports both, so the socket's
        // own error decides.
        if (r > 0) {
            ConnectCallback(args, SocketErrorOf(args->m_Socket));
            return;
        }
        if (timeout > 0 && Clock::now() >= deadline) {
            ConnectCallback(args, ETIMEDOUT);
            return;
        }
    }
}

void TCPClient::ConnectCallback(const std::shared_ptr<SocketArgs>& args, int error) {
    // A stale attempt may close its own socket and nothing else. The client's state and the
    // handler belong to the newer attempt.
    if (!IsCurrent(args)) {
        if (error != 0 && error != ETIMEDOUT)
            ND::LogException(SocketException(std::strerror(error), error));
        IOCPConn::Close(args->m_Socket);
        return;
    }
    try {
        if (error != 0 || !args->m_Socket->Connected()) {
            // Two cases share this exception: the watcher's deadline, and a connect that reports
            // no error although the socket is not connected.
            if (error == ETIMEDOUT || error == 0)
                throw SocketException("Connection timed out", 10060);
            throw SocketException(std::strerror(error), error);
        }
        args->m_Socket->SetNoDelay(true);
        // Inside the try, so a failure while encrypting or sending the key offer also ends in
        // Fail.
        Connected(args);
    } catch (const std::exception& e) {
        Fail(e);
    }
}

// Closes before telling the handler, so the handler sees a client that is no longer running and
// may call Connect again from its callback.
void TCPClient::Fail(const std::exception& e) {
    ND::LogException(e);
    Close();
    if (m_Handler) {
        m_Handler->HandleConnected(false);
        m_Handler->HandleClose();
    }
}

// TCP is up: release the semaphore, send the key offer and wait for the answer.
void TCPClient::Connected(const std::shared_ptr<SocketArgs>& args) {
    {
        std::lock_guard lock(m_Lock);
        if (args->m_Semaphore) args->m_Semaphore->Release();
    }
    // A new key is generated for each link. It goes out encrypted with the RSA public key and is
    // also handed to the receiver of the answer.
    Bytes clientKey = Net::Common::KeyMessages::GenKeyIV();
    AesKeyIV::SendAesKeyIVRsa(args->m_Socket, RsaPub(), clientKey);
    // The callbacks hold the client weakly, so a pending exchange does not keep a dropped client
    // alive. They hold args strongly, so the socket can still be closed when the client is gone.
    std::weak_ptr<TCPClient> weak = weak_from_this();
    AesKeyIVAes::Start(
        args->m_Socket,
        [weak, args](const Bytes& serverKey) {
            if (auto self = weak.lock()) {
                self->OnAnswer(args, serverKey);
            } else {
                IOCPConn::Close(args->m_Socket);
            }
        },
        [weak, args] {
            if (auto self = weak.lock()) {
                self->OnExchangeEnded(args);
            } else {
                IOCPConn::Close(args->m_Socket);
            }
        },
        clientKey);
}

void TCPClient::OnAnswer(const std::shared_ptr<SocketArgs>& args, const Bytes& serverKey) {
    if (!IsCurrent(args)) {
        IOCPConn::Close(args->m_Socket);
        return;
    }
    std::weak_ptr<TCPClient> weak = weak_from_this();
    // The attempt stores the connection and the connection stores this action, so a strong
    // reference here would form a cycle that is never freed.
    std::weak_ptr<SocketArgs> weakArgs = args;
    auto close = [weak, weakArgs](const Net::Common::ConnectionPtr& conn) {
        auto self = weak.lock();
        auto a = weakArgs.lock();
        if (!self || !a) return;
        {
            std::lock_guard lock(self->m_Lock);
            // Without this test, the end of an old connection would close a newer link. It also
            // stops recursion: TCPClient::Close empties m_SocketArgs before closing the
            // connection, so the action then finds no match.
            if (self->m_SocketArgs != a) return;
        }
        self->Close();
        (void)conn;
    };
    auto conn = std::make_shared<TCPConnection>(args->m_Socket, m_Handler, Pack(), close, serverKey,
                                                CCCFlag());
    // Stored and marked before Initialize, which calls the handler: the handler then sees
    // Connected() as true, and a Close from inside it finds the connection.
    args->m_Connection = conn;
    args->IsConnected = true;
    conn->Initialize();
}

// Forgets the attempt only if it is still the current one, but closes it either way. Before an
// answer has arrived, IsConnected is false and args->Close() comes down to closing the socket.
void TCPClient::OnExchangeEnded(const std::shared_ptr<SocketArgs>& args) {
    bool current;
    {
        std::lock_guard lock(m_Lock);
        current = m_SocketArgs == args;
        if (current) m_SocketArgs.reset();
    }
    args->Close();
}

// Takes the attempt out under the lock and closes it outside, because the connection's close
// action locks m_Lock again on the same thread. A second call finds nothing and does nothing.
void TCPClient::Close() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
        m_SocketArgs.reset();
    }
    if (args) args->Close();
}

}  // namespace Net::Tcp::Client
