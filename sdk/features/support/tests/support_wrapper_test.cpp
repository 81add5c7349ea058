// Customer-support wrapper over the recording stand-in: tier tags, custom data, languages,
// greeting fallback, initialisation once, callbacks from another thread, unread-count parsing,
// and no key or token in the log.
#include <gtest/gtest.h>

#include <thread>

#include <engine/application.h>
#include <engine/log.h>
#include <engine/scene_object.h>
#include <engine/testing/engine_fixture.h>
#include <hesk/oskir_service.h>
#include <launcher/app_info.h>
#include <launcher/launch.h>
#include <launcher/launch_loading.h>
#include <launcher/launch_texts.h>
#include <launcher/testing/reset.h>
#include <support/support_sdk.h>
#include <nlohmann/json.hpp>

namespace {

using Hesk::OskirService;
using support::SupportSdk;

// Drives OskirService through its singleton and reads back what reached SupportSdk, which records
// each call by name with its arguments as text. The fixed app info supplies known values such as
// the client version, and the fixture puts launcher, engine, SDK and service into a known state
// before each test. The service and the SDK keep their state between calls, so they are reset on
// both sides of a test. Callbacks are fired from a joined thread, and teardown searches the
// captured log for the key and the token.
class FixedAppInfo : public Morv::AppInfo {
public:
    std::string gameID() const override { return "game"; }
    std::string version() const override { return "3.4.5"; }
    std::string bundleID() const override { return "com.zeph.game"; }
    std::string sarnUrl() const override { return {}; }
    std::string paySarnUrl() const override { return {}; }
    std::string entranceUrl() const override { return {}; }
    std::string env() const override { return "gold"; }
    std::string clientKey() const override { return "client-key"; }
    std::string clientId() const override { return "game"; }
    std::int32_t otaEnvType() const override { return 0; }
    void otaEnvType(std::int32_t) override {}
    Morv::EnvironmentType entranceType() const override { return Morv::EnvironmentType::Gold; }
};

// Both values are distinctive, so a substring search of the log cannot match them by accident.
// Tests pass them in as the real key and token.
constexpr const char* kAppKey = "support-app-key-91c2";
constexpr const char* kPushToken = "fcm-token-55e0";

class SupportWrapper : public ::testing::Test {
protected:
    // The service is reset last, when app info and system language are in place, so each test
    // starts from client version 3.4.5 and English.
    void SetUp() override {
        Morv::testing::ResetLauncherState();
        engine_ = std::make_unique<engine::testing::EngineFixture>();
        Morv::RegisterLauncherTypes();
        Morv::AppInfo::appInfo = std::make_shared<FixedAppInfo>();
        engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
        SupportSdk::Reset();
        OskirService::Instance().Reset();
    }
    void TearDown() override {
        // The search uses EXPECT, not ASSERT, because a fatal failure would leave TearDown here
        // and skip the resets below, carrying state into the next test.
        for (const auto& entry : log_.Entries()) {
            EXPECT_EQ(entry.message.find(kAppKey), std::string::npos) << entry.message;
            EXPECT_EQ(entry.message.find(kPushToken), std::string::npos) << entry.message;
        }
        OskirService::Instance().Reset();
        SupportSdk::Reset();
        // The engine goes after the service and the SDK have been reset, so both resets still run
        // with an engine present.
        engine_.reset();
        Morv::testing::ResetLauncherState();
    }
    // Gives almost every field its own value, so a swapped field shows up in the custom data. The
    // default total of 0 is the unpaid case.
    static OskirService::UserInfoArgs Args(float paytotal = 0) {
        OskirService::UserInfoArgs a;
        a.paytotal = paytotal;
        a.sdk_uuid = "udid-1";
        a.platformInfo_adid = "adid-1";
        a.bi_FTEStage = "3";
        a.bi_FTEStageParameter = "p";
        a.bi_GetBIFTEInfo = "i";
        a.bi_FTEEntranceReq = "req";
        a.bi_FTEEntranceAck = "ack";
        a.bi_GetBIMsgInfo = "m";
        a.login_playerid = "player-9";
        a.playername = "Ana";
        a.serverid = "s7";
        a.fireBaseToken = kPushToken;
        return a;
    }
    // Replaces the static text table, so a second call in the same test drops the texts of the
    // first. The JSON holds parallel arrays: the language at one index of keys owns the nested
    // table at the same index of values.
    static void WithTexts(const std::string& json) {
        engine::SceneObject::Create("Launch")->AddComponent<Morv::Launch>();
        Morv::Launch::LoadingLanDict =
            std::make_shared<Morv::LoadingLanTable>(Morv::ReadLoadingLanTable(json));
    }

