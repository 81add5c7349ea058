// The chat server: character-token logins checked at the backend, messages between two
// characters, the server certificate, and the mute error code of rooms.
#include <gtest/gtest.h>

#include <chatserver/chat_server_process.h>
#include <devserver/test_server.h>
#include <hesk/chat/testing/xmpp_test_peer.h>

#include <hesk/chat/testing/chat_backend.h>

namespace {

using namespace std::chrono_literals;
using Hesk::Chat::testing::XmppTestPeer;
using Hesk::Chat::testing::XmppTestPeerOptions;

// Plain substring search on raw XML, so the expected parts depend on the server's attribute
// quoting.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each test gets its own server and backend, so a moved clock or a room left behind cannot affect
// the next test. The peers are bare connections, which keeps the client library's own logic out of
// these checks.
class ChatServer : public ::testing::Test {
protected:
    // backend_ is built from server_ and relies on it. The members are declared in that order, so
    // the server is constructed first and destroyed last.
    ChatServer() : server_(Options()), backend_(server_) {}

    // Static because it runs in the initializer list, before the members exist.
    static devserver::TestServerOptions Options() {
        devserver::TestServerOptions options;
        options.chat_server = true;
        return options;
    }

    // Port 0 selects the fixture's own server; any other value points the peer elsewhere while it
    // keeps trusting the same CA file.
    XmppTestPeerOptions Peer(const std::string& user, const std::string& password,
                             int port = 0) const {
        XmppTestPeerOptions options;
        options.port = port ? port : server_.ChatPort();
        options.user = user;
        options.password = password;
        options.ca_file = server_.CaFile();
        return options;
    }

