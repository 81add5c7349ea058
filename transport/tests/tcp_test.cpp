// TCP transport over real loopback sockets: our client against a scripted raw server, our server
// against a scripted raw client, and both together.
#include <engine/log.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "crypto/aes.h"
#include "net/cpack.h"
#include "net/iocp_conn.h"
#include "net/key_exchange.h"
#include "net/net_helper.h"
#include "net/settings.h"
#include "net/tcp_client.h"
#include "net/tcp_connection.h"
#include "net/tcp_server.h"
#include "test_util.h"

using Helper::NetHelper;
using Net::Bytes;
using Net::Common::CPack;
using Net::Common::KeyMessages;
using Net::Tcp::Client::TCPClient;
using Net::Tcp::Common::IOCPConn;
using Net::Tcp::Common::TCPConnection;
using Net::Tcp::Server::TCPServer;
using Net::Tcp::Server::TCPServerHandler;
using testutil::B;
using testutil::RecordingHandler;

namespace {

// Both ends of a link read this one process-wide switch, so it must be set before the first length
// is written and stay the same until the link is gone.
struct EndianGuard {
    explicit EndianGuard(bool on) { NetHelper::NetBigEndian = on; }
    ~EndianGuard() { NetHelper::NetBigEndian = false; }
};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The server end of the wire format, spoken byte by byte on an accepted socket.
class RawServerPeer {
public:
    explicit RawServerPeer(Net::SocketPtr s) : sock(std::move(s)) {}

    // Reads the offer, answers with a fresh key; extra bytes ride in the same write.
    void Exchange(const Bytes& coalesced = {}) {
        Bytes len = testutil::ReadExact(sock, 4);
        offerLength = NetHelper::ToInt32(len, 0);
        Bytes offer = testutil::ReadExact(sock, static_cast<size_t>(offerLength));
        clientKey = KeyMessages::DecryptOffer(testutil::Keys1024().priv, offer);
        serverKey = KeyMessages::GenKeyIV();
        // Both directions start from the same key and counter but need separate objects, since
        // each one's key stream advances only with its own frames.
        up = std::make_unique<Crypto::AesEncryptor>(serverKey, serverKey);
        down = std::make_unique<Crypto::AesDecryptor>(serverKey, serverKey);
        testutil::WriteAll(
            sock, Concat({NetHelper::ToBytes(16), KeyMessages::ApplyKeyStream(clientKey, serverKey),
                          coalesced}));
    }
    // Puts the flag bits and the sequence number into one byte. The number runs from 0 to 30, so
    // frame 31 carries 0 again and never reaches the flags at 0x20 and above. Frames must be
    // written in the order they are made, or both the number and the key stream go wrong.
    Bytes Frame(const Bytes& payload, uint8_t bits) {
        return CPack::EncodeWith(payload.data(), payload.size(), up.get(),
                                 static_cast<uint8_t>(bits | (sendIdx++ % 31)));
    }
    // Reads one frame from the client and decodes it with the next expected number.
    Bytes ReadFrame() {
        Bytes head = testutil::ReadExact(sock, 4);
        // A short header means that the link has ended. The empty result looks the same as an
        // empty payload, so callers compare it with content they expect.
        if (head.size() != 4) return {};
        int32_t l = NetHelper::ToInt32(head, 0);
        Bytes body = testutil::ReadExact(sock, static_cast<size_t>(l));
        Bytes out = CPack::DecodeBody(body.data(), l, down.get(), recvIdx);
        // Moves on in step with the sender, which also starts at 0 after 30.
        recvIdx = (recvIdx + 1) % 31;
        return out;
    }

    Net::SocketPtr sock;
    int offerLength = 0;
    Bytes clientKey, serverKey;
    std::unique_ptr<Crypto::AesEncryptor> up;
    std::unique_ptr<Crypto::AesDecryptor> down;
    // sendIdx counts on and is reduced when used; recvIdx is kept within 0 to 30.
    int sendIdx = 0, recvIdx = 0;
};

class Tcp : public ::testing::Test {
protected:
    // Gives the client a default public key, so that tests can call Connect without one.
    void SetUp() override { Net::TransportSettings::SetDefaultRsaPub(testutil::Keys1024().pub); }
    // These settings are process-wide and have to be put back for the next test. The wait for
    // receive threads catches a link that a test left running.
    void TearDown() override {
        Net::TransportSettings::SetDefaultRsaPub("");
        Net::TransportSettings::SetDefaultRsaKey("");
        Net::TransportSettings::SetKeyExchangeTimeoutMs(
            Net::TransportSettings::kDefaultKeyExchangeTimeoutMs);
        EXPECT_TRUE(IOCPConn::WaitForThreads(0, std::chrono::seconds(5)))
            << IOCPConn::ActiveThreads() << " receive threads left";
    }

