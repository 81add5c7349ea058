// Every check for a missing value across the account side, as one table: each answers at once
// with its code and message, logs what it says, and sends nothing to the backend.
#include <engine/preferences.h>
#include <hesk/accounts/account_settings.h>
#include <hesk/accounts/sdk_gateway.h>
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

class MissingParameters : public AccountsTest {
protected:
    // Folds an answer into one string, so that a row can state code and message together, such as
    // "2|missing paramter : udid". Anything but exactly one call gives "calls=0" or "calls=2"
    // instead, which matches no row; that is how a late or double answer fails.
    static std::string Text(const AuthAnswer& a) {
        return a.calls == 1 ? std::to_string(static_cast<int>(a.code)) + "|" + a.message
                            : "calls=" + std::to_string(a.calls);
    }
    static std::string Text(const FlagAnswer& a) {
        return a.calls == 1 ? std::string(a.success ? "true" : "false") + "|" + a.message
                            : "calls=" + std::to_string(a.calls);
    }
    // InitV3 of Anonymous with a record whose one value the row takes away.
    std::string InitAnonymous(const std::function<void(Hesk::SDKAuthInitparameter&)>& change) {
        auto param = std::make_shared<Hesk::SDKAuthInitparameter>();
        param->Platform = Platform::Anonymous;
        param->Account = kAccount;
        param->Password = kPassword;
        param->Udid = kUdid;
        // Runs after the record has been filled, so the record lacks just the value under test and
        // the checks for its other values pass.
        change(*param);
        AuthAnswer answer;
        Hesk::SDKAuth::InitV3(param, Record(answer));
        return Text(answer);
    }
};

