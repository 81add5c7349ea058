// UDPServer and UDPServerHandler: datagrams routed to sessions by sender, the reset datagram,
// session creation, and the tick thread that visits sessions with work or a due KCP time.
#include "net/udp_server.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "crypto/rsa.h"
#include "net/buffer_manager.h"
#include "net/cpack.h"
#include "net/datagram_sender.h"
#include "net/key_exchange_pool.h"
#include "net/nd.h"
#include "net/net_helper.h"
#include "net/settings.h"

namespace Net::Udp::Server {

using Net::Common::BufferManager;
using Net::Common::CloseAction;
using Net::Common::ConnectionPtr;
using Net::Common::HandlerPtr;
using Net::Common::ReceiveState;
using Net::Udp::Common::IsResetDatagram;
using Net::Udp::Common::UDPConnection;

namespace {

constexpr int kPollMs = 50;
// Datagrams read between two turns of making new peers' sessions, and sessions made per turn.
constexpr size_t kReadTurn = 64;
constexpr size_t kMakeTurn = 8;
// Sessions in their key exchange ticked per pass of the tick thread at most.
constexpr size_t kExchangesPerPass = 32;
constexpr auto kTick = std::chrono::milliseconds(10);
constexpr auto kPoolWait = std::chrono::seconds(5);

bool AcceptsKey(const std::string& key) {
    try {
        return Crypto::Rsa::CheckIsKey(key);
    } catch (const std::exception&) {
        return false;
    }
}

// Asks for bytes of receive buffer; beyond the system's ceiling only a privileged process
// gets it, others keep what the ceiling allows.
void SetReceiveBuffer(int fd, int bytes) {
    if (bytes <= 0) return;
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) == 0) return;
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

}  // namespace

// ---- UDPServerHandler ----

void UDPServerHandler::Initialize(std::shared_ptr<Net::Common::IServer> server) {
    m_Server = std::dynamic_pointer_cast<UDPServer>(server);
}

std::shared_ptr<ReceiveState> UDPServerHandler::PopSocketAsyncEventArgs() {
    std::shared_ptr<ReceiveState> e;
    {
        std::lock_guard lock(m_ArgsLock);
        if (!m_SocketAsyncEventArgs.empty()) {
            e = std::move(m_SocketAsyncEventArgs.back());
            m_SocketAsyncEventArgs.pop_back();
        }
    }
    if (!e) e = std::make_shared<ReceiveState>();
    e->UserToken = m_Server.lock().get();
    e->RemoteEndPoint.reset();
    e->BytesTransferred = 0;
    e->LastError = 0;
    BufferManager::Alloc(*e);
    return e;
}

void UDPServerHandler::PushSocketAsyncEventArgs(std::shared_ptr<ReceiveState> e) {
    if (!e) return;
    BufferManager::Free(*e);
    std::lock_guard lock(m_ArgsLock);
    m_SocketAsyncEventArgs.push_back(std::move(e));
}

void UDPServerHandler::OnReceive(std::shared_ptr<ReceiveState> e) {
    const auto server = m_Server.lock();
    if (!server || !e->RemoteEndPoint || e->BytesTransferred <= 0) {
        PushSocketAsyncEventArgs(std::move(e));
        return;
    }
    const IPEndPoint from = *e->RemoteEndPoint;
    const std::string key = UDPConnection::KeyOf(from);
    const uint8_t* data = e->Buffer.data() + e->Offset;
    const int size = e->BytesTransferred;

    if (IsResetDatagram(data, static_cast<size_t>(size))) {
        std::shared_ptr<UDPConnection> old;
        {
            std::lock_guard lock(m_SessionLock);
            auto it = m_Sessions.find(key);
            if (it != m_Sessions.end() &&
                it->second->AgeMs() >= Net::Udp::Common::UdpKcpSettings::ResetGuardMs) {
                old = std::move(it->second);
                m_Sessions.erase(it);
            }
        }
        if (old) old->Close();
        PushSocketAsyncEventArgs(std::move(e));
        return;
    }

    std::shared_ptr<UDPConnection> conn;
    {
        std::lock_guard lock(m_SessionLock);
        auto it = m_Sessions.find(key);
        if (it != m_Sessions.end()) conn = it->second;
    }
    if (conn) {
        conn->Receive(e->Buffer, e->Offset, size);
        // The receive loop wakes the tick thread once it has drained the socket.
        if (conn->MarkQueued()) QueueTick(conn, false);
    } else {
        AdmitNewPeer(*server, from, key, data, static_cast<size_t>(size));
    }
    PushSocketAsyncEventArgs(std::move(e));
}

