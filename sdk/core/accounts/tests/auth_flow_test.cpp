// The authorisation flows against the devserver: the documented start order leaving both tokens,
// the backend refusing expired and wrong tokens, a second start signing in from the account
// cache, ban replies and the ban state, the authorisation request per platform, init-once, the
// answers of platform logins and refreshes, public authorisation, and the logouts.
#include <ctime>

#include <engine/preferences.h>
#include <hesk/accounts/sdk_auth_refresh_manager.h>
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

using Hesk::SDKAuth;
using Hesk::SDKAuthImplement;
using Hesk::V3SDKManager;

using AuthFlow = AccountsTest;

// The tests follow a session through its steps: InitV3 takes the parameters, LoginV3 asks the
// platform's proxy, RefreshTokenV3 renews through the proxy and then trades its user and token for
// an account token, and SetCharacterInfo uses that token to get the character token. Some tests
// run the real anonymous proxy against the devserver, others a FakeProxy whose replies they
// script. V3SDKManager's tokens, SDKAuth's reply record and the current platform outlast a single
// call, so the loops over cases clear or restore what the next case depends on, and the order of
// cases can matter.
TEST_F(AuthFlow, TheDocumentedStartOrderLeavesBothTokensStored) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    const AuthAnswer character = SetCharacter("c-1");
    // Started last, when both tokens are in place.
    Hesk::SDKAuthRefreshManager::Manager().Start();

    EXPECT_EQ(character.code, Code::AUTH_SET_CHARACTER_SUCCESS);
    EXPECT_EQ(character.message, "success");
    EXPECT_NE(character.DataText().find("\"character_id\":\"c-1\""), std::string::npos);
    auto& manager = V3SDKManager::Manager();
    // Two characters is the least that counts as a token; a later test shows a one-character jwt
    // being turned down.
    EXPECT_GE(manager.AccountToken().size(), 2u);
    EXPECT_GE(manager.CharacterToken().size(), 2u);
    EXPECT_NE(manager.AccountToken(), manager.CharacterToken());
    // expire_at is compared with the system time, not with the fixture's manual clock.
    EXPECT_GT(manager.AuthResultInfo()->expire_at, std::time(nullptr));
    EXPECT_FALSE(manager.AccountId().empty());
    EXPECT_EQ(manager.CharacterInfo()->CharacterId, "c-1");
    EXPECT_TRUE(Hesk::SDKAuthRefreshManager::Manager().isInit());
    ASSERT_TRUE(SDKAuth::AuthResultInfo());
    // After a success the reply record holds -1 as its error code, so a real code can be told from
    // none.
    EXPECT_EQ(SDKAuth::AuthResultInfo()->error_code, -1);
    EXPECT_EQ(SDKAuth::GetCurrentAccountBannedType(),
              SDKAuth::AccountBannedType::AccountBannedTypeNone);

    // The authorisation: user with the platform prefix, the cached password, the scope list.
    const auto authorize = Requests("/hesk/auth2/authorize");
    // The suffix match leaves out the anonymous sign-in and the character request, whose paths end
    // differently, so exactly one authorisation was sent.
    ASSERT_EQ(authorize.size(), 1u);
    EXPECT_EQ(QueryValue(authorize[0], "client_id"), "game:1.2");
    // Unlike the anonymous sign-in, this request carries no client_key, puts the platform before
    // the user, and sends iso_country_code even when it is empty. The order of the fields is
    // checked too.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"game_id", "game"},
        {"client_id", "game:1.2"},
        {"user", std::string("anonymous:") + kAccount},
        {"password", kPassword},
        {"scope", "auth,pay,message"},
        {"device_id", kDeviceId},
        {"udid", kUdid},
        {"iso_country_code", ""},
    };
    EXPECT_EQ(DecodeForm(authorize[0].value("body", "")), fields);

    // The character token: asked with the account token as bearer.
    const auto gateway = Requests("/hesk/gateway/authorize/character");
    ASSERT_EQ(gateway.size(), 1u);
    EXPECT_EQ(gateway[0]["headers"].value("authorization", ""), "Bearer " + manager.AccountToken());
    EXPECT_EQ(FormValue(gateway[0], "current_character_id"), "c-1");
    EXPECT_EQ(FormValue(gateway[0], "need_character_ids"), "false");
    EXPECT_EQ(FormValue(gateway[0], "scope"), "auth,pay,message");
    EXPECT_EQ(FormValue(gateway[0], "device_id"), kDeviceId);
    EXPECT_EQ(FormValue(gateway[0], "client_id"), "game:1.2");

    // The backend knows the character as one of this account's.
    const auto state = backend_.State().json;
    bool found = false;
    for (const auto& account : state["accounts"]) {
        // The backend lists the id as a number while the manager gives it as text. An entry
        // without an id becomes "0" and so does not match a real account.
        if (std::to_string(account.value("account_id", 0ll)) == manager.AccountId()) {
            // The list must be exactly ["c-1"]; a further character would fail the test.
            found = account["characters"] == nlohmann::json::array({"c-1"});
        }
    }
    EXPECT_TRUE(found) << state.dump();
}

