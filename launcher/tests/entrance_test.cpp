// Entrance client against the development server over loopback HTTPS: the query, flattening,
// failures that count as no reply, the time-out, the reader's limits and the environment switch.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include <devserver/test_server.h>
#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>
#include <web/web_request.h>

#include "engine/wall_clock.h"
#include "launcher/app_info.h"
#include "launcher/deep_link.h"
#include "launcher/develop_tools.h"
#include "launcher/entrance.h"
#include "launcher/errors.h"
#include "launcher/java_standins.h"
#include "launcher/settings.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

class EntranceTest : public LauncherTest {
protected:
    static void SetUpTestSuite() { server_ = new devserver::TestServer(); }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override {
        LauncherTest::SetUp();
        // The server's certificate is vouched for by its own authority, so requests to it fail
        // unless this CA file is registered first.
        web::Settings::SetExtraCaFile(server_->CaFile());
        java_ = standins::InstallLauncherJavaClasses();
        UseEntrance("/gold/entrance");
        AppInfos::CheckInstance();
    }
    void TearDown() override {
        standins::UninstallLauncherJavaClasses();
        LauncherTest::TearDown();
    }

    // Points the gold environment (and the others under their own paths) at the server.
    void UseEntrance(const std::string& goldPath) {
        LauncherSettings settings;
        settings.gold.entranceUrl = server_->HttpsUrl(goldPath);
        settings.beta.entranceUrl = server_->HttpsUrl("/beta/entrance");
        settings.dev.entranceUrl = server_->HttpsUrl("/dev/entrance");
        LauncherConfig::Set(settings);
    }