void UDPServerHandler::AdmitNewPeer(const UDPServer& server, const IPEndPoint& from,
                                    const std::string& key, const uint8_t* data, size_t size) {
    if (auto it = m_NewPeerIndex.find(key); it != m_NewPeerIndex.end()) {
        NewPeer& peer = *it->second;
        if (peer.datagrams.size() < kMaxNewPeerDatagrams)
            peer.datagrams.emplace_back(data, data + size);
        return;
    }
    // Stopping: the sessions were closed, a late datagram opens no new one.
    if (!server.Running()) return;
    std::lock_guard lock(m_SessionLock);
    // Peers waiting for their session count as pending key exchanges already.
    const size_t waiting = static_cast<size_t>(m_PendingCount) + m_NewPeers.size();
    if (waiting >= static_cast<size_t>(TransportSettings::MaxPendingUdpSessions())) {
        // Spoofed or not, new addresses wait until pending exchanges finish or time out.
        const uint32_t now = UDPConnection::ClockMs();
        if (m_LastFullLog == 0 || Kcp::Diff(now, m_LastFullLog) >= kFullLogEveryMs) {
            m_LastFullLog = now == 0 ? 1 : now;
            ND::LogError("UDP server ignores new peers: {0} key exchanges pending", waiting);
        }
        return;
    }
    NewPeer& peer = m_NewPeers.emplace_back(NewPeer{key, from, {}});
    peer.datagrams.emplace_back(data, data + size);
    m_NewPeerIndex.emplace(key, &peer);
}

void UDPServerHandler::MakeNewSessions(size_t most) {
    const auto server = m_Server.lock();
    for (size_t made = 0; made < most && !m_NewPeers.empty(); ++made) {
        if (!server->Running()) break;
        NewPeer peer = std::move(m_NewPeers.front());
        m_NewPeerIndex.erase(peer.key);
        m_NewPeers.pop_front();
        // Made outside the table's lock: sessions already established are looked up meanwhile.
        auto conn = MakeSession(*server, peer.from);
        {
            std::lock_guard lock(m_SessionLock);
            // Stop closes what is in the table; one made too late is not entered.
            if (!server->Running()) break;
            m_Sessions.emplace(peer.key, conn);
            ++m_PendingCount;
        }
        for (const Bytes& d : peer.datagrams) conn->Receive(d, 0, static_cast<int>(d.size()));
        if (conn->MarkQueued()) QueueTick(conn, false);
    }
    SignalTick();
}

void UDPServerHandler::DropNewPeers() {
    m_NewPeers.clear();
    m_NewPeerIndex.clear();
}

std::shared_ptr<UDPConnection> UDPServerHandler::MakeSession(const UDPServer& server,
                                                             const IPEndPoint& from) {
    std::weak_ptr<UDPServerHandler> weak = weak_from_this();
    auto conn = std::make_shared<UDPConnection>(
        server.Socket(), from, server.Pack(),
        [weak](const ConnectionPtr& c) {
            if (auto self = weak.lock()) self->Remove(c);
        },
        server.RsaKey(),
        [weak](const ConnectionPtr& self) -> HandlerPtr {
            auto registry = weak.lock();
            if (!registry) return nullptr;
            registry->LeftPending(self);
            return registry->HandleAcceptConnected(
                [self](const HandlerPtr&, const CloseAction&) { return self; });
        },
        true, server.CCCFlag());
    std::weak_ptr<UDPConnection> weakConn = conn;
    conn->SetWorkHook([weak, weakConn] {
        auto self = weak.lock();
        auto c = weakConn.lock();
        if (self && c) self->QueueTick(c, true);
    });
    conn->SetSender(server.Sender());
    conn->Initialize();
    return conn;
}

void UDPServerHandler::Add(const ConnectionPtr&) {
    throw NotImplementedError();
}

