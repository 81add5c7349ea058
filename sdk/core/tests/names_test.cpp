// Service directory against the devserver: the request's exact query and form, reply shapes
// turned into service URLs with their fallbacks, and the 30-second repeat on the engine's clock.
#include <engine/engine.h>
#include <engine/log.h>
#include <hesk/names.h>

#include "sdk_test_support.h"

namespace sdktest {
namespace {

using Hesk::Names;

// calls_ gathers one entry per attempt, from the first request and from repeats alike, so
// calls_[n] is the outcome of attempt n + 1.
class NamesTest : public SdkTest {
protected:
    struct Call {
        bool success;
        std::string message;
    };

    void Init(std::string channel = "store", std::string review = "7",
              std::string platform = "android") {
        // The callback is kept for the repeats and writes to calls_ through this, so it must not
        // run after the fixture is gone.
        Names::SharedInstance().Init("game", "1.2", Names::Env::gold, "srv", std::move(channel),
                                     std::move(review), std::move(platform),
                                     [this](bool success, const std::string& message) {
                                         calls_.push_back({success, message});
                                     });
    }
    bool WaitCalls(size_t n) {
        return RunUntil([&] { return calls_.size() >= n; });
    }
    size_t Requests() const { return server_.RequestsTo("/batchlocate/").size(); }
    void Advance(double seconds) { engine_.Clock().Advance(seconds); }