    // Runs one EntranceReq to its end on the frame loop; returns its error, if any.
    std::exception_ptr Request() {
        bool done = false;
        std::exception_ptr error;
        engine::StartTask(Capture(&done, &error));
        EXPECT_TRUE(RunUntilRealtime([&] { return done; })) << "the entrance request did not end";
        return error;
    }
    static engine::Task<void> Capture(bool* done, std::exception_ptr* error) {
        // Every exception is stored, so done is set on each path and the frame loop stops waiting.
        // It is set last, when the error is already in place.
        try {
            co_await Entrance::EntranceReq();
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    }

    static devserver::TestServer* server_;
    std::shared_ptr<standins::LauncherJavaState> java_;
};

devserver::TestServer* EntranceTest::server_ = nullptr;

TEST_F(EntranceTest, QueryCarriesTheIdentityValuesInOrder) {
    struct Case {
        const char* name;
        // In POSIX notation the sign is reversed: JST-9 lies nine hours ahead of UTC, which is why
        // its offsetSeconds is positive.
        const char* tz;
        std::int64_t offsetSeconds;
        const char* buildCode;  // nullptr: no built-in asset
        std::optional<std::int32_t> pid;
        // Expected for both account_channel and pkgid. A pid of 0 is sent as 2080001, and an
        // absent pid leaves both values empty.
        std::string channel;
        // The build code from the text asset, or 1000001 when there is no asset.
        std::string review;
    };
    const Case cases[] = {
        {"utc_with_asset", "UTC0", 0, "1000123", 2080051, "2080051", "1000123"},
        {"east_no_asset", "JST-9", 9 * 3600, nullptr, 0, "2080001", "1000001"},
        {"no_pid", "UTC0", 0, "7", std::nullopt, "", "7"},
    };
    const char* savedTz = std::getenv("TZ");
    // Copied because a later setenv may invalidate the pointer getenv returned. Afterwards savedTz
    // is only tested for null.
    std::string saved = savedTz ? savedTz : "";
    engine::Application::SetVersion("1.2.3");
    const std::int64_t unixSeconds = 1709251200;
    engine::WallClock::SetSource(
        [] { return engine::WallClock::TimePoint(std::chrono::seconds(1709251200)); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setenv("TZ", c.tz, 1);
        // Makes the C library take up the changed TZ.
        tzset();
        // Values such as the package id are kept once known, so without the reset a row would send
        // those of the row before.
        Entrance::ResetState();
        java_->Update([&](auto& config) { config.pid = c.pid; });
        // Removes the asset an earlier row wrote; otherwise east_no_asset would still find build
        // code 1000123.
        std::filesystem::remove_all(engine_->PackagedDir() / "resources");
        if (c.buildCode) WriteTextAsset("build_code.txt", c.buildCode);
        server_->ClearRequestLog();

        Request();
        // The time sent is local time in ticks of 100 ns, 10000000 to the second. For JST-9,
        // 1709251200 + 32400 gives 1709283600 seconds, which is scaled and then moved to the tick
        // epoch.
        const std::int64_t ticks =
            (unixSeconds + c.offsetSeconds) * 10000000 + engine::WallClock::kUnixEpochTicks;
        const std::string query =
            "client_id=tovr:1.2.3.0&bundle_id=com.quorvel.ashbloom.gplay"
            "&account_channel=" +
            c.channel + "&review_version=" + c.review + "&Platform=android&pkgid=" + c.channel +
            "&api=2&time=" + std::to_string(ticks);
        EXPECT_EQ(Entrance::EntranceURL, server_->HttpsUrl("/gold/entrance") + "?" + query);
        auto requests = server_->RequestsTo("/gold/entrance");
        ASSERT_EQ(requests.size(), 1u);
        // Checked on the server's side as well, so the query must arrive unchanged, with
        // characters such as the colon not re-encoded.
        EXPECT_EQ(requests[0].at("target"), "/gold/entrance?" + query);
        EXPECT_EQ(requests[0].at("method"), "GET");
        EXPECT_FALSE(Entrance::NeedDoEntranceReq);
    }
    // Puts back the saved zone. If TZ was not set before, it is removed again, since an empty TZ
    // is not the same as none.
    setenv("TZ", saved.c_str(), 1);
    if (!savedTz) unsetenv("TZ");
    tzset();
}

TEST_F(EntranceTest, ReplyIsStoredAndAnnounced) {
    // Keeps the pointers themselves, so the test can tell a refilled dictionary from a new one.
    std::vector<std::shared_ptr<EntranceInfo>> announced;
    Entrance::OnEntrance.Add(
        [&](const std::shared_ptr<EntranceInfo>& info) { announced.push_back(info); });
    EXPECT_EQ(Entrance::GetEntranceInfo("cdn_url"), std::nullopt);
    ASSERT_FALSE(Request());
    EXPECT_FALSE(Entrance::NeedDoEntranceReq);
    EXPECT_EQ(Entrance::GetEntranceInfo("cdn_url"), server_->HttpsUrl("/cdn/"));
    EXPECT_EQ(Entrance::GetEntranceInfo("flag_debug"), "1.0.3");
    EXPECT_EQ(Entrance::GetEntranceInfo("review_state"), "0");
    EXPECT_EQ(Entrance::GetEntranceInfo("server_region"), "local");
    EXPECT_EQ(Entrance::GetEntranceInfo("missing"), std::nullopt);
    EXPECT_EQ(Entrance::ClientIP(), "127.0.0.1");
    EXPECT_EQ(Entrance::GatewayAddress(), "127.0.0.1:9000");

    // A second reply clears and refills the same dictionary.
    Entrance::SetEntranceInfo("extra", "1");
    UseEntrance("/scenario/object/entrance");
    ASSERT_FALSE(Request());
    ASSERT_EQ(announced.size(), 2u);
    // Pointer equality: whoever holds the dictionary from the first announcement sees the second
    // reply's values through it.
    EXPECT_EQ(announced[0], announced[1]);
    EXPECT_EQ(announced[0]->At("cdn_url"), "https://cdn.example/res/");
    EXPECT_EQ(Entrance::GetEntranceInfo("extra"), std::nullopt);
    // This is 2^53 + 1, which a double would round to 9007199254740992, so the integer must not
    // pass through floating point.
    EXPECT_EQ(Entrance::GetEntranceInfo("big"), "9007199254740993");
    EXPECT_EQ(Entrance::GetEntranceInfo("ratio"), "1.5");
    EXPECT_EQ(Entrance::GetEntranceInfo("on"), "True");
    EXPECT_EQ(Entrance::GetEntranceInfo("text"), "caf\xC3\xA9");
}

TEST_F(EntranceTest, NestedReplyIsFlattenedOneLevel) {
    UseEntrance("/scenario/nested/entrance");
    ASSERT_FALSE(Request());
    auto info = Entrance::EntranceInfoDict();
    ASSERT_NE(info, nullptr);
    // Copied into a list so that the order of the entries is compared too. Members one level down
    // get joined keys, and anything deeper stays as JSON text under such a key.
    std::vector<std::pair<std::string, std::string>> entries(info->begin(), info->end());
    EXPECT_EQ(entries, (std::vector<std::pair<std::string, std::string>>{{"cdn_url", "x"},
                                                                         {"a_b", "1"},
                                                                         {"a_c", "d"},
                                                                         {"a_deep", R"({"k":1})"},
                                                                         {"a_list", R"([1,"two"])"},
                                                                         {"arr", "[1,2]"}}));
}

TEST_F(EntranceTest, RepliesThatAreNoObjectFailTheRequest) {
    for (const char* path : {"/scenario/array/entrance", "/scenario/text/entrance"}) {
        SCOPED_TRACE(path);
        // Puts an entry in the dictionary, so finding it empty later proves that the failed reply
        // cleared it.
        Entrance::SetEntranceInfo("old", "1");
        UseEntrance(path);
        engine::LogCapture log;
        std::exception_ptr error = Request();
        ASSERT_TRUE(error);
        // A reply that arrives but is no object ends in an exception, empties the dictionary and
        // counts as answered, so no new request is asked for. A missing reply does the opposite on
        // all three points.
        EXPECT_THROW(std::rethrow_exception(error), CancelledError);
        EXPECT_TRUE(Entrance::EntranceInfoDict()->empty());
        EXPECT_FALSE(Entrance::NeedDoEntranceReq);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "EntranceReq result="));
    }
}