    // A client linked to a raw peer through a fresh listener.
    struct Linked {
        std::shared_ptr<RecordingHandler> handler;
        std::shared_ptr<TCPClient> client;
        std::unique_ptr<RawServerPeer> peer;
        Net::SocketPtr listener;
    };
    // Takes a client all the way to a working link. The steps depend on each other: Connect
    // returns before the exchange is done, the peer has to be accepted before it can read the
    // offer, and "connected:1" comes only after the answer. The checks are EXPECTs because ASSERT
    // can't be used in a function that returns a value.
    Linked Link(const Bytes& coalesced = {}) {
        Linked l;
        int port = 0;
        l.listener = testutil::Listen(&port);
        l.handler = std::make_shared<RecordingHandler>();
        l.client = TCPClient::Create(l.handler);
        auto sem = l.client->Connect("127.0.0.1", port, 5);
        l.peer = std::make_unique<RawServerPeer>(testutil::AcceptOne(l.listener));
        EXPECT_TRUE(sem->WaitOne(std::chrono::seconds(5)));
        l.peer->Exchange(coalesced);
        EXPECT_TRUE(l.handler->WaitFor("connected:1"));
        return l;
    }
};

}  // namespace

TEST_F(Tcp, ClientLinksAndExchangesFramesWithEveryFlagInBothByteOrders) {
    for (bool big : {false, true}) {
        EndianGuard g(big);
        int port = 0;
        auto listener = testutil::Listen(&port);
        auto handler = std::make_shared<RecordingHandler>();
        auto client = TCPClient::Create(handler);
        std::atomic<bool> cbRan{false};
        bool connectionAtCb = true;
        // The callback has already run when Connect returns, and at that point the handler has no
        // connection yet.
        auto sem = client->Connect("127.0.0.1", port, "", 5, [&] {
            connectionAtCb = handler->Connection() != nullptr;
            cbRan = true;
        });
        EXPECT_TRUE(cbRan);
        EXPECT_FALSE(connectionAtCb);
        RawServerPeer peer(testutil::AcceptOne(listener));
        ASSERT_TRUE(sem->WaitOne(std::chrono::seconds(5)));  // released at the TCP connect
        // Between the TCP connect and the end of the key exchange the client counts as running but
        // not as connected.
        EXPECT_TRUE(client->Running());
        EXPECT_FALSE(client->Connected());

        // The first frames travel in the same write as the answer.
        Bytes first = B("first");
        peer.serverKey.clear();
        std::vector<Bytes> payloads = {
            B("plain"),       B("crc"), B("aes"),         B("zip zip zip zip zip"),
            B("all of them"), Bytes{},  Bytes(10000, 'x')};
        // Matched with payloads by index: checksum, AES and compression alone, then all three, an
        // empty payload with a checksum, and 10000 bytes with compression and checksum.
        const uint8_t bits[] = {0x00, 0x20, 0x40, 0x80, 0xE0, 0x20, 0xA0};
        Bytes len = testutil::ReadExact(peer.sock, 4);
        EXPECT_EQ(NetHelper::ToInt32(len, 0), 128);
        Bytes offer = testutil::ReadExact(peer.sock, 128);
        peer.clientKey = KeyMessages::DecryptOffer(testutil::Keys1024().priv, offer);
        peer.serverKey = KeyMessages::GenKeyIV();
        peer.up = std::make_unique<Crypto::AesEncryptor>(peer.serverKey, peer.serverKey);
        peer.down = std::make_unique<Crypto::AesDecryptor>(peer.serverKey, peer.serverKey);
        Bytes wire = Concat(
            {NetHelper::ToBytes(16), KeyMessages::ApplyKeyStream(peer.clientKey, peer.serverKey)});
        // Frame numbers each frame and advances the key stream, so the frames are joined in the
        // order they are made.
        for (size_t i = 0; i < payloads.size(); ++i) {
            Bytes f = peer.Frame(payloads[i], bits[i]);
            wire.insert(wire.end(), f.begin(), f.end());
        }
        // The answer and seven frames leave in one write, so whatever arrives behind the answer
        // must still reach the connection.
        testutil::WriteAll(peer.sock, wire);

        ASSERT_TRUE(handler->WaitMessages(payloads.size()));
        EXPECT_EQ(handler->Messages(), payloads);
        auto events = handler->Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[0], "init");
        EXPECT_EQ(events[1], "connected:1");
        EXPECT_TRUE(client->Connected());
        EXPECT_EQ(client->RemoteEndPoint()->Port, port);

        // 40 frames go past 31, so the client's numbering has to wrap: "up31" carries 0 again, and
        // ReadFrame decodes it as such.
        for (int i = 0; i < 40; ++i) handler->Connection()->Send(B("up" + std::to_string(i)));
        for (int i = 0; i < 40; ++i) EXPECT_EQ(peer.ReadFrame(), B("up" + std::to_string(i)));

        client->Close();
        // Read without waiting: Close delivers its events before it returns.
        EXPECT_EQ(handler->Count("disconnected"), 1u);
        EXPECT_EQ(handler->Events().back(), "close");
        EXPECT_FALSE(client->Running());
        EXPECT_TRUE(testutil::WaitClosed(peer.sock));
    }
}

