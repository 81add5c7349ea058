// The bind chain: prepare the provider platform, sign out of it and in again, authorise the
// provider identity, refuse an identity that already has characters, link it to the account.
#include <engine/task.h>
#include <hesk/http2.h>
#include <hesk/sd.h>
#include <hesk/sdk_core.h>

#include "account_common.h"
#include "hesk/accounts/sdk_auth_implement.h"

namespace Hesk {
namespace {

using Code = SDKAuth::AuthV3CallbackCode;
using Hesk::Login::Platform;
using Hesk::Login::ResultCode;
namespace detail = accounts_detail;

// Accepts an empty callback, because calling an empty std::function throws std::bad_function_call.
// The steps of the chain can therefore report a result and return without testing the callback
// themselves.
void Answer(const SDKAuth::AuthCallBack& cb, Code code, const std::string& msg,
            const SDKAuth::Data& data) {
    if (cb) cb(code, msg, data);
}

// The reply as a JSON object, or none.
std::optional<JsonValue> ObjectOf(const LoginData& text) {
    // A reply that parses to an array, a text or a number gives none too, so callers can look up
    // members without checking the type again.
    auto value = Jotra::Deserialize(text);
    if (!value || !value->is_object()) return std::nullopt;
    return value;
}

}  // namespace

// BindFromLogout clears this trace at the start of a chain, and several failure answers put it in
// their message. Text added here can therefore reach the host.
void SDKAuthImplement::AppendLine(const std::string& line) {
    bindProcess_ += line;
    bindProcess_ += '\n';
}

// Posts the identity with the application's own values and judges the reply by its "account_id",
// not by the success of the request alone. It reads none of the _bind members, so BindAfterLogin
// has to pass in the user and token it copied.
void SDKAuthImplement::BindAuthorize(const std::string& ClientID, const std::string& User,
                                     const std::string& Password, const std::string& UDID,
                                     Platform platform, AuthLoginCallBack callBack,
                                     const OptionalText& Scope) {
    std::string url = detail::ServerUrl("auth2") +
                      (platform == Platform::Anonymous ? "/authorize/anonymous" : "/authorize");
    // The platform name becomes part of the user: Facebook with User "42" is sent as
    // "facebook:42".
    const std::string user = Hesk::Login::LowerPlatformName(platform) + ":" + User;
    // Only a missing Scope falls back to the joined default scope. A Scope given as an empty text
    // is kept and then fails the check below.
    const std::string scope = Scope ? *Scope : JoinedScope();
    const std::string device = detail::DeviceUniqueIdentifier();
    const std::string clientKey = detail::AppClientKey();
    // One empty value ends the call before anything is sent. The data is then an empty text rather
    // than none, and BindAfterAuthorize turns the failure into code 103.
    for (const std::string* value :
         {&ClientID, &user, &Password, &scope, &device, &UDID, &clientKey}) {
        if (value->empty()) {
            if (callBack) callBack(false, "param error", std::string());
            return;
        }
    }
    const Http2::Fields fields = {
        {"game_id", detail::GameId()},
        {"client_id", ClientID},
        {"user", user},
        {"password", Password},
        {"scope", scope},
        {"device_id", device},
        {"udid", UDID},
        {"client_key", clientKey},
    };
    url = detail::WithClientIdQuery(std::move(url), ClientID);
    // The callback copies platform and callBack and needs no this, since SafeGetString is static.
    // It refers to none of the locals of this call, so it stays valid after the call has returned.
    Http2::Post(url, fields,
                [platform, callBack](bool success, const std::string&, const std::string& content) {
                    if (!callBack) return;
                    if (!success) {
                        callBack(false, Hesk::Login::PlatformName(platform) + " Authorize error.",
                                 content);
                        return;
                    }
                    // A request that succeeded can still carry a refusal. A body that is no JSON
                    // object is handed on as a null pointer, and without an "account_id" the
                    // answer is "auth error" with the body as data.
                    const auto reply = ObjectOf(content);
                    if (!SafeGetString(reply ? &*reply : nullptr, "account_id").empty()) {
                        callBack(true, "success", content);
                    } else {
                        callBack(false, "auth error", content);
                    }
                });
}

// Initialises the proxy directly through SDKLogin, with Extension as its first text, and goes on
// to the logout step only when that answers OK. No init record is stored here, so BindAfterLogin
// may have to fall back on udid_.
void SDKAuthImplement::BindAccount(Platform platform, AuthCallBack Callback,
                                   const OptionalText& Extension) {
    // The steps pass these values to each other through members, which hold one bind at a time.
    // Clearing them keeps the identity of an earlier bind out of this one.
    _bindUser.clear();
    _bindPassword.clear();
    _bindAccountId.clear();
    _bindAccountJWTToken.clear();
    SDKLogin::Init(
        platform,
        [this, platform, Callback](ResultCode code, const std::string&, const LoginData&) {
            if (code == ResultCode::OK) {
                BindFromLogout(platform, Callback);
            } else {
                Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR,
                       Hesk::Login::PlatformName(platform) + " init error", std::string());
            }
        },
        Extension, std::nullopt);
}