TEST_F(AuthFlow, TheBackendRefusesExpiredAndWrongTokens) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    ASSERT_EQ(SetCharacter("c-1").code, Code::AUTH_SET_CHARACTER_SUCCESS);
    const std::string good = V3SDKManager::Manager().AccountToken();
    // spoil makes the next request refusable and mend takes that back, so the cases can share one
    // sign-in.
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::function<void()> mend;
    };
    // The first two cases swap the jwt the client holds. The second uses a genuine token of the
    // wrong kind, so being issued by the backend is not enough. The third leaves the client alone
    // and moves the backend's clock forward until the token has run out there, then back by the
    // same amount.
    const Case cases[] = {
        {"wrong token", [] { V3SDKManager::Manager().AuthResultInfo()->jwt = "not-a-real-token"; },
         [&] { V3SDKManager::Manager().AuthResultInfo()->jwt = good; }},
        {"character token as account token",
         [] {
             auto& m = V3SDKManager::Manager();
             m.AuthResultInfo()->jwt = m.CharacterToken();
         },
         [&] { V3SDKManager::Manager().AuthResultInfo()->jwt = good; }},
        {"expired token",
         [&] {
             backend_.Admin("clock", {{"advance", 7201}});
         },
         [&] {
             backend_.Admin("clock", {{"advance", -7201}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        const AuthAnswer refused = SetCharacter("c-1");
        EXPECT_EQ(refused.code, Code::AUTH_SET_CHARACTER_ERROR);
        EXPECT_EQ(refused.message, "error");
        // rfind with position 0 tests only the start of the text, so the data must begin with the
        // err field.
        EXPECT_EQ(refused.DataText().rfind("{\"err\":", 0), 0u) << refused.DataText();
        c.mend();
        // The success after mending shows that the refusal came from the spoiled part alone and
        // did not end the session.
        EXPECT_EQ(SetCharacter("c-1").code, Code::AUTH_SET_CHARACTER_SUCCESS);
    }
}

TEST_F(AuthFlow, ASecondStartSignsInFromTheAccountCache) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    const std::string account = V3SDKManager::Manager().AccountId();

    // Memory is cleared but the data folder stays, so the account name and password of the first
    // start can still be found.
    RestartProcess();
    EXPECT_EQ(V3SDKManager::Manager().AccountToken(), "");
    Bootstrap();
    StartSdk();
    AuthAnswer init, refresh;
    SDKAuth::InitV3(Platform::Anonymous, Record(init), {}, {}, {}, std::string(kAccount),
                    std::string(kPassword), std::string(kUdid));
    Await(init);
    // No platform login this time: the cache check finds the account of the first start.
    SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(refresh));
    Await(refresh);
    EXPECT_EQ(refresh.code, Code::AUTH_SUCCESS) << refresh.message;
    EXPECT_EQ(V3SDKManager::Manager().AccountId(), account);
    EXPECT_GE(V3SDKManager::Manager().AccountToken().size(), 2u);
    // The server's log covers both starts: the single anonymous sign-in is from the first, while
    // each start sent an authorisation of its own, which makes two.
    EXPECT_EQ(Requests("/hesk/auth2/authorize_anonymous").size(), 1u);
    EXPECT_EQ(Requests("/hesk/auth2/authorize").size(), 2u);

    // Another account configured on a later start does not pass the cache check.
    RestartProcess();
    Bootstrap();
    StartSdk();
    AuthAnswer other_init, other;
    SDKAuth::InitV3(Platform::Anonymous, Record(other_init), {}, {}, {}, std::string("guest-9"),
                    std::string("pw-guest-9"), std::string(kUdid));
    Await(other_init);
    SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(other));
    Await(other);
    // The refresh stops at the proxy's cache check, hence the third-channel code. The message
    // names guest-4711 as cached and guest-9 as configured.
    EXPECT_EQ(other.code, Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR);
    EXPECT_EQ(other.message,
              std::string("cached account not valid! [") + kAccount + "] - [guest-9]");
}

