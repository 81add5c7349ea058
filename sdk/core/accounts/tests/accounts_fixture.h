// Shared set-up of the account tests: the SDK fixture (engine on a manual clock, the devserver as
// directory and backend over verified HTTPS) with frames that run the host's per-frame calls, a
// fixed device, a scriptable provider proxy, answer recorders, and a check that no secret reached
// the log.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <devserver/test_server.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>
#include <foundation/engine_device.h>
#include <hesk/accounts/am_login_proxy.h>
#include <hesk/accounts/login_proxy.h>
#include <hesk/accounts/sdk_auth.h>
#include <hesk/accounts/sdk_auth_implement.h>
#include <hesk/accounts/testing.h>
#include <hesk/testing/sdk_fixture.h>
#include <nlohmann/json.hpp>

namespace accountstest {

using namespace std::chrono_literals;
using Code = Hesk::SDKAuth::AuthV3CallbackCode;
using Hesk::Login::Platform;
using Hesk::Login::ResultCode;

constexpr const char* kDeviceId = "device-0f3c";
constexpr const char* kUdid = "udid-77aa";
constexpr const char* kAccount = "guest-4711";
constexpr const char* kPassword = "anon-pw-5b9e1";

// One recorded answer of an AuthCallBack.
struct AuthAnswer {
    int calls = 0;
    Code code = Code::AUTH_SUCCESS;
    std::string message;
    Hesk::SDKAuth::Data data;
    std::string DataText() const { return Hesk::DataText(data); }
};

// One recorded answer of a boolean callback.
struct FlagAnswer {
    int calls = 0;
    bool success = false;
    std::string message;
    Hesk::LoginData data;
};

// A provider proxy whose answers the test scripts. Login sets the shared user id and token.
class FakeProxy : public Hesk::Login::Proxy {
public:
    struct Reply {
        ResultCode code = ResultCode::OK;
        std::string msg;
        Hesk::LoginData data;
    };
    explicit FakeProxy(Platform platform) : Proxy(platform) { Register(this); }

    void Init(LoginCallBack cb, const Hesk::OptionalText& text1, const Hesk::OptionalText&,
              bool) override {
        ++init_calls;
        init_text = text1;
        Answer(cb, init);
    }
    void Login(LoginCallBack cb, bool, const std::string& pers) override {
        ++login_calls;
        login_pers = pers;
        if (login.code == ResultCode::OK) {
            mUserId = user;
            mToken = token;
        }
        Answer(cb, login);
    }
    void Logout(LoginCallBack cb) override {
        ++logout_calls;
        Answer(cb, logout);
    }
    void RefreshAccessToken(LoginCallBack cb, bool) override {
        ++refresh_calls;
        if (refresh.code == ResultCode::OK) {
            mUserId = user;
            mToken = token;
        }
        Answer(cb, refresh);
    }

    Reply init, login, logout, refresh;
    std::optional<std::string> user = std::string("provider-user");
    std::optional<std::string> token = std::string("provider-token-9d2");
    int init_calls = 0, login_calls = 0, logout_calls = 0, refresh_calls = 0;
    Hesk::OptionalText init_text;
    std::string login_pers;

private:
    static void Answer(const LoginCallBack& cb, const Reply& reply) {
        if (cb) cb(reply.code, reply.msg, reply.data);
    }
};

// The device the tests run on.
class FixedDevice : public Hesk::EngineDeviceFacts {
public:
    std::string DeviceUniqueIdentifier() override { return kDeviceId; }
};

class AccountsTest : public Hesk::testing::SdkFixture {
protected:
    AccountsTest();
    void SetUp() override;
    void TearDown() override;

    // One frame after the clock moved on by the given seconds (the host feeds the frame time
    // to the refresh manager).
    void FrameAfter(double seconds);

    // Application description (game "game", version "1.2", client key "client-key") and the
    // directory request, awaited.
    void StartSdk();
    // A new process on the same data folder: the engine restarts, every in-memory object of the
    // SDK is forgotten, and the host's per-frame calls are hooked in again.
    void RestartProcess();
    // The anonymous proxy registered as at application start.
    void Bootstrap() { Hesk::AMLoginProxy::BootstrapInit(); }

    static Hesk::SDKAuth::AuthCallBack Record(AuthAnswer& answer);
    static Hesk::SDKAuth::AuthLoginCallBack Record(FlagAnswer& answer);
    // Runs frames until the answer came; fails the test when it does not.
    void Await(const AuthAnswer& answer);
    void Await(const FlagAnswer& answer);

    // The documented start: InitV3, LoginV3 and RefreshTokenV3 for Anonymous; asserts success.
    void SignInAnonymously(const std::string& account = kAccount,
                           const std::string& password = kPassword);
    // Same for a provider platform served by the given fake proxy.
    void SignInWith(Platform platform);
    // SetCharacterInfo for the id, awaited.
    AuthAnswer SetCharacter(const std::string& id);

    // Texts that must never appear in the log; the tokens held at the end are added by TearDown.
    void Secret(const std::string& text) {
        if (text.size() >= 4) secrets_.push_back(text);
    }
    // The devserver's request log entries for a path suffix, with their form decoded.
    std::vector<nlohmann::json> Requests(const std::string& path) const;
    static std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text);
    static std::string FormValue(const nlohmann::json& request, const std::string& name);
    static std::string QueryValue(const nlohmann::json& request, const std::string& name);

    engine::LogCapture log_;

private:
    void HookHostFrame();
    int hook_ = -1;
    std::vector<std::string> secrets_;
};

}  // namespace accountstest