// Starts at the logout step because SDKAuth::BindAccountV3 has already run InitV3 with the same
// record. Only the platform is read from Param here; BindAfterLogin looks up the udid in the init
// table.
void SDKAuthImplement::BindAccountV3(std::shared_ptr<SDKAuthInitparameter> Param,
                                     AuthCallBack Callback) {
    _bindUser.clear();
    _bindPassword.clear();
    _bindAccountId.clear();
    _bindAccountJWTToken.clear();
    if (!Param) {
        Answer(Callback, Code::AUTH_MISSING_PARAMTERS, "missing paramter : param", std::string());
        return;
    }
    BindFromLogout(Param->Platform, std::move(Callback));
}

// Both ways into the chain meet here. The login starts whatever code the logout answers with, so a
// failed logout shows up in the trace but does not stop the bind.
void SDKAuthImplement::BindFromLogout(Platform platform, AuthCallBack Callback) {
    bindProcess_.clear();
    // The platform login starts once the logout has answered, so the trace begins with it.
    auto answered = std::make_shared<bool>(false);
    SDKLogin::Logout(platform, [this, platform, Callback, answered](
                                   ResultCode code, const std::string&, const LoginData&) {
        // A repeated logout answer is dropped, as it would start a second login working on the
        // same members. The flag is held by shared_ptr so that all copies of the callback see the
        // same value.
        if (*answered) return;
        *answered = true;
        // No line end is added, so the next entry continues this line: a good logout and login
        // give "BindProcess2 LogOut Result:OKLogin Success".
        bindProcess_ += "BindProcess2 LogOut Result:" + Hesk::Login::ResultCodeName(code);
        // BindAfterCharacters gets no platform argument and reads this member when it builds the
        // link request.
        _bindPlatform = platform;
        SDKLogin::Login(
            platform,
            [this, platform, Callback](ResultCode code, const std::string& msg,
                                       const LoginData& data) {
                BindAfterLogin(platform, code, msg, data, Callback);
            },
            false, "");
    });
}

// On a failed login the proxy's message goes into the trace, the whole trace becomes the answer's
// message, and the proxy's data is passed on unchanged.
void SDKAuthImplement::BindAfterLogin(Platform platform, ResultCode code, const std::string& msg,
                                      const LoginData& data, AuthCallBack Callback) {
    if (code != ResultCode::OK) {
        AppendLine(msg);
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR, bindProcess_,
               DataOf(data));
        return;
    }
    AppendLine("Login Success");
    // These values are static and shared by all proxies, so a later login on any platform can
    // replace them. They are copied into the members at once, and a missing value becomes an empty
    // text that fails the check below.
    const auto& user = Hesk::Login::Proxy::HeldUserId();
    const auto& token = Hesk::Login::Proxy::HeldToken();
    _bindUser = user.value_or("");
    _bindPassword = token.value_or("");
    if (_bindUser.empty() || _bindPassword.empty()) {
        AppendLine("Bind _bindUser isNUll or _bindPassword isNull");
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR,
               "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR", std::string());
        return;
    }
    // The udid of the platform's init record wins unless it is missing or empty; then udid_ is
    // used. A record with "" and a udid_ of "d1" give "d1". If both are empty, BindAuthorize
    // refuses the call with "param error".
    const auto record = InitRecord(platform);
    const std::string udid =
        record && record->Udid && !record->Udid->empty() ? *record->Udid : udid_.value_or("");
    AppendLine("BindAuthorize: " + ClientID() + "." + _bindUser + "." + udid + "." +
               Hesk::Login::PlatformName(platform));
    BindAuthorize(ClientID(), _bindUser, _bindPassword, udid, platform,
                  [this, Callback](bool ok, const std::string& message, const LoginData& reply) {
                      BindAfterAuthorize(ok, message, reply, Callback);
                  });
}