TEST_F(Tcp, BadFramesFromThePeerCloseTheLink) {
    // One byte above the limit, padded to 12 bytes so that more than the bare header is there to
    // read.
    Bytes tooLong = NetHelper::ToBytes(Net::TransportSettings::MaxFrameLength() + 1);
    tooLong.resize(12, 0);
    struct Case {
        const char* name;
        std::function<Bytes(RawServerPeer&)> frames;
        const char* log;
    };
    // Each entry breaks one rule. sendIdx = 3 sends number 3 where 0 is due. The checksum frame
    // states length 8 (1 + 4 + 3) and checksum 0 for "abc", whose real value is 891568578. A
    // length of 4 can't hold even the flag byte and the checksum, which need 5.
    const Case cases[] = {
        {"wrong sequence number",
         [](RawServerPeer& p) {
             p.sendIdx = 3;
             return p.Frame(B("x"), 0);
         },
         "Recv error idx 3   lidx0"},
        {"bad crc", [](RawServerPeer&) { return testutil::Hex("08000000 20 00000000 616263"); },
         "Recv error crc32 0   ncrc32891568578"},
        {"oversized length", [&](RawServerPeer&) { return tooLong; }, "Recv error len"},
        {"length below 5", [](RawServerPeer&) { return testutil::Hex("04000000 00000000 00"); },
         "Recv error len 4"},
    };
    for (const auto& c : cases) {
        engine::LogCapture log;
        // A bad frame ends its link, so every case needs a new one.
        auto l = Link();
        testutil::WriteAll(l.peer->sock, c.frames(*l.peer));
        EXPECT_TRUE(l.handler->WaitFor("close")) << c.name;
        EXPECT_EQ(l.handler->Count("disconnected"), 1u) << c.name;
        // Polled, because the close comes from the receiving side and the client's state may
        // change a little after the event.
        EXPECT_TRUE(testutil::WaitUntil([&] { return !l.client->Running(); })) << c.name;
        EXPECT_TRUE(log.Contains(c.log)) << c.name;
        EXPECT_TRUE(testutil::WaitClosed(l.peer->sock)) << c.name;
    }
}

TEST_F(Tcp, PeerCloseEndsTheLinkOnce) {
    auto l = Link();
    l.peer->sock->Close();
    EXPECT_TRUE(l.handler->WaitFor("close"));
    EXPECT_TRUE(testutil::WaitUntil([&] { return !l.client->Running(); }));
    // Gives a second report of the same close time to turn up before the counts are checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(l.handler->Count("disconnected"), 1u);
    EXPECT_EQ(l.handler->Count("close"), 1u);
    EXPECT_EQ(l.handler->Events().back(), "close");
    // Closing a link that the peer has already ended must not produce the events again.
    l.client->Close();
    EXPECT_EQ(l.handler->Count("close"), 1u);
}

TEST_F(Tcp, ConcurrentSendsKeepTheirSequenceOnTheWire) {
    auto l = Link();
    auto conn = l.handler->Connection();
    const int per = 200;
    // Numbering, encrypting and queueing a frame have to be one step for both threads. If frame n
    // + 1 could overtake frame n, its number and its key stream position would no longer fit at
    // the peer.
    std::thread a([&] {
        for (int i = 0; i < per; ++i) conn->Send(B("a" + std::to_string(i)));
    });
    std::thread b([&] {
        for (int i = 0; i < per; ++i) conn->Send(B("b" + std::to_string(i)));
    });
    a.join();
    b.join();
    // How the two threads interleave is open, but each one's own messages must come in order, so
    // each letter has its own counter.
    int na = 0, nb = 0;
    for (int i = 0; i < 2 * per; ++i) {
        Bytes m = l.peer->ReadFrame();  // decoding checks each sequence number
        // An empty result would mean that the link ended before all 400 frames came through.
        ASSERT_FALSE(m.empty());
        std::string s(m.begin(), m.end());
        if (s[0] == 'a')
            EXPECT_EQ(s, "a" + std::to_string(na++));
        else
            EXPECT_EQ(s, "b" + std::to_string(nb++));
    }
    l.client->Close();
}

TEST_F(Tcp, ShortWritesAreCompletedInOrder) {
    auto l = Link();
    auto conn = l.handler->Connection();
    Bytes big(6 << 20);
    // Takes bits 24 to 31 of a product, which scatters the values, so a lost, repeated or
    // misplaced chunk shows up in the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    // The peer reads nothing yet, so the socket fills up and the rest waits in the queue.
    conn->Send(big);
    // Queued behind the unsent rest of big, and it must not slip in between.
    conn->Send(B("after"));
    // A write that the socket takes only in part is normal and must not close the connection.
    EXPECT_TRUE(conn->Running());
    EXPECT_EQ(l.peer->ReadFrame(), big);
    EXPECT_EQ(l.peer->ReadFrame(), B("after"));
    l.client->Close();
}