TEST_F(MissingParameters, AnswerAtOnceAndSendNothing) {
    StartSdk();
    // Rows swap the manager's pointer for null or for an altered copy; the loop below puts this
    // one back before each row.
    const auto app = Hesk::V3SDKManager::Manager().appInfo;
    // Cleared after StartSdk and not again, so the check at the end covers all the rows together.
    server_.ClearRequestLog();

    struct Row {
        const char* name;
        std::function<std::string()> run;
        const char* answer;
        const char* logged;  // "" when the row logs nothing particular
    };
    // Calls the InitV3 overload that takes single values, which names the missing one in its
    // message. An absent value and an empty string count alike as missing.
    const auto missing = [](Hesk::Login::Platform platform, Hesk::OptionalText user,
                            Hesk::OptionalText password, Hesk::OptionalText udid) {
        AuthAnswer answer;
        Hesk::SDKAuth::InitV3(platform, Record(answer), std::nullopt, std::nullopt, std::nullopt,
                              user, password, udid);
        return Text(answer);
    };
    // The order of checks shows in the answers: with everything absent the first row names udid,
    // and the Facebook row gets the same answer though no Facebook proxy is registered. Rows
    // through InitAnonymous reach the anonymous proxy's own checks instead. There the answer is
    // "1|AUTH_MISSING_PARAMTERS" throughout, and the log alone tells which value was missing.
    const std::vector<Row> rows = {
        {"init without udid, user or password",
         [&] { return missing(Platform::Anonymous, {}, {}, {}); }, "2|missing paramter : udid", ""},
        {"init with an empty udid",
         [&] { return missing(Platform::Facebook, {}, {}, std::string()); },
         "2|missing paramter : udid", ""},
        {"anonymous init without user",
         [&] { return missing(Platform::Anonymous, {}, std::string("pw"), std::string("u")); },
         "2|missing paramter : user", ""},
        {"anonymous init with an empty password",
         [&] {
             return missing(Platform::Anonymous, std::string("a"), std::string(), std::string("u"));
         },
         "2|missing paramter : password", ""},
        {"anonymous proxy without an init record",
         [&] {
             AuthAnswer answer;
             Hesk::SDKLogin::Init(Platform::Anonymous, [&](ResultCode code, const std::string& msg,
                                                           const Hesk::LoginData&) {
                 ++answer.calls;
                 // Cast so that Text can be used: the number in this row's answer is a ResultCode,
                 // not a Code.
                 answer.code = static_cast<Code>(code);
                 answer.message = msg;
             });
             return Text(answer);
         },
         "2|AUTH_MISSING_PARAMTERS", "匿名登录: 账号登录参数没有配置"},
        {"anonymous account empty",
         [&] { return InitAnonymous([](auto& p) { p.Account = std::string(); }); },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: 账号不能为空"},
        {"anonymous password empty (later checks not made)",
         [&] {
             // Two things are missing at once. The password check has to end the init: if the
             // GameId check answered as well, the text would be "calls=2".
             Hesk::V3SDKManager::Manager().appInfo = nullptr;
             return InitAnonymous([](auto& p) { p.Password = std::nullopt; });
         },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: 密码不能为空"},
        {"no application description",
         [&] {
             Hesk::V3SDKManager::Manager().appInfo = nullptr;
             return InitAnonymous([](auto&) {});
         },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: GameId 不能为空, 请先初始化 V3SDKManager"},
        {"no game version",
         [&] {
             // Altered as a copy, since app is shared with the other rows and the loop restores
             // the pointer, not the contents.
             auto info = std::make_shared<Hesk::SDKAppInfo>(*app);
             info->GameVersion.clear();
             Hesk::V3SDKManager::Manager().appInfo = info;
             return InitAnonymous([](auto&) {});
         },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: GameVersion 不能为空, 请先初始化 V3SDKManager"},
        {"no client key",
         [&] {
             auto info = std::make_shared<Hesk::SDKAppInfo>(*app);
             info->ClientKey.clear();
             Hesk::V3SDKManager::Manager().appInfo = info;
             return InitAnonymous([](auto&) {});
         },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: ClientKey 不能为空"},
        {"anonymous record without udid",
         [&] { return InitAnonymous([](auto& p) { p.Udid = std::string(); }); },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: Udid 不能为空"},
        {"anonymous login after a failed init",
         [&] {
             // The answer of this init is dropped. What counts is that it leaves nothing behind,
             // so the login reports a missing init and not the missing udid.
             InitAnonymous([](auto& p) { p.Udid = std::nullopt; });
             AuthAnswer answer;
             Hesk::SDKAuth::LoginV3(Platform::Anonymous, Record(answer));
             return Text(answer);
         },
         "1|AUTH_MISSING_PARAMTERS", "匿名登录: 没有初始化"},
        {"authorisation of a platform that was never initialised",
         [&] {
             // The proxy is registered, so the lookup is not what fails: the udid comes with an
             // init, and there was none for Apple.
             FakeProxy apple(Platform::Apple);
             AuthAnswer answer;
             Hesk::SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Apple,
                                                                    Record(answer));
             return Text(answer);
         },
         "2|missing paramter : udid", ""},
        {"anonymous authorisation without token and without the fallback password",
         [&] {
             // Bootstrap has registered an anonymous proxy, and a second one for the platform
             // would throw, so it is taken out before the scripted one goes in.
             Hesk::testing::ResetAccountsState();
             FakeProxy anonymous(Platform::Anonymous);
             anonymous.token = std::nullopt;
             AuthAnswer init, answer;
             // The init gets a password, yet the answer still names it as missing: authorisation
             // takes the proxy's token or the fallback password, not the one given to init.
             Hesk::SDKAuth::InitV3(Platform::Anonymous, Record(init), {}, {}, {}, std::string("a"),
                                   std::string("p"), std::string(kUdid));
             Hesk::SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous,
                                                                    Record(answer));
             return Text(answer);
         },
         "2|missing paramter : password", ""},
        {"account list before any authorisation",
         [&] {
             AuthAnswer answer;
             Hesk::SDKAuth::AccountFind(Record(answer));
             return Text(answer);
         },
         "2|Missing AccountId!", ""},
        {"character with an empty id",
         [&] {
             AuthAnswer answer;
             Hesk::SDKAuth::SetCharacterInfo(std::make_shared<Hesk::SDKCharacterInfo>(),
                                             Record(answer));
             return Text(answer);
         },
         "7|Hesk SDK Error: SetCharacterInfo character is empty!", ""},
        {"character before the account token",
         [&] {
             // With an id the first check passes, and the row gets as far as the account token,
             // which is gone after the loop's Logout.
             auto info = std::make_shared<Hesk::SDKCharacterInfo>();
             info->CharacterId = "c-1";
             AuthAnswer answer;
             Hesk::SDKAuth::SetCharacterInfo(info, Record(answer));
             return Text(answer);
         },
         "7|error : Authorization V3SDKManager.Manager.AccountToken is null!", ""},
        {"character list without id or name",
         [&] {
             FlagAnswer answer;
             Hesk::SDKGateway::CharacterList("", Record(answer), std::string());
             return Text(answer);
         },
         "false|AccountID 和 AccountName 不能同时为空,必须有一个参数", ""},
        {"bind authorisation without udid",
         [&] {
             FlagAnswer answer;
             Hesk::SDKAuthImplement::SharedManager().BindAuthorize(
                 "game:1.2", "user", "token", "", Platform::Facebook, Record(answer));
             // Adds the data, because here it must be present but empty: the row ends in "|",
             // while absent data would put the placeholder after it.
             return Text(answer) + "|" + answer.data.value_or("<none>");
         },
         "false|param error|", ""},
        {"bind authorisation without client key",
         [&] {
             auto info = std::make_shared<Hesk::SDKAppInfo>(*app);
             info->ClientKey.clear();
             Hesk::V3SDKManager::Manager().appInfo = info;
             FlagAnswer answer;
             Hesk::SDKAuthImplement::SharedManager().BindAuthorize(
                 "game:1.2", "user", "token", kUdid, Platform::Facebook, Record(answer));
             return Text(answer);
         },
         "false|param error", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Rows change process-wide state, so each one starts anew. The log is cleared last, after
        // Bootstrap and Logout, so that a message from the setup cannot satisfy a row's log check.
        Hesk::testing::ResetAccountsState();
        Bootstrap();
        Hesk::V3SDKManager::Manager().Logout();
        Hesk::V3SDKManager::Manager().appInfo = app;
        log_.Clear();
        EXPECT_EQ(row.run(), row.answer);
        if (*row.logged) {
            EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, row.logged));
        }
    }
    // A request started by a row could still be on its way, so the log is read after this.
    Settle();
    for (const auto& request : server_.RequestLog()) {
        ADD_FAILURE() << "sent " << request.value("path", "");
    }
}

TEST_F(MissingParameters, TheFallbackPasswordIsSentWhenSetAndNoTokenIsHeld) {
    StartSdk();
    Hesk::AccountSettings::SetAnonymousFallbackPassword("204816");
    Secret("204816");
    FakeProxy anonymous(Platform::Anonymous);
    // Differs from the account "a" given to init, so that the form shows where the name comes
    // from: it is the proxy's user, with the platform's name in front.
    anonymous.user = "fallback-user";
    anonymous.token = std::nullopt;
    AuthAnswer init, answer;
    Hesk::SDKAuth::InitV3(Platform::Anonymous, Record(init), {}, {}, {}, std::string("a"),
                          std::string("p"), std::string(kUdid));
    Await(init);
    Hesk::SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(answer));
    Await(answer);
    EXPECT_EQ(answer.code, Code::AUTH_SUCCESS);
    const auto sent = Requests("/hesk/auth2/authorize");
    // One request in all: neither the start nor the init sends an authorisation, RefreshTokenV3
    // does.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(FormValue(sent[0], "user"), "anonymous:fallback-user");
    EXPECT_EQ(FormValue(sent[0], "password"), "204816");
}

}  // namespace
}  // namespace accountstest
