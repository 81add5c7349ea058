// UDPClient: connect (reset datagram, then the key offer), the worker thread and closing.
#include "net/udp_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "crypto/rsa.h"
#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/nd.h"
#include "net/net_helper.h"
#include "net/poll_wake.h"
#include "net/settings.h"

namespace Net::Udp::Client {

using Net::Common::BufferManager;
using Net::Common::Semaphore;
using Net::Udp::Common::UDPConnection;

namespace {

// The longest the worker sleeps without a datagram, a send or a due KCP time (KCP itself asks
// for a tick at least every interval).
constexpr int kMaxWaitMs = static_cast<int>(Net::Udp::Common::UdpKcpSettings::IntervalMs);

// A key that cannot be parsed counts as refused, so Connect reports a malformed key and a key of
// the wrong kind with the same ArgumentError.
bool AcceptsPub(const std::string& key) {
    try {
        return Crypto::Rsa::CheckIsPub(key);
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

UDPClient::UDPClient(Net::Common::HandlerPtr handler)
    : m_Handler(std::move(handler)), m_Pack(std::make_shared<Net::Common::CPack>()) {}

// The last reference may be the one the worker locks for a moment from its weak pointer. The
// destructor then runs on the worker itself, and CloseArgs detaches the thread instead of joining
// it.
UDPClient::~UDPClient() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
    }
    if (args) CloseArgs(args);
}

std::shared_ptr<UDPClient> UDPClient::Create(Net::Common::HandlerPtr handler) {
    return std::make_shared<UDPClient>(std::move(handler));
}

std::string UDPClient::DefaultRsaPub() {
    return TransportSettings::DefaultRsaPub();
}

void UDPClient::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    std::lock_guard lock(m_Lock);
    // A connection gets its pack when Connect builds it, so a change is refused while a link
    // exists. After Close it is accepted again, and null brings back a fresh CPack.
    if (m_SocketArgs) {
        ND::LogError("Please set before connect.");
        return;
    }
    m_Pack = pack ? std::move(pack) : std::make_shared<Net::Common::CPack>();
}

bool UDPClient::Running() const {
    std::lock_guard lock(m_Lock);
    // True as soon as Connect publishes the link, which is before IsConnected is set. Running can
    // therefore be true while Connected is still false.
    return m_SocketArgs != nullptr;
}

bool UDPClient::Connected() const {
    std::lock_guard lock(m_Lock);
    return m_SocketArgs && m_SocketArgs->IsConnected;
}

std::optional<IPEndPoint> UDPClient::RemoteEndPoint() const {
    std::lock_guard lock(m_Lock);
    // Closing does not clear it: after a link has ended this is still the end point of the last
    // Connect.
    return m_RemoteEndPoint;
}

std::shared_ptr<Net::Common::IPack> UDPClient::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

std::string UDPClient::RsaPub() const {
    std::lock_guard lock(m_Lock);
    return m_RsaPub;
}

uint8_t UDPClient::CCCFlag() const {
    std::lock_guard lock(m_Lock);
    return m_CCCFlag;
}

std::shared_ptr<UDPConnection> UDPClient::Connection() const {
    std::lock_guard lock(m_Lock);
    return m_SocketArgs ? m_SocketArgs->m_Connection : nullptr;
}

std::shared_ptr<Semaphore> UDPClient::Connect(const std::string& addr, int port, int timeout) {
    return Connect(addr, port, std::string(), true, Helper::NetHelper::DefaultCCCFlag, timeout);
}

std::shared_ptr<Semaphore> UDPClient::Connect(const std::string& addr, int port,
                                              const std::string& pub, int timeout) {
    return Connect(addr, port, pub, true, Helper::NetHelper::DefaultCCCFlag, timeout);
}

std::shared_ptr<Semaphore> UDPClient::Connect(const std::string& addr, int port,
                                              const std::string& pub, bool, uint8_t cccflag, int) {
    const std::optional<IPAddress> ip = Helper::NetHelper::ParseIpAddressV6(addr);
    if (!ip) throw ArgumentError("Unknown addr = " + addr, "addr");
    if (port < 0 || port > 65535) throw ArgumentOutOfRangeError("Port out of range", "port");

    // The address and port are checked before this, so a mistake in either leaves the current link
    // up. From here on the old link is gone, and its worker has been joined unless this call runs
    // on that worker.
    Close();
    const std::string key = pub.empty() ? DefaultRsaPub() : pub;
    if (!AcceptsPub(key)) throw ArgumentError(ND::Format("RsaPub error {0}", {key}), "pub");

    auto args = std::make_shared<SocketArgs>();
    const IPEndPoint remote(*ip, static_cast<uint16_t>(port));
    // Starts empty. Connect releases one permit once the socket is set up, before the key
    // exchange, and CloseArgs releases another when a started link ends. A permit alone does not
    // say that keys are agreed.
    args->m_Semaphore = std::make_shared<Semaphore>(0, 1024);
    args->m_NetClient = weak_from_this();
    args->m_Socket = Socket::Create(remote.AddressFamily(), SOCK_DGRAM);
    sockaddr_storage ss{};
    const socklen_t len = remote.ToSockAddr(ss);
    // On a datagram socket this sends nothing. It fixes the peer, so plain send and recv work
    // without an address and datagrams from other addresses are not delivered.
    if (::connect(args->m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        throw SocketException(std::string("UDP connect failed: ") + std::strerror(errno), errno);
    }

    std::shared_ptr<Net::Common::IPack> pack;
    {
        std::lock_guard lock(m_Lock);
        m_RsaPub = key;
        m_CCCFlag = cccflag;
        m_RemoteEndPoint = remote;
        m_SocketArgs = args;
        pack = m_Pack;
    }
    args->m_Semaphore->Release();

    // The four zero bytes are what IsResetDatagram matches. They bypass KCP and must go out before
    // the key offer. Nothing acknowledges them, and the result of the send is ignored.
    static const uint8_t kReset[4] = {0, 0, 0, 0};
    (void)::send(args->m_Socket->Handle(), kReset, sizeof kReset, MSG_NOSIGNAL);

    // The connection belongs to args and keeps its callback until it closes. A strong reference to
    // args in that callback would be a cycle that keeps both alive.
    std::weak_ptr<UDPClient> weak = weak_from_this();
    std::weak_ptr<SocketArgs> weakArgs = args;
    Net::Common::HandlerPtr handler = m_Handler;
    auto conn = std::make_shared<UDPConnection>(
        args->m_Socket, remote, pack,
        [weak, weakArgs](const Net::Common::ConnectionPtr&) {
            auto self = weak.lock();
            auto a = weakArgs.lock();
            if (self && a) self->CloseIfCurrent(a);
        },
        key, [handler](const Net::Common::ConnectionPtr&) { return handler; }, false, cccflag);
    args->m_Connection = conn;
    args->m_Wake = std::make_shared<Net::Tcp::Common::PollWake>();
    // The hook shares ownership of the wake object, so a send racing with the close still has
    // something to signal. It is set before the worker starts, because Work reads m_Wake once at
    // its beginning.
    conn->SetWorkHook([wake = args->m_Wake] { wake->Signal(); });
    try {
        conn->Initialize();  // the key offer leaves now
    } catch (...) {
        // This only withdraws args from the client: CloseArgs returns at once while IsConnected is
        // still false. That is why the socket is closed separately on the next line.
        CloseIfCurrent(args);
        args->m_Socket->Close();
        throw;
    }
    // Must be set before the thread starts, since Work runs only while it is true. It means that
    // the offer was handed to KCP, not that the peer has answered.
    args->IsConnected = true;
    {
        // A worker that fails at once can reach CloseArgs before this assignment is done. The lock
        // makes it wait until m_Worker holds the thread it is about to take out.
        std::lock_guard lock(args->m_WorkerLock);
        args->m_Worker = std::thread(&UDPClient::Work, args);
    }
    return args->m_Semaphore;
}

// Owns args by value, so the socket and the wake object outlive the client if need be. Each round
// ticks KCP when it is due, sleeps in poll until the next due time, a datagram or a send, and then
// queues whatever has arrived.
void UDPClient::Work(std::shared_ptr<SocketArgs> args) {
    Bytes buffer = BufferManager::Pop();
    const int fd = args->m_Socket->Handle();
    Net::Tcp::Common::PollWake* wake = args->m_Wake.get();
    const int wakeFd = wake ? wake->Handle() : -1;
    bool failed = false;
    while (args->IsConnected && !failed) {
        int wait = kMaxWaitMs;
        // The copy matters: a dead link closes itself inside Update, which reaches CloseArgs and
        // resets m_Connection while the connection's own code is still running.
        if (auto conn = args->m_Connection; conn && !conn->Closed()) {
            const uint32_t now = UDPConnection::ClockMs();
            const int32_t ahead = Kcp::Diff(conn->NextTickAt(now), now);
            if (ahead <= 0) {
                // Cleared before the tick, not after it, so a send made during Update can mark the
                // connection again and signal the wake object.
                conn->ClearQueued();
                conn->Update(now);
                // A tick that could not take the KCP lock (a send held it) is tried again soon.
                if (Kcp::Diff(conn->NextTickAt(now), now) > 0) continue;
                wait = 1;
            } else {
                wait = std::min<int32_t>(ahead, kMaxWaitMs);
            }
        }
        // Without a wake descriptor poll gets only the first entry. The second keeps its zero
        // revents, so the test for Drain stays false.
        pollfd p[2] = {{fd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        const int r = ::poll(p, wakeFd >= 0 ? 2 : 1, wait);
        // A time-out or an interrupted poll goes back to the top, where the due time is worked out
        // afresh. A close during the sleep ends the loop before the descriptor is read again.
        if (r <= 0 || !args->IsConnected) continue;
        if (p[1].revents & POLLIN) wake->Drain();
        // Errors and hang-ups go on to recv as well, which fetches the pending error. On a
        // connected UDP socket this is how a refused port shows up, and it ends the link.
        if (!(p[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        // Drain what is waiting; the bytes are only queued here, the tick that follows does the
        // work.
        for (;;) {
            const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n > 0) {
                if (auto conn = args->m_Connection) conn->Receive(buffer, 0, static_cast<int>(n));
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) break;
            failed = true;  // no bytes, or a receive error: the link is over
            break;
        }
    }
    BufferManager::Push(std::move(buffer));
    if (failed) {
        // Going through the client also clears its m_SocketArgs. When the client is already gone,
        // only args is left to close.
        if (auto client = args->m_NetClient.lock()) {
            client->CloseIfCurrent(args);
        } else {
            CloseArgs(args);
        }
    }
}

void UDPClient::CloseIfCurrent(const std::shared_ptr<SocketArgs>& args) {
    {
        std::lock_guard lock(m_Lock);
        // A late failure of an earlier link must not take down the one that replaced it.
        if (m_SocketArgs != args) return;
        m_SocketArgs.reset();
    }
    // Called without m_Lock: closing the connection runs its close action, which comes back to
    // CloseIfCurrent and takes that lock. A join under the lock could also wait for a worker that
    // needs it.
    CloseArgs(args);
}

void UDPClient::CloseArgs(const std::shared_ptr<SocketArgs>& args) {
    // The exchange lets one caller through, whether it is the user, the worker or the connection's
    // close action. The connection's Close in turn does nothing if it was the connection that
    // started the closing.
    if (!args->IsConnected.exchange(false)) return;
    args->m_Semaphore->Release();
    if (auto conn = args->m_Connection) conn->Close();
    args->m_Socket->Close();
    std::thread worker;
    {
        std::lock_guard lock(args->m_WorkerLock);
        worker = std::move(args->m_Worker);
    }
    if (worker.joinable()) {
        if (worker.get_id() == std::this_thread::get_id()) {
            worker.detach();  // closed from a handler call on the worker itself
        } else {
            // The worker's poll sleeps at most kMaxWaitMs, so a silent peer does not hold up the
            // join. A handler call in progress does, because it runs on that thread.
            worker.join();
        }
    }
    args->m_Connection.reset();
}

void UDPClient::Close() {
    std::shared_ptr<SocketArgs> args;
    {
        std::lock_guard lock(m_Lock);
        args = std::move(m_SocketArgs);
        m_SocketArgs.reset();
    }
    // The connection is closed without CloseAndTell, so the handler hears neither
    // HandleDisconnected nor HandleClose.
    if (args) CloseArgs(args);
}

}  // namespace Net::Udp::Client