    std::unique_ptr<engine::testing::EngineFixture> engine_;
    // A member of the fixture, so it outlives TearDown's body and its entries can still be read
    // there.
    engine::LogCapture log_;
};

TEST_F(SupportWrapper, PayTiersGiveTheTagText) {
    // Rows sit on and between tier limits: 100 already gives paid2 like 150, while 50 is still
    // paid1. From 10000 up to 50000 the tag stays paid6, and 0 gives unpaid with no numbered tag.
    struct Case {
        float paytotal;
        const char* tags;
    } cases[] = {
        {0, "server1,pay3,unpaid"},           {50, "server1,pay3,paid,paid1"},
        {100, "server1,pay3,paid,paid2"},     {150, "server1,pay3,paid,paid2"},
        {2999.5f, "server1,pay3,paid,paid4"}, {10000, "server1,pay3,paid,paid6"},
        {30000, "server1,pay3,paid,paid6"},   {50000, "server1,pay3,paid,paid6"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.paytotal);
        OskirService::Instance().InitSetUserInfo(Args(c.paytotal));
        EXPECT_EQ(SupportSdk::LastUserInfo().userTags, c.tags);
    }
    // A level outside the table gives no string at all, which is different from an empty tag.
    EXPECT_FALSE(OskirService::GetVipLevelTagString(-3).has_value());
}

TEST_F(SupportWrapper, UserDescriptionAndCustomDataInKeyOrder) {
    // 2999.5 is exact in a float, so the text "2999.5" in the custom data shows formatting alone,
    // without rounding noise.
    OskirService::Instance().InitSetUserInfo(Args(2999.5f));
    const auto user = SupportSdk::LastUserInfo();
    EXPECT_EQ(user.userId, "player-9");
    EXPECT_EQ(user.userName, "Ana");
    EXPECT_EQ(user.serverId, "s7");
    EXPECT_TRUE(user.syncCrm);
    // Compared as text, so the key order is part of the check. The tags are an array here, though
    // userTags joins the same four with commas. fteStage joins "3", "p" and "i" with colons, and
    // entrance joins "req" and "ack" with an underscore.
    EXPECT_EQ(user.customData,
              R"({"brenna-tags":["server1","pay3","paid","paid4"],"udid":"udid-1",)"
              R"("client-version":"3.4.5","pay-total":"2999.5","Advertising_ID":"adid-1",)"
              R"("fteStage":"3:p:i","entrance":"req_ack","msg":"m"})");
    const auto push = SupportSdk::CallsOf("SetPushTokenAndPlatform");
    // One InitSetUserInfo call must send the token exactly once.
    ASSERT_EQ(push.size(), 1u);
    EXPECT_EQ(push[0].args, (std::vector<std::string>{kPushToken, "Firebase"}));
    const auto language = SupportSdk::CallsOf("UpdateSDKLanguage");
    ASSERT_EQ(language.size(), 1u);
    EXPECT_EQ(language[0].args[0], "en");

    // An absent name and an empty name are different inputs: the absent one becomes "anonymous",
    // the empty one is passed on as it is.
    auto missing = Args();
    missing.playername.reset();
    OskirService::Instance().InitSetUserInfo(missing);
    EXPECT_EQ(SupportSdk::LastUserInfo().userName, "anonymous");
    auto empty = Args();
    empty.playername = "";
    OskirService::Instance().InitSetUserInfo(empty);
    EXPECT_EQ(SupportSdk::LastUserInfo().userName, "");
}

TEST_F(SupportWrapper, LanguagesMapToSupportCodes) {
    const std::pair<engine::SystemLanguage, const char*> cases[] = {
        {engine::SystemLanguage::Chinese, "zh-CN"},
        {engine::SystemLanguage::Dutch, "en"},  // "du" is not in the table
        {engine::SystemLanguage::Portuguese, "pt"},
    };
    for (const auto& [language, code] : cases) {
        engine::Application::SetSystemLanguage(language);
        OskirService::Instance().InitSetUserInfo(Args());
        // Recorded calls pile up over the loop, so only the last one belongs to this language.
        EXPECT_EQ(SupportSdk::CallsOf("UpdateSDKLanguage").back().args[0], code);
    }
    // The table's own keys, checked without a system language: "cn" and "zh" lead to different
    // Chinese codes, and a key without an entry falls back to "en".
    EXPECT_EQ(OskirService::GetLanguageStr("cn"), "zh-CN");
    EXPECT_EQ(OskirService::GetLanguageStr("du"), "en");
    EXPECT_EQ(OskirService::GetLanguageStr("zh"), "zh-TW");
}

TEST_F(SupportWrapper, ViewsUseTheLaunchTextsAndFallBackForTheGreeting) {
    // The table holds the title but no greeting, so the first conversation below has to use the
    // fallback text.
    WithTexts(R"({"keys":["en"],"values":[{"keys":["PLAYER_customer_service"],)"
              R"("values":["Customer service"]}]})");
    OskirService::Instance().SetMessageCount(4);
    OskirService::Instance().ShowFAQs(Args(), "faq-7");
    // Opening the FAQs also clears the unread count, which was set to 4 just before.
    EXPECT_EQ(OskirService::Instance().UnReadMessageCount(), 0);
    const auto op = SupportSdk::CallsOf("ShowOperation");
    ASSERT_EQ(op.size(), 1u);
    EXPECT_EQ(op[0].args, (std::vector<std::string>{"Customer service!", "faq-7"}));

    OskirService::Instance().ShowConversation();
    auto conv = SupportSdk::CallsOf("ShowConversation");
    ASSERT_EQ(conv.size(), 1u);
    EXPECT_EQ(conv[0].args[0], "HumanSupport");
    // The exclamation mark is appended to the fallback as well, not only to texts found in the
    // table.
    EXPECT_EQ(conv[0].args[1], OskirService::defStr + "!");

    WithTexts(R"({"keys":["en"],"values":[{"keys":["Oskir_Greeting_Text01"],)"
              R"("values":["Hello there"]}]})");
    OskirService::Instance().ShowConversation();
    // Read the calls again, because conv is a copy taken before the second conversation was shown.
    conv = SupportSdk::CallsOf("ShowConversation");
    EXPECT_EQ(conv.back().args[1], "Hello there!");
}

TEST_F(SupportWrapper, InitialiseOnceAndUpdateRoleInfoOnlyAfterIt) {
    auto& service = OskirService::Instance();
    // Before initialisation a role update must leave the SDK untouched.
    service.UpdateRoleInfo("app", "Ana", "player-9", "s7", "fr", kPushToken, Args());
    EXPECT_TRUE(SupportSdk::CallsOf("UpdateUserInfo").empty());

    service.Initialize(kAppKey, "help.example", "app-1");
    const auto init = SupportSdk::CallsOf("Init");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].args, (std::vector<std::string>{kAppKey, "help.example", "app-1"}));
    // Calling Init is not enough: the flag changes only when the SDK reports back.
    EXPECT_FALSE(service.IsOskirInited());
    // The support SDK reports from its own thread.
    std::thread([] { SupportSdk::FireInitialized(); }).join();
    // The join above guarantees that the callback has finished before the flag is read.
    EXPECT_TRUE(service.IsOskirInited());
    // A repeated call after success adds no second Init, so the recorded count stays at 1.
    service.Initialize(kAppKey, "help.example", "app-1");
    EXPECT_EQ(SupportSdk::CallsOf("Init").size(), 1u);

    service.UpdateRoleInfo("app", "Ana", "player-9", "s7", "fr", kPushToken, Args());
    const auto users = SupportSdk::CallsOf("UpdateUserInfo");
    ASSERT_EQ(users.size(), 2u);  // the role, then the description
    EXPECT_EQ(users[0].args, (std::vector<std::string>{"player-9", "Ana", "s7", "", "", "true",
                                                       kPushToken, "Firebase"}));
    // The first language sent is the "fr" argument, not the English system language that the
    // fixture set.
    EXPECT_EQ(SupportSdk::CallsOf("UpdateSDKLanguage")[0].args[0], "fr");
    EXPECT_EQ(service.UserId(), "player-9");
    EXPECT_EQ(service.ServerId(), "s7");
    ASSERT_EQ(SupportSdk::CallsOf("StartUnreadMessageFetch").size(), 1u);
    std::thread([] { SupportSdk::FireUnreadCount(5); }).join();
    EXPECT_EQ(service.UnReadMessageCount(), 5);
    // The count is logged at Error level, and the check matches level and text together.
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "SetUnreadMessageFetchUid count = 5"));
}

