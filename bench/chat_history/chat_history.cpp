// History pages through one prosody holding 500 archived messages: 20 fetches of a 50-message
// page through GetHistoryMessageByTimeStamp (Update called back to back, as frames would, until
// OnHistoryMessage) beside a bare gloox client sending the same query and waiting for its end,
// in the same run. Prints RESULT lines, the ratio last.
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
#include <hesk/chat/mam_extensions.h>
#include <hesk/chat/testing.h>
#include <hesk/chat/testing/chat_backend.h>
#include <hesk/chat/testing/null_chat_handler.h>
#include <hesk/chat/testing/xmpp_test_peer.h>
#include <hesk/chat/xml_element.h>
#include <web/web_request.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Hesk::Chat::XmlEscape;
using Hesk::Chat::testing::XmppTestPeer;

// The archive must hold at least one full page, or the page-size check in main ends the run. With
// 500 messages and pages of 50 there is ample room, and the 20 fetches all ask for the same page
// rather than walking back through the archive.
constexpr int kArchived = 500;
constexpr int kPages = 20;
constexpr int kPageSize = 50;

class BenchHandler : public Hesk::Chat::testing::NullChatHandler {
public:
    // The counters are what main polls while it waits. They only go up, so a waiter takes a
    // snapshot first and then looks for a larger value.
    std::atomic<int> logins{0};
    std::atomic<int> received{0};
    std::atomic<int> pages{0};
    std::atomic<std::size_t> last_page{0};
    void OnLogin(bool success, const std::string&) override {
        // A failed login leaves the count alone, so it shows up in main as a timeout.
        if (success) ++logins;
    }
    void OnReceiveMessage(Hesk::Chat::ChatMessage) override { ++received; }
    void OnHistoryMessage(const std::string&, std::vector<Hesk::Chat::ChatMessage> list, bool,
                          const std::string&) override {
        // The size is stored before the page is counted, so a waiter that sees the count rise
        // reads the size of that page and not of the one before.
        last_page = list.size();
        ++pages;
    }
};

// Ends the process at once, so callers need no error path. All RESULT lines are printed after the
// last check, so a failed run prints none.
void Fail(const char* what) {
    std::fprintf(stderr, "chat_history: %s\n", what);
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
    const std::string user = "gateway2|7|1001@localhost";
    const std::string partner = "gateway2|7|1002@localhost";
    const auto token = backend.CharacterToken("7", "1001");
    const auto peer = [&](const std::string& name, const std::string& character) {
        return backend.PeerOptions(name, character);
    };

    auto handler = std::make_shared<BenchHandler>();
    Hesk::Chat::ChatClient client(handler, "", false, true, 15, 0);
    // Drives the client from this thread without sleeping, so the measured time holds no poll
    // delay. Each call gets a fresh 120 s limit, and a condition that already holds returns
    // without an Update.
    const auto pump_until = [&](const std::function<bool()>& done) {
        const auto deadline = Clock::now() + 120s;
        while (!done()) {
            if (Clock::now() > deadline) Fail("timed out");
            client.Update();
        }
    };
    client.Login(user, token, "localhost", server.ChatPort(), 10);
    pump_until([&] { return handler->logins > 0; });

    // The archive: 500 messages from the partner, all delivered.
    XmppTestPeer sender(peer(partner, "1002"));
    if (!sender.Connect()) Fail("partner did not log in");
    const std::string body =
        Hesk::Chat::PayloadHelper::CreatePayload(
            Hesk::Chat::PayloadHelper::CreateTextPayloadValue("archived", std::nullopt),
            std::nullopt)
            ->ToJson();
    // The body is JSON and is escaped to sit inside the XML.
    for (int i = 0; i < kArchived; ++i) {
        sender.SendXml("<message type='chat' to='" + XmlEscape(user) + "' id='a" +
                       std::to_string(i) + "'><body>" + XmlEscape(body) + "</body></message>");
    }
    // Waiting for all 500 live deliveries keeps them out of the timed fetches below.
    pump_until([&] { return handler->received >= kArchived; });

    // Wall-clock time, unlike the steady clock used for timing, because the query compares it with
    // message dates. One minute ahead puts the newest messages before the limit, and both clients
    // use this same value.
    const auto end = std::chrono::system_clock::now() + 1min;
    auto start = Clock::now();
    for (int i = 0; i < kPages; ++i) {
        // Taken before the request, so only a page that arrives after this point ends the wait,
        // and one request is in flight at a time.
        const int before = handler->pages;
        client.GetHistoryMessageByTimeStamp(partner, end, false, kPageSize);
        pump_until([&] { return handler->pages > before; });
        if (handler->last_page != kPageSize) Fail("short page");
    }
    const double ours_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kPages;

    // The same query from a bare client of the same account, waiting for the query's end.
    XmppTestPeer bare(peer(user, "1001"));
    // Logging in comes before the clock is restarted, so the bare figure covers queries only.
    if (!bare.Connect()) Fail("bare client did not log in");
    start = Clock::now();
    for (int i = 0; i < kPages; ++i) {
        const std::string id = "b" + std::to_string(i);
        bare.SendXml(Hesk::Chat::MamExtensions::CreateQueryArchiveIq(partner, end, false, kPageSize,
                                                                     "bq" + std::to_string(i), id));
        // The page's messages come as separate stanzas, and the iq reply closes the query. The
        // match includes the closing quote, so b1 does not match b10, nor does it match a queryid
        // of bq1. Either quote style is accepted.
        if (!bare.Take([&](const std::string& xml) {
                return xml.rfind("<iq", 0) == 0 &&
                       (xml.find("id='" + id + "'") != std::string::npos ||
                        xml.find("id=\"" + id + "\"") != std::string::npos);
            })) {
            Fail("bare query lost");
        }
        // Inside the timed loop, so its cost counts towards the bare client.
        bare.ClearReceived();
    }
    const double gloox_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kPages;

    client.Disconnect();
    std::printf("RESULT history_page_ms %.2f\n", ours_ms);
    std::printf("RESULT history_page_gloox_ms %.2f\n", gloox_ms);
    // Above 1 means the ChatClient is slower: 12 ms against 10 ms gives 1.200.
    std::printf("RESULT ratio_history_vs_gloox %.3f\n", ours_ms / gloox_ms);
    Hesk::Chat::testing::ResetChatState();
    return 0;
}