// While the receive thread sits in a long readability poll, bytes a Send could not write at
// once must still go out as soon as the peer makes room, not when the poll runs out.
TEST_F(Tcp, QueuedBytesLeaveWhileTheReceiveThreadIsInItsPoll) {
    struct LongPoll {
        // Far longer than a normal poll, so bytes that waited for it to run out would be held up
        // noticeably. The destructor restores the interval even if an ASSERT ends the test.
        LongPoll() { IOCPConn::SetPollInterval(std::chrono::seconds(10)); }
        ~LongPoll() { IOCPConn::SetPollInterval(std::chrono::milliseconds(IOCPConn::PollMs)); }
    } longPoll;
    auto l = Link();
    // WantsWrite is reached through the concrete TCP type, not through the handler's general
    // connection.
    auto conn = std::dynamic_pointer_cast<TCPConnection>(l.handler->Connection());
    ASSERT_TRUE(conn);
    // A frame from the peer proves the connection's receive thread runs; it then re-enters
    // its poll while nothing is queued.
    testutil::WriteAll(l.peer->sock, l.peer->Frame(B("ping"), 0));
    ASSERT_TRUE(l.handler->WaitMessages(1));
    // Time for the receive thread to get back into its poll after delivering "ping".
    std::this_thread::sleep_for(std::chrono::milliseconds(20));

    Bytes big(6 << 20);  // incompressible, so it fills the socket whatever the flags
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    conn->Send(big);  // the peer reads nothing yet: most of it waits in the queue
    // Makes sure that bytes are really waiting; if the socket had taken everything, the rest would
    // prove nothing.
    ASSERT_TRUE(conn->WantsWrite());
    // Reading makes room in the socket, and the remaining bytes have to follow while the receive
    // thread is still in its poll.
    ASSERT_EQ(l.peer->ReadFrame(), big);
    conn->Send(B("after"));
    EXPECT_EQ(l.peer->ReadFrame(), B("after"));
    l.client->Close();
}

TEST_F(Tcp, ConnectArgumentErrors) {
    auto l = Link();
    try {
        l.client->Connect("no-such-host.invalid", 80);
        FAIL() << "no error";
    } catch (const Net::ArgumentError& e) {
        EXPECT_STREQ(e.what(), "Unknown addr = no-such-host.invalid");
    }
    // The address is resolved before the old link is touched, so a wrong name costs nothing.
    EXPECT_TRUE(l.client->Connected());  // the link is kept
    EXPECT_EQ(l.handler->Count("close"), 0u);

    int port = 0;
    auto other = testutil::Listen(&port);
    // Well-formed XML but no usable key, as the exponent is missing.
    const std::string badKey = "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>";
    try {
        l.client->Connect("127.0.0.1", port, badKey);
        FAIL() << "no error";
    } catch (const Net::ArgumentError& e) {
        EXPECT_EQ(std::string(e.what()), "RsaPub error " + badKey);
    }
    // The old link was closed first.
    EXPECT_EQ(l.handler->Count("disconnected"), 1u);
    EXPECT_EQ(l.handler->Count("close"), 1u);
    EXPECT_FALSE(l.client->Running());
    // Text that is not XML at all ends in the same type of error.
    EXPECT_THROW(l.client->Connect("127.0.0.1", port, "not xml"), Net::ArgumentError);
}

TEST_F(Tcp, FailedConnectsReportConnectedFalseThenClose) {
    // Refused: nothing listens.
    int port = 0;
    // Opening and closing a listener yields a port number on which nothing listens any more.
    testutil::Listen(&port).reset();
    {
        auto handler = std::make_shared<RecordingHandler>();
        auto client = TCPClient::Create(handler);
        auto sem = client->Connect("127.0.0.1", port);
        EXPECT_TRUE(handler->WaitFor("close"));
        // There is no "init" event, as no connection was built; "connected:0" has to come before
        // "close".
        EXPECT_EQ(handler->Events(), (std::vector<std::string>{"connected:0", "close"}));
        EXPECT_FALSE(client->Running());
        // Code that waits on the semaphore must therefore use a timeout or watch the handler as
        // well.
        EXPECT_EQ(sem->CurrentCount(), 0);  // a failed connect does not release it
    }
    // Time-out: a listener whose accept queue is full drops further connection requests.
    auto full = Net::Socket::Create(AF_INET, SOCK_STREAM);
    sockaddr_storage ss{};
    socklen_t len = Net::IPEndPoint(Net::IPAddress::Loopback(), 0).ToSockAddr(ss);
    ASSERT_EQ(::bind(full->Handle(), reinterpret_cast<sockaddr*>(&ss), len), 0);
    // With a backlog of 0 and nobody accepting, a few pending connections fill the queue.
    ASSERT_EQ(::listen(full->Handle(), 0), 0);
    int fullPort = full->LocalEndPoint()->Port;
    std::vector<Net::SocketPtr> fillers;
    for (int i = 0; i < 3; ++i) {
        auto f = Net::Socket::Create(AF_INET, SOCK_STREAM);
        // Non-blocking, so that a filler which gets no reply does not hold up the test. The
        // results of connect are ignored, as only the filled queue matters.
        f->SetNonBlocking(true);
        sockaddr_storage fs{};
        socklen_t fl = Net::IPEndPoint(Net::IPAddress::Loopback(), static_cast<uint16_t>(fullPort))
                           .ToSockAddr(fs);
        ::connect(f->Handle(), reinterpret_cast<sockaddr*>(&fs), fl);
        // Keeps the sockets open; closing them could free places in the queue.
        fillers.push_back(f);
    }
    auto handler = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(handler);
    engine::LogCapture log;
    auto start = std::chrono::steady_clock::now();
    // The last argument is the timeout in seconds.
    client->Connect("127.0.0.1", fullPort, 1);
    EXPECT_TRUE(handler->WaitFor("close", 1, 5000));
    auto took = std::chrono::steady_clock::now() - start;
    // The bound lies a little under the full second to allow for timer tolerance, yet excludes an
    // immediate refusal.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_EQ(handler->Events(), (std::vector<std::string>{"connected:0", "close"}));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "Connection timed out"));
}

