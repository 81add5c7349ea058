// UDPServer and its registry UDPServerHandler: one KCP session per peer address and port,
// every session ticked by the registry's tick thread when it has work or KCP's time has come.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "net/contracts.h"
#include "net/udp_common.h"
#include "net/udp_connection.h"

namespace Net::Udp::Server {

class UDPServer;

class UDPServerHandler : public IUDPHandlerServer,
                         public std::enable_shared_from_this<UDPServerHandler> {
public:
    // Every session that completes its key exchange gets a fresh handler of type T.
    template <typename T>
    std::shared_ptr<UDPServerHandler> H() {
        HandleConnFunc = &Net::Common::HandleConnFunction<T>;
        return shared_from_this();
    }
    std::shared_ptr<UDPServerHandler> H(Net::Common::HandleConnFunc handleFunc) {
        HandleConnFunc = std::move(handleFunc);
        return shared_from_this();
    }

    void Initialize(std::shared_ptr<Net::Common::IServer> server) override;
    std::shared_ptr<Net::Common::ReceiveState> PopSocketAsyncEventArgs() override;
    void PushSocketAsyncEventArgs(std::shared_ptr<Net::Common::ReceiveState> e);
    // Handles one datagram of e (reset, or bytes for the sender's session) and returns e.
    void OnReceive(std::shared_ptr<Net::Common::ReceiveState> e) override;
    // Closes every session; handlers of established ones hear HandleDisconnected and
    // HandleClose (the server stops).
    void Close() override;
    // Not used by the UDP transport.
    void Add(const Net::Common::ConnectionPtr& conn) override;
    void Remove(const Net::Common::ConnectionPtr& conn) override;
    Net::Common::HandlerPtr HandleAcceptConnected(
        const Net::Common::NewConnFunc& newConnFunc) override;

    // One pass of the tick thread: the sessions queued since the last pass (datagrams, sends,
    // finished key jobs), then those whose KCP time has come.
    void Tick();
    // Tick thread: sleeps until a session is queued or due, at most maxWait.
    void WaitForWork(std::chrono::milliseconds maxWait);
    // Queues a session for the next pass; signal wakes the tick thread at once.
    void QueueTick(const std::shared_ptr<Net::Udp::Common::UDPConnection>& conn, bool signal);
    // Wakes the tick thread when sessions are queued (after a drain of the socket).
    void SignalTick();
    // Tick thread, when it ends: lets go of the sessions it still had scheduled.
    void DropTickState();
    size_t SessionCount() const;
    // Sessions still in their key exchange; at most TransportSettings::MaxPendingUdpSessions().
    size_t PendingCount() const;
    // A session's key exchange has finished.
    void LeftPending(const Net::Common::ConnectionPtr& conn);
    std::shared_ptr<Net::Udp::Common::UDPConnection> Session(const std::string& key) const;
    // Receive thread: makes the sessions of up to `most` new peers, oldest first, and hands
    // each the datagrams it sent meanwhile.
    void MakeNewSessions(size_t most);
    // Receive thread: new peers wait for their sessions.
    bool NewPeersWaiting() const { return !m_NewPeers.empty(); }
    // Receive thread, once receiving has ended: lets go of the waiting peers' datagrams.
    void DropNewPeers();
    std::shared_ptr<UDPServer> Server() const { return m_Server.lock(); }

    Net::Common::HandleConnFunc HandleConnFunc;

private:
    std::weak_ptr<UDPServer> m_Server;
    mutable std::mutex m_SessionLock;  // the session table
    std::unordered_map<std::string, std::shared_ptr<Net::Udp::Common::UDPConnection>> m_Sessions;
    std::mutex m_ArgsLock;  // the receive-state stack
    std::vector<std::shared_ptr<Net::Common::ReceiveState>> m_SocketAsyncEventArgs;
    std::mutex m_ReadyLock;  // m_Ready and m_Signalled
    std::condition_variable m_ReadyCv;
    std::vector<std::shared_ptr<Net::Udp::Common::UDPConnection>> m_Ready;
    bool m_Signalled = false;
    // Tick thread only: the pass's copy of the queue, and sessions by the time of their next
    // tick (a min-heap; entries whose generation is older than the session's slot are stale).
    std::vector<std::shared_ptr<Net::Udp::Common::UDPConnection>> m_ReadyTaken;
    struct DueTick {
        uint32_t at;
        uint64_t gen;
        std::shared_ptr<Net::Udp::Common::UDPConnection> conn;
    };
    std::vector<DueTick> m_DueHeap;
    int m_PendingCount = 0;      // sessions in the key exchange, under m_SessionLock
    uint32_t m_LastFullLog = 0;  // when new peers were last refused in the log (0: never)
    uint32_t m_LastExpiry = 0;   // tick thread: when pending sessions were last checked
    static constexpr int kFullLogEveryMs = 10000;
    static constexpr int kExpiryEveryMs = 100;

    // Receive thread: a new peer's datagrams, kept in order until its session is made.
    struct NewPeer {
        std::string key;
        IPEndPoint from;
        std::vector<Bytes> datagrams;
    };
    std::deque<NewPeer> m_NewPeers;
    std::unordered_map<std::string, NewPeer*> m_NewPeerIndex;
    // Beyond this many datagrams a waiting peer's later ones are dropped (KCP resends).
    static constexpr size_t kMaxNewPeerDatagrams = 16;

    // Receive thread: queues the datagram of a peer without a session, within the cap of
    // pending key exchanges.
    void AdmitNewPeer(const UDPServer& server, const IPEndPoint& from, const std::string& key,
                      const uint8_t* data, size_t size);
    std::shared_ptr<Net::Udp::Common::UDPConnection> MakeSession(const UDPServer& server,
                                                                 const IPEndPoint& from);
    // Tick thread: sessions that outlived the key-exchange time-out are closed.
    void ExpirePending();
    // Tick thread: ticks one session and schedules its next tick.
    void Visit(const std::shared_ptr<Net::Udp::Common::UDPConnection>& conn, uint32_t now);
};

class UDPServer : public Net::Common::IServer, public std::enable_shared_from_this<UDPServer> {
public:
    // rsaKey empty: the deployment's default private key. Raises "RasKey error" for a key
    // that is not a private key in XML form.
    UDPServer(std::shared_ptr<UDPServerHandler> handler, int listenPort,
              const std::string& rsaKey = {});
    UDPServer(std::shared_ptr<UDPServerHandler> handler, const IPAddress& localIPAddress,
              int listenPort, const std::string& rsaKey = {});
    UDPServer(std::shared_ptr<UDPServerHandler> handler, const IPEndPoint& localEP,
              const std::string& rsaKey = {});
    ~UDPServer() override;

