// UDP transport under hostile and vanishing peers: large messages up to the fragment limit,
// the cap and time-out of pending key exchanges, dead links, Stop, and a burst of connects.
#include <gtest/gtest.h>

#include <engine/log.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "net/key_exchange.h"
#include "net/settings.h"
#include "net/udp_client.h"
#include "net/udp_server.h"
#include "relay.h"
#include "udp_testkit.h"

using namespace udptest;
using Net::TransportSettings;
using Net::Udp::Client::UDPClient;
using Net::Udp::Common::AesKeyIV;
using Net::Udp::Common::UDPConnection;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(seed + i * 31 + (i >> 8));
    return b;
}

// Lifts the soft limit of open files towards `wanted` (as far as the hard limit allows) and
// returns the limit now in force.
rlim_t RaiseOpenFileLimit(rlim_t wanted) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < wanted) {
        limit.rlim_cur = std::min(wanted, limit.rlim_max);
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    return limit.rlim_cur;
}

// Moves the transport's clock on in steps, giving the threads a moment after each.
void Advance(uint32_t totalMs, uint32_t stepMs, const std::function<bool()>& done) {
    for (uint32_t at = 0; at < totalMs && !done(); at += stepMs) {
        UDPConnection::AdvanceClock(stepMs);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
}

class UdpLimits : public ::testing::Test {
protected:
    void SetUp() override { engine::Log::SetConsole(false); }
    void TearDown() override {
        TransportSettings::SetMaxPendingUdpSessions(
            TransportSettings::kDefaultMaxPendingUdpSessions);
        TransportSettings::SetKeyExchangeTimeoutMs(TransportSettings::kDefaultKeyExchangeTimeoutMs);
    }
};

}  // namespace

TEST_F(UdpLimits, MessagesOfUpTo127FragmentsArriveIntactBothWays) {
    struct Case {
        const char* name;
        RelayProfile profile;
    };
    const Case cases[] = {
        {"no loss", {0, 0, 1, 3}},
        {"10% loss", {0.10, 0.02, 1, 10}},
        {"30% loss", {0.30, 0.02, 1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoServer echo;
        Relay relay(echo.Port(), c.profile, 7);
        auto handler = std::make_shared<RecordingHandler>();
        auto client = UDPClient::Create(handler);
        client->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
        ASSERT_TRUE(handler->WaitConnected(20000));
        // 44 and 124 fragments: both beyond the old 32-segment window.
        const std::vector<Bytes> sent = {Pattern(60000, 1), Pattern(170000, 2)};
        for (const Bytes& m : sent) client->Connection()->Send(m);
        // KCP's per-segment back-off makes a starved machine slow here, never wrong.
        ASSERT_TRUE(handler->WaitMessages(sent.size(), 100000));
        EXPECT_EQ(handler->Messages(), sent);  // echoed back: the server sent them too
        ASSERT_EQ(echo.log->Count(), 1u);
        EXPECT_EQ(echo.log->At(0)->Messages(), sent);
        client->Close();
    }
}

TEST_F(UdpLimits, PendingKeyExchangesAreCappedAndTimeOut) {
    TransportSettings::SetKeyExchangeTimeoutMs(10000);
    EchoServer echo;
    const size_t cap = static_cast<size_t>(TransportSettings::MaxPendingUdpSessions());
    // The first of two fragments of a key offer from each of 5,000 ports: never completed.
    const Bytes offer = AesKeyIV::EncryptOffer(ServerKeys().pub, AesKeyIV::GenKeyIV());
    const Bytes first(offer.begin(), offer.begin() + 64);
    // The peers keep their ports: a closed one could go to the client below, whose offer would
    // then land in that port's half-done exchange (acknowledged as a repeat, never answered).
    // (Where few files may be open, the first ports are kept: they hold the pending exchanges.)
    const rlim_t files = RaiseOpenFileLimit(5000 + 512);
    const size_t keep = files > 512 ? std::min<size_t>(5000, files - 512) : 0;
    std::vector<RawUdp> peers;
    peers.reserve(keep);
    size_t most = 0;
    for (size_t i = 0; i < 5000; ++i) {
        RawUdp peer;
        peer.SendTo(echo.Port(), Segment(Kcp::kCmdPush, 0, 0, first, 1));
        if (i < keep) peers.push_back(std::move(peer));
        if (i % 100 == 0) most = std::max(most, echo.registry->PendingCount());
    }
    ASSERT_TRUE(WaitUntil([&] { return echo.registry->PendingCount() == cap; }));
    most = std::max(most, echo.registry->PendingCount());
    EXPECT_EQ(most, cap);
    EXPECT_EQ(echo.registry->SessionCount(), cap);

    // A real client now waits for room; once the time-out has passed it gets in.
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    EXPECT_FALSE(handler->WaitConnected(300));
    // Past the time-out the pending sessions go; the client's next repeat of its offer (its
    // seventh, at 12.6 s of its back-off) then finds room.
    Advance(11000, 500, [] { return false; });
    ASSERT_TRUE(WaitUntil([&] { return echo.registry->PendingCount() == 0; }, 20000));
    // Smaller steps from here: the client's offer and the server's answer must each be taken up
    // by a tick before the exchange's own time-out, also on a slow, loaded machine.
    Advance(80000, 100, [&] { return handler->WaitConnected(20); });
    ASSERT_TRUE(handler->WaitConnected(10000));
    EXPECT_TRUE(WaitUntil([&] { return echo.registry->PendingCount() == 0; }));
    EXPECT_EQ(echo.registry->SessionCount(), 1u);
    client->Connection()->Send(B("still here"));
    ASSERT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Messages()[0], B("still here"));
    client->Close();
}

TEST_F(UdpLimits, VanishedPeersAreClosedOnceTheLinkIsDead) {
    EchoServer echo;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    ASSERT_TRUE(handler->WaitConnected());
    ASSERT_TRUE(WaitUntil([&] { return echo.log->Count() == 1; }));
    auto session = echo.log->At(0);
    ASSERT_TRUE(session->WaitConnected());
    client->Close();  // the peer is gone without a word
    session->Connection()->Send(B("anyone?"));
    // KCP's back-off doubles per resend: ten sends take about 200 s of its clock.
    Advance(3600000, 10000, [&] { return echo.registry->SessionCount() == 0; });
    EXPECT_EQ(echo.registry->SessionCount(), 0u);
    ASSERT_TRUE(WaitUntil([&] { return session->Events().back() == "close"; }));
    const auto events = session->Events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "disconnected"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "close"), 1);
}

