// Argument checks and state rules of the UDP client and server: connect errors, key checks,
// codec replacement, oversized messages, and stopping.
#include <gtest/gtest.h>

#include <engine/log.h>

#include "net/cpack.h"
#include "net/udp_client.h"
#include "net/udp_server.h"
#include "udp_testkit.h"

using namespace udptest;
using Net::Udp::Client::UDPClient;
using Net::Udp::Server::UDPServer;
using Net::Udp::Server::UDPServerHandler;

namespace {

// Checks what the UDP client and server refuse, and what state they are left in afterwards. Tests
// that need a peer start an echo server on a loopback port picked by the system and read that port
// from its end point. Client callbacks go to a RecordingHandler, which the test thread waits on,
// and handlers made by the server are collected in a HandlerLog. Refusals show up as exception
// text, as a logged error or as unchanged state.
std::shared_ptr<UDPServer> StartEcho(std::shared_ptr<HandlerLog> log) {
    auto registry = std::make_shared<UDPServerHandler>();
    registry->H(EchoFactory(std::move(log)));
    auto server = UDPServer::Create(registry, Net::IPAddress::Loopback(), 0, ServerKeys().priv);
    server->Start();
    return server;
}

// Only Net::Exception is turned into text; an exception of another type escapes and fails the
// test. The marker for success is not empty, so it can't be confused with an exception that has an
// empty message.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const Net::Exception& e) {
        return e.what();
    }
    return "<no error>";
}

}  // namespace

// Each case first makes a working link and then calls Connect again on the same client with one
// bad argument. This shows both the error and whether the old link survives: it does when the name
// fails to resolve, but not when the key is refused.
TEST(UdpApi, ConnectRefusesBadAddressesAndKeys) {
    auto log = std::make_shared<HandlerLog>();
    auto server = StartEcho(log);
    const uint16_t port = server->EndPoint()->Port;
    // Well-formed XML with a modulus but no exponent, so it gets past a check that looks only for
    // XML.
    const std::string bad = "<RSAKeyValue><Modulus>AQAB</Modulus></RSAKeyValue>";
    struct Case {
        const char* name;
        // An empty error means that some exception is expected but its text is not fixed. The key
        // errors are compared in full, including the key string they repeat.
        std::string addr, pub, error;
        bool keepsLink;
    };
    const Case cases[] = {
        {"name that does not resolve", "no-such-host.invalid", ServerKeys().pub, "", true},
        {"not a key", "127.0.0.1", "not xml", "RsaPub error not xml", false},
        {"incomplete key", "127.0.0.1", bad, "RsaPub error " + bad, false},
        {"private key", "127.0.0.1", ServerKeys().priv, "RsaPub error " + ServerKeys().priv, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = std::make_shared<RecordingHandler>();
        auto client = UDPClient::Create(handler);
        client->Connect("127.0.0.1", port, ServerKeys().pub);
        // Without a link at this point, a false Connected() at the end of the case would prove
        // nothing.
        ASSERT_TRUE(handler->WaitConnected());
        const std::string error = ErrorOf([&] { client->Connect(c.addr, port, c.pub); });
        if (c.error.empty()) {
            EXPECT_NE(error, "<no error>");  // the resolver's own error reaches the caller
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(client->Connected(), c.keepsLink);
    }
}

TEST(UdpApi, ServerRefusesKeysThatAreNotPrivate) {
    auto registry = std::make_shared<UDPServerHandler>();
    for (const std::string& key : {std::string("junk"), ServerKeys().pub}) {
        EXPECT_EQ(ErrorOf([&] { UDPServer::Create(registry, 0, key); }), "RasKey error");
    }
    // The same call with the right key must pass, which ties the refusals above to the key and not
    // to the other arguments.
    EXPECT_NO_THROW(UDPServer::Create(registry, 0, ServerKeys().priv));
}

// A late SetPack does not throw: it logs an error and keeps the codec in use. The comparisons are
// of pointers, so a new codec of the same type would be noticed.
TEST(UdpApi, CodecCanOnlyBeReplacedBeforeStarting) {
    engine::LogCapture logs;
    auto log = std::make_shared<HandlerLog>();
    auto server = StartEcho(log);
    auto before = server->Pack();
    server->SetPack(std::make_shared<Net::Common::CPack>());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Please set before start."));
    EXPECT_EQ(server->Pack(), before);

    auto client = UDPClient::Create(std::make_shared<RecordingHandler>());
    auto mine = std::make_shared<Net::Common::CPack>();
    client->SetPack(mine);
    EXPECT_EQ(client->Pack(), mine);
    client->Connect("127.0.0.1", server->EndPoint()->Port, ServerKeys().pub);
    // Connect alone closes the door to a new codec; the test does not wait for the key exchange
    // first.
    client->SetPack(std::make_shared<Net::Common::CPack>());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "Please set before connect."));
    EXPECT_EQ(client->Pack(), mine);
    // Both ends stop here, so no transport thread still runs while the process ends.
    client->Close();
    server->Stop();
}

TEST(UdpApi, OversizedMessageIsRefusedAndTheLinkGoesOn) {
    auto log = std::make_shared<HandlerLog>();
    auto server = StartEcho(log);
    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", server->EndPoint()->Port, ServerKeys().pub);
    ASSERT_TRUE(handler->WaitConnected());
    auto conn = client->Connection();

    // The limit covers the whole frame, so the payload must leave room for the nine bytes in front
    // of it. PlainFrame in the test kit also starts its payload at offset nine.
    const size_t largest = Net::Udp::Common::UdpKcpSettings::MaxMessage - 9;
    EXPECT_THROW(conn->Send(Bytes(largest + 1, 7)), Net::ArgumentError);
    // Nothing moved: the next frames still decode at the server, and the largest fits.
    conn->Send(B("small"));
    conn->Send(Bytes(largest, 9));
    // Both echoes are needed, so the largest message has to cross the link in each direction,
    // after the small one.
    ASSERT_TRUE(handler->WaitMessages(2, 10000));
    EXPECT_EQ(handler->Messages()[0], B("small"));
    EXPECT_EQ(handler->Messages()[1], Bytes(largest, 9));
}

TEST(UdpApi, StoppedServerAnswersNothingAndCannotStartAgain) {
    auto log = std::make_shared<HandlerLog>();
    auto server = StartEcho(log);
    // Read while the server is up, since the client below needs the port after the stop.
    const uint16_t port = server->EndPoint()->Port;
    server->Stop();
    EXPECT_FALSE(server->Running());
    // Stopping twice must do no harm, and the Start that follows must leave the server stopped.
    server->Stop();
    server->Start();
    EXPECT_FALSE(server->Running());

    auto handler = std::make_shared<RecordingHandler>();
    auto client = UDPClient::Create(handler);
    client->Connect("127.0.0.1", port, ServerKeys().pub);
    // Connect returns normally although nobody answers, as UDP has no handshake of its own; only
    // the missing callback shows it. The count below confirms that the server made no handler.
    EXPECT_FALSE(handler->WaitConnected(300));
    EXPECT_EQ(log->Count(), 0u);
}
