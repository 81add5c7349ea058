// The account flows: init records, platform login, authorisation with the account service (the
// account token), public authorisation, logouts and the provider profile.
#include "hesk/accounts/sdk_auth_implement.h"

#include <hesk/http2.h>
#include <hesk/sd.h>
#include <hesk/v3_sdk_manager.h>

#include "account_common.h"
#include "hesk/accounts/account_settings.h"

namespace Hesk {
namespace {

using Code = SDKAuth::AuthV3CallbackCode;
using Hesk::Login::Platform;
using Hesk::Login::ResultCode;
namespace detail = accounts_detail;

// Runs the account flows behind SDKAuth. Each proxy flow wraps the caller's callback in one that
// turns a proxy's ResultCode into an AuthV3CallbackCode, then calls SDKLogin. InitV3 comes first,
// since it fills initTable_, where PrivateAuthorize finds the udid. RefreshTokenV3 refreshes at
// the proxy, then has PrivateAuthorize post the held token to the auth2 server and SetAuth2Info
// store the reply. Logouts clear the V3SDKManager session before any proxy is signed out.
// currentPlatform_ records the last platform that initialised or logged in successfully and
// decides which proxy a platform logout reaches.
constexpr std::string_view kUserCanceled = "user canceled";
// Start of the private authorisation's answer when it sent nothing for want of a value.
constexpr std::string_view kMissingParameter = "missing paramter : ";

// Callers may pass an empty callback; the answer is then dropped.
void Answer(const SDKAuth::AuthCallBack& cb, Code code, const std::string& msg,
            const SDKAuth::Data& data) {
    if (cb) cb(code, msg, data);
}

// Two different ways to say "nothing": kEmpty holds the string alternative, kNone holds monostate.
// A receiver that reads the data as a string finds one only in kEmpty.
const SDKAuth::Data kEmpty = std::string();
const SDKAuth::Data kNone = std::monostate();

// Platforms whose private authorisation goes to /authorize_third instead of /authorize.
bool ThirdChannel(Platform platform) {
    return platform == Platform::WeiXin_H5 || platform == Platform::Weixin_Ostrel ||
           platform == Platform::TOVR_DRELL;
}

// Logs out of every registered proxy, answers ignored.
void LogOutEveryProxy() {
    // The modes are copied first because a proxy's logout may run code that registers or destroys
    // proxies, which would invalidate a loop over the live registry. SDKLogin::Logout looks each
    // mode up again, so a proxy gone in the meantime does no harm.
    std::vector<Platform> platforms;
    for (const auto& [mode, proxy] : Hesk::Login::Proxy::Proxies()) platforms.push_back(mode);
    for (Platform mode : platforms) {
        SDKLogin::Logout(mode, [](ResultCode, const std::string&, const LoginData&) {});
    }
}

}  // namespace

SDKAuthImplement& SDKAuthImplement::SharedManager() {
    // Allocated on first use and never deleted, so the callbacks below that capture this stay
    // valid however late their answer comes.
    static SDKAuthImplement* instance = new SDKAuthImplement();
    return *instance;
}

std::string SDKAuthImplement::ClientID() const {
    return detail::ClientId();
}
std::string SDKAuthImplement::ClientKey() const {
    return detail::AppClientKey();
}
std::string SDKAuthImplement::CurrentAccessToken() const {
    return V3SDKManager::Manager().AuthResultInfo()->access_token;
}
std::string SDKAuthImplement::CurrentAccountID() const {
    return V3SDKManager::Manager().AccountId();
}

// Gives "" both when Anonymous has no init record and when the record has no account.
std::string SDKAuthImplement::AnonymousUserID() const {
    auto record = InitRecord(Platform::Anonymous);
    return record ? record->Account.value_or("") : "";
}

std::string SDKAuthImplement::AnonymousPassword() const {
    auto record = InitRecord(Platform::Anonymous);
    return record ? record->Password.value_or("") : "";
}

// Returns the shared record itself, not a copy. A record only shows that an init was started;
// InitSuccess tells whether it succeeded.
std::shared_ptr<SDKAuthInitparameter> SDKAuthImplement::InitRecord(Platform platform) const {
    if (!initTable_) return nullptr;
    auto it = initTable_->find(platform);
    return it == initTable_->end() ? nullptr : it->second;
}

// Joins with commas and none at the end: "auth", "pay", "message" gives "auth,pay,message", and an
// empty list gives "".
std::string SDKAuthImplement::JoinedScope() const {
    std::string out;
    for (std::size_t i = 0; i < DefaultScope.size(); ++i) {
        if (i > 0) out += ',';
        out += DefaultScope[i];
    }
    return out;
}

std::string SDKAuthImplement::SafeGetString(const JsonValue* dict, std::string_view key) {
    if (dict == nullptr || !dict->is_object()) return "";
    auto it = dict->find(key);
    if (it == dict->end() || it->is_null()) return "";
    return Jotra::TextForm(*it);
}

void SDKAuthImplement::InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack) {
    if (!param) {
        Answer(callBack, Code::AUTH_MISSING_PARAMTERS, "missing paramter : param", kEmpty);
        return;
    }
    if (!initTable_) initTable_.emplace();
    const Platform platform = param->Platform;
    // A platform that has already initialised answers success at once and the new param is
    // dropped. Anonymous is left out of this shortcut, so a new account and password replace the
    // held ones.
    if (auto held = InitRecord(platform);
        held && platform != Platform::Anonymous && held->InitSuccess) {
        Answer(callBack, Code::AUTH_SUCCESS, "success", kEmpty);
        return;
    }
    (*initTable_)[platform] = param;
    const auto& extension = platform == Platform::Facebook ? param->Permissions : param->AppKey;
    extension_ = extension.value_or("");
    // The record is already in the table at this point, so the proxy can look it up during its own
    // init. If the init fails, the record stays without InitSuccess being set here, and a later
    // InitV3 tries again.
    SDKLogin::Init(platform, [this, param, platform, callBack](
                                 ResultCode code, const std::string& msg, const LoginData& data) {
        if (code == ResultCode::OK) {
            currentPlatform_ = platform;
            param->InitSuccess = true;
            // The answer may come after the table has been reset, so it is created again if needed
            // and the record put back.
            if (!initTable_) initTable_.emplace();
            (*initTable_)[platform] = param;
            Answer(callBack, Code::AUTH_SUCCESS, msg, DataOf(data));
        } else {
            Answer(callBack, Code::AUTH_UNKNOWN_ERROR, msg, DataOf(data));
        }
    });
}