    static std::shared_ptr<UDPServer> Create(std::shared_ptr<UDPServerHandler> handler,
                                             int listenPort, const std::string& rsaKey = {});
    static std::shared_ptr<UDPServer> Create(std::shared_ptr<UDPServerHandler> handler,
                                             const IPAddress& localIPAddress, int listenPort,
                                             const std::string& rsaKey = {});
    template <typename T>
    static std::shared_ptr<UDPServer> Create(int listenPort, const std::string& rsaKey = {}) {
        return Create(std::make_shared<UDPServerHandler>()->H<T>(), listenPort, rsaKey);
    }
    template <typename T>
    static std::shared_ptr<UDPServer> Create(const IPAddress& localIPAddress, int listenPort,
                                             const std::string& rsaKey = {}) {
        return Create(std::make_shared<UDPServerHandler>()->H<T>(), localIPAddress, listenPort,
                      rsaKey);
    }

    static std::string DefaultRsaKey();

    // Only while not running; otherwise logs "Please set before start." and changes nothing.
    void SetPack(std::shared_ptr<Net::Common::IPack> pack);

    SocketPtr Socket() const override { return m_Socket; }
    std::shared_ptr<Net::Common::IHandlerServer> Handler() const override { return m_SessionMgr; }
    bool Running() const override { return m_Running.load(); }
    // The local end point; after Start with port 0, the port the system chose.
    std::optional<IPEndPoint> EndPoint() const override;
    std::shared_ptr<Net::Common::IPack> Pack() const override;
    uint8_t CCCFlag() const { return m_CCCFlag.load(); }
    const std::string& RsaKey() const { return m_RsaKey; }
    // Sends the sessions' datagrams while running; none before Start.
    std::shared_ptr<Net::Udp::Common::DatagramSender> Sender() const;

    // The backlog has no effect on UDP. Must be owned by a shared_ptr. Raises SocketException
    // when the end point cannot be bound.
    void Start() override;
    void Start(int backlog);
    void Start(int backlog, uint8_t cccflag);
    void Stop() override;
    // Shuts down and closes the server socket, nothing else.
    void Restart();

private:
    static void ReceiveLoop(std::weak_ptr<UDPServer> weak);
    static void TickLoop(std::weak_ptr<UDPServer> weak);
    // Receives what is waiting (up to a poll interval); false once receiving has ended.
    bool ReceiveSome();
    void EndThreads();

    std::shared_ptr<UDPServerHandler> m_SessionMgr;
    SocketPtr m_Socket;
    std::atomic<bool> m_Running{false};
    bool m_Stopped = false;
    IPEndPoint m_EndPoint;
    mutable std::mutex m_Lock;  // m_Pack, m_EndPoint, the threads
    std::shared_ptr<Net::Common::IPack> m_Pack;
    std::atomic<uint8_t> m_CCCFlag{0xE0};
    std::string m_RsaKey;
    std::thread m_ReceiveThread, m_TickThread;
    std::shared_ptr<Net::Udp::Common::DatagramSender> m_Sender;  // under m_Lock
};

}  // namespace Net::Udp::Server
