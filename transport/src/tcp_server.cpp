// TCPServer: accept thread that hands each socket to a key-offer receiver; TCPServerHandler keeps
// the established connections.
#include "net/tcp_server.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "crypto/rsa.h"
#include "net/cpack.h"
#include "net/iocp_conn.h"
#include "net/key_receivers.h"
#include "net/nd.h"
#include "net/settings.h"

namespace Net::Tcp::Server {

using Net::Common::ConnectionPtr;
using Net::Common::HandlerPtr;
using Net::Tcp::Common::AesKeyIVRsa;
using Net::Tcp::Common::IOCPConn;

// ---- registry ----

void TCPServerHandler::Close() {
    // The connections are swapped out and closed without the lock, because closing one calls
    // Remove, which takes m_Lock and would also change the map during the loop. Setting m_Closed
    // under the same lock means a concurrent Add is either in the copy or sees the flag.
    std::map<ConnectionPtr, HandlerPtr> copy;
    {
        std::lock_guard lock(m_Lock);
        m_Closed = true;
        copy.swap(m_Connections);
    }
    for (auto& [conn, handler] : copy) conn->Close();
}

void TCPServerHandler::Add(const ConnectionPtr& conn) {
    if (!conn) return;
    {
        std::lock_guard lock(m_Lock);
        if (!m_Closed) {
            m_Connections.emplace(conn, conn->Handler());
            return;
        }
    }
    // The registry closed first, so the late connection is ended here, outside the lock, as its
    // close action calls Remove.
    conn->Close();
}

// Erasing an unknown connection does nothing. That is the normal case during Close, which has
// already emptied the map.
void TCPServerHandler::Remove(const ConnectionPtr& conn) {
    std::lock_guard lock(m_Lock);
    m_Connections.erase(conn);
}

size_t TCPServerHandler::Count() const {
    std::lock_guard lock(m_Lock);
    return m_Connections.size();
}

// Turns an accepted link into a running connection and returns its handler, or null when the
// registry is closed, no function is set or the function returns no connection.
HandlerPtr TCPServerHandler::HandleAcceptConnected(const Net::Common::NewConnFunc& newConnFunc) {
    if (m_Closed || !HandleConnFunc) return nullptr;
    // Held weakly because the registry stores the connection and the connection stores this
    // action; a strong reference would tie them together for good.
    std::weak_ptr<TCPServerHandler> weak = weak_from_this();
    Net::Common::CloseAction remove = [weak](const ConnectionPtr& c) {
        if (auto self = weak.lock()) self->Remove(c);
    };
    // The function chooses the handler and calls back to have the connection built; the remove
    // action is added on the way, so it need not know about the registry.
    ConnectionPtr conn =
        HandleConnFunc([&](HandlerPtr handler) { return newConnFunc(std::move(handler), remove); });
    if (!conn) return nullptr;
    // Read before Add and Initialize, since a connection that closes during either drops its
    // handler.
    HandlerPtr handler = conn->Handler();
    // Added before Initialize, because the handler may close the connection there. In the other
    // order Remove would run first and the dead connection would then stay in the map. If Add
    // closes a TCPConnection, its Initialize does nothing.
    Add(conn);
    conn->Initialize();
    return handler;
}

// Returns the registry itself, so it can be set up and passed on in one expression. It must
// already be owned by a shared_ptr.
std::shared_ptr<TCPServerHandler> TCPServerHandler::H(Net::Common::HandleConnFunc handleFunc) {
    HandleConnFunc = std::move(handleFunc);
    return shared_from_this();
}

// ---- server ----

std::string TCPServer::DefaultRsaKey() {
    return TransportSettings::DefaultRsaKey();
}

namespace {

bool IsPrivateKey(const std::string& key) {
    try {
        return Crypto::Rsa::CheckIsKey(key);
    } catch (const std::exception&) {
        return false;
    }
}

// Runs while the constructor's arguments are being built, so a bad address throws before a socket
// exists.
IPAddress ParseLocal(const std::string& text) {
    auto ip = IPAddress::TryParse(text);
    if (!ip) throw ArgumentError("An invalid IP address was specified.", "localIPAddress");
    return *ip;
}

}  // namespace

TCPServer::TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler, int listenPort,
                     const std::string& rsaKey)
    : TCPServer(std::move(handler), IPEndPoint(IPAddress::Any(), static_cast<uint16_t>(listenPort)),
                rsaKey) {}

TCPServer::TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler,
                     const std::string& localIPAddress, int listenPort, const std::string& rsaKey)
    : TCPServer(std::move(handler),
                IPEndPoint(ParseLocal(localIPAddress), static_cast<uint16_t>(listenPort)), rsaKey) {
}

TCPServer::TCPServer(std::shared_ptr<Net::Common::IHandlerServer> handler,
                     const IPEndPoint& localEP, const std::string& rsaKey)
    : m_Handler(std::move(handler)),
      m_EndPoint(localEP),
      m_Pack(std::make_shared<Net::Common::CPack>()),
      m_RsaKey(rsaKey.empty() ? DefaultRsaKey() : rsaKey) {
    // Checked before the socket is created, so a bad key costs no descriptor.
    if (!IsPrivateKey(m_RsaKey)) throw Exception("RasKey error");
    m_Socket = Net::Socket::Create(localEP.AddressFamily(), SOCK_STREAM);
}