TEST_F(Tcp, ConnectWhileLinkedClosesTheOldLinkFirst) {
    auto l = Link();
    int port = 0;
    auto second = testutil::Listen(&port);
    l.client->Connect("127.0.0.1", port);
    // Checked directly after Connect, before the new peer is even accepted: the old link is closed
    // within the call.
    EXPECT_EQ(l.handler->Count("disconnected"), 1u);
    EXPECT_EQ(l.handler->Count("close"), 1u);
    EXPECT_TRUE(testutil::WaitClosed(l.peer->sock));
    RawServerPeer peer2(testutil::AcceptOne(second));
    peer2.Exchange();
    // The recorder still holds the first link's "connected:1", so this waits for the second one.
    EXPECT_TRUE(l.handler->WaitFor("connected:1", 2));
    l.client->Close();
}

TEST_F(Tcp, SilentServerEndsTheAttemptAfterTheKeyExchangeTimeout) {
    // The TCP connect succeeds and the server then stays silent, so only this timeout can end the
    // attempt.
    Net::TransportSettings::SetKeyExchangeTimeoutMs(300);
    int port = 0;
    auto listener = testutil::Listen(&port);
    auto handler = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(handler);
    client->Connect("127.0.0.1", port);
    auto peer = testutil::AcceptOne(listener);
    // The peer sees the close although it never read or wrote anything.
    EXPECT_TRUE(testutil::WaitClosed(peer, 3000));
    EXPECT_TRUE(testutil::WaitUntil([&] { return !client->Running(); }));
    EXPECT_TRUE(handler->Events().empty());  // a failed exchange calls no handler
}

TEST_F(Tcp, SetPackOnlyWhileIdle) {
    auto l = Link();
    engine::LogCapture log;
    auto before = l.client->Pack();
    // A frame format can't change under a running link, so the call is refused with a log entry
    // and no exception.
    l.client->SetPack(std::make_shared<CPack>());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Please set before connect."));
    // Compares pointers: the earlier object itself must still be in place.
    EXPECT_EQ(l.client->Pack(), before);
    l.client->Close();
    l.client->SetPack(std::make_shared<CPack>());
    EXPECT_NE(l.client->Pack(), before);
}

// ---- server side ----

namespace {

// The client end of the wire format against our server.
struct RawClientPeer {
    Net::SocketPtr sock;
    Bytes clientKey, serverKey;
    std::unique_ptr<Crypto::AesEncryptor> up;
    std::unique_ptr<Crypto::AesDecryptor> down;
    int sendIdx = 0, recvIdx = 0;

    // Connects at once, so merely creating a peer makes the server accept a socket and start an
    // exchange.
    explicit RawClientPeer(int port) : sock(testutil::ConnectTo(port)) {}
    // Has to come before ReadAnswer, which needs clientKey to unmask the server's key.
    void SendOffer(const std::string& pub) {
        clientKey = KeyMessages::GenKeyIV();
        Bytes offer = KeyMessages::EncryptOffer(pub, clientKey);
        testutil::WriteAll(sock,
                           Concat({NetHelper::ToBytes(static_cast<int32_t>(offer.size())), offer}));
    }
    // Answers false when the server closes or states a length other than 16. up and down are
    // created only on success, so frames can be exchanged only after it has answered true.
    bool ReadAnswer() {
        Bytes len = testutil::ReadExact(sock, 4);
        if (len.size() != 4 || NetHelper::ToInt32(len, 0) != 16) return false;
        serverKey = KeyMessages::ReadAnswer(clientKey, testutil::ReadExact(sock, 16));
        up = std::make_unique<Crypto::AesEncryptor>(serverKey, serverKey);
        down = std::make_unique<Crypto::AesDecryptor>(serverKey, serverKey);
        return true;
    }
    // The default sets the checksum and AES bits. The number wraps after 30, as the server
    // expects.
    void Send(const Bytes& payload, uint8_t bits = 0x60) {
        testutil::WriteAll(sock, CPack::EncodeWith(payload.data(), payload.size(), up.get(),
                                                   static_cast<uint8_t>(bits | (sendIdx++ % 31))));
    }
    Bytes ReadFrame() {
        Bytes head = testutil::ReadExact(sock, 4);
        if (head.size() != 4) return {};
        int32_t l = NetHelper::ToInt32(head, 0);
        Bytes body = testutil::ReadExact(sock, static_cast<size_t>(l));
        Bytes out = CPack::DecodeBody(body.data(), l, down.get(), recvIdx);
        recvIdx = (recvIdx + 1) % 31;
        return out;
    }
};

// Sends every message straight back.
class EchoHandler : public RecordingHandler {
public:
    EchoHandler() {
        OnMessage = [this](const Bytes& m) {
            // Does nothing if the handler has no connection at that moment.
            if (auto c = Connection()) c->Send(m);
        };
    }
};

// Records every handler the registry makes.
struct HandlerLog {
    // Handlers are added while the server takes connections and are read by the test thread, so
    // both sides lock.
    std::mutex m;
    std::vector<std::shared_ptr<RecordingHandler>> all;
    std::shared_ptr<RecordingHandler> At(size_t i) {
        std::lock_guard l(m);
        return i < all.size() ? all[i] : nullptr;
    }
};

// Starts a server on a port picked by the system; tests read it from EndPoint(). The registry
// calls the given function for each connection that has finished its exchange. That function holds
// log by reference, so the HandlerLog has to outlive the server.
std::shared_ptr<TCPServer> StartServer(HandlerLog& log, bool echo = true) {
    auto registry =
        TCPServerHandler::Create()->H([&log, echo](const Net::Common::ConnFactory& make) {
            std::shared_ptr<RecordingHandler> h =
                echo ? std::make_shared<EchoHandler>() : std::make_shared<RecordingHandler>();
            {
                std::lock_guard l(log.m);
                // Recorded before make builds the connection, so At(i) can be non-null before
                // "connected:1" has happened; tests wait for both.
                log.all.push_back(h);
            }
            return make(h);
        });
    auto server = TCPServer::Create(registry, "127.0.0.1", 0, testutil::Keys1024().priv);
    server->Start();
    return server;
}

}  // namespace