void SDKAuthImplement::LoginV3(Platform Platform, AuthCallBack CallBack,
                               const OptionalText& Extension) {
    SDKLogin::Login(
        Platform,
        [this, Platform, CallBack](ResultCode code, const std::string& msg, const LoginData& data) {
            // Order matters: a cancel is picked out by the exact message text before the platform
            // is looked at, so an Anonymous cancel never counts as a login error. currentPlatform_
            // changes only on success, so a failed login leaves the earlier platform in charge of
            // logout.
            if (code == ResultCode::OK) {
                currentPlatform_ = Platform;
                Answer(CallBack, Code::AUTH_SUCCESS, "", kNone);
            } else if (msg == kUserCanceled) {
                Answer(CallBack, Code::AUTH_USER_CANCEL, msg, DataOf(data));
            } else if (Platform == Platform::Anonymous) {
                // Must run before RespondsLoginError, which takes the error code from this record;
                // otherwise it would judge the failure by an earlier reply.
                SDKAuth::SetAuthAccountInfo(data.value_or(""));
                RespondsLoginError(msg, data.value_or(""), CallBack);
            } else {
                Answer(CallBack, Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR, msg, DataOf(data));
            }
        },
        false, Extension.value_or(""));
}

// Picks the answer code from the last stored reply. An error_code of 9011 or 9006 is passed on as
// the enum value with that number; another code, or no record, gives AUTH_UNKNOWN_ERROR.
void SDKAuthImplement::RespondsLoginError(const std::string& message, const std::string& data,
                                          const AuthCallBack& CallBack) {
    Code code = Code::AUTH_UNKNOWN_ERROR;
    if (const auto& info = SDKAuth::authResultInfo_) {
        if (info->error_code == 9011 || info->error_code == 9006) {
            code = static_cast<Code>(info->error_code);
        }
    }
    Answer(CallBack, code, message, data);
}