    std::vector<Call> calls_;
};

TEST_F(NamesTest, RequestCarriesTheExactQueryAndForm) {
    // Build values with separators in them must not add parameters of their own.
    Init("google play&x", "review=1", "android");
    ASSERT_TRUE(WaitCalls(1));
    const auto log = server_.RequestsTo("/batchlocate/");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "POST");
    // The build values go in as bare, percent-encoded names without keys: the space becomes %20, &
    // becomes %26 and = becomes %3D. The colon of the client id stays as it is.
    EXPECT_EQ(log[0]["target"],
              "/batchlocate/?client_id=game:1.2&google%20play%26x&review%3D1&android");
    const auto form = DecodeForm(log[0]["body"].get<std::string>());
    const decltype(form) expected = {
        {"client_id", "game:1.2"},
        {"services",
         "auth2,chat,translate,gateway,gateway2,message,fileserver,pay2,chatserver.hesk,"
         "mailserver,chat2"},
        {"user", "game:mytype"}};
    EXPECT_EQ(form, expected);
}

TEST_F(NamesTest, HostListIsMergedWithTheDefaults) {
    // The list has to be set before Init, which builds the request. The caller's hosts come first;
    // "auth2" then isn't repeated at its usual place among the defaults.
    Names::SharedInstance().SetServersList({"auth2", "own"});
    Init();
    ASSERT_TRUE(WaitCalls(1));
    const auto form = DecodeForm(server_.RequestsTo("/batchlocate/")[0]["body"].get<std::string>());
    EXPECT_EQ(form[1].second,
              "auth2,own,chat,translate,gateway,gateway2,message,fileserver,pay2,chatserver.hesk,"
              "mailserver,chat2");
}

TEST_F(NamesTest, ParsedReplyGivesServiceUrlsAndFallbacks) {
    Names& names = Names::SharedInstance();
    // Before a reply arrives the URL is a default host plus the service name.
    EXPECT_EQ(names.GetServerUrl("auth2"), "https://api.hesk-gold.example/hesk/auth2");
    Init();
    ASSERT_TRUE(WaitCalls(1));
    ASSERT_TRUE(calls_[0].success);
    // The message is itself JSON whose "data" is the reply body as a string, so reading the
    // servers takes a second parse.
    const auto message = nlohmann::json::parse(calls_[0].message);
    EXPECT_EQ(message["message"], "Success");
    EXPECT_TRUE(nlohmann::json::parse(message["data"].get<std::string>()).contains("servers"));

    EXPECT_EQ(names.GetServerUrl("auth2"), server_.HttpsUrl("/hesk/auth2"));
    EXPECT_EQ(names.GetServerUrl("gateway"), server_.HttpsUrl("/hesk/gateway"));
    // The fallback goes by name: a service the reply doesn't list keeps its default URL while the
    // others use theirs.
    EXPECT_EQ(names.GetServerUrl("pay2"), "https://api.hesk-gold.example/hesk/pay2");

    // Before the backend lists a chat server, the default entry.
    const auto chat = names.GetChatServer();
    ASSERT_TRUE(chat);
    EXPECT_EQ(Hesk::Jotra::Serialize(*chat),
              R"({"host":"chat.hesk-gold.example","https_port":"7666","path":"","schema":"tcp"})");

    // Port 443 is left out of the URL; the listed chat entry is handed out as it is.
    backend_.Admin(
        "config",
        {{"public", {{"host", "127.0.0.1"}, {"port", 443}}},
         {"chat",
          {{"schema", "tcp"}, {"host", "127.0.0.1"}, {"https_port", "5222"}, {"path", ""}}}});
    // The backend's new settings reach Names through a fresh request, whose reply replaces the
    // earlier entries.
    Init();
    ASSERT_TRUE(WaitCalls(2));
    EXPECT_EQ(names.GetServerUrl("auth2"), "https://127.0.0.1/hesk/auth2");
    EXPECT_EQ(names.GetChatServer()->value("https_port", ""), "5222");
}

TEST_F(NamesTest, ReplyEntryShapes) {
    // "b" has its port as a number, not text, and it is used all the same. "e" has no schema, so
    // the URL starts at the host without "://". "c" isn't an object and falls back to the default.
    server_.SetFault("/batchlocate/",
                     "replace:{\"servers\":{"
                     "\"a\":{\"schema\":\"https\",\"host\":\"\",\"https_port\":\"\",\"path\":\"\"},"
                     "\"b\":{\"schema\":\"https\",\"host\":\"h.example\",\"https_port\":8443,"
                     "\"path\":\"/p\"},"
                     "\"c\":5,"
                     "\"d\":{\"schema\":null,\"host\":\"h.example\",\"path\":\"/long/path\"},"
                     "\"e\":{\"host\":\"h.example\",\"path\":\"/p\"},"
                     "\"chatserver.hesk\":null}}");
    Init();
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_TRUE(calls_[0].success);
    Names& names = Names::SharedInstance();
    const struct {
        const char* name;
        const char* url;
    } cases[] = {
        {"a", "https://api.hesk-gold.example/hesk/a"},  // "https://" alone is too short
        {"b", "https://h.example:8443/p"},
        {"c", "https://api.hesk-gold.example/hesk/c"},
        {"d", "https://api.hesk-gold.example/hesk/d"},  // a null member discards the entry
        {"e", "h.example/p"},
        {"missing", "https://api.hesk-gold.example/hesk/missing"},
    };
    for (const auto& c : cases) EXPECT_EQ(names.GetServerUrl(c.name), c.url) << c.name;
    // A chat server listed as null gives none, not the default entry.
    EXPECT_FALSE(names.GetChatServer());
}

TEST_F(NamesTest, ServersThatIsNotAnObjectParsesAndDropsTheList) {
    Init();
    ASSERT_TRUE(WaitCalls(1));
    // Shows that a real list was in place, so the default URL further down proves that it was
    // dropped.
    ASSERT_EQ(Names::SharedInstance().GetServerUrl("auth2"), server_.HttpsUrl("/hesk/auth2"));
    server_.SetFault("/batchlocate/", "replace:{\"servers\":5}");
    Init();
    ASSERT_TRUE(WaitCalls(2));
    // "servers" is present, so the reply counts as parsed although 5 holds no entries; that is
    // also what stops a repeat.
    EXPECT_TRUE(calls_[1].success);
    EXPECT_EQ(Names::SharedInstance().GetServerUrl("auth2"),
              "https://api.hesk-gold.example/hesk/auth2");
    // 31 seconds is past the 30-second interval, so a scheduled repeat would have shown up by now.
    Advance(31);
    Settle();
    EXPECT_EQ(Requests(), 2u);  // no repeat
}

TEST_F(NamesTest, ReplyWithoutServersIsRepeatedEveryThirtySecondsOfEngineTime) {
    server_.SetFault("/batchlocate/", "replace:{\"code\":1}");
    Init();
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_FALSE(calls_[0].success);
    // "Success" here is the transport result; the attempt fails because the body has no "servers".
    EXPECT_EQ(calls_[0].message, R"({"message":"Success","data":"{\"code\":1}"})");

    // 29.9 stays just short of the interval and the next 0.1 completes it: a repeat is due at 30
    // exactly, and one sent early would raise the count.
    Advance(29.9);
    Settle();
    EXPECT_EQ(Requests(), 1u);
    Advance(0.1);
    ASSERT_TRUE(WaitCalls(2));
    EXPECT_EQ(Requests(), 2u);
    EXPECT_FALSE(calls_[1].success);

    server_.ClearFaults();
    Advance(30);
    ASSERT_TRUE(WaitCalls(3));
    EXPECT_TRUE(calls_[2].success);
    EXPECT_EQ(Names::SharedInstance().GetServerUrl("auth2"), server_.HttpsUrl("/hesk/auth2"));
    Advance(60);
    Settle();
    EXPECT_EQ(Requests(), 3u);  // a parsed reply ends the repeats
}

TEST_F(NamesTest, FailedRequestReportsTheResultNameAndRepeats) {
    server_.SetFault("/batchlocate/", "fail:1:503");
    Init();
    ASSERT_TRUE(WaitCalls(1));
    EXPECT_FALSE(calls_[0].success);
    // With no usable reply to hand on, the message is the bare result name, not JSON.
    EXPECT_EQ(calls_[0].message, "ProtocolError");
    Advance(30);
    ASSERT_TRUE(WaitCalls(2));
    EXPECT_TRUE(calls_[1].success);
}

TEST_F(NamesTest, ManagerInitReportsMessageAndDataOncePerAttempt) {
    server_.SetFault("/batchlocate/", "fail:1:503");
    auto info = std::make_shared<Hesk::SDKAppInfo>();
    info->GameId = "game";
    info->GameVersion = "1.2";
    std::vector<std::tuple<bool, std::string, std::string>> got;
    auto& manager = Hesk::V3SDKManager::Manager();
    manager.Init(info, [&](bool ok, const std::string& message, const std::string& data) {
        got.emplace_back(ok, message, data);
    });
    ASSERT_TRUE(RunUntil([&] { return got.size() == 1; }));
    // The manager splits Names' JSON message into two texts. "ProtocolError" isn't JSON, so both
    // stay empty and only the flag tells of the failure.
    EXPECT_EQ(got[0], std::make_tuple(false, std::string(), std::string()));
    EXPECT_FALSE(manager.DirectoryReady());
    EXPECT_EQ(manager.appInfo.get(), info.get());
    Advance(30);
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
    EXPECT_TRUE(std::get<0>(got[1]));
    EXPECT_EQ(std::get<1>(got[1]), "Success");
    EXPECT_TRUE(nlohmann::json::parse(std::get<2>(got[1])).contains("servers"));
    EXPECT_TRUE(manager.DirectoryReady());
}

TEST_F(NamesTest, ManagerCallbackThatThrowsIsAnsweredWithInitException) {
    auto info = std::make_shared<Hesk::SDKAppInfo>();
    info->GameId = "game";
    info->GameVersion = "1.2";
    std::vector<std::pair<bool, std::string>> got;
    Hesk::V3SDKManager::Manager().Init(
        info, [&](bool ok, const std::string& message, const std::string& data) {
            got.emplace_back(ok, message + "|" + data);
            // Throws only on success, so the failure call that answers it doesn't throw again.
            if (ok) throw std::runtime_error("host failed");
        });
    ASSERT_TRUE(RunUntil([&] { return got.size() == 2; }));
    // The | is put in by the callback above: the message is "Init Exception!" and the data is the
    // exception's text. DirectoryReady stays false although the reply itself was good.
    EXPECT_EQ(got[1], std::make_pair(false, std::string("Init Exception!|host failed")));
    EXPECT_FALSE(Hesk::V3SDKManager::Manager().DirectoryReady());
}

}  // namespace
}  // namespace sdktest
