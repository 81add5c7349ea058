// The anonymous proxy against the devserver: what the sign-in posts, the account cache it keeps
// (name in the preferences, password only in the credential storage), the cache check on the next
// start, replies without a token, logout, and the move of a password an earlier version left in
// the preferences store.
#include <fstream>
#include <iterator>

#include <credentials/credential_storage.h>
#include <engine/preferences.h>
#include <hesk/settings.h>
#include <hesk/v3_sdk_manager.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

// These tests call SDKLogin directly, so they see the proxy's own ResultCode and message before
// SDKAuth turns them into its codes; only the preparation goes through SDKAuth::InitV3. A test
// starts the SDK, sets the configured account with Init, then signs in or checks the cache. It
// then compares what the server logged, what the preferences and the credential storage hold, and
// what SDKLogin keeps in memory. Login needs frames to finish its request, while the cache check
// and logout answer inside the call.
struct LoginAnswer {
    int calls = 0;
    ResultCode code = ResultCode::OK;
    std::string msg;
    Hesk::LoginData data;
};

Hesk::Login::LoginCallBack Into(LoginAnswer& answer) {
    return [&answer](ResultCode code, const std::string& msg, const Hesk::LoginData& data) {
        ++answer.calls;
        answer.code = code;
        answer.msg = msg;
        answer.data = data;
    };
}

// Reads in binary mode so that the bytes can be written back unchanged. A file that cannot be
// opened gives an empty string.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class AnonymousLogin : public AccountsTest {
protected:
    // The base SetUp resets the accounts state, so the anonymous proxy is registered after it.
    void SetUp() override {
        AccountsTest::SetUp();
        Bootstrap();
    }
    // May be called again within a test: the anonymous platform is prepared anew each time, which
    // is how a test changes the configured password.
    void Init(const std::string& account = kAccount, const std::string& password = kPassword) {
        AuthAnswer init;
        Hesk::SDKAuth::InitV3(Platform::Anonymous, Record(init), {}, {}, {}, account, password,
                              std::string(kUdid));
        Await(init);
        ASSERT_EQ(init.code, Code::AUTH_SUCCESS);
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    LoginAnswer Login() {
        LoginAnswer answer;
        Hesk::SDKLogin::Login(Platform::Anonymous, Into(answer));
        EXPECT_TRUE(RunUntil([&] { return answer.calls > 0; }));
        return answer;
    }
    // No frames are run, so the proxy has to answer before RefreshAccessToken returns.
    LoginAnswer CacheCheck() {
        LoginAnswer answer;
        Hesk::SDKLogin::RefreshAccessToken(Platform::Anonymous, Into(answer));
        return answer;
    }
};

TEST_F(AnonymousLogin, SignInPostsTheBareAccountAndKeepsTheCacheOutOfThePreferences) {
    StartSdk();
    Init();
    const LoginAnswer login = Login();
    ASSERT_EQ(login.code, ResultCode::OK) << login.msg;
    EXPECT_EQ(login.msg, "success");
    EXPECT_NE(login.data.value_or("").find("access_token"), std::string::npos);

    const auto sent = Requests("/hesk/auth2/authorize_anonymous");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(QueryValue(sent[0], "client_id"), "game:1.2");
    // Comparing the whole list also fixes the order of the fields and rules out extra ones. The
    // user is sent here without the "anonymous:" prefix that the later authorisation adds.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"game_id", "game"},           {"client_id", "game:1.2"}, {"client_key", "client-key"},
        {"device_id", kDeviceId},      {"user", kAccount},        {"password", kPassword},
        {"scope", "auth,pay,message"}, {"udid", kUdid},
    };
    EXPECT_EQ(DecodeForm(sent[0].value("body", "")), expected);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "login: [https://127.0.0.1:"));

    EXPECT_EQ(Hesk::SDKLogin::UserId(), kAccount);
    EXPECT_EQ(Hesk::SDKLogin::Token(), kPassword);
    ASSERT_TRUE(Hesk::AMLoginProxy::Instance()->UserInfo);
    EXPECT_EQ(Hesk::AMLoginProxy::Instance()->UserInfo->UserId, std::string(kAccount));
    // The name in the preferences, the password only in the credential storage.
    EXPECT_EQ(engine::Preferences::GetString("login_last_key_user"), kAccount);
    EXPECT_FALSE(engine::Preferences::HasKey("login_last_key_token"));
    EXPECT_EQ(credentials::CredentialStorage::Read("login_last_key_token"), kPassword);
    // The raw file is searched, so the password would be found under any key.
    EXPECT_EQ(Slurp(engine::Preferences::FilePath()).find(kPassword), std::string::npos);
    // The sign-in stores no account token: that comes from the authorisation.
    EXPECT_EQ(Hesk::V3SDKManager::Manager().AccountToken(), "");
}