// Works in two steps, each of which can end it: the proxy refreshes its own token, then
// PrivateAuthorize exchanges the held token for an account token. The caller gets one answer, from
// the step that ended the flow.
void SDKAuthImplement::RefreshTokenV3(Platform Platform, AuthCallBack CallBack,
                                      const OptionalText&) {
    SDKLogin::RefreshAccessToken(Platform, [this, Platform, CallBack](ResultCode code,
                                                                      const std::string& msg,
                                                                      const LoginData& data) {
        if (code != ResultCode::OK) {
            Answer(CallBack,
                   msg == kUserCanceled ? Code::AUTH_USER_CANCEL
                                        : Code::AUTH_THIRD_CHANNEL_LOGIN_ERROR,
                   msg, DataOf(data));
            return;
        }
        // Copies msg and data because the authorisation answers after the proxy's callback may
        // have returned, when the references would no longer be valid.
        PrivateAuthorize(Platform, [this, CallBack, msg, data](bool ok, const std::string& message,
                                                               const LoginData& result) {
            if (ok) {
                Answer(CallBack, Code::AUTH_SUCCESS, message, DataOf(result));
            } else if (!result && message.rfind(kMissingParameter, 0) == 0) {
                // The missing-value answer is known by two signs: no result and a message that
                // starts with the prefix. rfind with position 0 tests only the start of the text.
                Answer(CallBack, Code::AUTH_MISSING_PARAMTERS, message, kEmpty);
            } else {
                RespondsLoginError(msg, data.value_or(""), CallBack);
            }
        });
    });
}

// callBack is called without a test, so it must not be empty. It gets false with no data when a
// needed value is missing, in which case nothing is sent.
void SDKAuthImplement::PrivateAuthorize(Platform platform, AuthLoginCallBack callBack) {
    const auto record = InitRecord(platform);
    if (!record) {
        // No record means InitV3 has not stored one for this platform. It is reported as a missing
        // udid, because the udid is read from that record.
        callBack(false, std::string(kMissingParameter) + "udid", std::nullopt);
        return;
    }
    std::string password;
    // The fallback password is considered only when no token is held, and only for Anonymous. The
    // check that follows stops only Anonymous on an empty password; other platforms send the field
    // as it is.
    if (const auto& token = Hesk::Login::Proxy::HeldToken(); token) {
        password = *token;
    } else if (platform == Platform::Anonymous) {
        password = AccountSettings::AnonymousFallbackPassword();
    }
    if (platform == Platform::Anonymous && password.empty()) {
        callBack(false, std::string(kMissingParameter) + "password", std::nullopt);
        return;
    }
    std::string url =
        detail::ServerUrl("auth2") + (ThirdChannel(platform) ? "/authorize_third" : "/authorize");
    // Read once and used in both the form fields and the query, so the two cannot differ.
    const std::string clientId = detail::ClientId();
    Http2::Fields fields = {
        {"game_id", detail::GameId()},
        {"client_id", clientId},
        {"user", Hesk::Login::LowerPlatformName(platform) + ":" + SDKLogin::UserId()},
        {"password", password},
        {"scope", JoinedScope()},
        {"device_id", detail::DeviceUniqueIdentifier()},
        {"udid", record->Udid.value_or("")},
        {"iso_country_code", record->IsoCountryCode.value_or("")},
    };
    // WeiXin_H5 and Weixin_Ostrel post to the same /authorize_third address, so the channel field
    // tells them apart. TOVR_DRELL goes there without one.
    if (platform == Platform::WeiXin_H5) fields.emplace_back("channel", "wx");
    if (platform == Platform::Weixin_Ostrel) fields.emplace_back("channel", "ostrel");
    url = detail::WithClientIdQuery(std::move(url), clientId);
    Http2::Post(
        url, fields,
        [this, platform, callBack](bool success, const std::string&, const std::string& content) {
            if (success) {
                // A successful request is not enough: the reply may carry an error instead of a
                // token, so SetAuth2Info decides. The content is passed on either way, which lets
                // RefreshTokenV3 tell a refused reply from a missing parameter.
                const bool ok = SetAuth2Info(content);
                callBack(ok, "", content);
            } else {
                callBack(false, Hesk::Login::PlatformName(platform) + " Authorize error.",
                         std::nullopt);
            }
        });
}

