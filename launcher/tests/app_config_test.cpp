// Application configuration: per-environment values, client id, the first scene's configuration
// component, settings overrides and the deep-link environment switch.
#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene_object.h>

#include "launcher/app_info.h"
#include "launcher/deep_link.h"
#include "launcher/develop_tools.h"
#include "launcher/errors.h"
#include "launcher/settings.h"
#include "launcher/wexa_config.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

// Checks that the provider, the settings, the configuration component and deep links agree on the
// environment and the values that depend on it. Tests put an environment code or a link in, then
// read the outcome through the static AppInfo facade or the component's fields. A provider must be
// installed before an environment can be chosen. Creating the component does this, but its start
// waits for an engine frame, so fields set between the two are what the start sees.
class AppConfigTest : public LauncherTest {
protected:
    // On return the component's creation step has run, but its start has not; tests that need the
    // start run one frame.
    engine::Handle<WexaD2Config> AddConfig() {
        return engine::SceneObject::Create("Config")->AddComponent<WexaD2Config>();
    }
};

struct EnvCase {
    std::int32_t ota;
    EnvironmentType type;
    const char* env;
    // Points at the settings member a case should read from, so expected values are taken from the
    // settings and not repeated here.
    EnvironmentSettings LauncherSettings::*column;
};

TEST_F(AppConfigTest, ProviderValuesFollowTheChosenEnvironment) {
    // Codes 1 and 2 pick beta and dev; 0, negative codes and codes from 3 up use the gold values.
    // Code 7 shows that an unknown code keeps its number as the type while its name and settings
    // are gold.
    const EnvCase cases[] = {
        {0, EnvironmentType::Gold, "gold", &LauncherSettings::gold},
        {1, EnvironmentType::Beta, "beta", &LauncherSettings::beta},
        {2, EnvironmentType::Dev, "dev", &LauncherSettings::dev},
        {3, EnvironmentType::Gold, "gold", &LauncherSettings::gold},
        {-4, EnvironmentType::Gold, "gold", &LauncherSettings::gold},
        {7, static_cast<EnvironmentType>(7), "gold", &LauncherSettings::gold},
    };
    AppInfos::CheckInstance();
    const LauncherSettings& settings = LauncherConfig::Current();
    for (const auto& c : cases) {
        // One provider serves all cases, and each sets its code anew, so nothing carries over from
        // the case before.
        AppInfo::appInfo->otaEnvType(c.ota);
        SCOPED_TRACE(c.ota);
        const EnvironmentSettings& column = settings.*c.column;
        EXPECT_EQ(AppInfo::EntranceType(), c.type);
        EXPECT_EQ(AppInfo::Env(), c.env);
        EXPECT_EQ(AppInfo::EntranceUrl(), column.entranceUrl);
        EXPECT_EQ(AppInfo::ClientKey(), column.clientKey);
        EXPECT_EQ(AppInfo::PaySarnUrl(), column.paySarnUrl);
        EXPECT_EQ(AppInfo::IsGoldEnv(), c.ota <= 0 || c.ota >= 3);
    }
    EXPECT_EQ(AppInfo::GameID(), "tovr");
    EXPECT_EQ(AppInfo::BundleID(), "com.quorvel.ashbloom.gplay");
    EXPECT_EQ(AppInfo::Version(), engine::Application::Version());
}

TEST_F(AppConfigTest, DefaultEndpointsHaveTheirDocumentedShape) {
    // Built directly and not read through LauncherConfig, so a settings asset or host override
    // cannot change what is checked.
    const LauncherSettings settings;
    for (const auto* env : {&settings.beta, &settings.dev, &settings.gold}) {
        EXPECT_TRUE(env->entranceUrl.ends_with("/entrance")) << env->entranceUrl;
        EXPECT_EQ(env->clientKey.size(), 10u);
        for (char c : env->clientKey) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)));
        // No slash means the value carries neither a scheme nor a path.
        EXPECT_EQ(env->paySarnUrl.find('/'), std::string::npos);
    }
    EXPECT_TRUE(settings.sarnUrl.starts_with("https://"));
    EXPECT_TRUE(settings.sarnUrl.ends_with(":10443/config"));
}

