// Scripted raw peers that speak KCP and the key exchange byte by byte against our client and
// our server: reset datagram, offer layout, sessions per address, and failed exchanges.
#include <gtest/gtest.h>

#include <engine/log.h>

#include "crypto/aes.h"
#include "net/cpack.h"
#include "net/key_exchange.h"
#include "net/udp_client.h"
#include "net/udp_server.h"
#include "udp_testkit.h"

using namespace udptest;
using Net::Udp::Client::UDPClient;
using Net::Udp::Common::AesKeyIV;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

// Runs a live server for one test: the constructor sets the handler factory, binds to loopback and
// starts, and the destructor stops it. Passing port 0 lets the system pick a free port, so tests
// read the real one from Port().
struct Server {
    std::shared_ptr<HandlerLog> log = std::make_shared<HandlerLog>();
    std::shared_ptr<UDPServerHandler> registry = std::make_shared<UDPServerHandler>();
    std::shared_ptr<UDPServer> server;
    Server() {
        // The factory is set before Start, so it is in place when the first session needs a
        // handler.
        registry->H(EchoFactory(log));
        server = UDPServer::Create(registry, Net::IPAddress::Loopback(), 0, ServerKeys().priv);
        server->Start();
    }
    ~Server() { server->Stop(); }
    uint16_t Port() const { return server->EndPoint()->Port; }
};

// A raw client that has finished the key exchange with the server.
struct RawClient {
    // sock comes before kcp because kcp holds a reference to it: members are built in this order
    // and destroyed in reverse. For the same reason a RawClient has to stay where it was built.
    RawUdp sock;
    uint16_t port;
    std::unique_ptr<ScriptedKcp> kcp;
    Bytes serverKey;
    std::unique_ptr<Crypto::AesDecryptor> decrypt;
    int sendIdx = 0, recvIdx = 0;

    explicit RawClient(uint16_t p, const char* address = "127.0.0.1")
        : sock(address), port(p), kcp(std::make_unique<ScriptedKcp>(sock, p)) {}

    // Starts a fresh KCP conversation from the same socket (sequence numbers from 0).
    void Restart() { kcp = std::make_unique<ScriptedKcp>(sock, port); }
    // Sends a fresh key encrypted under the server's public key, then recovers the server's own
    // key from the 16-byte answer with the help of the one it sent. An ASSERT leaves only this
    // function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Exchange() {
        const Bytes mine = AesKeyIV::GenKeyIV();
        kcp->SendMessage(AesKeyIV::EncryptOffer(ServerKeys().pub, mine));
        auto answer = kcp->NextMessage();
        ASSERT_TRUE(answer.has_value());
        ASSERT_EQ(answer->size(), 16u);
        serverKey = AesKeyIV::ReadAnswer(mine, *answer);
        // The same 16 bytes serve as both key and IV.
        decrypt = std::make_unique<Crypto::AesDecryptor>(serverKey, serverKey);
        sendIdx = recvIdx = 0;
    }
    void SendFrame(const Bytes& payload, int seq) { kcp->SendMessage(PlainFrame(payload, seq)); }
    std::optional<Bytes> NextFrame() {
        auto m = kcp->NextMessage();
        // The first 4 bytes are skipped and the rest goes to the decoder, so a message needs at
        // least 5 bytes after them. A timeout and a shorter message both come back as no frame.
        if (!m || m->size() < 9) return std::nullopt;
        // recvIdx moves on with each decode and is not wrapped here, so a caller that reads more
        // than 31 frames has to wrap it.
        return Net::Common::CPack::DecodeBody(m->data() + 4, static_cast<int>(m->size() - 4),
                                              decrypt.get(), recvIdx++);
    }
};

}  // namespace