// Takes the identity's token and account id from the reply and uses them to ask for its
// characters. Nothing has been linked at this point, so each failure here leaves the current
// account as it was.
void SDKAuthImplement::BindAfterAuthorize(bool ok, const std::string&, const LoginData& data,
                                          AuthCallBack Callback) {
    if (!ok) {
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR,
               "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR" + bindProcess_, DataOf(data));
        return;
    }
    AppendLine("BindAuthorize Success");
    const std::string reply = data.value_or("");
    const auto object = ObjectOf(data);
    if (!object || object->empty()) {
        Answer(Callback, Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR,
               "AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR " + bindProcess_, reply);
        return;
    }
    // Both values are needed: the token authorises the character query and the id names the
    // account to look up. BindAuthorize tested "account_id", but this reads "account_id_str", so a
    // reply with only the former ends with code 105.
    _bindAccountJWTToken = SafeGetString(&*object, "jwt");
    if (!_bindAccountJWTToken.empty()) _bindAccountId = SafeGetString(&*object, "account_id_str");
    if (_bindAccountJWTToken.empty() || _bindAccountId.empty()) {
        Answer(Callback, Code::AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR,
               "AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR " + bindProcess_, reply);
        return;
    }
    AppendLine("RespondsBindAccountGetCharacterList : " + _bindAccountId);
    JsonValue params = JsonValue::object();
    params["account_id"] = _bindAccountId;
    // The provider identity's own token, not the current account's.
    JsonValue header = JsonValue::object();
    header[std::string(SDKCore::JWTTokenKey)] = SDKCore::CreateJWTToken(_bindAccountJWTToken);
    engine::StartTask(SDKCore::HeskResuest(
        "gateway", "/characters", SDKCore::Method::Post, std::move(params),
        [this, Callback](bool success, const std::string& message, const LoginData& result) {
            BindAfterCharacters(success, message, result, Callback);
        },
        std::move(header)));
}

// The last check before the link: the link request is sent only if the list was readable and
// showed no characters.
void SDKAuthImplement::BindAfterCharacters(bool ok, const std::string&, const LoginData& data,
                                           AuthCallBack Callback) {
    constexpr std::string_view kListError =
        "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR";
    if (!ok) {
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
               std::string(kListError) + " " + bindProcess_, DataOf(data));
        return;
    }
    const std::string reply = data.value_or("");
    // An "error_code" in the reply counts as a failed query even though the request itself
    // succeeded.
    const auto object = ObjectOf(data);
    // Without an object there is no telling whether the identity has characters: no link.
    if (!object || !SafeGetString(&*object, "error_code").empty()) {
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR,
               std::string(kListError), reply);
        return;
    }
    // Only a non-empty array stops the bind: {"characters":[]} goes on to the link, while an array
    // with one entry answers 107.
    if (auto it = object->find("characters");
        it != object->end() && it->is_array() && !it->empty()) {
        Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS,
               "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS", reply);
        return;
    }
    // For Facebook only the part before the first colon is linked, so "123:abc" becomes "123". The
    // authorisation before this was sent the full value, so the cut must not move ahead of it.
    if (_bindPlatform == Platform::Facebook) {
        if (auto colon = _bindUser.find(':'); colon != std::string::npos) {
            _bindUser = _bindUser.substr(0, colon);
        }
    }
    // The user has the same prefixed form as in the authorisation, such as "facebook:123", and the
    // password is the token held from the platform login.
    JsonValue fields = JsonValue::object();
    fields["for_user"] = "me";
    fields["user"] = Hesk::Login::LowerPlatformName(_bindPlatform) + ":" + _bindUser;
    fields["password"] = _bindPassword;
    engine::StartTask(SDKCore::HeskAccountRequest(
        "auth2", "/account_link", SDKCore::Method::Post, std::move(fields),
        [Callback](bool success, const std::string&, const LoginData& result) {
            constexpr std::string_view kBindError = "AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR";
            if (!success) {
                Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
                       std::string(kBindError), DataOf(result));
                return;
            }
            const std::string reply = result.value_or("");
            const auto object = ObjectOf(result);
            // Only a JSON true is a link; {"success":false} or a missing member is a failure.
            bool linked = false;
            // The type is tested before the value is read, so "success":1 or "success":"true"
            // counts as a failure, as does a reply that is no object.
            if (object) {
                auto it = object->find("success");
                linked = it != object->end() && it->is_boolean() && it->get<bool>();
            }
            if (!linked) {
                Answer(Callback, Code::AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR,
                       std::string(kBindError), reply);
                return;
            }
            Answer(Callback, Code::AUTH_SUCCESS, "BIND_SUCCESS!", reply);
        }));
}

// Runs InitV3 first and enters the chain only on AUTH_SUCCESS. An init failure keeps its own code
// and data, whereas BindAccount reports one as code 100. The callback holds Param by shared_ptr,
// so the record lives until the init has answered.
void SDKAuth::BindAccountV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack CallBack) {
    // These error-level lines mark steps and are no sign of a failure by themselves: 1 then 3 when
    // the init succeeds, 1 then 2 when it does not.
    SD::LogError("BindAccount1");
    InitV3(Param, [Param, CallBack](Code code, const std::string& message, const Data& data) {
        if (code == Code::AUTH_SUCCESS) {
            SD::LogError("BindAccount3");
            SDKAuthImplement::SharedManager().BindAccountV3(Param, CallBack);
        } else {
            SD::LogError("BindAccount2");
            if (CallBack) CallBack(code, message, data);
        }
    });
}

}  // namespace Hesk
