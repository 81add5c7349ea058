// Chat round trips through one prosody. The ChatClient (its Update called back to back, as frames
// would) and, in the same run, a bare gloox client, each against a bare gloox echo peer: 300
// ping-pongs, 2,000 one-way messages, 20 logins. Prints RESULT lines, the ratios last.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <devserver/test_server.h>
#include <engine/log.h>
#include <hesk/chat/chat_client.h>
#include <hesk/chat/testing.h>
#include <hesk/chat/testing/chat_backend.h>
#include <hesk/chat/testing/null_chat_handler.h>
#include <hesk/chat/testing/xmpp_test_peer.h>
#include <hesk/chat/xml_element.h>
#include <web/web_request.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Hesk::Chat::XmlElement;
using Hesk::Chat::XmlEscape;
using Hesk::Chat::testing::XmppTestPeer;

constexpr int kPingPongs = 300;
constexpr int kOneWay = 2000;
constexpr int kLogins = 20;
// The body the ChatClient writes for a text "ping", so both clients move the same bytes.
const std::string kBody =
    Hesk::Chat::PayloadHelper::CreatePayload(
        Hesk::Chat::PayloadHelper::CreateTextPayloadValue("ping", std::nullopt), std::nullopt)
        ->ToJson();

// Counts what reaches the host; `on_receive` runs for each received message.
class BenchHandler : public Hesk::Chat::testing::NullChatHandler {
public:
    std::atomic<int> logins{0};
    std::atomic<int> received{0};
    std::function<void()> on_receive;
    void OnLogin(bool success, const std::string&) override {
        if (success) ++logins;
    }
    void OnReceiveMessage(Hesk::Chat::ChatMessage) override {
        // The count goes up before the hook runs, so the hook already sees its own message
        // counted. The hook may be empty, and may itself send the next message.
        ++received;
        if (on_receive) on_receive();
    }
};

// Builds the stanza for the bare peers. The addresses and body are escaped but the id is inserted
// as given, so it must hold no quotes or markup; the ids made here are a letter and a number, such
// as p12.
std::string Message(const std::string& to, const std::string& from, const std::string& id) {
    return "<message type='chat' to='" + XmlEscape(to) + "' from='" + XmlEscape(from) + "' id='" +
           id + "'><body>" + XmlEscape(kBody) + "</body></message>";
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Exits straight away, before any RESULT line, since those are printed together at the end of
// main.
void Fail(const char* what) {
    std::fprintf(stderr, "chat_roundtrip: %s\n", what);
    std::exit(1);
}

}  // namespace

