// Socket log: every element read and written is logged as RECV or SEND, with the SASL exchange
// and room passwords masked; nothing is logged while the chat log is off.
#include <engine/log.h>
#include <hesk/chat/xmpp_connection.h>

#include "chat_fixture.h"

namespace chattest {
namespace {

using Hesk::Chat::XmppConnection;

// Checks the masking of the socket log at two levels: on fixed strings passed straight to
// XmppConnection::Redact, then on the lines a live session writes. The live test collects log
// messages through a sink, logs in, sends a message and switches the chat log off. What was
// collected up to then must show traffic in both directions and a masked auth element, and the
// token must appear nowhere. A second message sent after that must add no socket line.
TEST(ChatSocketLogMask, SecretsBecomeStars) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>AGEAYg==</auth>",
         "<auth xmlns='urn:ietf:params:xml:ns:xmpp-sasl' mechanism='PLAIN'>******</auth>"},
        {"<response xmlns='x'>cmVzcA==</response>", "<response xmlns='x'>******</response>"},
        {"<challenge xmlns='x'>Y2g=</challenge>", "<challenge xmlns='x'>******</challenge>"},
        {"<success xmlns='x'>dj0x</success>", "<success xmlns='x'>******</success>"},
        {"<success xmlns='x'/>", "<success xmlns='x'/>"},
        {"<presence to='r@c/n'><x xmlns='http://jabber.org/protocol/muc'><password>pw</password>"
         "</x></presence>",
         "<presence to='r@c/n'><x xmlns='http://jabber.org/protocol/muc'><password>******"
         "</password></x></presence>"},
        {"<message><body>auth password</body></message>",
         "<message><body>auth password</body></message>"},
        {"<auth xmlns='x'>unterminated", "<auth xmlns='x'>******"},
    };
    for (const auto& c : cases) EXPECT_EQ(XmppConnection::Redact(c.in), c.out) << c.in;
}

class ChatSocketLog : public ChatFixture {};

TEST_F(ChatSocketLog, TrafficIsLoggedWithoutTheToken) {
    std::mutex m;
    std::vector<std::string> lines;
    // The sink and the reads below take the same mutex, so an entry logged meanwhile from another
    // thread cannot disturb the vector.
    const int sink = engine::Log::AddSink([&](const engine::LogEntry& e) {
        std::lock_guard lock(m);
        lines.push_back(e.message);
    });
    Client(true, 15, true);
    ASSERT_TRUE(LoginFirst());
    client_->SendMessage(kUser2, Hesk::Chat::MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("logged", std::nullopt), std::nullopt);
    ASSERT_TRUE(RunUntil([&] { return !handler_->Named("OnSendMessageComplete").empty(); }));
    // The log goes off before the lines are taken; the settling time lets work already under way
    // finish, so its lines land in the first batch.
    client_->SetInternalLogEnable(false);
    Settle(100ms);
    std::vector<std::string> seen;
    {
        std::lock_guard lock(m);
        seen = lines;
        lines.clear();
    }
    bool recv = false, send_message = false, auth_masked = false;
    for (const auto& l : seen) {
        EXPECT_FALSE(Contains(l, token1_)) << l;
        // rfind with position 0 matches only at the start of the line, so this is a prefix test.
        if (l.rfind("[sdkchat][socket]: RECV: ", 0) == 0) recv = true;
        if (l.rfind("[sdkchat][socket]: SEND: <message", 0) == 0 && Contains(l, "logged")) {
            send_message = true;
        }
        if (l.rfind("[sdkchat][socket]: SEND: <auth", 0) == 0) {
            // Assigned, not accumulated: the last auth line seen decides the result.
            auth_masked = Contains(l, ">******</auth>");
        }
    }
    EXPECT_TRUE(recv);
    EXPECT_TRUE(send_message);
    EXPECT_TRUE(auth_masked);

    // Off: the next message leaves no socket line.
    client_->SendMessage(kUser2, Hesk::Chat::MsgType::PeerToPeer,
                         client_->CreateTextPayloadValue("quiet", std::nullopt), std::nullopt);
    Settle(200ms);
    engine::Log::RemoveSink(sink);
    std::lock_guard lock(m);
    for (const auto& l : lines) EXPECT_FALSE(Contains(l, "[socket]")) << l;
}

}  // namespace
}  // namespace chattest