TEST_F(SupportWrapper, InitCallBackMarksInitialisedAndStartsPolling) {
    auto& service = OskirService::Instance();
    // Runs without Initialize before it: the callback alone sets the flag, sends the user
    // description and starts one fetch. A total of 150 gives the paid2 tag.
    service.InitCallBack(Args(150));
    EXPECT_TRUE(service.IsOskirInited());
    EXPECT_TRUE(log_.Contains("Init Oskir success"));
    EXPECT_EQ(SupportSdk::LastUserInfo().userTags, "server1,pay3,paid,paid2");
    EXPECT_EQ(SupportSdk::CallsOf("StartUnreadMessageFetch").size(), 1u);
}

TEST_F(SupportWrapper, ParseUnReadMessageCases) {
    auto& service = OskirService::Instance();
    // Starting from 7 tells a reset from a count left alone. With the flag true, missing or null
    // data resets to 0; text that does not parse, a count of the wrong type or an array at the
    // root keeps 7.
    struct Case {
        const char* text;
        int before;
        int after;
    } cases[] = {
        {R"({"flag":true,"data":{"cs_message_count":3}})", 0, 3},
        {R"({"flag":true})", 7, 0},
        {R"({"flag":true,"data":null})", 7, 0},
        {"not json", 7, 7},
        {R"({"data":{"cs_message_count":"many"}})", 7, 7},
        {"[1,2]", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        service.SetMessageCount(c.before);
        service.ParseUnReadMessage(c.text);
        EXPECT_EQ(service.UnReadMessageCount(), c.after);
    }
    // The last row left the count at 7, so there is something to clear.
    service.ClearUnReadMessageCount();
    EXPECT_EQ(service.UnReadMessageCount(), 0);
}

}  // namespace