// The accept thread uses this object through a plain pointer, so it has to be stopped before the
// members go.
TCPServer::~TCPServer() {
    Stop();
}

std::shared_ptr<TCPServer> TCPServer::Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             int listenPort, const std::string& rsaKey) {
    return std::make_shared<TCPServer>(std::move(handler), listenPort, rsaKey);
}

std::shared_ptr<TCPServer> TCPServer::Create(std::shared_ptr<Net::Common::IHandlerServer> handler,
                                             const std::string& localIPAddress, int listenPort,
                                             const std::string& rsaKey) {
    return std::make_shared<TCPServer>(std::move(handler), localIPAddress, listenPort, rsaKey);
}

// Refused while running. A null pack is ignored and the current one kept.
void TCPServer::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    if (m_Running) {
        ND::LogError("Please set before start.");
        return;
    }
    std::lock_guard lock(m_Lock);
    if (pack) m_Pack = std::move(pack);
}

std::optional<IPEndPoint> TCPServer::EndPoint() const {
    std::lock_guard lock(m_Lock);
    return m_EndPoint;
}

std::shared_ptr<Net::Common::IPack> TCPServer::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

void TCPServer::Start(int backlog, uint8_t cccflag) {
    // A server runs once: Stop closes the listening socket, so a later Start returns without
    // effect. A Start that threw has set neither flag.
    if (m_Running || m_Stopped) return;
    m_CCCFlag = cccflag;
    // SO_REUSEADDR lets the port be bound again while connections of an earlier run are still in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(m_Socket->Handle(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage ss{};
    socklen_t len = EndPoint()->ToSockAddr(ss);
    if (::bind(m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), len) != 0 ||
        ::listen(m_Socket->Handle(), backlog) != 0) {
        // Saved first, because later calls may overwrite errno.
        int err = errno;
        throw SocketException(std::strerror(err), err);
    }
    // With port 0 the system picks a free port. Reading the address back makes EndPoint() report
    // the real one.
    if (auto local = m_Socket->LocalEndPoint()) {
        std::lock_guard lock(m_Lock);
        m_EndPoint = *local;
    }
    // Set before the thread starts, since AcceptLoop would leave at once if it still read false.
    m_Running = true;
    m_AcceptThread = std::thread([this] { AcceptLoop(); });
}

void TCPServer::AcceptLoop() {
    while (m_Running) {
        pollfd p{m_Socket->Handle(), POLLIN, 0};
        // The limited wait makes the loop look at m_Running regularly, even when nobody connects.
        int r = ::poll(&p, 1, IOCPConn::PollMs);
        if (r <= 0) continue;
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        int fd =
            ::accept4(m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors, the connection stays in the backlog and poll reports it again at
            // once. The pause keeps the loop from spinning and filling the log until descriptors
            // are free.
            if (errno == EMFILE || errno == ENFILE) {
                ND::LogError("Accept failed: {0}", std::strerror(errno));
                std::this_thread::sleep_for(std::chrono::milliseconds(IOCPConn::PollMs));
            }
            continue;
        }
        auto sock = std::make_shared<Net::Socket>(fd, ss.ss_family);
        // Stop may have come between poll and here; the new socket has no other owner yet and is
        // closed on the spot.
        if (!m_Running) {
            sock->Close();
            break;
        }
        sock->SetNoDelay(true);  // as on the client: small frames go out without waiting
        try {
            auto receiver =
                AesKeyIVRsa::Start(sock, m_Handler, shared_from_this(), m_RsaKey, m_CCCFlag);
            // Only weak references are kept, so a finished exchange frees itself. Dead entries are
            // cleared at each accept, which keeps the list near the number of exchanges still
            // open.
            std::lock_guard lock(m_Lock);
            std::erase_if(m_Pending, [](const auto& w) { return w.expired(); });
            m_Pending.push_back(receiver);
        } catch (const std::exception& e) {
            ND::LogException(e);
            sock->Close();
        }
    }
}

void TCPServer::Stop() {
    // The first call after Start does the work; repeated calls, or calls on a server that never
    // started, return here.
    if (!m_Running.exchange(false)) return;
    m_Stopped = true;
    // Closing the registry first ends the established links and makes it turn away those whose key
    // exchange completes from now on.
    if (m_Handler) m_Handler->Close();
    m_Socket->Close();
    if (m_AcceptThread.joinable()) {
        // Stop can be reached from the accept thread itself, and a thread cannot join itself.
        if (m_AcceptThread.get_id() == std::this_thread::get_id()) {
            m_AcceptThread.detach();
        } else {
            m_AcceptThread.join();
        }
    }
    // Collected after the join, when the accept thread can no longer add receivers. They are
    // aborted outside the lock, so nothing they call can block on it.
    std::vector<std::weak_ptr<AesKeyIVRsa>> pending;
    {
        std::lock_guard lock(m_Lock);
        pending.swap(m_Pending);
    }
    for (auto& w : pending) {
        if (auto r = w.lock()) r->Abort();
    }
}

}  // namespace Net::Tcp::Server