void UDPServerHandler::Remove(const ConnectionPtr& conn) {
    auto udp = std::dynamic_pointer_cast<UDPConnection>(conn);
    if (!udp) return;
    std::lock_guard lock(m_SessionLock);
    auto it = m_Sessions.find(udp->Key());
    // A reset may already have put a newer session under the same key.
    if (it != m_Sessions.end() && it->second == udp) {
        m_Sessions.erase(it);
    }
    if (udp->LeavePending()) --m_PendingCount;
}

void UDPServerHandler::LeftPending(const ConnectionPtr& conn) {
    auto udp = std::dynamic_pointer_cast<UDPConnection>(conn);
    if (!udp || !udp->LeavePending()) return;
    std::lock_guard lock(m_SessionLock);
    --m_PendingCount;
}

size_t UDPServerHandler::PendingCount() const {
    std::lock_guard lock(m_SessionLock);
    return static_cast<size_t>(m_PendingCount);
}

void UDPServerHandler::Close() {
    std::unordered_map<std::string, std::shared_ptr<UDPConnection>> sessions;
    {
        std::lock_guard lock(m_SessionLock);
        sessions.swap(m_Sessions);
        m_PendingCount = 0;
    }
    for (auto& [key, conn] : sessions) {
        conn->LeavePending();
        conn->CloseAndTell();
    }
    std::lock_guard lock(m_ReadyLock);
    m_Signalled = true;  // the tick thread looks at the server again now
    m_ReadyCv.notify_one();
}

HandlerPtr UDPServerHandler::HandleAcceptConnected(const Net::Common::NewConnFunc& newConnFunc) {
    if (!HandleConnFunc) return nullptr;
    HandlerPtr remembered;
    std::weak_ptr<UDPServerHandler> weak = weak_from_this();
    HandleConnFunc([&](HandlerPtr handler) {
        remembered = handler;
        return newConnFunc(handler, [weak](const ConnectionPtr& c) {
            if (auto self = weak.lock()) self->Remove(c);
        });
    });
    return remembered;
}

void UDPServerHandler::QueueTick(const std::shared_ptr<UDPConnection>& conn, bool signal) {
    std::lock_guard lock(m_ReadyLock);
    m_Ready.push_back(conn);
    if (signal) {
        m_Signalled = true;
        m_ReadyCv.notify_one();
    }
}

void UDPServerHandler::SignalTick() {
    std::lock_guard lock(m_ReadyLock);
    if (m_Ready.empty() || m_Signalled) return;
    m_Signalled = true;
    m_ReadyCv.notify_one();
}

void UDPServerHandler::WaitForWork(std::chrono::milliseconds maxWait) {
    auto wait = maxWait;
    if (!m_DueHeap.empty()) {
        const int32_t ahead = Kcp::Diff(m_DueHeap.front().at, UDPConnection::ClockMs());
        wait = std::chrono::milliseconds(
            std::clamp<int32_t>(ahead, 0, static_cast<int32_t>(maxWait.count())));
    }
    std::unique_lock lock(m_ReadyLock);
    m_ReadyCv.wait_for(lock, wait, [&] { return m_Signalled || !m_Ready.empty(); });
}

namespace {
// Orders the heap of due ticks by the earliest first, on the wrapping millisecond clock.
template <class Due>
bool LaterDue(const Due& a, const Due& b) {
    return Kcp::Diff(a.at, b.at) > 0;
}
}  // namespace

void UDPServerHandler::Visit(const std::shared_ptr<UDPConnection>& conn, uint32_t now) {
    if (conn->Closed()) return;
    conn->ClearQueued();
    conn->Update(now);
    if (conn->Closed()) return;
    // Work that could not be done in this pass (a sender held the KCP lock) waits for the next.
    uint32_t at = conn->NextTickAt(now);
    if (Kcp::Diff(at, now) <= 0) at = now + 1;
    auto& slot = conn->Slot();
    if (slot.live && slot.at == at) return;
    slot.live = true;
    slot.at = at;
    ++slot.gen;
    m_DueHeap.push_back(DueTick{at, slot.gen, conn});
    std::push_heap(m_DueHeap.begin(), m_DueHeap.end(), LaterDue<DueTick>);
}

