// The bind chain against the devserver with a scripted provider proxy: every failure code with
// its message and trace, an identity that already plays, the link itself, the Facebook user id
// cut at ":", and BindAccountV3's own init.
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

using Hesk::SDKAuth;
using Hesk::SDKAuthImplement;

// A bind adds a provider identity to the account already signed in, so each test begins with an
// anonymous session. The request log then holds that sign-in's authorisation too, unless the test
// clears it.
class Binding : public AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        Bootstrap();
        StartSdk();
        SignInAnonymously();
        account_id_ = Hesk::V3SDKManager::Manager().AccountId();
    }
    // The identities linked to the signed-in account, as the backend lists them.
    nlohmann::json Identities() {
        const auto state = backend_.State().json;
        for (const auto& account : state["accounts"]) {
            // The backend lists the id as a number and the SDK keeps it as text, so 42 is compared
            // as "42". An entry without an id counts as "0".
            if (std::to_string(account.value("account_id", 0ll)) == account_id_) {
                return account["identities"];
            }
        }
        // No entry matched. The null value equals no array, so a comparison with an expected list
        // fails.
        return nlohmann::json();
    }
    std::string account_id_;
};

TEST_F(Binding, EveryStepThatFailsEndsTheChainWithItsCode) {
    struct Case {
        const char* name;
        std::function<void(FakeProxy&)> script;
        std::string route;  // fault target, "" for none
        std::string fault;
        Code code;
        std::string message;  // the answer begins with this
        // True for the rows that break the link request itself; a failure at an earlier step has
        // to stop the chain before that request goes out.
        bool link_sent;
    };
    // The rows follow the chain in order: platform init, logout and login, user id and token,
    // authorisation, character list, link. A failed request is not the sole way for a backend step
    // to fail: a reply with an error code, of the wrong shape or without a needed field ends the
    // chain too. In the link reply the text "false" must not pass as a truthy value, and a missing
    // success field counts as a failure.
    const std::vector<Case> cases = {
        {"platform init fails", [](FakeProxy& p) { p.init.code = ResultCode::Error; }, "", "",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR, "Facebook init error", false},
        {"platform login fails",
         [](FakeProxy& p) {
             // The message is the trace so far followed directly by the proxy's own text and a
             // newline: "Result:OK" and "login failed" give "Result:OKlogin failed".
             p.login = {ResultCode::Error, "login failed", std::string("ld")};
         },
         "", "", Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR,
         "BindProcess2 LogOut Result:OKlogin failed\n", false},
        {"logout and login fail",
         [](FakeProxy& p) {
             // A failed logout does not end the chain. Login still runs, so the row gets the login
             // code, and the logout shows just as "Result:Error" in the trace.
             p.logout.code = ResultCode::Error;
             p.login = {ResultCode::Error, "no", std::nullopt};
         },
         "", "", Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR,
         "BindProcess2 LogOut Result:Errorno\n", false},
        {"no user id after the login", [](FakeProxy& p) { p.user = std::string(); }, "", "",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR", false},
        {"no token after the login", [](FakeProxy& p) { p.token = std::nullopt; }, "", "",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR", false},
        {"authorisation fails",
         {},
         "/hesk/auth2/authorize",
         "fail:1:503",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERRORBindProcess2 LogOut Result:OK",
         false},
        {"authorisation refused",
         {},
         "/hesk/auth2/authorize",
         R"(replace:{"error_code":"1002","error_msg":"no"})",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR",
         false},
        {"authorisation without jwt",
         {},
         "/hesk/auth2/authorize",
         R"(replace:{"account_id":5,"account_id_str":"5"})",
         Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR,
         "AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR BindProcess2",
         false},
        {"authorisation without account_id_str",
         {},
         "/hesk/auth2/authorize",
         R"(replace:{"account_id":5,"jwt":"provider-jwt"})",
         Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR,
         "AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR BindProcess2",
         false},
        {"character list fails",
         {},
         "/hesk/gateway/characters",
         "fail:1:500",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR BindProcess2",
         false},
        {"character list answers an error code",
         {},
         "/hesk/gateway/characters",
         R"(replace:{"error_code":"4003"})",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR",
         false},
        {"character list that is no object",
         {},
         "/hesk/gateway/characters",
         "replace:[]",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR",
         false},
        {"link fails",
         {},
         "/hesk/auth2/account_link",
         "fail:1:500",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR",
         true},
        {"link answers success false",
         {},
         "/hesk/auth2/account_link",
         R"(replace:{"success":false})",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR",
         true},
        {"link answers success as text",
         {},
         "/hesk/auth2/account_link",
         R"(replace:{"success":"false"})",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR",
         true},
        {"link answers without success",
         {},
         "/hesk/auth2/account_link",
         R"(replace:{"ok":1})",
         Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
         "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR",
         true},
    };
    const std::string token = Hesk::V3SDKManager::Manager().AccountToken();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Registers itself for Facebook and leaves the registry at the end of the iteration. One
        // that lived longer would make the next row's constructor throw, since a platform takes a
        // single proxy.
        FakeProxy facebook(Platform::Facebook);
        // Set before the script, so that the row without a user id can blank it again. Counting up
        // gives fb-1 for the first row, fb-2 for the second and so on, so no row meets an identity
        // that an earlier one authorised.
        facebook.user = "fb-" + std::to_string(++n);
        if (c.script) c.script(facebook);
        server_.ClearFaults();
        if (!c.route.empty()) server_.SetFault(c.route, c.fault);
        server_.ClearRequestLog();
        // The callback writes into this local, so Await has to finish before the iteration ends
        // and the answer goes out of scope.
        AuthAnswer answer;
        SDKAuth::BindAccount(Platform::Facebook, Record(answer));
        Await(answer);
        EXPECT_EQ(answer.code, c.code);
        // rfind from position 0 can match at the very start and nowhere else, which makes this a
        // prefix test; more trace text may follow.
        EXPECT_EQ(answer.message.rfind(c.message, 0), 0u) << answer.message;
        EXPECT_EQ(Requests("/hesk/auth2/account_link").size(), c.link_sent ? 1u : 0u);
        // The trace ends up in answer messages, so the provider's token must not appear in it.
        // Searching for the token's beginning is enough to find it.
        EXPECT_EQ(SDKAuthImplement::SharedManager().BindProcess().find("provider-token"),
                  std::string::npos);
    }
    // The chain never touches the session's account token.
    EXPECT_EQ(Hesk::V3SDKManager::Manager().AccountToken(), token);
}

TEST_F(Binding, AnIdentityThatAlreadyPlaysIsNotLinked) {
    // The provider identity has an account of its own with a character.
    const auto own =
        backend_.Post("/hesk/auth2/authorize?client_id=game:1.2", {{"client_id", "game:1.2"},
                                                                   {"user", "facebook:fb-player"},
                                                                   {"password", "t"},
                                                                   {"scope", "auth"}});
    const std::string jwt = own.json.value("jwt", "");
    Secret(jwt);
    // Choosing a character under the identity's own jwt is what gives its list an entry. An
    // account without characters would not stop the bind, as the next test shows with a fresh
    // identity.
    backend_.Post("/hesk/gateway/authorize/character?client_id=game:1.2",
                  {{"client_id", "game:1.2"}, {"current_character_id", "fb-hero"}}, jwt);

    FakeProxy facebook(Platform::Facebook);
    facebook.user = "fb-player";
    AuthAnswer answer;
    SDKAuth::BindAccount(Platform::Facebook, Record(answer));
    Await(answer);
    EXPECT_EQ(answer.code, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS);
    EXPECT_EQ(answer.message, "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS");
    EXPECT_NE(answer.DataText().find("fb-hero"), std::string::npos);
    EXPECT_TRUE(Requests("/hesk/auth2/account_link").empty());
    // The character list was asked with the identity's own token.
    const auto list = Requests("/hesk/gateway/characters");
    ASSERT_EQ(list.size(), 1u);
    // The session's token would list the characters of the signed-in account, not those of the
    // provider identity.
    EXPECT_NE(list[0]["headers"].value("authorization", ""),
              "Bearer " + Hesk::V3SDKManager::Manager().AccountToken());
}

TEST_F(Binding, ALinkedIdentityEndsWithBindSuccess) {
    const std::string token_before = Hesk::V3SDKManager::Manager().AccountToken();
    FakeProxy facebook(Platform::Facebook);
    facebook.user = "fb-new:app-scoped";
    AuthAnswer answer;
    SDKAuth::BindAccount(Platform::Facebook, Record(answer), std::string("public_profile"));
    Await(answer);
    EXPECT_EQ(answer.code, Code::AUTH_SUCCESS) << answer.message;
    EXPECT_EQ(answer.message, "BIND_SUCCESS!");
    EXPECT_NE(answer.DataText().find("\"success\":true"), std::string::npos);
    EXPECT_EQ(facebook.init_text, std::string("public_profile"));

    // The authorisation carries the whole provider id; the link only the part before ":".
    const auto authorize = Requests("/hesk/auth2/authorize");
    ASSERT_EQ(authorize.size(), 2u);  // the sign-in and the bind
    EXPECT_EQ(FormValue(authorize[1], "user"), "facebook:fb-new:app-scoped");
    EXPECT_EQ(FormValue(authorize[1], "client_key"), "client-key");
    const auto link = Requests("/hesk/auth2/account_link");
    ASSERT_EQ(link.size(), 1u);
    // "me" leaves the target to the bearer token: the request is sent as the session's account and
    // adds the identity to it, while user and password describe the provider side.
    EXPECT_EQ(FormValue(link[0], "for_user"), "me");
    EXPECT_EQ(FormValue(link[0], "user"), "facebook:fb-new");
    EXPECT_EQ(FormValue(link[0], "password"), "provider-token-9d2");
    EXPECT_EQ(link[0]["headers"].value("authorization", ""), "Bearer " + token_before);

    const std::string trace = SDKAuthImplement::SharedManager().BindProcess();
    // The backend hands out the bound account's id, so the test reads it from the end of the
    // trace: for "... : 17" rfind finds the space before the colon, and adding 3 skips the
    // separator, leaving "17". Without a separator npos + 3 wraps to 2, and the comparison below
    // fails.
    const std::string bound_id = trace.substr(trace.rfind(" : ") + 3);
    EXPECT_EQ(trace,
              "BindProcess2 LogOut Result:OKLogin Success\n"
              "BindAuthorize: game:1.2.fb-new:app-scoped." +
                  std::string(kUdid) +
                  ".Facebook\n"
                  "BindAuthorize Success\n"
                  "RespondsBindAccountGetCharacterList : " +
                  bound_id);
    // Arrays compare in order: the anonymous identity from the sign-in comes first, the linked one
    // after it.
    EXPECT_EQ(Identities(),
              nlohmann::json::array({std::string("anonymous:") + kAccount, "facebook:fb-new"}));
    // A bind changes neither the account token nor the session.
    EXPECT_EQ(Hesk::V3SDKManager::Manager().AccountToken(), token_before);
    // The login values are shared by the proxies, so the provider's login does replace the user
    // id, in its full uncut form.
    EXPECT_EQ(Hesk::SDKLogin::UserId(), "fb-new:app-scoped");
}

TEST_F(Binding, BindAccountV3RunsItsOwnInitFirst) {
    FakeProxy apple(Platform::Apple);
    apple.user = "apple-7";
    apple.init = {ResultCode::Error, "apple not ready", std::nullopt};
    auto param = std::make_shared<Hesk::SDKAuthInitparameter>();
    param->Platform = Platform::Apple;
    param->Udid = "apple-udid";
    log_.Clear();
    AuthAnswer failed;
    SDKAuth::BindAccountV3(param, Record(failed));
    // Read without Await: a failing init has to answer inside the call. The code differs from
    // BindAccount's, which reports AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR, and the message is
    // the proxy's own text with no prefix.
    EXPECT_EQ(failed.code, Code::AUTH_UNKNOWN_ERROR);
    EXPECT_EQ(failed.message, "apple not ready");
    // These steps are logged at Error level even when the bind succeeds. The third one follows a
    // successful init, so its absence here shows that the bind went no further.
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "BindAccount1"));
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "BindAccount2"));
    EXPECT_FALSE(log_.Contains("BindAccount3"));
    EXPECT_EQ(apple.login_calls, 0);

    // Back to the default answer, with which the init succeeds. The same record serves the second
    // attempt, so the failed one must not have spoiled it.
    apple.init = {};
    AuthAnswer bound;
    SDKAuth::BindAccountV3(param, Record(bound));
    Await(bound);
    EXPECT_EQ(bound.code, Code::AUTH_SUCCESS) << bound.message;
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "BindAccount3"));
    // The init record's udid is the one sent.
    EXPECT_NE(SDKAuthImplement::SharedManager().BindProcess().find(".apple-udid.Apple\n"),
              std::string::npos);
    EXPECT_EQ(FormValue(Requests("/hesk/auth2/authorize").back(), "udid"), "apple-udid");
}

}  // namespace
}  // namespace accountstest