TEST_F(AuthFlow, BanRepliesGiveTheBanCodesAndTheBanState) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    const std::int64_t account_id = V3SDKManager::Manager().AuthResultInfo()->account_id;
    // The ban ends are counted from the backend's own time, as it is the backend that decides
    // whether a ban still holds.
    const std::int64_t now = backend_.State().json.value("now", 0ll);
    struct Case {
        const char* name;
        nlohmann::json ban;
        Code code;
        SDKAuth::AccountBannedType type;
        std::int64_t time;
    };
    // forbid_type "0" is a ban with an end and "1" a permanent one. The expected time is the end
    // for the first kind, for example now + 3600. For the permanent ones it is -1 when the ban was
    // set with an end of 5, and 0 when it was set with none. The "device" key matches the device
    // id as well as the udid, and both give the device code.
    const Case cases[] = {
        {"account banned for a time",
         {{"account_id", account_id}, {"forbid_type", "0"}, {"forbid_until", now + 3600}},
         Code::AUTH_ACCOUNT_BANNED_ERROR,
         SDKAuth::AccountBannedType::AccountBannedTypeTime,
         now + 3600},
        {"account banned for good",
         {{"account_id", account_id}, {"forbid_type", "1"}, {"forbid_until", 5}},
         Code::AUTH_ACCOUNT_BANNED_ERROR,
         SDKAuth::AccountBannedType::AccountBannedTypePermanent,
         -1},
        {"device banned",
         {{"device", kDeviceId}, {"forbid_type", "0"}, {"forbid_until", now + 60}},
         Code::AUTH_DEVICE_BANNED_ERROR,
         SDKAuth::AccountBannedType::AccountBannedTypeTime,
         now + 60},
        {"udid banned",
         {{"device", kUdid}, {"forbid_type", "1"}},
         Code::AUTH_DEVICE_BANNED_ERROR,
         SDKAuth::AccountBannedType::AccountBannedTypePermanent,
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(backend_.Admin("ban", c.ban).json.value("ok", false), true);
        // Refused at the platform login (the anonymous sign-in) and at the authorisation.
        AuthAnswer login, refresh;
        // The refused login leaves the account cache as it was, so the refresh below still passes
        // its cache check and meets the ban only at the authorisation. That is why the two steps
        // give the same code but different messages.
        SDKAuth::LoginV3(Platform::Anonymous, Record(login));
        Await(login);
        EXPECT_EQ(login.code, c.code);
        EXPECT_EQ(login.message, "Hesk Request error");
        EXPECT_EQ(SDKAuth::GetCurrentAccountBannedType(), c.type);
        EXPECT_EQ(SDKAuth::GetCurrentAccountBannedTime(), c.time);
        SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(refresh));
        Await(refresh);
        EXPECT_EQ(refresh.code, c.code);
        EXPECT_EQ(refresh.message, "");  // the cache check's own message
        EXPECT_EQ(SDKAuth::GetCurrentAccountBannedType(), c.type);
        // A refused authorisation leaves no account token.
        EXPECT_EQ(V3SDKManager::Manager().AccountToken(), "");

        // The same ban with a clear flag lifts just this one, so the next case meets only its own.
        nlohmann::json clear = c.ban;
        clear["clear"] = true;
        backend_.Admin("ban", clear);
        AuthAnswer again;
        SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(again));
        Await(again);
        EXPECT_EQ(again.code, Code::AUTH_SUCCESS);
        // One successful authorisation is enough to reset the ban state.
        EXPECT_EQ(SDKAuth::GetCurrentAccountBannedType(),
                  SDKAuth::AccountBannedType::AccountBannedTypeNone);
        // The next case drops this token, so it is noted now.
        Secret(V3SDKManager::Manager().AccountToken());
    }
}