void UDPServerHandler::Tick() {
    // Sessions are updated outside every lock: a session may close itself, or a handler call
    // on this thread may reach the table, during its update.
    {
        std::lock_guard lock(m_ReadyLock);
        m_Signalled = false;
        m_ReadyTaken.swap(m_Ready);
    }
    const uint32_t now = UDPConnection::ClockMs();
    // Established sessions first: their frames do not wait behind a pass full of key exchanges.
    size_t exchanging = 0;
    for (size_t i = 0; i < m_ReadyTaken.size(); ++i) {
        if (m_ReadyTaken[i]->State() == UDPConnection::ConnState::Message) {
            Visit(m_ReadyTaken[i], now);
        } else {
            std::swap(m_ReadyTaken[exchanging++], m_ReadyTaken[i]);
        }
    }
    // Then a bounded number of sessions in the key exchange; the others stay queued for the
    // next pass, which follows at once.
    const size_t visit = std::min(exchanging, kExchangesPerPass);
    for (size_t i = 0; i < visit; ++i) Visit(m_ReadyTaken[i], now);
    if (exchanging > visit) {
        std::lock_guard lock(m_ReadyLock);
        for (size_t i = visit; i < exchanging; ++i) m_Ready.push_back(std::move(m_ReadyTaken[i]));
        m_Signalled = true;
    }
    m_ReadyTaken.clear();
    while (!m_DueHeap.empty() && Kcp::Diff(m_DueHeap.front().at, now) <= 0) {
        std::pop_heap(m_DueHeap.begin(), m_DueHeap.end(), LaterDue<DueTick>);
        DueTick due = std::move(m_DueHeap.back());
        m_DueHeap.pop_back();
        auto& slot = due.conn->Slot();
        if (!slot.live || slot.gen != due.gen) continue;  // rescheduled since
        slot.live = false;
        Visit(due.conn, now);
    }
    if (m_LastExpiry == 0 || Kcp::Diff(now, m_LastExpiry) >= kExpiryEveryMs) {
        m_LastExpiry = now == 0 ? 1 : now;
        ExpirePending();
    }
}

void UDPServerHandler::DropTickState() {
    m_DueHeap.clear();
    m_ReadyTaken.clear();
    std::lock_guard lock(m_ReadyLock);
    m_Ready.clear();
}

void UDPServerHandler::ExpirePending() {
    const int64_t limit = TransportSettings::KeyExchangeTimeoutMs();
    std::vector<std::shared_ptr<UDPConnection>> expired;
    {
        std::lock_guard lock(m_SessionLock);
        if (m_PendingCount == 0) return;
        for (const auto& [key, conn] : m_Sessions) {
            if (conn->State() == UDPConnection::ConnState::Transra && !conn->Closed() &&
                conn->AgeMs() >= limit)
                expired.push_back(conn);
        }
    }
    // Nobody was told of these yet: they simply go.
    for (const auto& conn : expired) conn->Close();
}

size_t UDPServerHandler::SessionCount() const {
    std::lock_guard lock(m_SessionLock);
    return m_Sessions.size();
}

std::shared_ptr<UDPConnection> UDPServerHandler::Session(const std::string& key) const {
    std::lock_guard lock(m_SessionLock);
    auto it = m_Sessions.find(key);
    return it == m_Sessions.end() ? nullptr : it->second;
}

// ---- UDPServer ----

UDPServer::UDPServer(std::shared_ptr<UDPServerHandler> handler, int listenPort,
                     const std::string& rsaKey)
    : UDPServer(std::move(handler), IPEndPoint(IPAddress::Any(), static_cast<uint16_t>(listenPort)),
                rsaKey) {}

UDPServer::UDPServer(std::shared_ptr<UDPServerHandler> handler, const IPAddress& localIPAddress,
                     int listenPort, const std::string& rsaKey)
    : UDPServer(std::move(handler), IPEndPoint(localIPAddress, static_cast<uint16_t>(listenPort)),
                rsaKey) {}

UDPServer::UDPServer(std::shared_ptr<UDPServerHandler> handler, const IPEndPoint& localEP,
                     const std::string& rsaKey)
    : m_SessionMgr(std::move(handler)),
      m_EndPoint(localEP),
      m_Pack(std::make_shared<Net::Common::CPack>()),
      m_RsaKey(rsaKey.empty() ? DefaultRsaKey() : rsaKey) {
    if (!m_SessionMgr) throw ArgumentNullError("handler");
    if (!AcceptsKey(m_RsaKey)) throw ArgumentError("RasKey error", "rsaKey");
    m_Socket = Net::Socket::Create(localEP.AddressFamily(), SOCK_DGRAM);
}