TEST_F(Tcp, ServerRejectsKeysThatAreNotPrivateXmlKeys) {
    // An empty text, a public key and broken XML must all be refused at creation, with one and the
    // same message.
    for (const std::string& key : {std::string(""), testutil::Keys1024().pub, std::string("<x")}) {
        try {
            TCPServer::Create(TCPServerHandler::Create(), "127.0.0.1", 0, key);
            FAIL() << "no error";
        } catch (const Net::Exception& e) {
            EXPECT_STREQ(e.what(), "RasKey error");
        }
    }
    Net::TransportSettings::SetDefaultRsaKey(testutil::Keys1024().priv);
    // With a default private key set, no key argument is needed.
    EXPECT_NO_THROW(TCPServer::Create<RecordingHandler>(0));
}

TEST_F(Tcp, ServerRunsTheExchangeAndEchoesFrames) {
    HandlerLog hl;
    auto server = StartServer(hl);
    int port = server->EndPoint()->Port;
    RawClientPeer peer(port);
    peer.SendOffer(testutil::Keys1024().pub);
    ASSERT_TRUE(peer.ReadAnswer());
    ASSERT_TRUE(testutil::WaitUntil([&] { return hl.At(0) != nullptr; }));
    auto h = hl.At(0);
    ASSERT_TRUE(h->WaitFor("connected:1"));
    EXPECT_EQ(h->Events()[0], "init");
    // Sent in one go and read back afterwards, so the echoes must keep the order of the requests
    // as well as their content.
    for (uint8_t bits : {0x00, 0x20, 0x40, 0x80, 0xE0})
        peer.Send(B("echo" + std::to_string(bits)), bits);
    for (uint8_t bits : {0x00, 0x20, 0x40, 0x80, 0xE0})
        EXPECT_EQ(peer.ReadFrame(), B("echo" + std::to_string(bits)));

    // A bad frame closes this connection only.
    testutil::WriteAll(peer.sock, testutil::Hex("08000000 07 00000000 616263"));
    EXPECT_TRUE(h->WaitFor("close"));
    EXPECT_EQ(h->Count("disconnected"), 1u);
    EXPECT_TRUE(testutil::WaitClosed(peer.sock));
    auto registry = std::static_pointer_cast<TCPServerHandler>(server->Handler());
    // The registry must drop the closed connection, or it would hold on to every client that ever
    // left.
    EXPECT_TRUE(testutil::WaitUntil([&] { return registry->Count() == 0; }));
    server->Stop();
}

TEST_F(Tcp, StopClosesEveryConnectionAndLateExchangesGetNone) {
    // Long enough that the late peer's exchange is still open at Stop and is not ended by the
    // timeout.
    Net::TransportSettings::SetKeyExchangeTimeoutMs(5000);
    HandlerLog hl;
    auto server = StartServer(hl);
    int port = server->EndPoint()->Port;
    std::vector<std::unique_ptr<RawClientPeer>> peers;
    for (int i = 0; i < 3; ++i) {
        peers.push_back(std::make_unique<RawClientPeer>(port));
        peers.back()->SendOffer(testutil::Keys1024().pub);
        ASSERT_TRUE(peers.back()->ReadAnswer());
    }
    // Receiving the answer doesn't mean that the server's handler has been told yet, so the third
    // one is waited for.
    ASSERT_TRUE(
        testutil::WaitUntil([&] { return hl.At(2) && hl.At(2)->Count("connected:1") == 1; }));
    RawClientPeer late(port);  // accepted, still in the exchange when the server stops
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    server->Stop();
    EXPECT_FALSE(server->Running());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(hl.At(static_cast<size_t>(i))->Count("disconnected"), 1u);
        EXPECT_EQ(hl.At(static_cast<size_t>(i))->Events().back(), "close");
        EXPECT_TRUE(testutil::WaitClosed(peers[static_cast<size_t>(i)]->sock));
    }
    // The offer comes after Stop, so even a valid one must end in a closed socket, and At(3) shows
    // that no handler was made for it.
    late.SendOffer(testutil::Keys1024().pub);
    EXPECT_TRUE(testutil::WaitClosed(late.sock));
    EXPECT_EQ(hl.At(3), nullptr);
    server->Start();  // a stopped server stays stopped
    EXPECT_FALSE(server->Running());
}

