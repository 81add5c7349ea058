// Account test set-up: engine with the host's per-frame calls, devserver, device, recorders, the
// secret check, and request-log helpers.
#include "accounts_fixture.h"

#include <thread>

#include <engine/engine.h>
#include <hesk/accounts/sdk_auth_refresh_manager.h>
#include <hesk/accounts/testing.h>
#include <hesk/names.h>
#include <hesk/settings.h>
#include <hesk/testing.h>
#include <hesk/testing/form_decoding.h>
#include <hesk/testing/sdk_frames.h>
#include <hesk/thread_manager.h>
#include <hesk/v3_sdk_manager.h>
#include <web/web_request.h>

namespace accountstest {
// A test hands the accounts code a Record callback that writes into a local answer, and Await runs
// frames until that callback has fired. The sign-in helpers chain such calls as InitV3, LoginV3,
// RefreshTokenV3. Passwords and tokens met on the way collect in secrets_, and TearDown looks for
// them in log_. The hook in hook_ carries the manual clock's frame time into the SDK, so it comes
// off before the engine restarts and goes on again afterwards.
AccountsTest::AccountsTest()
    : SdkFixture([](engine::EngineOptions& options) { options.maximum_delta_time = 100000; }) {}

void AccountsTest::SetUp() {
    SdkFixture::SetUp();
    Hesk::testing::ResetAccountsState();
    Hesk::EngineDeviceFacts::Set(std::make_shared<FixedDevice>());
    HookHostFrame();
    Secret(kPassword);
}

void AccountsTest::HookHostFrame() {
    // What the host does every frame.
    hook_ = engine::Engine::AddHook(engine::FramePoint::FrameStart, [](double delta) {
        Hesk::ThreadManager::Update();
        Hesk::SDKAuthRefreshManager::Manager().UpdateFromEngine(static_cast<float>(delta));
    });
}

// The tokens are noted first because the resets below drop them, and TearDown can read only those
// held at the end.
void AccountsTest::RestartProcess() {
    auto& manager = Hesk::V3SDKManager::Manager();
    Secret(manager.AccountToken());
    Secret(manager.CharacterToken());
    Secret(manager.AuthResultInfo()->access_token);
    // hook_ has room for one id, so the old hook goes before HookHostFrame stores a new one;
    // otherwise it could no longer be removed.
    engine::Engine::RemoveHook(hook_);
    engine_.Restart();
    Hesk::testing::ResetAccountsState();
    Hesk::testing::ResetSdkCoreState();
    Hesk::SDKSettings::SetDirectoryBase(Hesk::NamesEnv::gold, server_.HttpsUrl());
    HookHostFrame();
}

void AccountsTest::TearDown() {
    auto& manager = Hesk::V3SDKManager::Manager();
    Secret(manager.AccountToken());
    Secret(manager.CharacterToken());
    Secret(manager.AuthResultInfo()->access_token);
    for (const auto& entry : log_.Entries()) {
        for (const auto& secret : secrets_) {
            EXPECT_EQ(entry.message.find(secret), std::string::npos)
                << "a secret reached the log: " << entry.message;
        }
    }
    // The hook goes first so that no further frame runs the SDK's updates, and the base fixture
    // last because the engine is its own.
    engine::Engine::RemoveHook(hook_);
    Hesk::testing::ResetAccountsState();
    Hesk::EngineDeviceFacts::Set(nullptr);
    SdkFixture::TearDown();
}

// The next frame gets the whole jump as its delta: FrameAfter(3600) hands 3600 to the refresh
// manager in one call. The constructor raises maximum_delta_time to 100000 so that such jumps are
// not cut.
void AccountsTest::FrameAfter(double seconds) {
    engine_.Clock().Advance(seconds);
    engine::Engine::RunFrame();
}

void AccountsTest::StartSdk() {
    auto info = Hesk::testing::TestAppInfo();
    info->ClientKey = "client-key";
    ASSERT_TRUE(Hesk::testing::StartSdk(info));
}

// The callback keeps a reference, so the answer must outlive it. Counting calls instead of setting
// a flag lets Await notice a second answer.
Hesk::SDKAuth::AuthCallBack AccountsTest::Record(AuthAnswer& answer) {
    return [&answer](Code code, const std::string& message, const Hesk::SDKAuth::Data& data) {
        ++answer.calls;
        answer.code = code;
        answer.message = message;
        answer.data = data;
    };
}

Hesk::SDKAuth::AuthLoginCallBack AccountsTest::Record(FlagAnswer& answer) {
    return [&answer](bool success, const std::string& message, const Hesk::LoginData& data) {
        ++answer.calls;
        answer.success = success;
        answer.message = message;
        answer.data = data;
    };
}

// An answer that came inside the call passes at once. The extra 30 ms give a repeated answer time
// to arrive before the count is checked. A failed ASSERT leaves only this helper, not the calling
// test.
void AccountsTest::Await(const AuthAnswer& answer) {
    ASSERT_TRUE(RunUntil([&] { return answer.calls > 0; })) << "no answer came";
    Settle(30ms);
    EXPECT_EQ(answer.calls, 1);
}

void AccountsTest::Await(const FlagAnswer& answer) {
    ASSERT_TRUE(RunUntil([&] { return answer.calls > 0; })) << "no answer came";
    Settle(30ms);
    EXPECT_EQ(answer.calls, 1);
}

// On a fresh data folder the order matters: LoginV3 fills the account cache, and RefreshTokenV3
// checks that cache before it asks the backend for the account token.
void AccountsTest::SignInAnonymously(const std::string& account, const std::string& password) {
    Secret(password);
    AuthAnswer init, login, refresh;
    Hesk::SDKAuth::InitV3(Platform::Anonymous, Record(init), std::nullopt, std::nullopt,
                          std::nullopt, account, password, std::string(kUdid));
    Await(init);
    ASSERT_EQ(init.code, Code::AUTH_SUCCESS) << init.message;
    Hesk::SDKAuth::LoginV3(Platform::Anonymous, Record(login));
    Await(login);
    ASSERT_EQ(login.code, Code::AUTH_SUCCESS) << login.message;
    Hesk::SDKAuthImplement::SharedManager().RefreshTokenV3(Platform::Anonymous, Record(refresh));
    Await(refresh);
    ASSERT_EQ(refresh.code, Code::AUTH_SUCCESS) << refresh.message;
    Secret(Hesk::V3SDKManager::Manager().AccountToken());
}

void AccountsTest::SignInWith(Platform platform) {
    AuthAnswer init, login, refresh;
    Hesk::SDKAuth::InitV3(platform, Record(init), std::nullopt, std::nullopt, std::nullopt,
                          std::nullopt, std::nullopt, std::string(kUdid));
    Await(init);
    ASSERT_EQ(init.code, Code::AUTH_SUCCESS) << init.message;
    Hesk::SDKAuth::LoginV3(platform, Record(login));
    Await(login);
    ASSERT_EQ(login.code, Code::AUTH_SUCCESS) << login.message;
    Hesk::SDKAuthImplement::SharedManager().RefreshTokenV3(platform, Record(refresh));
    Await(refresh);
    ASSERT_EQ(refresh.code, Code::AUTH_SUCCESS) << refresh.message;
    Secret(Hesk::V3SDKManager::Manager().AccountToken());
}

AuthAnswer AccountsTest::SetCharacter(const std::string& id) {
    auto info = std::make_shared<Hesk::SDKCharacterInfo>();
    info->CharacterId = id;
    AuthAnswer answer;
    Hesk::SDKAuth::SetCharacterInfo(info, Record(answer));
    Await(answer);
    // After a refusal the token may be empty. Secret drops texts under four characters, as an
    // empty text would be found in any message.
    Secret(Hesk::V3SDKManager::Manager().CharacterToken());
    return answer;
}

std::vector<nlohmann::json> AccountsTest::Requests(const std::string& path) const {
    std::vector<nlohmann::json> out;
    for (const auto& entry : server_.RequestLog()) {
        const std::string p = entry.value("path", "");
        // Matches the end of the path: "/authorize_third" finds "/hesk/auth2/authorize_third", but
        // "/hesk/auth2/authorize" does not find "/hesk/auth2/authorize/anonymous". The length test
        // comes first because the subtraction would wrap for a shorter path.
        if (p.size() >= path.size() && p.compare(p.size() - path.size(), path.size(), path) == 0) {
            out.push_back(entry);
        }
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> AccountsTest::DecodeForm(std::string_view text) {
    return Hesk::testing::DecodeForm(text);
}

// "<absent>" tells a missing field from one sent empty, such as iso_country_code. If a name is
// repeated, its first value counts.
std::string AccountsTest::FormValue(const nlohmann::json& request, const std::string& name) {
    for (const auto& [key, value] : DecodeForm(request.value("body", ""))) {
        if (key == name) return value;
    }
    return "<absent>";
}

std::string AccountsTest::QueryValue(const nlohmann::json& request, const std::string& name) {
    const auto& query = request.contains("query") ? request["query"] : nlohmann::json::object();
    return query.is_object() ? query.value(name, std::string("<absent>")) : "<absent>";
}

}  // namespace accountstest