TEST_F(AuthFlow, ARefusalWithoutBanCodeAnswersUnknownError) {
    Bootstrap();
    StartSdk();
    SignInAnonymously();
    // The same account name with another password: the service refuses with its own code.
    AuthAnswer init, login;
    // InitV3 replaces only the configured password. The service already knows the account with the
    // first one, so the following login is refused there.
    SDKAuth::InitV3(Platform::Anonymous, Record(init), {}, {}, {}, std::string(kAccount),
                    std::string("wrong-pw-8c"), std::string(kUdid));
    Await(init);
    Secret("wrong-pw-8c");
    SDKAuth::LoginV3(Platform::Anonymous, Record(login));
    Await(login);
    EXPECT_EQ(login.code, Code::AUTH_UNKNOWN_ERROR);
    ASSERT_TRUE(SDKAuth::AuthResultInfo());
    // The answer carries only the general code, while the service's own 1003 stays readable in the
    // reply record.
    EXPECT_EQ(SDKAuth::AuthResultInfo()->error_code, 1003);
}

TEST_F(AuthFlow, TheAuthorisationRequestFollowsThePlatform) {
    StartSdk();
    struct Case {
        Platform platform;
        const char* path;
        const char* channel;
        Hesk::OptionalText country;
    };
    // The path and the channel do not follow from the name alone: Weixin_Ostrel goes to
    // authorize_third with a channel, DouYin_Ostrel to the plain path without one, and TOVR_DRELL
    // to authorize_third without one. A missing country and an empty one are both sent as an empty
    // field.
    const Case cases[] = {
        {Platform::Weixin_Ostrel, "/hesk/auth2/authorize_third", "ostrel", std::nullopt},
        {Platform::WeiXin_H5, "/hesk/auth2/authorize_third", "wx", std::nullopt},
        {Platform::TOVR_DRELL, "/hesk/auth2/authorize_third", "<absent>", std::nullopt},
        {Platform::Facebook, "/hesk/auth2/authorize", "<absent>", std::string("DE")},
        {Platform::DouYin_Ostrel, "/hesk/auth2/authorize", "<absent>", std::string()},
    };
    for (const auto& c : cases) {
        const std::string name = Hesk::Login::PlatformName(c.platform);
        SCOPED_TRACE(name);
        // Cleared for each platform, so the count of one below covers this platform's request
        // only.
        server_.ClearRequestLog();
        // The proxy registers itself when constructed, so it has to exist before InitV3 and lives
        // for this case only.
        FakeProxy proxy(c.platform);
        proxy.user = "id-" + name;
        auto param = std::make_shared<Hesk::SDKAuthInitparameter>();
        param->Platform = c.platform;
        param->Udid = kUdid;
        param->IsoCountryCode = c.country;
        AuthAnswer init, login, refresh;
        SDKAuth::InitV3(param, Record(init));
        SDKAuth::LoginV3(c.platform, Record(login));
        // No Await is needed, since the fake proxy answers inside the call. The refresh below
        // sends a real request and has to be awaited.
        EXPECT_EQ(login.code, Code::AUTH_SUCCESS);
        EXPECT_TRUE(std::holds_alternative<std::monostate>(login.data));
        EXPECT_EQ(SDKAuthImplement::SharedManager().CurrentPlatform(), c.platform);
        SDKAuthImplement::SharedManager().RefreshTokenV3(c.platform, Record(refresh));
        Await(refresh);
        EXPECT_EQ(refresh.code, Code::AUTH_SUCCESS) << refresh.message << refresh.DataText();
        // The request is looked up under both paths instead of under the expected one, so the path
        // comparison below is a real check.
        const auto sent = Requests("/authorize_third").empty() ? Requests("/hesk/auth2/authorize")
                                                               : Requests("/authorize_third");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].value("path", ""), c.path);
        // The prefix is in lower case and the id keeps its case: a platform named "Facebook" gives
        // "facebook:id-Facebook".
        EXPECT_EQ(FormValue(sent[0], "user"),
                  Hesk::Login::LowerPlatformName(c.platform) + ":id-" + name);
        // The provider's token travels in the password field.
        EXPECT_EQ(FormValue(sent[0], "password"), "provider-token-9d2");
        EXPECT_EQ(FormValue(sent[0], "channel"), c.channel);
        EXPECT_EQ(FormValue(sent[0], "iso_country_code"), c.country.value_or(""));
        // The next platform's authorisation replaces this token, so it is noted here.
        Secret(V3SDKManager::Manager().AccountToken());
    }
}