TEST_F(Tcp, ServerClosesSocketsThatStayInTheKeyExchange) {
    // The peer connects and sends no offer, so the server has to give the socket up by itself.
    Net::TransportSettings::SetKeyExchangeTimeoutMs(300);
    HandlerLog hl;
    auto server = StartServer(hl);
    RawClientPeer silent(server->EndPoint()->Port);
    EXPECT_TRUE(testutil::WaitClosed(silent.sock, 3000));
    // Handlers are made only after the exchange, so a silent socket never gets one.
    EXPECT_EQ(hl.At(0), nullptr);
    server->Stop();
}

TEST_F(Tcp, SetPackOnServerOnlyBeforeStart) {
    HandlerLog hl;
    auto server = StartServer(hl);
    engine::LogCapture log;
    auto before = server->Pack();
    // The server is already started, so the new pack is refused with a log entry and the old
    // object stays.
    server->SetPack(std::make_shared<CPack>());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Please set before start."));
    EXPECT_EQ(server->Pack(), before);
    server->Stop();
}

TEST_F(Tcp, ManyClientsEchoThroughOurServerInOrder) {
    HandlerLog hl;
    auto server = StartServer(hl);
    int port = server->EndPoint()->Port;
    // 200 links with 1000 messages each make 200000 frames in each direction, and every link wraps
    // its sequence number many times.
    const int clients = 200, frames = 1000;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    std::vector<std::shared_ptr<TCPClient>> tcp;
    std::vector<std::shared_ptr<Net::Common::Semaphore>> sems;
    for (int i = 0; i < clients; ++i) {
        handlers.push_back(std::make_shared<RecordingHandler>());
        tcp.push_back(TCPClient::Create(handlers.back()));
        sems.push_back(tcp.back()->Connect("127.0.0.1", port));
    }
    for (int i = 0; i < clients; ++i)
        ASSERT_TRUE(handlers[static_cast<size_t>(i)]->WaitFor("connected:1", 1, 20000)) << i;

    std::vector<std::thread> senders;
    // Thread t serves the clients t, t + 8, t + 16 and so on; thread 3 takes 3, 11, up to 195.
    // Each connection thus has a single sender, which is what makes the order of its echoes
    // predictable.
    for (int t = 0; t < 8; ++t) {
        // t is captured by value, as the loop changes it while the threads run.
        senders.emplace_back([&, t] {
            for (int n = 0; n < frames; ++n)
                for (int i = t; i < clients; i += 8)
                    handlers[static_cast<size_t>(i)]->Connection()->Send(
                        B(std::to_string(i) + ":" + std::to_string(n)));
        });
    }
    for (auto& s : senders) s.join();
    for (int i = 0; i < clients; ++i) {
        auto& h = handlers[static_cast<size_t>(i)];
        ASSERT_TRUE(h->WaitMessages(frames, 30000))
            << "client " << i << " got " << h->Messages().size();
        auto msgs = h->Messages();
        // Exactly as many as were sent, so a duplicate would be noticed too.
        ASSERT_EQ(msgs.size(), static_cast<size_t>(frames));
        for (int n = 0; n < frames; ++n)
            ASSERT_EQ(msgs[static_cast<size_t>(n)], B(std::to_string(i) + ":" + std::to_string(n)));
    }
    // The server goes first, so every client has to notice the close by itself.
    server->Stop();
    for (int i = 0; i < clients; ++i)
        EXPECT_TRUE(handlers[static_cast<size_t>(i)]->WaitFor("close")) << i;
    for (auto& c : tcp) EXPECT_TRUE(testutil::WaitUntil([&] { return !c->Running(); }));
    // Both ends run in this process, so the count reaches zero only when the threads of clients
    // and server have all finished.
    EXPECT_TRUE(IOCPConn::WaitForThreads(0, std::chrono::seconds(10)));
}

// Without the no-delay option, TCP may hold back a small frame until earlier data has been
// acknowledged, which would slow down short messages.
TEST_F(Tcp, BothEndsOfALinkSendWithoutDelay) {
    HandlerLog hl;
    auto server = StartServer(hl);
    const int port = server->EndPoint()->Port;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(handler);
    client->Connect("127.0.0.1", port, testutil::Keys1024().pub);
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    for (bool peer : {true, false}) {  // the client's socket, then the one the server accepted
        auto fds = testutil::LinkedSockets(port, peer);
        // This test has a single link, so exactly one socket must match on each side.
        ASSERT_EQ(fds.size(), 1u) << (peer ? "client" : "server");
        EXPECT_TRUE(testutil::NoDelay(fds[0])) << (peer ? "client" : "server");
    }
    client->Close();
    server->Stop();
}

