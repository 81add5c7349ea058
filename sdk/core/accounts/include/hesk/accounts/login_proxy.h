// Login proxies: the abstract proxy of one login platform with the registry all proxies join when
// they are constructed, the login values they share, and the SDKLogin facade over the registry.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <hesk/jotra.h>

#include "hesk/accounts/login_platform.h"

namespace Hesk::testing {
void ResetAccountsState();
}  // namespace Hesk::testing

namespace Hesk {

// Data of a proxy's answer: usually the reply text; none when there is nothing.
using LoginData = std::optional<std::string>;
// An optional text argument of the proxies (extension values, init texts).
using OptionalText = std::optional<std::string>;

// Raised to the constructing code when a platform already has a registered proxy.
class ProxyRegistrationError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

namespace Login {

using LoginCallBack =
    std::function<void(ResultCode code, const std::string& msg, const LoginData& data)>;

class Proxy {
public:
    using Registry = std::vector<std::pair<Platform, Proxy*>>;
    using LoginCallBack = Hesk::Login::LoginCallBack;

    virtual ~Proxy();
    Proxy(const Proxy&) = delete;
    Proxy& operator=(const Proxy&) = delete;

    // Operations of a platform. The base answers Logout with (OK, "success") and the others with
    // (Error, "<operation> is not supported for mode=<platform>"); a proxy overrides what its
    // platform needs. A callback may be empty; every proxy answers a set one at most once.
    virtual void Init(LoginCallBack cb, const OptionalText& text1, const OptionalText& text2,
                      bool debugMode);
    virtual void Login(LoginCallBack cb, bool force, const std::string& pers);
    virtual void Logout(LoginCallBack cb);
    virtual void RefreshAccessToken(LoginCallBack cb, bool force);
    virtual void GetUserInfoWithThirdChannel(LoginCallBack cb, const OptionalText& Extension);

    // The registered proxy of the platform, or none (logged at error level).
    static Proxy* P(Platform _mode);
    // Registered proxies in registration order. Nothing removes an entry except the proxy's own
    // destruction.
    static const Registry& Proxies();

    const std::string& ServerUrl() const { return mServerUrl; }
    const std::string& AccountID() const { return mAccountID; }
    const std::string& GameId() const { return mGameId; }
    Platform mode() const { return mode_; }

    // The login values of the last platform login, shared by all proxies.
    static std::string Token() { return mToken.value_or(""); }
    static std::string IdToken() { return mIdToken.value_or(""); }
    static std::string ServerAuthCode() { return mServerAuthCode.value_or(""); }
    static std::string ExpiresTime() { return mExpiresTime.value_or(""); }
    static std::string RefreshToken() { return mRefreshToken.value_or(""); }
    static std::string AppLinkUrl() { return mAppLinkUrl.value_or(""); }
    static std::string Email() { return mEmail.value_or(""); }
    static std::string UserName() { return mUserName.value_or(""); }
    static std::string UserId() { return mUserId.value_or(""); }
    static std::string AvatarURL() { return mAvatarURL.value_or(""); }
    static std::string UserSex() { return mUserSex.value_or(""); }
    static std::string UserProfile() { return mUserProfile.value_or(""); }
    // The token as held: none when a proxy set none (unlike the empty text).
    static const std::optional<std::string>& HeldToken() { return mToken; }
    static const std::optional<std::string>& HeldUserId() { return mUserId; }

protected:
    explicit Proxy(Platform _mode);

    // Adds p to the registry under this proxy's mode; ProxyRegistrationError when the platform
    // already has one (that one stays).
    void Register(Proxy* p);
    // A member of a JSON object as text; empty for no object, a missing key or a null member.
    static std::string SafeGetString(const JsonValue* dict, std::string_view key);

    std::string mServerUrl;
    std::string mAccountID;
    std::string mGameId;

    static std::optional<std::string> mToken, mIdToken, mServerAuthCode, mExpiresTime,
        mRefreshToken, mAppLinkUrl, mEmail, mUserName, mUserId, mAvatarURL, mUserSex, mUserProfile;

private:
    friend void testing::ResetAccountsState();
    Platform mode_;
};

}  // namespace Login

// The facade through which the account flows reach the proxy of a platform.
class SDKLogin {
public:
    using LoginCallBack = Hesk::Login::LoginCallBack;

    // Each forwards to the platform's proxy. Without a registered proxy the lookup is logged;
    // Logout then answers (OK, "success", ""), the others (Error, "Cann not find proxy with
    // mode=<platform>", none) so that callers waiting for an answer get one.
    static void Init(Hesk::Login::Platform platform, LoginCallBack cb,
                     const OptionalText& text1 = {}, const OptionalText& text2 = {});
    static void Init(Hesk::Login::Proxy* proxy, LoginCallBack cb, const OptionalText& text1 = {},
                     const OptionalText& text2 = {});
    static void Login(Hesk::Login::Platform platform, LoginCallBack cb, bool force = false,
                      const std::string& pers = "");
    static void Logout(Hesk::Login::Platform platform, LoginCallBack cb = {},
                       const OptionalText& Extension = {});
    static void RefreshAccessToken(Hesk::Login::Platform platform, LoginCallBack cb,
                                   bool force = false, const OptionalText& extension = {});
    static void GetUserInfoWithThirdChannel(Hesk::Login::Platform platform, LoginCallBack cb,
                                            const OptionalText& Extension = {});

    static void SetProxy(Hesk::Login::Platform p);
    static Hesk::Login::Proxy* GetProxy() { return msProxy; }

    static std::string Token() { return Hesk::Login::Proxy::Token(); }
    static std::string IdToken() { return Hesk::Login::Proxy::IdToken(); }
    static std::string ServerAuthCode() { return Hesk::Login::Proxy::ServerAuthCode(); }
    static std::string ExpiresTime() { return Hesk::Login::Proxy::ExpiresTime(); }
    static std::string RefreshToken() { return Hesk::Login::Proxy::RefreshToken(); }
    static std::string AppLinkUrl() { return Hesk::Login::Proxy::AppLinkUrl(); }
    static std::string Email() { return Hesk::Login::Proxy::Email(); }
    static std::string UserName() { return Hesk::Login::Proxy::UserName(); }
    static std::string UserId() { return Hesk::Login::Proxy::UserId(); }
    static std::string AvatarURL() { return Hesk::Login::Proxy::AvatarURL(); }
    static std::string UserSex() { return Hesk::Login::Proxy::UserSex(); }
    static std::string UserProfile() { return Hesk::Login::Proxy::UserProfile(); }

private:
    friend void testing::ResetAccountsState();
    friend class Hesk::Login::Proxy;
    static Hesk::Login::Proxy* msProxy;
};

}  // namespace Hesk