TEST_F(EntranceTest, FailuresWithoutReplyLeaveTheDictionaryAndAllowAnotherTry) {
    ASSERT_FALSE(Request());
    // A copy of the contents and not of the pointer, because the shared dictionary would change
    // along with any later reply.
    const auto before = *Entrance::EntranceInfoDict();
    // Covers an empty body, an error status and two TLS failures. The last URL swaps "http" for
    // "https" but keeps the port, so the handshake meets a server that speaks plain HTTP.
    const std::string cases[] = {
        server_->HttpsUrl("/scenario/empty/entrance"),
        server_->HttpsUrl("/scenario/notfound/entrance"),
        server_->MismatchHttpsUrl("/gold/entrance"),          // certificate names another host
        server_->HttpUrl("/nowhere").replace(0, 4, "https"),  // TLS to a plain HTTP port
    };
    for (const auto& url : cases) {
        SCOPED_TRACE(url);
        LauncherSettings settings;
        settings.gold.entranceUrl = url;
        LauncherConfig::Set(settings);
        engine::LogCapture log;
        ASSERT_FALSE(Request());
        // The successful request at the start left this false, so each failure must leave it true
        // for a retry to happen.
        EXPECT_TRUE(Entrance::NeedDoEntranceReq);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "WebReq Error:"));
        EXPECT_EQ(*Entrance::EntranceInfoDict(), before);
    }
}

TEST_F(EntranceTest, ReplySlowerThanTheTimeOutCountsAsNoReply) {
    UseEntrance("/scenario/slow/entrance");
    engine::LogCapture log;
    // A steady clock, so adjustments of the system time cannot distort the measured duration.
    auto started = std::chrono::steady_clock::now();
    ASSERT_FALSE(Request());
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_TRUE(Entrance::NeedDoEntranceReq);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "WebReq Error:"));
    EXPECT_LT(took, std::chrono::milliseconds(5900));  // ended by the 5 s limit, not the reply
    EXPECT_EQ(Entrance::GetEntranceInfo("cdn_url"), std::nullopt);
}

TEST_F(EntranceTest, ReaderLimitsFailTheRequest) {
    UseEntrance("/scenario/size/100000/entrance");
    ASSERT_FALSE(Request());
    // The frame {"pad":""} takes 10 of the 100000 characters, which leaves 99990 for the value. A
    // reply exactly at the limit is still accepted.
    EXPECT_EQ(Entrance::GetEntranceInfo("pad").value_or("").size(), 100000u - 10u);

    for (const char* path :
         {"/scenario/size/100001/entrance", "/scenario/values/100001/entrance"}) {
        SCOPED_TRACE(path);
        UseEntrance(path);
        std::exception_ptr error = Request();
        ASSERT_TRUE(error);
        EXPECT_THROW(std::rethrow_exception(error), OverflowError);
        // The accepted reply above had filled the dictionary, so the first oversized one must have
        // cleared it. Breaking a limit is treated like a reply that is no object: an exception and
        // no further request.
        EXPECT_TRUE(Entrance::EntranceInfoDict()->empty());
        EXPECT_FALSE(Entrance::NeedDoEntranceReq);
    }
}