TEST_F(Tcp, OurClientAgainstOurServerWithBigEndianFrames) {
    EndianGuard g(true);
    HandlerLog hl;
    auto server = StartServer(hl);
    auto handler = std::make_shared<RecordingHandler>();
    auto client = TCPClient::Create(handler);
    // Uses a host name and an explicit key, unlike the tests that rely on a literal address and
    // the default key.
    client->Connect("localhost", server->EndPoint()->Port, testutil::Keys1024().pub);
    ASSERT_TRUE(handler->WaitFor("connected:1"));
    Bytes big(20000, 'q');
    handler->Connection()->Send(big);
    // An empty payload is still a frame of its own and must arrive as a message.
    handler->Connection()->Send(Bytes{});
    ASSERT_TRUE(handler->WaitMessages(2));
    EXPECT_EQ(handler->Messages()[0], big);
    EXPECT_TRUE(handler->Messages()[1].empty());
    client->Close();
    server->Stop();
}

namespace {

// Resident set size of this process in bytes.
long ResidentBytes() {
    long pages = 0, resident = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return 0;
    // The second number in statm is the count of resident pages, which is multiplied by the page
    // size below. If the file can't be opened or parsed, the result is 0.
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
    return resident * sysconf(_SC_PAGESIZE);
}

// The sanitizer's allocator and thread bookkeeping cost resident pages of their own; the bound
// still catches a buffer of the stated length (16 MiB and more per peer).
#if defined(__SANITIZE_ADDRESS__)
constexpr long kResidentGrowthBound = 8 * 1024 * 1024;
#else
// Four peers state 16 MiB each. Buffers of that size would come to 64 MiB if filled, far above
// this bound.
constexpr long kResidentGrowthBound = 1024 * 1024;
#endif

}  // namespace

TEST_F(Tcp, StatedLengthCostsMemoryOnlyAsItsBytesArrive) {
    HandlerLog hl;
    auto server = StartServer(hl);
    std::vector<std::unique_ptr<RawClientPeer>> peers;
    // Measured after the server has started, so its own start-up cost is not counted as growth.
    const long before = ResidentBytes();
    for (int i = 0; i < 4; ++i) {
        peers.push_back(std::make_unique<RawClientPeer>(server->EndPoint()->Port));
        peers.back()->SendOffer(testutil::Keys1024().pub);
        ASSERT_TRUE(peers.back()->ReadAnswer());
        // A header stating 16 MiB (the largest frame), then silence.
        testutil::WriteAll(peers.back()->sock, NetHelper::ToBytes(int32_t{16 * 1024 * 1024}));
    }
    ASSERT_TRUE(testutil::WaitUntil([&] { return hl.At(3) != nullptr; }));
    // Gives the server time to read the headers and react before memory is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LT(ResidentBytes() - before, kResidentGrowthBound);

    // A large frame that does arrive whole is delivered, and the link goes on with small ones.
    RawClientPeer peer(server->EndPoint()->Port);
    peer.SendOffer(testutil::Keys1024().pub);
    ASSERT_TRUE(peer.ReadAnswer());
    const Bytes big(3 * 1024 * 1024, 'b');
    // Only the checksum bit, so nothing is compressed and all 3 MiB really travel from the peer to
    // the server.
    peer.Send(big, 0x20);
    EXPECT_EQ(peer.ReadFrame(), big);
    // The next frame is decoded correctly only if the large one was consumed to its exact end.
    peer.Send(B("small"));
    EXPECT_EQ(peer.ReadFrame(), B("small"));
    server->Stop();
}

TEST_F(Tcp, PeerThatStopsReadingIsClosedAtTheQueueBound) {
    // A low bound, so that it is reached with little data.
    Net::TransportSettings::SetMaxSendQueueBytes(1024 * 1024);
    HandlerLog hl;
    // Without echo, the server sends only what this test passes to its connection.
    auto server = StartServer(hl, false);
    RawClientPeer peer(server->EndPoint()->Port);
    peer.SendOffer(testutil::Keys1024().pub);
    ASSERT_TRUE(peer.ReadAnswer());
    ASSERT_TRUE(testutil::WaitUntil([&] { return hl.At(0) != nullptr; }));
    auto h = hl.At(0);
    ASSERT_TRUE(h->WaitFor("connected:1"));
    auto conn = h->Connection();
    const Bytes chunk(64 * 1024, 'x');
    // Kernel buffers take a few MiB first; the queue bound is reached soon after.
    for (int i = 0; i < 4096 && conn->Running(); ++i) conn->Send(chunk);
    // False shows that the bound closed the connection, and not that the loop ran out.
    EXPECT_FALSE(conn->Running());
    EXPECT_TRUE(h->WaitFor("close"));
    EXPECT_EQ(h->Events().back(), "close");
    EXPECT_EQ(h->Count("disconnected"), 1u);
    EXPECT_TRUE(testutil::WaitClosed(peer.sock, 10000));
    // Put back here, as TearDown doesn't reset this setting.
    Net::TransportSettings::SetMaxSendQueueBytes(Net::TransportSettings::kDefaultMaxSendQueueBytes);
    server->Stop();
}