TEST_F(AnonymousLogin, RepliesWithoutATokenAndTransportFailuresLeaveTheCacheAlone) {
    StartSdk();
    Init();
    struct Case {
        const char* name;
        const char* fault;
        const char* msg;
        const char* data;
    };
    const Case cases[] = {
        {"status 200, empty object", "replace:{}", "Hesk Request error", "{}"},
        {"empty token", R"(replace:{"access_token":""})", "Hesk Request error",
         R"({"access_token":""})"},
        {"not JSON", "replace:ConnectionError", "Hesk Request error", "ConnectionError"},
        {"server error", "fail:1:503", "HTTP Error", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_.ClearFaults();
        server_.SetFault("/hesk/auth2/authorize_anonymous", c.fault);
        const LoginAnswer login = Login();
        EXPECT_EQ(login.code, ResultCode::Error);
        EXPECT_EQ(login.msg, c.msg);
        // A null data means that the case makes no claim about the reply text.
        if (c.data) {
            EXPECT_EQ(login.data, std::string(c.data));
        }
        // No sign-in has succeeded in this test, so a stored name or password could only come from
        // the failed reply.
        EXPECT_FALSE(engine::Preferences::HasKey("login_last_key_user"));
        EXPECT_FALSE(credentials::CredentialStorage::Read("login_last_key_token").has_value());
        EXPECT_EQ(Hesk::SDKLogin::UserId(), "");
        EXPECT_EQ(Hesk::AMLoginProxy::Instance()->UserInfo, nullptr);
    }
}

TEST_F(AnonymousLogin, ABackendThatNeverAnswersEndsTheSignInAtTheRequestTimeOut) {
    StartSdk();
    Init();
    // The limit must be set before the request goes out. The elapsed time is taken from the real
    // clock, as the engine's clock moves only by hand; 10 s leaves room for a slow machine around
    // the 1 s limit.
    Hesk::SDKSettings::SetRequestTimeoutSeconds(1);
    server_.SetFault("/hesk/auth2/authorize_anonymous", "hang");
    const auto started = std::chrono::steady_clock::now();
    const LoginAnswer login = Login();
    EXPECT_EQ(login.calls, 1);
    EXPECT_EQ(login.code, ResultCode::Error);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(Hesk::SDKLogin::UserId(), "");
    // Lets the held request go before the fixture is torn down.
    server_.ReleaseHangs();
}

TEST_F(AnonymousLogin, CacheCheckPassesOnlyForTheCachedAccountAndLogoutForgetsIt) {
    StartSdk();
    Init();
    // First start: nothing stored.
    LoginAnswer first = CacheCheck();
    EXPECT_EQ(first.code, ResultCode::Error);
    // The first brackets hold the cached account, here none, and the second the configured one.
    EXPECT_EQ(first.msg, std::string("cached account not valid! [] - [") + kAccount + "]");

    ASSERT_EQ(Login().code, ResultCode::OK);
    LoginAnswer cached = CacheCheck();
    EXPECT_EQ(cached.code, ResultCode::OK);
    EXPECT_EQ(cached.msg, "");
    // A passed check answers with an empty string as data, whereas the logout below gives no data
    // at all.
    EXPECT_EQ(cached.data, std::string());

    // Another configured password does not match what is cached; the message shows no password.
    Init(kAccount, "other-password-31");
    Secret("other-password-31");
    LoginAnswer mismatch = CacheCheck();
    EXPECT_EQ(mismatch.code, ResultCode::Error);
    // Both brackets show guest-4711 since only the passwords differ.
    EXPECT_EQ(mismatch.msg,
              std::string("cached account not valid! [") + kAccount + "] - [" + kAccount + "]");
    EXPECT_EQ(mismatch.msg.find(kPassword), std::string::npos);
    // The loaded values stay although the check failed.
    EXPECT_EQ(Hesk::SDKLogin::Token(), kPassword);

    LoginAnswer logout;
    Hesk::SDKLogin::Logout(Platform::Anonymous, Into(logout));
    EXPECT_EQ(logout.code, ResultCode::OK);
    EXPECT_EQ(logout.data, std::nullopt);
    EXPECT_EQ(Hesk::SDKLogin::UserId(), "");
    EXPECT_EQ(Hesk::SDKLogin::Token(), "");
    EXPECT_EQ(Hesk::AMLoginProxy::Instance()->UserInfo, nullptr);
    // The right account and password are configured again, so the failure below can only come from
    // the emptied cache.
    Init();
    EXPECT_EQ(CacheCheck().code, ResultCode::Error);
    // The fallback "x" would come back if the key were gone; the empty result shows that logout
    // keeps the key with an empty value.
    EXPECT_EQ(engine::Preferences::GetString("login_last_key_user", "x"), "");
}

TEST_F(AnonymousLogin, APasswordLeftInThePreferencesMovesToTheCredentialStorage) {
    StartSdk();
    Init();
    // Builds the older layout by hand, without a sign-in: name and password both saved in the
    // preferences file. The cache check itself then does the move.
    engine::Preferences::SetString("login_last_key_user", kAccount);
    engine::Preferences::SetString("login_last_key_token", kPassword);
    ASSERT_TRUE(engine::Preferences::Save());

    EXPECT_EQ(CacheCheck().code, ResultCode::OK);
    EXPECT_FALSE(engine::Preferences::HasKey("login_last_key_token"));
    EXPECT_EQ(Slurp(engine::Preferences::FilePath()).find(kPassword), std::string::npos);
    EXPECT_EQ(credentials::CredentialStorage::Read("login_last_key_token"), kPassword);

    // Once moved, the protected value wins over anything in the preferences.
    engine::Preferences::SetString("login_last_key_token", "stale");
    // Had "stale" been read, it would not match the configured password and the check would fail.
    EXPECT_EQ(CacheCheck().code, ResultCode::OK);
}

TEST_F(AnonymousLogin, ATamperedCredentialFileFailsTheCacheCheck) {
    StartSdk();
    Init();
    ASSERT_EQ(Login().code, ResultCode::OK);
    const auto data = credentials::CredentialStorage::Folder() / "credentials.dat";
    std::string bytes = Slurp(data);
    // Picks a character three places before the last quote, inside the file's last quoted text.
    // The swap below turns '0' into '1' and anything else into '0', so the byte changes while the
    // length stays the same.
    const auto at = bytes.rfind('"') - 3;
    bytes[at] = bytes[at] == '0' ? '1' : '0';
    // The unnamed stream closes at the end of this statement, so the bytes are on disk before the
    // check reads them.
    std::ofstream(data, std::ios::binary | std::ios::trunc) << bytes;

    log_.Clear();
    LoginAnswer check = CacheCheck();
    EXPECT_EQ(check.code, ResultCode::Error);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Credential storage: "));
    // The sign-in had left the password in memory; the failed read replaces it with nothing.
    EXPECT_EQ(Hesk::SDKLogin::Token(), "");
}

}  // namespace
}  // namespace accountstest