// Without a provider the plain getters fall back to empty text and gold, while reading or writing
// the chosen environment throws.
TEST_F(AppConfigTest, FacadeWithoutProvider) {
    EXPECT_EQ(AppInfo::GameID(), "");
    EXPECT_EQ(AppInfo::EntranceUrl(), "");
    EXPECT_EQ(AppInfo::EntranceType(), EnvironmentType::Gold);
    EXPECT_TRUE(AppInfo::IsGoldEnv());
    EXPECT_THROW(AppInfo::OtaEntranceType(), InvalidOperationError);
    EXPECT_THROW(AppInfo::OtaEntranceType(EnvironmentType::Dev), InvalidOperationError);
    // A deep link that switches the environment needs the provider too.
    EXPECT_THROW(DevelopTools::ProcessURLScheme("app://x?env=dev"), InvalidOperationError);
}

TEST_F(AppConfigTest, ClientIdByEnvironmentAndFastLogin) {
    engine::Application::SetVersion("1.2.3");
    AppInfos::CheckInstance();
    // The client id depends on the component's fast-login flag, so a provider alone is not enough.
    EXPECT_THROW(AppInfo::ClientID(), InvalidOperationError);  // no WexaD2Config yet

    auto config = AddConfig();
    EXPECT_EQ(AppInfo::ClientID(), "client_id=tovr:1.2.3");
    AppInfo::OtaEntranceType(EnvironmentType::Dev);
    // The dev environment reports 0.0.1 in place of the application version; the gold fast-login
    // flag below brings the real version back.
    EXPECT_EQ(AppInfo::ClientID(), "client_id=tovr:0.0.1");
    config->IsFastLoginGold = true;
    EXPECT_EQ(AppInfo::ClientID(), "client_id=tovr:1.2.3");
}

TEST_F(AppConfigTest, ConfigurationInstallsTheProviderAtCreation) {
    // Makes sure the provider seen below was installed by the component and was not there before.
    ASSERT_EQ(AppInfo::appInfo, nullptr);
    auto config = AddConfig();
    ASSERT_NE(AppInfo::appInfo, nullptr);
    EXPECT_EQ(WexaD2Config::I, config);
    auto first = AppInfo::appInfo;
    AddConfig();
    EXPECT_EQ(AppInfo::appInfo, first);  // an installed provider stays
}

TEST_F(AppConfigTest, GoldStartLeavesTheGateAloneAndHidesTheLoginPanel) {
    // A development start without fast login would take this address, so an empty gate below shows
    // the preference was left unused.
    engine::Preferences::SetString("ServerIP", "10.1.2.3:7000");
    auto config = AddConfig();
    // These flags start out opposite to the values expected below, so the checks prove that the
    // start step sets them.
    config->IsFastLoginGold = true;
    config->IsFastLoginDev = true;
    config->IsOpenFTE = false;
    // One frame is enough for the component's start step to run.
    engine::Engine::RunFrames(1);
    EXPECT_EQ(config->GateAddr, "");
    EXPECT_FALSE(config->mIsIpCustom);
    EXPECT_FALSE(config->IsShowLoginPanel);
    EXPECT_TRUE(config->IsOpenFTE);
    EXPECT_FALSE(config->IsFastLoginGold);
    EXPECT_FALSE(config->IsFastLoginDev);
}

