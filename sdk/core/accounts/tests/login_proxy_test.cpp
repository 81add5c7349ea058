// The proxy registry and the SDKLogin facade: one proxy per platform, lookups of missing
// platforms, answers when nothing is registered, the shared login values, and the anonymous
// proxy's single registration.
#include <hesk/accounts/sdk_auth.h>

#include "accounts_fixture.h"

namespace accountstest {
namespace {

// The code starts as OK, so by its code an answer that did not come looks like a success; calls
// tells the two apart and also exposes a second answer.
struct LoginAnswer {
    int calls = 0;
    ResultCode code = ResultCode::OK;
    std::string msg;
    Hesk::LoginData data;
};

// The callback keeps a reference, so the answer has to outlive the call it is passed to.
Hesk::Login::LoginCallBack Into(LoginAnswer& answer) {
    return [&answer](ResultCode code, const std::string& msg, const Hesk::LoginData& data) {
        ++answer.calls;
        answer.code = code;
        answer.msg = msg;
        answer.data = data;
    };
}

// The registry is process-wide and outlasts a test, so it is reset on both sides: proxies left by
// another test would upset the size checks, and the anonymous one registered here must not reach
// the next test.
class ProxyRegistry : public ::testing::Test {
protected:
    void SetUp() override { Hesk::testing::ResetAccountsState(); }
    void TearDown() override { Hesk::testing::ResetAccountsState(); }
    engine::LogCapture log_;
};

TEST_F(ProxyRegistry, OneProxyPerPlatformAndAGoneProxyIsNoLongerFound) {
    FakeProxy first(Platform::Facebook);
    // A refused constructor must leave the registry as it was: the lookup still gives the first
    // proxy and the size stays 1.
    EXPECT_THROW(FakeProxy second(Platform::Facebook), Hesk::ProxyRegistrationError);
    EXPECT_EQ(Hesk::Login::Proxy::P(Platform::Facebook), &first);
    ASSERT_EQ(Hesk::Login::Proxy::Proxies().size(), 1u);
    {
        FakeProxy apple(Platform::Apple);
        // Makes Apple the facade's current proxy, so that the end of the block shows the facade
        // dropping its pointer too, not just the registry its entry.
        Hesk::SDKLogin::SetProxy(Platform::Apple);
        EXPECT_EQ(Hesk::SDKLogin::GetProxy(), &apple);
        EXPECT_EQ(Hesk::Login::Proxy::Proxies().back().first, Platform::Apple);
    }
    // The destroyed proxy left the registry and the facade.
    EXPECT_EQ(Hesk::SDKLogin::GetProxy(), nullptr);
    log_.Clear();
    EXPECT_EQ(Hesk::Login::Proxy::P(Platform::Apple), nullptr);
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Cann not find proxy with mode=Apple"));
}

TEST_F(ProxyRegistry, UnregisteredPlatformsStillAnswer) {
    LoginAnswer logout, init, login, refresh, info;
    // With no proxy there is no login to end, so a logout counts as done and answers OK, though it
    // still logs the missing proxy. The four operations below answer Error.
    Hesk::SDKLogin::Logout(Platform::Apple, Into(logout));
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "Cann not find proxy with mode=Apple"));
    EXPECT_EQ(logout.calls, 1);
    EXPECT_EQ(logout.code, ResultCode::OK);
    EXPECT_EQ(logout.msg, "success");
    EXPECT_EQ(logout.data, std::string());
    Hesk::SDKLogin::Logout(Platform::Apple);  // no callback: nothing to answer

    Hesk::SDKLogin::Init(Platform::Apple, Into(init));
    Hesk::SDKLogin::Login(Platform::Apple, Into(login));
    Hesk::SDKLogin::RefreshAccessToken(Platform::Apple, Into(refresh));
    Hesk::SDKLogin::GetUserInfoWithThirdChannel(Platform::Apple, Into(info));
    for (const auto* answer : {&init, &login, &refresh, &info}) {
        EXPECT_EQ(answer->calls, 1);
        EXPECT_EQ(answer->code, ResultCode::Error);
        EXPECT_EQ(answer->msg, "Cann not find proxy with mode=Apple");
    }
    // Selecting a platform without a proxy yields null, not an exception.
    Hesk::SDKLogin::SetProxy(Platform::Apple);
    EXPECT_EQ(Hesk::SDKLogin::GetProxy(), nullptr);
}

TEST_F(ProxyRegistry, FacadeForwardsAndTheLoginValuesAreShared) {
    FakeProxy google(Platform::GooglePlusV3);
    google.user = "g-user";
    google.token = "g-token";
    google.login.msg = "signed in";
    LoginAnswer init, login;
    Hesk::SDKLogin::Init(Platform::GooglePlusV3, Into(init), std::string("ext"));
    EXPECT_EQ(google.init_calls, 1);
    EXPECT_EQ(google.init_text, std::string("ext"));
    Hesk::SDKLogin::Login(Platform::GooglePlusV3, Into(login), false, "email");
    EXPECT_EQ(login.msg, "signed in");
    EXPECT_EQ(google.login_pers, "email");
    // The login puts the proxy's user id and token into values held for all proxies, which is why
    // SDKLogin, SDKAuth and Proxy agree on them. No e-mail was set, so that one reads as empty
    // text.
    EXPECT_EQ(Hesk::SDKLogin::UserId(), "g-user");
    EXPECT_EQ(Hesk::SDKAuth::UserId(), "g-user");
    EXPECT_EQ(Hesk::Login::Proxy::Token(), "g-token");
    EXPECT_EQ(Hesk::SDKAuth::Email(), "");

    // An operation the proxy does not override answers that it is not supported.
    LoginAnswer info;
    Hesk::SDKLogin::GetUserInfoWithThirdChannel(Platform::GooglePlusV3, Into(info));
    EXPECT_EQ(info.code, ResultCode::Error);
    EXPECT_EQ(info.msg, "GetUserInfoWithThirdChannel is not supported for mode=GooglePlusV3");
}

TEST_F(ProxyRegistry, BootstrapRegistersOneAnonymousProxy) {
    Hesk::AMLoginProxy::BootstrapInit();
    auto* first = Hesk::AMLoginProxy::Instance();
    // The second call has to find the proxy already there; creating another would throw by the
    // rule of one proxy per platform, as the last check shows.
    Hesk::AMLoginProxy::BootstrapInit();
    EXPECT_EQ(Hesk::AMLoginProxy::Instance(), first);
    ASSERT_EQ(Hesk::Login::Proxy::Proxies().size(), 1u);
    EXPECT_EQ(Hesk::Login::Proxy::P(Platform::Anonymous), first);
    EXPECT_EQ(first->mode(), Platform::Anonymous);
    // Another anonymous proxy is refused and the first one stays.
    EXPECT_THROW(Hesk::AMLoginProxy second(Platform::Anonymous), Hesk::ProxyRegistrationError);
    EXPECT_EQ(Hesk::Login::Proxy::P(Platform::Anonymous), first);
}

}  // namespace
}  // namespace accountstest
