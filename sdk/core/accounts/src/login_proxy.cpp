// The proxy registry, the shared login values, the base answers of a proxy and the SDKLogin
// facade.
#include "hesk/accounts/login_proxy.h"

#include <algorithm>

#include <hesk/sd.h>

namespace Hesk {
namespace Login {
namespace {

// Keeps the process-wide list of login proxies, one per platform, and routes the facade's calls to
// the matching one. A proxy enters through Register, is found by P with a linear scan and leaves
// in its destructor; the list holds plain pointers and owns none of them. Facade calls that name a
// platform go through Find, which answers Error when no proxy matches, except Logout, which then
// answers success. An operation that a proxy does not override gets the base answer. The list is
// built on first use, so registration works even during static initialisation.
Proxy::Registry& TheRegistry() {
    static Proxy::Registry registry;
    return registry;
}

void Unsupported(const LoginCallBack& cb, std::string_view operation, Platform mode) {
    if (cb) {
        cb(ResultCode::Error,
           std::string(operation) + " is not supported for mode=" + PlatformName(mode),
           std::nullopt);
    }
}

}  // namespace

// Static, so a single set of values serves all proxies rather than one set per platform. Each
// starts as an engaged optional holding an empty string, so has_value() is true before any login
// has written to it.
std::optional<std::string> Proxy::mToken{std::string()}, Proxy::mIdToken{std::string()},
    Proxy::mServerAuthCode{std::string()}, Proxy::mExpiresTime{std::string()},
    Proxy::mRefreshToken{std::string()}, Proxy::mAppLinkUrl{std::string()},
    Proxy::mEmail{std::string()}, Proxy::mUserName{std::string()}, Proxy::mUserId{std::string()},
    Proxy::mAvatarURL{std::string()}, Proxy::mUserSex{std::string()},
    Proxy::mUserProfile{std::string()};

Proxy::Proxy(Platform _mode) : mode_(_mode) {}

Proxy::~Proxy() {
    // A destroyed proxy must not stay reachable through the registry or the facade.
    auto& registry = TheRegistry();
    // Matches by pointer, not by mode: destroying a proxy that Register refused as a duplicate
    // leaves the registered holder of that mode in place.
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [this](const auto& entry) { return entry.second == this; }),
                   registry.end());
    if (SDKLogin::msProxy == this) SDKLogin::msProxy = nullptr;
}

// The key is this object's mode_, while the stored pointer is p. A second entry for the same mode
// throws before anything is added, so P can find at most one match.
void Proxy::Register(Proxy* p) {
    auto& registry = TheRegistry();
    const bool taken = std::any_of(registry.begin(), registry.end(),
                                   [this](const auto& entry) { return entry.first == mode_; });
    if (taken) {
        throw ProxyRegistrationError("a login proxy for mode=" + PlatformName(mode_) +
                                     " is already registered");
    }
    registry.emplace_back(mode_, p);
}

// Returns nullptr after logging when nothing matches, so callers must test the result.
Proxy* Proxy::P(Platform _mode) {
    for (const auto& [mode, proxy] : TheRegistry()) {
        if (mode == _mode) return proxy;
    }
    SD::LogError("Cann not find proxy with mode=" + PlatformName(_mode));
    return nullptr;
}

// This is the live list, not a copy: registering or destroying a proxy while iterating over it
// invalidates the iteration.
const Proxy::Registry& Proxy::Proxies() {
    return TheRegistry();
}

// A null or non-object dict, a missing key and a JSON null all give "", so the caller cannot tell
// an absent value from an empty one.
std::string Proxy::SafeGetString(const JsonValue* dict, std::string_view key) {
    if (dict == nullptr || !dict->is_object()) return "";
    auto it = dict->find(key);
    if (it == dict->end() || it->is_null()) return "";
    return Jotra::TextForm(*it);
}

void Proxy::Init(LoginCallBack cb, const OptionalText&, const OptionalText&, bool) {
    Unsupported(cb, "Init", mode_);
}

void Proxy::Login(LoginCallBack cb, bool, const std::string&) {
    Unsupported(cb, "Login", mode_);
}

// Unlike the other base answers this one is OK, with an engaged empty string as data, so a proxy
// without its own logout does not make a logout fail.
void Proxy::Logout(LoginCallBack cb) {
    if (cb) cb(ResultCode::OK, "success", std::string());
}

void Proxy::RefreshAccessToken(LoginCallBack cb, bool) {
    Unsupported(cb, "RefreshAccessToken", mode_);
}

void Proxy::GetUserInfoWithThirdChannel(LoginCallBack cb, const OptionalText&) {
    Unsupported(cb, "GetUserInfoWithThirdChannel", mode_);
}

}  // namespace Login

Login::Proxy* SDKLogin::msProxy = nullptr;

namespace {

// Looks the proxy up; without one, answers the missing proxy so callers waiting get an answer.
Login::Proxy* Find(Login::Platform platform, const Login::LoginCallBack& cb) {
    Login::Proxy* proxy = Login::Proxy::P(platform);
    if (proxy == nullptr && cb) {
        cb(Login::ResultCode::Error,
           "Cann not find proxy with mode=" + Login::PlatformName(platform), std::nullopt);
    }
    return proxy;
}

}  // namespace

void SDKLogin::Init(Login::Platform platform, LoginCallBack cb, const OptionalText& text1,
                    const OptionalText& text2) {
    // Find only borrows cb, so the callback is still whole when it is moved here; without a proxy,
    // Find has already answered it.
    if (auto* proxy = Find(platform, cb)) proxy->Init(std::move(cb), text1, text2, false);
}

void SDKLogin::Init(Login::Proxy* proxy, LoginCallBack cb, const OptionalText& text1,
                    const OptionalText& text2) {
    if (proxy != nullptr) proxy->Init(std::move(cb), text1, text2, false);
}

void SDKLogin::Login(Login::Platform platform, LoginCallBack cb, bool force,
                     const std::string& pers) {
    if (auto* proxy = Find(platform, cb)) proxy->Login(std::move(cb), force, pers);
}

void SDKLogin::Logout(Login::Platform platform, LoginCallBack cb, const OptionalText&) {
    // Uses P instead of Find because a missing proxy is no error here: there is nothing to sign
    // out of, so the answer is success.
    if (auto* proxy = Login::Proxy::P(platform)) {
        proxy->Logout(std::move(cb));
    } else if (cb) {
        cb(Login::ResultCode::OK, "success", std::string());
    }
}

void SDKLogin::RefreshAccessToken(Login::Platform platform, LoginCallBack cb, bool force,
                                  const OptionalText&) {
    if (auto* proxy = Find(platform, cb)) proxy->RefreshAccessToken(std::move(cb), force);
}

void SDKLogin::GetUserInfoWithThirdChannel(Login::Platform platform, LoginCallBack cb,
                                           const OptionalText& Extension) {
    if (auto* proxy = Find(platform, cb)) {
        proxy->GetUserInfoWithThirdChannel(std::move(cb), Extension);
    }
}

void SDKLogin::SetProxy(Login::Platform p) {
    // A platform without a proxy sets msProxy to nullptr, which also drops the earlier selection.
    msProxy = Login::Proxy::P(p);
}

}  // namespace Hesk