TEST(UdpWire, ClientSendsResetThenTheOfferThenSpeaksFrames) {
    RawUdp server;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", server.Port(), ServerKeys().pub);

    uint16_t clientPort = 0;
    // The sender's port is kept because the scripted server has to address its answer there.
    auto reset = server.Recv(2000, &clientPort);
    ASSERT_TRUE(reset.has_value());
    // Four bytes cannot be taken for a KCP segment, whose header alone is 24.
    EXPECT_EQ(*reset, (Bytes{0, 0, 0, 0}));

    auto first = server.Recv();
    ASSERT_TRUE(first.has_value());
    const auto segs = ParseSegments(*first);
    ASSERT_EQ(segs.size(), 1u);
    EXPECT_EQ(segs[0].h.conv, 10086u);
    EXPECT_EQ(segs[0].h.cmd, Kcp::kCmdPush);
    EXPECT_EQ(segs[0].h.frg, 0);
    EXPECT_EQ(segs[0].h.sn, 0u);
    EXPECT_EQ(segs[0].h.una, 0u);
    EXPECT_EQ(segs[0].h.wnd, 128);  // the receive window, empty
    ASSERT_EQ(segs[0].h.len, 128u);
    // A 24-byte header plus the 128-byte offer makes 152 bytes, so nothing else shares the
    // datagram.
    ASSERT_EQ(first->size(), 24u + 128u);
    const Bytes clientKey = AesKeyIV::DecryptOffer(ServerKeys().priv, segs[0].data);
    // Generated keys hold byte values from 0 to 9, not the full byte range.
    for (uint8_t b : clientKey) EXPECT_LE(b, 9);

    // Answer, then a first frame, each as its own KCP message.
    const Bytes serverKey = AesKeyIV::GenKeyIV();
    ScriptedKcp kcp(server, clientPort);
    // The offer was read straight from the socket, before kcp existed. Without this call kcp would
    // still expect sn 0 and hold back the client's next push, sn 1, as out of order.
    kcp.Took(segs[0].h);
    kcp.SendMessage(AesKeyIV::ApplyKeyStream(clientKey, serverKey));
    kcp.SendMessage(PlainFrame(B("hi"), 0));
    ASSERT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Events(), (std::vector<std::string>{"init", "connected:1", "msg"}));
    EXPECT_EQ(handler->Messages()[0], B("hi"));

    // The client's frames: numbered from 0 after the exchange, encrypted with the server's key.
    Crypto::AesDecryptor decrypt(serverKey, serverKey);
    for (int i = 0; i < 12; ++i) {
        const Bytes payload = B("back " + std::to_string(i));
        client->Connection()->Send(payload);
        const std::optional<Bytes> m = kcp.NextMessage();
        ASSERT_TRUE(m.has_value());
        ASSERT_EQ(Net::Common::CPack::DecodeBody(m->data() + 4, static_cast<int>(m->size() - 4),
                                                 &decrypt, i),
                  payload);
    }
}

TEST(UdpWire, ServerSessionAnswersARawClient) {
    Server s;
    RawClient c(s.Port());
    c.sock.SendTo(s.Port(), Bytes{0, 0, 0, 0});  // no session yet: nothing happens
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    for (int i = 0; i < 40; ++i) {  // past the sequence wrap at 31
        const Bytes payload = B("ping " + std::to_string(i));
        // Numbers run from 0 to 30: message 30 carries 30, message 31 carries 0 and the last one,
        // 39, carries 8.
        c.SendFrame(payload, i % 31);
        auto back = c.NextFrame();
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, payload);
        // After frame 30 recvIdx is 31, which becomes 0 here to match the server's own wrap.
        c.recvIdx %= 31;
    }
    // One handler and one session after 40 messages also show that the early reset created
    // neither.
    EXPECT_EQ(s.log->Count(), 1u);
    EXPECT_EQ(s.registry->SessionCount(), 1u);
}