UDPServer::~UDPServer() {
    m_Running = false;
    if (m_Socket) m_Socket->Close();
    EndThreads();
    Net::Udp::Common::KeyExchangePool::WaitIdle(kPoolWait);
}

std::shared_ptr<UDPServer> UDPServer::Create(std::shared_ptr<UDPServerHandler> handler,
                                             int listenPort, const std::string& rsaKey) {
    auto server = std::make_shared<UDPServer>(handler, listenPort, rsaKey);
    handler->Initialize(server);
    return server;
}

std::shared_ptr<UDPServer> UDPServer::Create(std::shared_ptr<UDPServerHandler> handler,
                                             const IPAddress& localIPAddress, int listenPort,
                                             const std::string& rsaKey) {
    auto server = std::make_shared<UDPServer>(handler, localIPAddress, listenPort, rsaKey);
    handler->Initialize(server);
    return server;
}

std::string UDPServer::DefaultRsaKey() {
    return TransportSettings::DefaultRsaKey();
}

void UDPServer::SetPack(std::shared_ptr<Net::Common::IPack> pack) {
    std::lock_guard lock(m_Lock);
    if (m_Running) {
        ND::LogError("Please set before start.");
        return;
    }
    m_Pack = pack ? std::move(pack) : std::make_shared<Net::Common::CPack>();
}

std::optional<IPEndPoint> UDPServer::EndPoint() const {
    std::lock_guard lock(m_Lock);
    return m_EndPoint;
}

std::shared_ptr<Net::Common::IPack> UDPServer::Pack() const {
    std::lock_guard lock(m_Lock);
    return m_Pack;
}

void UDPServer::Start() {
    Start(1024, Helper::NetHelper::DefaultCCCFlag);
}

void UDPServer::Start(int backlog) {
    Start(backlog, Helper::NetHelper::DefaultCCCFlag);
}

void UDPServer::Start(int, uint8_t cccflag) {
    std::lock_guard lock(m_Lock);
    if (m_Running || m_Stopped) return;
    m_CCCFlag = cccflag;
    m_SessionMgr->Initialize(shared_from_this());
    // Linux reports no port-unreachable errors on an unconnected datagram socket, so there is
    // nothing to switch off before binding.
    sockaddr_storage ss{};
    const socklen_t len = m_EndPoint.ToSockAddr(ss);
    SetReceiveBuffer(m_Socket->Handle(), TransportSettings::UdpReceiveBufferBytes());
    if (::bind(m_Socket->Handle(), reinterpret_cast<sockaddr*>(&ss), len) != 0) {
        throw SocketException(std::string("UDP bind failed: ") + std::strerror(errno), errno);
    }
    if (auto local = m_Socket->LocalEndPoint()) m_EndPoint = *local;
    m_Sender = std::make_shared<Net::Udp::Common::DatagramSender>(m_Socket);
    m_Running = true;
    std::weak_ptr<UDPServer> weak = weak_from_this();
    m_ReceiveThread = std::thread(&UDPServer::ReceiveLoop, weak);
    m_TickThread = std::thread(&UDPServer::TickLoop, weak);
}

void UDPServer::Stop() {
    {
        std::lock_guard lock(m_Lock);
        if (!m_Running) return;
        m_Running = false;
        m_Stopped = true;
    }
    m_SessionMgr->Close();
    m_Socket->Close();
    EndThreads();
    // Offers still being decrypted belong to closed sessions: they end at once.
    Net::Udp::Common::KeyExchangePool::WaitIdle(kPoolWait);
}

std::shared_ptr<Net::Udp::Common::DatagramSender> UDPServer::Sender() const {
    std::lock_guard lock(m_Lock);
    return m_Sender;
}

void UDPServer::Restart() {
    m_Socket->Shutdown();
    m_Socket->Close();
}