int main() {
    engine::Log::SetConsole(false);
    devserver::TestServerOptions options;
    options.chat_server = true;
    devserver::TestServer server(options);
    web::Settings::SetExtraCaFile(server.CaFile());
    Hesk::Chat::testing::ChatBackend backend(server);
    const std::string client_user = "gateway2|7|1001@localhost";
    const std::string echo_user = "gateway2|7|1002@localhost";
    const std::string sink_user = "gateway2|7|1003@localhost";
    const std::string base_user = "gateway2|7|1004@localhost";
    const auto client_token = backend.CharacterToken("7", "1001");
    const auto peer = [&](const std::string& name, const std::string& character) {
        return backend.PeerOptions(name, character);
    };

    // The echo peer sends every message back to its sender; the sink only counts.
    std::unique_ptr<XmppTestPeer> echo;
    auto echo_options = peer(echo_user, "1002");
    // The callback captures the echo pointer by reference, and the pointer is still null here. It
    // must be assigned before Connect, after which stanzas can arrive.
    echo_options.on_stanza = [&](const std::string& xml) {
        // A cheap prefix test drops presence and iq stanzas before the costlier parse.
        if (xml.rfind("<message", 0) != 0) return;
        auto m = XmlElement::Parse(xml);
        // Only chat messages are answered, so an error stanza is not bounced back.
        if (!m || m->Attr("type") != "chat") return;
        // The reply carries the incoming id, which lets the bare client match each echo to its
        // ping. The body is the fixed one, not a copy of what arrived.
        echo->SendXml(Message(m->Attr("from"), echo_user, m->Attr("id")));
    };
    echo = std::make_unique<XmppTestPeer>(echo_options);
    std::atomic<int> sunk{0};
    auto sink_options = peer(sink_user, "1003");
    sink_options.on_stanza = [&](const std::string& xml) {
        // Counts every message stanza whatever its type; atomic because main polls it while the
        // callback adds to it.
        if (xml.rfind("<message", 0) == 0) ++sunk;
    };
    XmppTestPeer sink(sink_options);
    XmppTestPeer base(peer(base_user, "1004"));
    // All three peers are online before any clock starts, so their logins are not part of a
    // figure.
    if (!echo->Connect() || !sink.Connect() || !base.Connect()) Fail("peers did not log in");

    auto handler = std::make_shared<BenchHandler>();
    Hesk::Chat::ChatClient client(handler, "", false, true, 15, 0);
    // The client moves forward only through Update here, so each wait spins on it, with its own
    // limit of 60 s.
    const auto pump_until = [&](const std::function<bool()>& done) {
        const auto deadline = Clock::now() + 60s;
        while (!done()) {
            if (Clock::now() > deadline) Fail("timed out");
            client.Update();
        }
    };

    // Logins.
    auto start = Clock::now();
    // The same client logs in again each time with no Disconnect between, so the figure includes
    // whatever Login does with the previous session. The last login stays up and serves the later
    // phases.
    for (int i = 0; i < kLogins; ++i) {
        const int before = handler->logins;
        client.Login(client_user, client_token, "localhost", server.ChatPort(), 10);
        pump_until([&] { return handler->logins > before; });
    }
    const double login_us = Micros(Clock::now() - start) / kLogins;
    start = Clock::now();
    for (int i = 0; i < kLogins; ++i) {
        // Built and destroyed within the pass, so setup and teardown are timed along with the
        // login.
        XmppTestPeer p(peer(base_user, "1004"));
        if (!p.Connect()) Fail("bare login failed");
    }
    const double login_gloox_us = Micros(Clock::now() - start) / kLogins;

    // Ping-pongs: each echo makes the next send.
    const auto text = client.CreateTextPayloadValue("ping", std::nullopt);
    int sent = 0;
    handler->received = 0;
    // Installed before the first send so that the first echo already triggers the next ping. The
    // first send below counts as 1 and the echoes add 299 more; the 300th echo finds sent at 300,
    // sends nothing, and ends the wait.
    handler->on_receive = [&] {
        if (sent < kPingPongs) {
            ++sent;
            client.SendMessage(echo_user, Hesk::Chat::MsgType::PeerToPeer, text, std::nullopt);
        }
    };
    start = Clock::now();
    sent = 1;
    client.SendMessage(echo_user, Hesk::Chat::MsgType::PeerToPeer, text, std::nullopt);
    pump_until([&] { return handler->received >= kPingPongs; });
    const double rtt_us = Micros(Clock::now() - start) / kPingPongs;
    // Drops the hook so that messages received in later phases cannot start new pings.
    handler->on_receive = nullptr;

    start = Clock::now();
    for (int i = 0; i < kPingPongs; ++i) {
        const std::string id = "p" + std::to_string(i);
        base.SendXml(Message(echo_user, base_user, id));
        // Waits for this ping's echo before sending the next, so one is in flight at a time as
        // above. The closing quote in the match keeps p1 from matching p10.
        if (!base.Take([&](const std::string& xml) {
                return xml.find("id='" + id + "'") != std::string::npos;
            })) {
            Fail("bare ping-pong lost");
        }
    }
    const double rtt_gloox_us = Micros(Clock::now() - start) / kPingPongs;

    // One-way messages until the sink has them all.
    sunk = 0;
    start = Clock::now();
    // One Update per send, as a frame would do, without waiting for delivery. The clock stops only
    // when the sink has counted all 2,000, so the figure covers arrival and not just sending.
    for (int i = 0; i < kOneWay; ++i) {
        client.SendMessage(sink_user, Hesk::Chat::MsgType::PeerToPeer, text, std::nullopt);
        client.Update();
    }
    pump_until([&] { return sunk >= kOneWay; });
    const double ours_s = std::chrono::duration<double>(Clock::now() - start).count();
    sunk = 0;
    // The first run waited for all its messages, so none of them is left to be counted in this
    // one.
    start = Clock::now();
    for (int i = 0; i < kOneWay; ++i)
        base.SendXml(Message(sink_user, base_user, "o" + std::to_string(i)));
    // The bare client needs no Update, so this thread can sleep between looks. The sleep can add
    // roughly 100 microseconds to the whole run, not to each message.
    while (sunk < kOneWay) {
        if (Clock::now() - start > 60s) Fail("bare one-way timed out");
        std::this_thread::sleep_for(100us);
    }
    const double gloox_s = std::chrono::duration<double>(Clock::now() - start).count();

    client.Disconnect();
    std::printf("RESULT login_us %.1f\n", login_us);
    std::printf("RESULT login_gloox_us %.1f\n", login_gloox_us);
    std::printf("RESULT throughput_msgs_per_s %.0f\n", kOneWay / ours_s);
    std::printf("RESULT throughput_gloox_msgs_per_s %.0f\n", kOneWay / gloox_s);
    std::printf("RESULT rtt_us %.1f\n", rtt_us);
    std::printf("RESULT rtt_gloox_us %.1f\n", rtt_gloox_us);
    // The times are inverted so that this is a ratio of rates, where above 1 means the ChatClient
    // is faster: 0.5 s against 0.4 s gives 0.800. The two ratios below divide times directly, so
    // there above 1 means it is slower.
    std::printf("RESULT ratio_throughput_vs_gloox %.3f\n", gloox_s / ours_s);
    std::printf("RESULT ratio_login_vs_gloox %.3f\n", login_us / login_gloox_us);
    std::printf("RESULT ratio_rtt_vs_gloox %.3f\n", rtt_us / rtt_gloox_us);
    Hesk::Chat::testing::ResetChatState();
    return 0;
}