TEST_F(AuthFlow, ProviderPlatformsArePreparedOnceAnonymousEveryTime) {
    FakeProxy facebook(Platform::Facebook);
    FakeProxy anonymous(Platform::Anonymous);
    // A failed preparation is not remembered, so the next InitV3 reaches the proxy again.
    facebook.init = {ResultCode::Error, "not yet", std::nullopt};
    AuthAnswer failed, first, second, third;
    SDKAuth::InitV3(Platform::Facebook, Record(failed), {}, {}, std::string("public_profile"), {},
                    {}, std::string(kUdid));
    EXPECT_EQ(failed.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(failed.message, "not yet");
    facebook.init = {ResultCode::OK, "ready", std::string("d")};
    SDKAuth::InitV3(Platform::Facebook, Record(first), {}, {}, std::string("public_profile"), {},
                    {}, std::string(kUdid));
    EXPECT_EQ(first.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(first.message, "ready");
    EXPECT_EQ(SDKAuthImplement::SharedManager().Extension(), std::string("public_profile"));
    // This call is answered without the proxy: the message is the fixed "success", there is no
    // data, and init_calls stays at 2 for the failed and the first good attempt. The record keeps
    // the permissions of the first success although none are passed here.
    SDKAuth::InitV3(Platform::Facebook, Record(second), {}, {}, {}, {}, {}, std::string(kUdid));
    EXPECT_EQ(second.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(second.message, "success");
    EXPECT_EQ(second.DataText(), "");
    EXPECT_EQ(facebook.init_calls, 2);
    ASSERT_TRUE(SDKAuthImplement::SharedManager().InitRecord(Platform::Facebook));
    EXPECT_EQ(SDKAuthImplement::SharedManager().InitRecord(Platform::Facebook)->Permissions,
              std::string("public_profile"));

    for (int i = 0; i < 2; ++i) {
        SDKAuth::InitV3(Platform::Anonymous, Record(third), {}, {}, {}, std::string("a"),
                        std::string("p"), std::string(kUdid));
    }
    // Both rounds reached the proxy, so a changed account or password takes effect on each InitV3.
    EXPECT_EQ(anonymous.init_calls, 2);
    EXPECT_EQ(SDKAuthImplement::SharedManager().AnonymousUserID(), "a");
}

TEST_F(AuthFlow, PlatformLoginAndRefreshAnswers) {
    StartSdk();
    struct Case {
        const char* name;
        Platform platform;
        bool refresh;  // RefreshTokenV3 rather than LoginV3
        FakeProxy::Reply reply;
        Code code;
        std::string message;
        std::string data;
    };
    // The text "user canceled" decides first and gives the cancel code for any platform here, at
    // login and at refresh. Other provider errors become the third-channel code. An anonymous
    // error is read for a ban code instead: error_code "9011" in the data gives the account ban,
    // and "{}" leaves the unknown error. Message and data are passed on unchanged in all cases.
    const Case cases[] = {
        {"login cancelled",
         Platform::Facebook,
         false,
         {ResultCode::Error, "user canceled", "x"},
         Code::AUTH_USER_CANCEL,
         "user canceled",
         "x"},
        {"anonymous login cancelled",
         Platform::Anonymous,
         false,
         {ResultCode::Error, "user canceled", std::nullopt},
         Code::AUTH_USER_CANCEL,
         "user canceled",
         ""},
        {"provider login error",
         Platform::Apple,
         false,
         {ResultCode::Error, "no network", "d"},
         Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR,
         "no network",
         "d"},
        {"anonymous login error carrying a ban",
         Platform::Anonymous,
         false,
         {ResultCode::Error, "refused", R"({"error_code":"9011","forbid_type":"1"})"},
         Code::AUTH_ACCOUNT_BANNED_ERROR,
         "refused",
         R"({"error_code":"9011","forbid_type":"1"})"},
        {"anonymous login error",
         Platform::Anonymous,
         false,
         {ResultCode::Error, "oops", "{}"},
         Code::AUTH_UNKNOWN_ERROR,
         "oops",
         "{}"},
        {"refresh cancelled",
         Platform::Apple,
         true,
         {ResultCode::Error, "user canceled", "r"},
         Code::AUTH_USER_CANCEL,
         "user canceled",
         "r"},
        {"refresh error",
         Platform::Apple,
         true,
         {ResultCode::Error, "expired", "r"},
         Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR,
         "expired",
         "r"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Platforms come up again in the table and a provider is prepared only once, so each case
        // starts from cleared state before its proxy registers.
        Hesk::testing::ResetAccountsState();
        FakeProxy proxy(c.platform);
        (c.refresh ? proxy.refresh : proxy.login) = c.reply;
        AuthAnswer init, answer;
        SDKAuth::InitV3(c.platform, Record(init), {}, {}, {}, std::string("a"), std::string("p"),
                        std::string(kUdid));
        if (c.refresh) {
            SDKAuthImplement::SharedManager().RefreshTokenV3(c.platform, Record(answer));
        } else {
            SDKAuth::LoginV3(c.platform, Record(answer));
        }
        // The scripted errors end the flow before any request is sent, so the answer is there
        // without running frames.
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, c.message);
        EXPECT_EQ(answer.DataText(), c.data);
    }
}

TEST_F(AuthFlow, AnUnusableAuthorisationReplyAnswersWithTheRefreshStepsMessage) {
    StartSdk();
    FakeProxy apple(Platform::Apple);
    // The refresh step succeeds with a message and data of its own, so the test can tell whose
    // texts reach the caller when the authorisation after it fails.
    apple.refresh = {ResultCode::OK, "renewed", std::string("refresh-data")};
    AuthAnswer init;
    // Preparing the platform is enough: RefreshTokenV3 works without a LoginV3 before it.
    SDKAuth::InitV3(Platform::Apple, Record(init), {}, {}, {}, {}, {}, std::string(kUdid));
    struct Case {
        const char* name;
        const char* fault;
        Code code;
    };
    // A transport failure keeps SDKAuth's last reply record, so it comes first here.
    const Case cases[] = {
        {"server error", "fail:1:500", Code::AUTH_UNKNOWN_ERROR},
        {"one-character jwt", R"(replace:{"jwt":"x"})", Code::AUTH_UNKNOWN_ERROR},
        {"refused with a ban code", R"(replace:{"jwt":"","error_code":"9006"})",
         Code::AUTH_DEVICE_BANNED_ERROR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the previous case's fault so that only the new one acts on the path.
        server_.ClearFaults();
        server_.SetFault("/hesk/auth2/authorize", c.fault);
        AuthAnswer answer;
        SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Apple, Record(answer));
        Await(answer);
        // The code follows the authorisation reply while the texts stay those of the refresh step:
        // error_code "9006" with an empty jwt gives the device ban together with "renewed". A jwt
        // of "x" is too short to count and carries no error code, so it ends as unknown.
        EXPECT_EQ(answer.code, c.code);
        EXPECT_EQ(answer.message, "renewed");
        EXPECT_EQ(answer.DataText(), "refresh-data");
    }
}

TEST_F(AuthFlow, PublicAuthorisation) {
    StartSdk();
    FlagAnswer ok, failed;
    // Needs no InitV3 or login, as the caller passes the client id, user, password and udid
    // itself.
    SDKAuthImplement::SharedManager().PublicAuthorize("game:1.2", "pub-user", "pub-pw-77", kUdid,
                                                      Platform::Anonymous, Record(ok));
    // Adding it after the call is early enough, because the log is searched only in TearDown.
    Secret("pub-pw-77");
    Await(ok);
    EXPECT_TRUE(ok.success);
    EXPECT_EQ(ok.message, "success");
    EXPECT_NE(ok.data.value_or("").find("\"jwt\""), std::string::npos);
    const auto sent = Requests("/hesk/auth2/authorize/anonymous");
    ASSERT_EQ(sent.size(), 1u);
    // This form has no game_id and no iso_country_code, but the user gets the platform prefix as
    // in the normal authorisation.
    const std::vector<std::pair<std::string, std::string>> fields = {
        {"client_id", "game:1.2"},     {"user", "anonymous:pub-user"}, {"password", "pub-pw-77"},
        {"scope", "auth,pay,message"}, {"device_id", kDeviceId},       {"udid", kUdid},
    };
    EXPECT_EQ(DecodeForm(sent[0].value("body", "")), fields);
    // Taken from the reply body so that this token is looked for in the log as well.
    Secret(nlohmann::json::parse(*ok.data).value("jwt", ""));

    server_.SetFault("/hesk/auth2/authorize", "fail:1:502");
    // A platform other than Anonymous uses the plain authorize path, where the fault is set. The
    // last argument replaces the usual scope list.
    SDKAuthImplement::SharedManager().PublicAuthorize("game:1.2", "fb-user", "tok", kUdid,
                                                      Platform::Facebook, Record(failed), "auth");
    Await(failed);
    EXPECT_FALSE(failed.success);
    EXPECT_EQ(failed.message, "Facebook Authorize error.");
    // The failed request is in the server's log too, and back() picks the newest entry.
    EXPECT_EQ(FormValue(Requests("/hesk/auth2/authorize").back(), "scope"), "auth");
}

TEST_F(AuthFlow, LogoutsDropTheSessionAndSignOutOfEveryProxy) {
    Bootstrap();
    StartSdk();
    // Registered but never signed in, this proxy counts how often a logout reaches platforms other
    // than the one in use.
    FakeProxy apple(Platform::Apple);
    SignInAnonymously();
    ASSERT_EQ(SetCharacter("c-1").code, Code::AUTH_SET_CHARACTER_SUCCESS);

    // The implementation's logout keeps SDKAuth's reply record.
    AuthAnswer keep;
    SDKAuthImplement::SharedManager().LogOutV3(Record(keep));
    EXPECT_EQ(keep.code, Code::AUTH_SUCCESS);
    EXPECT_EQ(keep.message, "success");
    EXPECT_EQ(V3SDKManager::Manager().AccountToken(), "");
    EXPECT_EQ(V3SDKManager::Manager().CharacterToken(), "");
    // The record of the last authorisation survives this logout, while SDKAuth's own LogOutV3
    // further down clears it.
    EXPECT_TRUE(SDKAuth::AuthResultInfo());
    EXPECT_EQ(apple.logout_calls, 1);
    EXPECT_EQ(engine::Preferences::GetString("login_last_key_user", "x"), "");

    SignInAnonymously();
    AuthAnswer all;
    SDKAuth::LogOutV3(Record(all));
    EXPECT_EQ(all.code, Code::AUTH_SUCCESS);
    EXPECT_FALSE(SDKAuth::AuthResultInfo());
    EXPECT_EQ(apple.logout_calls, 2);
    EXPECT_EQ(Hesk::SDKLogin::Token(), "");

    // LogOut signs out of the current platform and then of every proxy; it answers false.
    SignInAnonymously();
    apple.logout_calls = 0;
    // Makes Apple the current platform without signing in, so that LogOut reaches its proxy in
    // both of its steps.
    SDKAuthImplement::SharedManager().InitV3(
        [] {
            auto p = std::make_shared<Hesk::SDKAuthInitparameter>();
            p->Platform = Platform::Apple;
            p->Udid = kUdid;
            return p;
        }(),
        {});
    EXPECT_FALSE(SDKAuth::LogOut(Platform::Apple));
    // One call is for the current platform and one for the round over all proxies.
    EXPECT_EQ(apple.logout_calls, 2);
    EXPECT_EQ(V3SDKManager::Manager().AccountToken(), "");

    // Logging out of one platform asks its proxy only when it is the current one.
    apple.logout = {ResultCode::Error, "still signed in", std::nullopt};
    AuthAnswer current, other;
    // Apple is still the current platform, so its proxy is asked and its error becomes the answer.
    SDKAuthImplement::SharedManager().LogOutV3(Platform::Apple, Record(current), {});
    EXPECT_EQ(current.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(current.message, "still signed in");
    SDKAuthImplement::SharedManager().LogOutV3(Platform::Facebook, Record(other), {});
    EXPECT_EQ(other.code, Code::AUTH_SUCCESS);
    // Two calls from LogOut and one from the Apple logout make three; the Facebook logout
    // succeeded without asking the Apple proxy.
    EXPECT_EQ(apple.logout_calls, 3);
}

TEST_F(AuthFlow, SmallEntryPointsAnswerTheirCallers) {
    FakeProxy apple(Platform::Apple);
    Bootstrap();
    AuthAnswer info, anonymous_info, old_login, init_and_login, bind;
    SDKAuth::GetChannelUserInfo(Platform::Apple, Record(info));
    EXPECT_EQ(info.code, Code::AUTH_UNKNOWN_ERROR);  // the fake proxy does not override it
    SDKAuth::GetChannelUserInfo(Platform::Anonymous, Record(anonymous_info));
    EXPECT_EQ(anonymous_info.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(anonymous_info.message,
              "GetUserInfoWithThirdChannel is not supported for mode=Anonymous");
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    // The warning is switched off only around these two deprecated entry points, so other uses
    // would still be reported.
    EXPECT_EQ(SDKAuth::AccessToken(), "");
    // The old Login takes over the udid and the platform but answers with an error before it
    // reaches the proxy, as login_calls shows below.
    SDKAuth::Login(Platform::Apple, Record(old_login), {}, {}, {}, {}, std::string("old-udid"));
#pragma GCC diagnostic pop
    EXPECT_EQ(old_login.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(SDKAuthImplement::SharedManager().Udid(), std::string("old-udid"));
    EXPECT_EQ(SDKAuthImplement::SharedManager().CurrentPlatform(), Platform::Apple);
    EXPECT_EQ(apple.login_calls, 0);
    // Even a null parameter has to produce an answer, so that a caller is not left waiting.
    SDKAuth::InitAndLoginV3(nullptr, Record(init_and_login));
    SDKAuth::BindAccountV3(Platform::Apple, Record(bind));
    EXPECT_EQ(init_and_login.calls, 1);
    EXPECT_EQ(bind.calls, 1);
    EXPECT_EQ(bind.code, Code::AUTH_UNKNOWN_ERROR);
}

}  // namespace
}  // namespace accountstest