TEST_F(AppConfigTest, DevelopmentStartChoosesTheGateAddress) {
    struct Case {
        const char* name;
        const char* editorGate;
        const char* preference;  // nullptr: none stored
        bool fastLoginBate;
        std::string expectedGate;
        bool expectedCustom;
    };
    // Read from the settings, so the expected address follows them; the dereference needs an
    // address for this server.
    const std::string selected = *WexaD2Config::AddressOf(WexaD2Config::ServerAddress::WsDev03);
    // The cases follow the order of the sources: the field beats the preference, the preference
    // beats the selected server, and fast login leaves the field empty although a preference is
    // stored.
    const Case cases[] = {
        {"from_editor", "1.1.1.1:1", "2.2.2.2:2", false, "1.1.1.1:1", true},
        {"from_preference", "", "2.2.2.2:2", false, "2.2.2.2:2", true},
        {"from_selected_server", "", nullptr, false, selected, false},
        {"fast_login_keeps_it", "", "2.2.2.2:2", true, "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Preferences outlast a case, so the key is removed first; otherwise the third case would
        // find the second one's address.
        engine::Preferences::DeleteKey("ServerIP");
        if (c.preference != nullptr) engine::Preferences::SetString("ServerIP", c.preference);
        // Drops the last case's provider so that CheckInstance installs a new one, which must
        // exist before the environment is set.
        AppInfo::appInfo.reset();
        AppInfos::CheckInstance();
        AppInfo::OtaEntranceType(EnvironmentType::Beta);
        auto config = AddConfig();
        // Set after creation but before the frame, so the start step finds these values.
        config->GateAddr = c.editorGate;
        config->UseSelectServer = WexaD2Config::ServerAddress::WsDev03;
        config->IsFastLoginBate = c.fastLoginBate;
        engine::Engine::RunFrames(1);
        EXPECT_EQ(config->GateAddr, c.expectedGate);
        EXPECT_EQ(config->mIsIpCustom, c.expectedCustom);
        EXPECT_TRUE(config->IsShowLoginPanel);
    }
    EXPECT_TRUE(selected.starts_with("ws://"));
}

TEST_F(AppConfigTest, SettingsComeFromTheBuiltInAssetOrTheHost) {
    // The asset has to be in place before the settings are read below. It names only some members,
    // to show that the others keep their defaults.
    WriteTextAsset("launcher_settings.json",
                   R"({"gameID":"g1","dev":{"entranceUrl":"https://127.0.0.1:1/dev/entrance"},)"
                   R"("gateAddresses":{"3":"ws://127.0.0.1:3"}})");
    const LauncherSettings& read = LauncherConfig::Current();
    EXPECT_EQ(read.gameID, "g1");
    EXPECT_EQ(read.dev.entranceUrl, "https://127.0.0.1:1/dev/entrance");
    EXPECT_EQ(read.dev.clientKey, LauncherSettings().dev.clientKey);  // untouched default
    // The JSON key "3" becomes the integer key 3, which is why a key such as "x" is refused
    // further down.
    EXPECT_EQ(read.gateAddresses.at(3), "ws://127.0.0.1:3");

    LauncherSettings host;
    host.gameID = "g2";
    // Settings given by the host win over the asset that is still there.
    LauncherConfig::Set(host);
    EXPECT_EQ(LauncherConfig::Current().gameID, "g2");

    // In turn: a root that is no object, text that breaks off, a number where a string belongs, a
    // string where an object belongs, and a gate key that is no number.
    for (const char* bad :
         {"[]", "{", R"({"gameID":5})", R"({"dev":"x"})", R"({"gateAddresses":{"x":"a"}})"}) {
        EXPECT_THROW(LauncherSettings::FromJson(bad), FormatError) << bad;
    }
}

TEST_F(AppConfigTest, MalformedSettingsAssetKeepsTheDefaults) {
    WriteTextAsset("launcher_settings.json", "{not json");
    // Capturing starts before the settings are read, since that read writes the message. Unlike
    // FromJson, it reports the bad text and does not throw.
    engine::LogCapture log;
    EXPECT_EQ(LauncherConfig::Current().gameID, "tovr");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "launcher_settings ignored"));
}

class DeepLinkEnvironmentTest : public AppConfigTest {
protected:
    void SetUp() override {
        AppConfigTest::SetUp();
        // Comes before a test dispatches its first link, so that links can reach the environment
        // switch.
        DevelopTools::InitEnv();
        AddConfig();  // installs the provider
    }
};