TEST_F(EntranceTest, ServerThatFailsTwiceAnswersTheThirdTry) {
    UseEntrance("/scenario/flaky/2/third-try/entrance");
    int tries = 0;
    // The bound of 3 ends the loop even if no try succeeds. The first two tries leave the flag
    // true, and the third clears it, so tries stops at 3.
    while (Entrance::NeedDoEntranceReq && tries < 3) {
        ++tries;
        ASSERT_FALSE(Request());
    }
    EXPECT_EQ(tries, 3);
    EXPECT_FALSE(Entrance::NeedDoEntranceReq);
    EXPECT_EQ(Entrance::GetEntranceInfo("env"), "gold");
}

TEST_F(EntranceTest, DeepLinkWithEnvDevSwitchesTheEntrance) {
    DevelopTools::InitEnv();
    // The launch URL has to be in place before Init, which handles the link; the request made
    // afterwards then goes to the dev path.
    engine::Application::SetLaunchUrl("tovr://launch?env=dev");
    ProcessDeepLinkMgr::Init();
    // The server is shared by the suite, so earlier requests must be cleared before the counts
    // below mean anything.
    server_->ClearRequestLog();
    ASSERT_FALSE(Request());
    EXPECT_EQ(server_->RequestsTo("/dev/entrance").size(), 1u);
    EXPECT_TRUE(server_->RequestsTo("/gold/entrance").empty());
    EXPECT_EQ(Entrance::GetEntranceInfo("env"), "dev");
}

TEST_F(EntranceTest, LoggedReplyHidesSecretsButTheDictionaryKeepsThem) {
    UseEntrance("/scenario/secrets/entrance");
    engine::LogCapture log;
    ASSERT_FALSE(Request());
    // The reply is logged at error level even when the request succeeds.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, R"("access_token":"***")"));
    // Searches for the values themselves, so a secret that reached the log under any member name
    // would be found.
    for (const char* secret : {"tok-123", "k-456", "s-789", "p-1"})
        EXPECT_FALSE(log.Contains(secret)) << secret;
    for (const char* key : {"Bt7q2Lm9Xa", "Dv4k8Rn1Wc", "Gd2p6Js3Ye"})
        EXPECT_FALSE(log.Contains(key));
    // Masking applies to the logged text only; callers still get the real values, including those
    // of nested members.
    EXPECT_EQ(Entrance::GetEntranceInfo("access_token"), "tok-123");
    EXPECT_EQ(Entrance::GetEntranceInfo("auth_client_secret"), "s-789");
}

TEST_F(EntranceTest, PackageIdFromThePublisherSdk) {
    // Without the Java classes there is no package id: the text is empty, the number is 0, and the
    // query part keeps its name with nothing after it.
    standins::UninstallLauncherJavaClasses();
    EXPECT_EQ(Entrance::GetPid(), "");
    EXPECT_EQ(Entrance::GetPidValue(), 0);
    EXPECT_EQ(Entrance::Pid(), "pkgid=");
    java_ = standins::InstallLauncherJavaClasses();
    java_->Update([](auto& config) { config.pid = 0; });
    EXPECT_EQ(Entrance::GetPid(), "2080001");  // asked again, now answered
    // A changed answer from the SDK no longer matters, because only an unknown id is asked for
    // again.
    java_->Update([](auto& config) { config.pid = 5; });
    EXPECT_EQ(Entrance::GetPid(), "2080001");  // kept once known
    EXPECT_EQ(Entrance::GetPidValue(), 2080001);
    EXPECT_EQ(Entrance::GetChannel(), "2080001");
}

TEST_F(EntranceTest, IdentityValuesWithoutAReply) {
    engine::Application::SetVersion("1.2.3");
    // A three-part version is sent with a fourth part of 0.
    EXPECT_EQ(Entrance::ClientID(), "client_id=tovr:1.2.3.0");
    EXPECT_EQ(Entrance::GetResBuildCode(), "0");
    EXPECT_EQ(Entrance::GetPlatform(), "android");
    EXPECT_EQ(Entrance::GetApiVer(), "2");
    EXPECT_EQ(Entrance::GatewayAddress(), std::nullopt);
    // The address from AppInfo applies until a preference is stored, which then takes its place.
    EXPECT_EQ(Entrance::EntranceSarnUrl(), AppInfo::EntranceUrl());
    engine::Preferences::SetString("Entrance_EntranceSarnURL", "https://other/entrance");
    EXPECT_EQ(Entrance::EntranceSarnUrl(), "https://other/entrance");
    std::string ip = Entrance::ClientIP();
    EXPECT_TRUE(ip == "0.0.0.0" || ip.starts_with("172.") || ip.starts_with("192.")) << ip;
}

}  // namespace
}  // namespace Morv::test
