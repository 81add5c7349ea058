// Our UDP client and server over real loopback sockets, through a relay that loses, duplicates,
// reorders and delays datagrams: key exchange, frames, reconnects and closing.
#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "net/udp_client.h"
#include "net/udp_server.h"
#include "relay.h"
#include "udp_testkit.h"

using namespace udptest;
using Net::Udp::Client::UDPClient;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

Bytes Payload(size_t size, uint32_t index) {
    Bytes b(size);
    for (size_t i = 0; i < size; ++i) b[i] = static_cast<uint8_t>(index * 13 + i);
    if (size >= 4) Kcp::Put32(b.data(), index);
    return b;
}

}  // namespace

TEST(UdpLink, KeyExchangeAndFramesArriveOnceAndInOrder) {
    struct Case {
        const char* name;
        RelayProfile profile;
    };
    const Case cases[] = {
        {"no loss", {0, 0, 1, 3}},
        {"10% loss", {0.10, 0.02, 1, 20}},
        {"30% loss", {0.30, 0.02, 1, 20}},
    };
    const size_t sizes[] = {0, 1, 17, 300, 1400, 3000, 20000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EchoServer echo;
        Relay relay(echo.Port(), c.profile, 42);
        auto handler = std::make_shared<RecordingHandler>();
        auto client = UDPClient::Create(handler);
        client->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
        ASSERT_TRUE(handler->WaitConnected(20000));

        std::vector<Bytes> sent;
        for (uint32_t i = 0; i < 70; ++i) {
            sent.push_back(Payload(sizes[i % std::size(sizes)], i));
            client->Connection()->Send(sent.back());
        }
        ASSERT_TRUE(handler->WaitMessages(sent.size(), 60000));
        EXPECT_EQ(handler->Messages(), sent);
        ASSERT_EQ(echo.log->Count(), 1u);
        EXPECT_EQ(echo.log->At(0)->Messages(), sent);
        EXPECT_EQ(handler->Events().front(), "init");
        EXPECT_EQ(handler->Events()[1], "connected:1");
        if (c.profile.loss > 0) {
            EXPECT_GT(relay.Dropped(), 0u);
        }
        client->Close();
    }
}

TEST(UdpLink, SecondConnectFromTheSameAddressReplacesTheSession) {
    EchoServer echo;
    Relay relay(echo.Port(), {}, 1);  // the server sees every client at the relay's one port
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);

    client->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
    ASSERT_TRUE(handler->WaitConnected());
    client->Connection()->Send(B("one"));
    ASSERT_TRUE(handler->WaitMessages(1));
    // A reset within the guard time would be taken for a late copy of the first one.
    const std::string key = "127.0.0.1:" + std::to_string(relay.UpstreamPort());
    ASSERT_TRUE(WaitUntil([&] {
        auto session = echo.registry->Session(key);
        return session && session->AgeMs() > Net::Udp::Common::UdpKcpSettings::ResetGuardMs;
    }));

    auto second = std::make_shared<RecordingHandler>();
    auto client2 = UDPClient::Create(second);
    client2->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
    ASSERT_TRUE(second->WaitConnected());
    client2->Connection()->Send(B("two"));
    ASSERT_TRUE(second->WaitMessages(1));

    EXPECT_EQ(echo.log->Count(), 2u);
    EXPECT_EQ(echo.registry->SessionCount(), 1u);
    EXPECT_EQ(echo.log->At(0)->Messages(), std::vector<Bytes>{B("one")});
    EXPECT_EQ(echo.log->At(1)->Messages(), std::vector<Bytes>{B("two")});
    // The old session's handler hears nothing about its end.
    EXPECT_EQ(echo.log->At(0)->Events(), (std::vector<std::string>{"init", "connected:1", "msg"}));
}