TEST_F(DeepLinkEnvironmentTest, LaunchUrlSwitchesTheEnvironment) {
    struct Case {
        const char* url;
        EnvironmentType expected;
        bool closeLog;
    };
    // With env given twice the last one counts, and a link without env leaves the gold set before
    // it.
    const Case cases[] = {
        {"tovr://open?env=dev", EnvironmentType::Dev, false},
        {"tovr://open?env=beta&log=none", EnvironmentType::Beta, true},
        {"tovr://open?env=gold", EnvironmentType::Gold, false},
        {"tovr://open?env=gold&env=dev", EnvironmentType::Dev, false},
        {"tovr://open?x=1", EnvironmentType::Gold, false},  // left as it was
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        // Puts the environment back to gold, so a switch made by the previous case cannot pass for
        // this one's.
        AppInfo::appInfo->otaEnvType(0);
        // Must be set before Init, which handles the launch URL as the first link.
        engine::Application::SetLaunchUrl(c.url);
        engine::LogCapture log;
        ProcessDeepLinkMgr::Init();
        // Pairs with the Init of this round, since the next case calls Init again.
        ProcessDeepLinkMgr::Shutdown();
        EXPECT_EQ(AppInfo::EntranceType(), c.expected);
        EXPECT_EQ(AppInfo::OtaCloseLogMode(), c.closeLog);
        EXPECT_TRUE(
            log.Contains(engine::LogLevel::Error, std::string("OnDeepLinkActivated: ") + c.url));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                                 std::string("ProcessStartupParams: urlData=") + c.url));
    }
}

TEST_F(DeepLinkEnvironmentTest, LaterLinksReachTheSwitchToo) {
    engine::Application::SetLaunchUrl("tovr://open?env=beta&log=none");
    ProcessDeepLinkMgr::Init();
    ASSERT_EQ(AppInfo::OtaEntranceType(), EnvironmentType::Beta);
    ASSERT_TRUE(AppInfo::OtaCloseLogMode());

    // Has neither env nor log: the environment stays beta, but the log mode goes back to false
    // because each link decides it anew.
    engine::Application::ActivateDeepLink("tovr://open?page=shop");
    EXPECT_EQ(AppInfo::OtaEntranceType(), EnvironmentType::Beta);
    EXPECT_FALSE(AppInfo::OtaCloseLogMode());
    engine::Application::ActivateDeepLink("tovr://open?env=dev");
    EXPECT_EQ(AppInfo::OtaEntranceType(), EnvironmentType::Dev);
}

TEST_F(DeepLinkEnvironmentTest, StartWithoutLinkLogsAndCallsNoSubscriber) {
    int calls = 0;
    // Subscribed before Init, so a broadcast during Init would be counted.
    ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Add([&](const std::string&) { ++calls; });
    engine::LogCapture log;
    ProcessDeepLinkMgr::Init();
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "OnDeepLinkActivated: "));
    // The two spaces are right: the empty URL stands between them.
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "OnDeepLinkActivated:  is not a valid deeplink URL"));
    EXPECT_FALSE(log.Contains("ProcessStartupParams"));
}

TEST_F(DeepLinkEnvironmentTest, SubscribersCanLeaveDuringADispatch) {
    std::vector<std::string> seen;
    // Captured by reference because the first subscriber is added before the second one's id is
    // known.
    int second = 0;
    ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Add([&](const std::string& url) {
        seen.push_back("a:" + url);
        ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Remove(second);
    });
    second = ProcessDeepLinkMgr::OnDeepLinkActivatedBroadcast.Add(
        [&](const std::string& url) { seen.push_back("b:" + url); });
    // No launch URL is set, so Init broadcasts nothing and the list starts with u1.
    ProcessDeepLinkMgr::Init();
    engine::Application::ActivateDeepLink("u1");
    engine::Application::ActivateDeepLink("u2");
    // The second subscriber still gets u1, although the first removed it during that dispatch;
    // from u2 on it is gone.
    EXPECT_EQ(seen, (std::vector<std::string>{"a:u1", "b:u1", "a:u2"}));
}

}  // namespace
}  // namespace Morv::test