// Feeds the same reply to the session record and to SDKAuth's ban record, so both describe the
// same answer. A token of 0 or 1 characters counts as none; from 2 characters on it counts as
// success.
bool SDKAuthImplement::SetAuth2Info(std::string_view content) {
    V3SDKManager::Manager().AuthResultInfo()->SetAuth2Info(content);
    SDKAuth::SetAuthAccountInfo(content);
    return V3SDKManager::Manager().AccountToken().size() >= 2;
}

// Authorises with the caller's values and hands the raw reply back. Unlike PrivateAuthorize it
// needs no init record and stores nothing in the session, so the signed-in account stays as it is.
void SDKAuthImplement::PublicAuthorize(const std::string& ClientID, const std::string& User,
                                       const std::string& Password, const std::string& UDID,
                                       Platform platform, AuthLoginCallBack callBack,
                                       const OptionalText& Scope) {
    std::string url = detail::ServerUrl("auth2") +
                      (platform == Platform::Anonymous ? "/authorize/anonymous" : "/authorize");
    // An unset Scope falls back to the default list, while one that is set but empty is sent as an
    // empty scope.
    const Http2::Fields fields = {
        {"client_id", ClientID},
        {"user", Hesk::Login::LowerPlatformName(platform) + ":" + User},
        {"password", Password},
        {"scope", Scope ? *Scope : JoinedScope()},
        {"device_id", detail::DeviceUniqueIdentifier()},
        {"udid", UDID},
    };
    url = detail::WithClientIdQuery(std::move(url), ClientID);
    Http2::Post(url, fields,
                [platform, callBack](bool success, const std::string&, const std::string& content) {
                    if (!callBack) return;
                    if (success) {
                        callBack(true, "success", content);
                    } else {
                        callBack(false, Hesk::Login::PlatformName(platform) + " Authorize error.",
                                 content);
                    }
                });
}

void SDKAuthImplement::LogOutV3(Platform Platform, AuthCallBack CallBack, const OptionalText&) {
    // Comes before the platform test, so the session ends even when the platform is not the
    // current one.
    V3SDKManager::Manager().Logout();
    if (Platform != currentPlatform_) {
        // No proxy to sign out of; the session records are gone.
        Answer(CallBack, Code::AUTH_SUCCESS, "success", kEmpty);
        return;
    }
    // If the proxy reports a failure, the caller gets AUTH_UNKNOWN_ERROR although the session has
    // already been cleared.
    SDKLogin::Logout(
        Platform, [CallBack](ResultCode code, const std::string& msg, const LoginData& data) {
            Answer(CallBack, code == ResultCode::OK ? Code::AUTH_SUCCESS : Code::AUTH_UNKNOWN_ERROR,
                   msg, DataOf(data));
        });
}

void SDKAuthImplement::LogOutV3(AuthCallBack CallBack, const OptionalText&) {
    V3SDKManager::Manager().Logout();
    LogOutEveryProxy();
    // Answers as soon as the logouts have been started; it neither waits for proxies that reply
    // later nor reports their failures.
    Answer(CallBack, Code::AUTH_SUCCESS, "success", kEmpty);
}

bool SDKAuthImplement::LogOut(Platform platform) {
    V3SDKManager::Manager().Logout();
    // SDKAuth::LogOut relies on this reset to clear the ban state.
    SDKAuth::authResultInfo_.reset();
    if (platform == currentPlatform_) {
        // A registered proxy of the current platform is also part of the round over all proxies
        // below, so its Logout runs twice and must accept that.
        SDKLogin::Logout(platform, [](ResultCode, const std::string&, const LoginData&) {});
    }
    LogOutEveryProxy();
    return false;
}

void SDKAuthImplement::GetChannelUserInfo(Platform Platform, AuthCallBack Callback,
                                          const OptionalText& Extension) {
    SDKLogin::GetUserInfoWithThirdChannel(
        Platform,
        [Callback](ResultCode code, const std::string& msg, const LoginData& data) {
            // Tests for Error, not for OK as the other flows do, so a code that is neither would
            // be answered as success.
            Answer(Callback,
                   code == ResultCode::Error ? Code::AUTH_UNKNOWN_ERROR : Code::AUTH_SUCCESS, msg,
                   DataOf(data));
        },
        Extension);
}

}  // namespace Hesk