TEST(UdpWire, NewPeersArrivingTogetherKeepEveryDatagramOfTheirOffer) {
    // Many peers at once, each offer cut in two datagrams sent back to back: sessions are made
    // while later datagrams are still arriving, and none of a peer's datagrams may go missing.
    Server s;
    constexpr int kPeers = 300;
    std::vector<std::unique_ptr<RawUdp>> peers;
    std::vector<Bytes> keys;
    // Sockets and keys are all made before the first send, which keeps the offers close together.
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<RawUdp>());
        keys.push_back(AesKeyIV::GenKeyIV());
    }
    for (int i = 0; i < kPeers; ++i) {
        const size_t at = static_cast<size_t>(i);
        const Bytes offer = AesKeyIV::EncryptOffer(ServerKeys().pub, keys[at]);
        // The 128-byte offer splits into two halves of 64.
        const Bytes head(offer.begin(), offer.begin() + 64), tail(offer.begin() + 64, offer.end());
        // frg counts the fragments still to follow, so the head carries 1 and the tail 0. Each
        // segment is sent just once and nothing here resends it, so a datagram lost by the server
        // shows up as a missing answer.
        peers[at]->SendTo(s.Port(), Segment(Kcp::kCmdPush, 0, 0, head, 1));
        peers[at]->SendTo(s.Port(), Segment(Kcp::kCmdPush, 1, 0, tail, 0));
    }
    for (int i = 0; i < kPeers; ++i) {
        SCOPED_TRACE(i);
        const size_t at = static_cast<size_t>(i);
        ScriptedKcp kcp(*peers[at], s.Port());
        auto answer = kcp.NextMessage(10000);
        ASSERT_TRUE(answer.has_value());
        ASSERT_EQ(answer->size(), 16u);
        EXPECT_NO_THROW(AesKeyIV::ReadAnswer(keys[at], *answer));
    }
    EXPECT_TRUE(WaitUntil([&] { return s.log->Count() == static_cast<size_t>(kPeers); }));
    EXPECT_EQ(s.registry->PendingCount(), 0u);
}

TEST(UdpWire, ResetFromAnUnknownAddressChangesNothing) {
    Server s;
    RawClient c(s.Port());
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    RawUdp stranger;
    // The stranger shares the client's IP address and differs only in port. Its reset goes out
    // ahead of the client's frame, so the echo tests the session after the reset.
    stranger.SendTo(s.Port(), Bytes{0, 0, 0, 0});
    c.SendFrame(B("still here"), 0);
    auto back = c.NextFrame();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, B("still here"));
    EXPECT_EQ(s.registry->SessionCount(), 1u);
    EXPECT_EQ(s.log->Count(), 1u);
}

TEST(UdpWire, ResetFromTheSessionsAddressEndsIt) {
    Server s;
    RawClient c(s.Port());
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    const std::string key = "127.0.0.1:" + std::to_string(c.sock.Port());
    // A reset is ignored while the session is young, so the test waits until its age passes
    // ResetGuardMs.
    ASSERT_TRUE(WaitUntil([&] {
        return s.registry->Session(key)->AgeMs() > Net::Udp::Common::UdpKcpSettings::ResetGuardMs;
    }));
    c.sock.SendTo(s.Port(), Bytes{0, 0, 0, 0});
    ASSERT_TRUE(WaitUntil([&] { return s.registry->SessionCount() == 0; }));
    // A new conversation from the same port needs a new key offer.
    c.Restart();
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    // The log keeps the ended session's handler too, so the second exchange brings the count to 2.
    EXPECT_EQ(s.log->Count(), 2u);
}

TEST(UdpWire, SessionsAreKeyedByTheSendersAddressAndPort) {
    // Octets of one, two and three digits (all of 127/8 is loopback).
    for (const char* address : {"127.0.0.1", "127.10.2.254", "127.99.100.9"}) {
        SCOPED_TRACE(address);
        Server s;
        RawClient c(s.Port(), address);
        ASSERT_NO_FATAL_FAILURE(c.Exchange());
        const std::string key = std::string(address) + ":" + std::to_string(c.sock.Port());
        auto session = s.registry->Session(key);
        ASSERT_NE(session, nullptr);
        EXPECT_EQ(session->Key(), key);
        // The session leaves the table by its own key when it ends.
        c.SendFrame(B("out of turn"), 7);
        EXPECT_TRUE(WaitUntil([&] { return s.registry->SessionCount() == 0; }));
    }
}