    devserver::TestServer server_;
    Hesk::Chat::testing::ChatBackend backend_;
};

TEST_F(ChatServer, TwoCharactersChatThroughTheServer) {
    XmppTestPeer a(Peer("gateway2|7|1001@localhost", backend_.CharacterToken("7", "1001")));
    XmppTestPeer b(Peer("gateway2|7|1002@localhost", backend_.CharacterToken("7", "1002")));
    ASSERT_TRUE(a.Connect()) << a.Failure();
    ASSERT_TRUE(b.Connect()) << b.Failure();

    a.SendXml(
        "<message to='gateway2|7|1002@localhost' type='chat' id='m1'><body>hi</body></message>");
    const auto got = b.Take([](const std::string& xml) { return Contains(xml, "id='m1'"); });
    ASSERT_TRUE(got.has_value());
    EXPECT_TRUE(Contains(*got, "<body>hi</body>"));
    // The sent stanza has no from attribute, so the server filled it in. The match stops at the
    // slash because the resource behind it is not known beforehand.
    EXPECT_TRUE(Contains(*got, "from='gateway2|7|1001@localhost/"));
}

TEST_F(ChatServer, RefusesLoginsWhoseTokenDoesNotMatch) {
    const auto token = backend_.CharacterToken("7", "1001");
    const auto account = backend_.AccountToken("7", "someone");
    struct Case {
        const char* name;
        std::string user;
        std::string password;
    };
    // Each case departs in one respect from the login that succeeds at the end. The token belongs
    // to character 1001 of game 7, so the same token must fail for character 1002 and for game 8.
    const Case cases[] = {
        {"bogus token", "gateway2|7|1001@localhost", "not-a-token"},
        {"another character", "gateway2|7|1002@localhost", token},
        {"another game", "gateway2|8|1001@localhost", token},
        {"account token", "gateway2|7|1001@localhost", account},
        {"user without the gateway prefix", "7|1001@localhost", token},
    };
    for (const auto& c : cases) {
        XmppTestPeer peer(Peer(c.user, c.password));
        EXPECT_FALSE(peer.Connect()) << c.name;
    }
    // The same token still opens its own character's session.
    XmppTestPeer good(Peer("gateway2|7|1001@localhost", token));
    // Shows that the token itself was good, so the refusals above came from the mismatch and not
    // from a token that never worked.
    EXPECT_TRUE(good.Connect()) << good.Failure();
}

TEST_F(ChatServer, ExpiredTokenIsRefused) {
    const auto token = backend_.CharacterToken("7", "1001");
    // The token must be issued before the clock moves. The step is 3 * 86400 = 259200, the number
    // of seconds in three days.
    backend_.Admin("clock", {{"advance", 3 * 86400}});
    XmppTestPeer peer(Peer("gateway2|7|1001@localhost", token));
    EXPECT_FALSE(peer.Connect());
}

// Starts a second chat server with a mismatched certificate but the same verification port, and
// gives the peer a valid token. That leaves the certificate as the reason for the failure, which
// the error text then confirms.
TEST_F(ChatServer, CertificateForAnotherHostIsRefused) {
    chatserver::ChatServerOptions options;
    options.verify_port = server_.HttpsPort();
    options.ca_file = server_.CaFile();
    options.cert_file = server_.CaFile().parent_path() / "mismatch.pem";
    options.key_file = server_.CaFile().parent_path() / "mismatch.key";
    chatserver::ChatServerProcess other(options);
    XmppTestPeer peer(
        Peer("gateway2|7|1001@localhost", backend_.CharacterToken("7", "1001"), other.Port()));
    EXPECT_FALSE(peer.Connect());
    EXPECT_TRUE(Contains(peer.Failure(), "certificate")) << peer.Failure();
}

TEST_F(ChatServer, MutedOccupantGetsCode405) {
    XmppTestPeer owner(Peer("gateway2|7|1001@localhost", backend_.CharacterToken("7", "1001")));
    XmppTestPeer member(Peer("gateway2|7|1002@localhost", backend_.CharacterToken("7", "1002")));
    ASSERT_TRUE(owner.Connect()) << owner.Failure();
    ASSERT_TRUE(member.Connect()) << member.Failure();
    const std::string room = "hall@conference.localhost";
    // Builds a matcher for one occupant's own entry. The nickname is captured by value because the
    // returned lambda outlives the parameter. The closing quote keeps "boss" from matching a
    // longer nickname that starts the same way.
    const auto joined = [](const std::string& nick) {
        return [nick](const std::string& xml) {
            return Contains(xml, "<presence") && Contains(xml, "/" + nick + "'") &&
                   Contains(xml, "status code='110'");
        };
    };
    // The owner enters first and so creates the room, which gives it the right to take the other's
    // voice away.
    owner.SendXml("<presence to='" + room +
                  "/boss'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(owner.Take(joined("boss")).has_value());
    member.SendXml("<presence to='" + room +
                   "/guest'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
    ASSERT_TRUE(member.Take(joined("guest")).has_value());

    owner.SendXml("<iq type='set' to='" + room +
                  "' id='mute1'><query xmlns='http://jabber.org/protocol/muc#admin'>"
                  "<item nick='guest' role='visitor'/></query></iq>");
    // The guest may only speak after this confirmation, otherwise its message could get through
    // before the mute applies.
    ASSERT_TRUE(owner.Take([](const std::string& xml) {
        return Contains(xml, "id='mute1'") && Contains(xml, "type='result'");
    }));

    member.SendXml("<message to='" + room +
                   "' type='groupchat' id='g1'><body>hello</body></message>");
    const auto error = member.Take([](const std::string& xml) {
        return Contains(xml, "id='g1'") && Contains(xml, "type='error'");
    });
    ASSERT_TRUE(error.has_value());
    EXPECT_TRUE(Contains(*error, "code='405'")) << *error;
    EXPECT_TRUE(Contains(*error, "<forbidden")) << *error;
    // The refused text comes back inside the error, so a sender can tell what was not delivered.
    EXPECT_TRUE(Contains(*error, "<body>hello</body>")) << *error;
}

}  // namespace