TEST_F(UdpLimits, StopTellsEverySessionsHandler) {
    EchoServer echo;
    std::vector<std::shared_ptr<UDPClient>> clients;
    for (int i = 0; i < 3; ++i) {
        auto h = std::make_shared<RecordingHandler>();
        clients.push_back(UDPClient::Create(h));
        clients.back()->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
        ASSERT_TRUE(h->WaitConnected());
    }
    ASSERT_TRUE(WaitUntil([&] { return echo.log->Count() == 3; }));
    ASSERT_TRUE(WaitUntil([&] {
        for (size_t i = 0; i < 3; ++i)
            if (!echo.log->At(i)->WaitConnected(0)) return false;
        return true;
    }));
    echo.server->Stop();
    for (size_t i = 0; i < 3; ++i) {
        const auto events = echo.log->At(i)->Events();
        ASSERT_GE(events.size(), 2u);
        EXPECT_EQ(events[events.size() - 2], "disconnected");
        EXPECT_EQ(events.back(), "close");
    }
    EXPECT_EQ(echo.registry->SessionCount(), 0u);
    for (auto& c : clients) c->Close();
}

TEST_F(UdpLimits, ABurstOfConnectsCompletesWhileEstablishedSessionsEcho) {
    EchoServer echo;
    constexpr int kEstablished = 20, kBurst = 200, kRounds = 10;
    std::vector<std::shared_ptr<RecordingHandler>> handlers;
    std::vector<std::shared_ptr<UDPClient>> clients;
    for (int i = 0; i < kEstablished; ++i) {
        handlers.push_back(std::make_shared<RecordingHandler>());
        clients.push_back(UDPClient::Create(handlers.back()));
        clients.back()->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    }
    for (auto& h : handlers) ASSERT_TRUE(h->WaitConnected(20000));
    std::thread burst([&] {
        std::vector<std::shared_ptr<RecordingHandler>> hs;
        std::vector<std::shared_ptr<UDPClient>> cs;
        for (int i = 0; i < kBurst; ++i) {
            hs.push_back(std::make_shared<RecordingHandler>());
            cs.push_back(UDPClient::Create(hs.back()));
            cs.back()->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
        }
        for (auto& h : hs) EXPECT_TRUE(h->WaitConnected(60000));
        for (auto& c : cs) c->Close();
    });
    for (int r = 0; r < kRounds; ++r) {
        for (int i = 0; i < kEstablished; ++i)
            clients[static_cast<size_t>(i)]->Connection()->Send(
                Pattern(64, static_cast<uint8_t>(r)));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    burst.join();
    for (int i = 0; i < kEstablished; ++i) {
        auto& h = handlers[static_cast<size_t>(i)];
        ASSERT_TRUE(h->WaitMessages(kRounds, 30000));
        const auto got = h->Messages();
        for (int r = 0; r < kRounds; ++r)
            EXPECT_EQ(got[static_cast<size_t>(r)], Pattern(64, static_cast<uint8_t>(r)));
    }
    EXPECT_EQ(echo.log->Count(), static_cast<size_t>(kEstablished + kBurst));
    for (auto& c : clients) c->Close();
}