TEST(UdpWire, LateCopyOfTheResetLeavesTheNewSessionAlone) {
    // The network delivered the reset after the offer it preceded, or twice.
    Server s;
    RawClient c(s.Port());
    const Bytes mine = AesKeyIV::GenKeyIV();
    // The steps of Exchange are written out here so that one reset can follow the offer and
    // another the answer. Both have to arrive before the session outgrows ResetGuardMs.
    c.kcp->SendMessage(AesKeyIV::EncryptOffer(ServerKeys().pub, mine));
    c.sock.SendTo(s.Port(), Bytes{0, 0, 0, 0});
    auto answer = c.kcp->NextMessage();
    ASSERT_TRUE(answer.has_value());
    const Bytes key = AesKeyIV::ReadAnswer(mine, *answer);
    c.sock.SendTo(s.Port(), Bytes{0, 0, 0, 0});
    c.decrypt = std::make_unique<Crypto::AesDecryptor>(key, key);
    c.SendFrame(B("kept"), 0);
    auto back = c.NextFrame();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, B("kept"));
    EXPECT_EQ(s.log->Count(), 1u);
}

TEST(UdpWire, WrongSequenceNumberEndsTheSessionAndALaterDatagramStartsANewOne) {
    // Declared before the server, so it is destroyed after it and still captures while the server
    // stops.
    engine::LogCapture logs;
    Server s;
    RawClient c(s.Port());
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    // The first frame should carry 0. The log line names the received number, 5, and then the
    // expected one, 0.
    c.SendFrame(B("out of turn"), 5);
    ASSERT_TRUE(WaitUntil([&] { return s.registry->SessionCount() == 0; }));
    EXPECT_TRUE(logs.Contains("Recv error idx 5   lidx0"));
    EXPECT_TRUE(s.log->At(0)->Messages().empty());

    // The new session expects sn 0 again, while the old conversation would carry on from its last
    // number.
    c.Restart();
    ASSERT_NO_FATAL_FAILURE(c.Exchange());
    c.SendFrame(B("new session"), 0);
    auto back = c.NextFrame();
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, B("new session"));
    EXPECT_EQ(s.log->Count(), 2u);
}

TEST(UdpWire, SessionWhoseOfferFailsNeverCreatesAHandler) {
    struct Case {
        const char* name;
        Bytes offer;
        const char* logged;
    };
    // As long as a real offer, so its length alone does not give it away.
    Bytes garbage(128, 0x5a);
    const Case cases[] = {
        {"offer under another key", AesKeyIV::EncryptOffer(OtherKeys().pub, AesKeyIV::GenKeyIV()),
         "Rsa Decrypt Error"},
        {"offer of 15 bytes", AesKeyIV::EncryptOffer(ServerKeys().pub, Bytes(15, 3)),
         "Aes Key IV len error 15"},
        {"not a ciphertext", garbage, "Rsa Decrypt Error"},
        {"empty offer", Bytes{}, "Rsa Decrypt Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, since three of them expect the same text and an earlier
        // line would satisfy a later wait.
        engine::LogCapture logs;
        Server s;
        RawUdp raw;
        ScriptedKcp kcp(raw, s.Port());
        kcp.SendMessage(c.offer);
        // The log is awaited first because the session count is also 0 before the offer arrives.
        ASSERT_TRUE(WaitUntil([&] { return logs.Contains(c.logged); }));
        EXPECT_TRUE(WaitUntil([&] { return s.registry->SessionCount() == 0; }));
        EXPECT_EQ(s.log->Count(), 0u);
    }
}

TEST(UdpWire, EmptyDatagramIsLoggedAndTheServerGoesOn) {
    engine::LogCapture logs;
    Server s;
    RawUdp raw;
    raw.SendTo(s.Port(), Bytes{});
    ASSERT_TRUE(WaitUntil([&] { return logs.Contains("empty datagram"); }));
    EXPECT_TRUE(s.server->Running());

    // A full exchange and echo show that the server still receives, which Running() alone would
    // not prove.
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", s.Port(), ServerKeys().pub);
    ASSERT_TRUE(handler->WaitConnected());
    client->Connection()->Send(B("after"));
    ASSERT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Messages()[0], B("after"));
}