void UDPServer::EndThreads() {
    std::thread threads[2];
    {
        std::lock_guard lock(m_Lock);
        threads[0] = std::move(m_ReceiveThread);
        threads[1] = std::move(m_TickThread);
    }
    for (std::thread& t : threads) {
        if (!t.joinable()) continue;
        if (t.get_id() == std::this_thread::get_id()) {
            t.detach();  // stopped from a handler call on this very thread
        } else {
            t.join();
        }
    }
    // What the last tick queued still leaves; later datagrams of sessions are dropped.
    if (auto sender = Sender()) sender->Stop();
}

void UDPServer::ReceiveLoop(std::weak_ptr<UDPServer> weak) {
    for (;;) {
        auto self = weak.lock();
        if (!self || !self->m_Running) return;
        const bool more = self->ReceiveSome();
        self->m_SessionMgr->SignalTick();
        if (!more) {
            self->m_SessionMgr->DropNewPeers();  // receiving has ended: no session will be made
            return;
        }
    }
}

bool UDPServer::ReceiveSome() {
    const int fd = m_Socket->Handle();
    pollfd p{fd, POLLIN, 0};
    if (!m_SessionMgr->NewPeersWaiting() && ::poll(&p, 1, kPollMs) <= 0)
        return !m_Socket->IsClosed();
    // New peers' sessions are made in small turns once the socket is drained (or after a
    // stretch of reading), so datagrams of established sessions never wait behind them.
    size_t read = 0;
    const auto makeTurn = [&] {
        m_SessionMgr->SignalTick();
        m_SessionMgr->MakeNewSessions(kMakeTurn);
        read = 0;
    };
    for (;;) {
        if (!m_Running || m_Socket->IsClosed()) return false;
        if (read >= kReadTurn && m_SessionMgr->NewPeersWaiting()) makeTurn();
        ++read;
        auto e = m_SessionMgr->PopSocketAsyncEventArgs();
        sockaddr_storage from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n =
            ::recvfrom(fd, e->Buffer.data(), e->Buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&from), &fromLen);
        const int err = errno;
        if (n < 0 && (err == EAGAIN || err == EWOULDBLOCK)) {
            m_SessionMgr->PushSocketAsyncEventArgs(std::move(e));
            if (!m_SessionMgr->NewPeersWaiting()) return true;
            makeTurn();
            continue;
        }
        if (!m_Running || m_Socket->IsClosed()) {
            m_SessionMgr->PushSocketAsyncEventArgs(std::move(e));
            return false;
        }
        const auto sender = IPEndPoint::FromSockAddr(reinterpret_cast<sockaddr*>(&from), fromLen);
        // The sender's text is made only for a log line.
        const auto who = [&] { return sender ? sender->ToString() : std::string("?"); };
        // One peer must not be able to stop every session: log and go on receiving.
        if (n < 0) {
            if (err != EINTR) ND::LogError("UDP server receive error: {0}", std::strerror(err));
            m_SessionMgr->PushSocketAsyncEventArgs(std::move(e));
            continue;
        }
        if (n == 0) {
            ND::LogError("UDP server received an empty datagram from {0}", who());
            m_SessionMgr->PushSocketAsyncEventArgs(std::move(e));
            continue;
        }
        if (static_cast<size_t>(n) > e->Buffer.size()) {
            ND::LogError("UDP server dropped a datagram of {0} bytes from {1}", n, who());
            m_SessionMgr->PushSocketAsyncEventArgs(std::move(e));
            continue;
        }
        e->SetBuffer(0, static_cast<int>(e->Buffer.size()));
        e->BytesTransferred = static_cast<int>(n);
        e->RemoteEndPoint = sender;
        try {
            m_SessionMgr->OnReceive(std::move(e));
        } catch (const std::exception& ex) {
            ND::LogException(ex);
        }
    }
}

void UDPServer::TickLoop(std::weak_ptr<UDPServer> weak) {
    std::shared_ptr<UDPServerHandler> registry;
    for (;;) {
        {
            auto self = weak.lock();
            if (!self || !self->m_Running) break;
            registry = self->m_SessionMgr;
        }
        registry->Tick();
        // Woken by work; the wait is bounded so a moved clock and Stop are noticed soon.
        registry->WaitForWork(kTick);
    }
    if (registry) registry->DropTickState();
}

}  // namespace Net::Udp::Server