TEST(UdpLink, FrameSentWithTheKeyAnswerIsNotLost) {
    // The server greets as soon as it is connected, so the answer and the first frame travel
    // together and reach the client in one tick.
    auto log = std::make_shared<HandlerLog>();
    EchoServer echo([log](const Net::Common::ConnFactory& newFunc) {
        auto h = std::make_shared<RecordingHandler>();
        h->OnConnected = [](RecordingHandler& self) { self.Connection()->Send(B("hello")); };
        {
            std::lock_guard lock(log->mutex);
            log->made.push_back(h);
        }
        return newFunc(h);
    });
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    ASSERT_TRUE(handler->WaitMessages(1));
    EXPECT_EQ(handler->Messages(), std::vector<Bytes>{B("hello")});
    EXPECT_TRUE(client->Connected());
}

TEST(UdpLink, ClientCloseEndsTheLinkWithoutHandlerCalls) {
    EchoServer echo;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    auto semaphore = client->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    EXPECT_EQ(semaphore->CurrentCount(), 1);  // released as soon as the socket is set up
    EXPECT_TRUE(client->Running());
    EXPECT_TRUE(client->Connected());
    ASSERT_TRUE(handler->WaitConnected());

    client->Close();
    EXPECT_FALSE(client->Running());
    EXPECT_FALSE(client->Connected());
    EXPECT_EQ(semaphore->CurrentCount(), 2);
    EXPECT_EQ(handler->Events(), (std::vector<std::string>{"init", "connected:1"}));
    client->Close();  // a second close does nothing
}

TEST(UdpLink, HandlerMayCloseTheClientFromItsOwnCall) {
    EchoServer echo;
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    std::weak_ptr<UDPClient> weak = client;
    handler->OnMessage = [weak](RecordingHandler&, const Bytes&) {
        if (auto c = weak.lock()) c->Close();
    };
    client->Connect("127.0.0.1", echo.Port(), ServerKeys().pub);
    ASSERT_TRUE(handler->WaitConnected());
    client->Connection()->Send(B("bye"));
    ASSERT_TRUE(WaitUntil([&] { return !client->Running(); }));
    EXPECT_EQ(handler->Messages(), std::vector<Bytes>{B("bye")});
}

// Sends from the host's thread, not from a handler call: each end's tick thread must pick them up
// (and resend what the relay loses) while nothing else arrives to wake it.
TEST(UdpLink, FramesSentFromTheHostThreadArriveBothWays) {
    struct Case {
        const char* name;
        RelayProfile profile;
    };
    const Case cases[] = {
        {"no loss", {0, 0, 1, 3}},
        {"30% loss", {0.30, 0.02, 1, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto log = std::make_shared<HandlerLog>();
        EchoServer quiet([log](const Net::Common::ConnFactory& make) {
            auto h = std::make_shared<RecordingHandler>();
            {
                std::lock_guard lock(log->mutex);
                log->made.push_back(h);
            }
            return make(h);
        });
        Relay relay(quiet.Port(), c.profile, 9);
        auto handler = std::make_shared<RecordingHandler>();
        auto client = UDPClient::Create(handler);
        client->Connect("127.0.0.1", relay.Port(), ServerKeys().pub);
        ASSERT_TRUE(handler->WaitConnected(20000));
        std::vector<Bytes> up, down;
        for (uint32_t i = 0; i < 20; ++i) {
            up.push_back(Payload(100 + i * 97, i));
            client->Connection()->Send(up.back());
        }
        ASSERT_EQ(log->Count(), 1u);  // made before the key answer left
        auto session = log->At(0);
        ASSERT_TRUE(session->WaitMessages(up.size(), 60000));
        EXPECT_EQ(session->Messages(), up);
        for (uint32_t i = 0; i < 20; ++i) {
            // Spread out, so each send finds the session idle.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            down.push_back(Payload(50 + i * 211, 100 + i));
            session->Connection()->Send(down.back());
        }
        ASSERT_TRUE(handler->WaitMessages(down.size(), 60000));
        EXPECT_EQ(handler->Messages(), down);
        client->Close();
    }
}
