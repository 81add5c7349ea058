// SDKAuth: the host's facade over SDKAuthImplement, the ban state and the answer data helpers.
#include "hesk/accounts/sdk_auth.h"

#include <hesk/sd.h>

#include "hesk/accounts/sdk_auth_implement.h"

namespace Hesk {
namespace {

using Code = SDKAuth::AuthV3CallbackCode;
using Hesk::Login::Platform;

// Passes the host's calls on to the shared SDKAuthImplement and keeps one piece of state itself,
// the last parsed account reply in authResultInfo_. SetAuthAccountInfo replaces that record, the
// two ban getters read it and LogOutV3 drops it. The platform form of InitV3 checks its values and
// packs them into a parameter record before handing over. DataOf and DataText turn login data into
// answer data and answer data into text. Entry points that have no flow behind them answer
// AUTH_UNKNOWN_ERROR at once.
void Unsupported(const SDKAuth::AuthCallBack& cb, std::string_view name) {
    if (cb) cb(Code::AUTH_UNKNOWN_ERROR, std::string(name) + " is not supported", std::monostate());
}

}  // namespace

// Null until a reply has been stored and again after a logout, so readers must test it first.
std::shared_ptr<AuthAccountInfo> SDKAuth::authResultInfo_;

std::string AuthCodeName(SDKAuth::AuthV3CallbackCode code) {
    switch (code) {
// The macro builds both the case and its text from one enumerator name, so the two cannot drift
// apart.
#define HESK_CODE(name) \
    case Code::name:    \
        return #name;
        HESK_CODE(AUTH_SUCCESS)
        HESK_CODE(AUTH_UNKNOWN_ERROR)
        HESK_CODE(AUTH_MISSING_PARAMTERS)
        HESK_CODE(AUTH_EMPTY_CHARACTER)
        HESK_CODE(AUTH_HAS_CHARACTER)
        HESK_CODE(AUTH_USER_CANCEL)
        HESK_CODE(AUTH_SET_CHARACTER_SUCCESS)
        HESK_CODE(AUTH_SET_CHARACTER_ERROR)
        HESK_CODE(AUTH_THIRD_CHANNEL_LOGIN_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR)
        HESK_CODE(AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR)
        HESK_CODE(AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS)
        HESK_CODE(AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR)
        HESK_CODE(AUTH_DEVICE_BANNED_ERROR)
        HESK_CODE(AUTH_ACCOUNT_BANNED_ERROR)
#undef HESK_CODE
    }
    // Reached by a value that matches no case, which a cast from an integer can produce; it is
    // written as its number. With no default label, compilers can warn when a new enumerator is
    // left out of the list.
    return std::to_string(static_cast<std::int32_t>(code));
}

// Describes rather than dumps: a list of 3 accounts gives "ChannelAccount list (3)", and only a
// string comes through in full. Data of another kind, such as monostate, gives "".
std::string DataText(const SDKAuth::Data& data) {
    if (const auto* text = std::get_if<std::string>(&data)) return *text;
    if (const auto* list = std::get_if<std::vector<ChannelAccount>>(&data)) {
        return "ChannelAccount list (" + std::to_string(list->size()) + ")";
    }
    if (std::holds_alternative<AntiAddictionInfo>(data)) return "AntiAddictionInfo";
    return "";
}

// Keeps "no data" apart from "empty data": nullopt becomes monostate, while an empty string stays
// a string.
SDKAuth::Data DataOf(const LoginData& text) {
    if (text) return *text;
    return std::monostate();
}

std::vector<std::string> SDKAuth::DefaultScope() {
    return SDKAuthImplement::SharedManager().DefaultScope;
}

void SDKAuth::SetDefaultScope(std::vector<std::string> scope) {
    // Replaces the whole list. JoinedScope reads it when a request is built, so the change affects
    // later requests but not those already sent.
    SDKAuthImplement::SharedManager().DefaultScope = std::move(scope);
}

void SDKAuth::InitV3(Platform Platform, AuthCallBack Callback, const OptionalText&,
                     const OptionalText&, const OptionalText& Extension, const OptionalText& user,
                     const OptionalText& password, const OptionalText& udid) {
    // An unset value and an empty one count as equally missing.
    const auto blank = [](const OptionalText& text) { return !text || text->empty(); };
    // Captures Callback by reference, so it may be used only within this call and before Callback
    // is moved away at the end.
    const auto missing = [&](std::string_view name) {
        if (Callback) {
            Callback(Code::AUTH_MISSING_PARAMTERS, "missing paramter : " + std::string(name),
                     std::string());
        }
    };
    // The checks come before any shared state is touched, so a refused call leaves the manager as
    // it was. The first blank value ends the call: with both udid and user blank, only udid is
    // reported.
    if (blank(udid)) return missing("udid");
    // The parameter hides the enum's name, but a name in front of :: is looked up among types and
    // namespaces only, so Platform::Anonymous still means the enumerator.
    if (Platform == Platform::Anonymous) {
        if (blank(user)) return missing("user");
        if (blank(password)) return missing("password");
    }
    auto& manager = SDKAuthImplement::SharedManager();
    manager.udid_ = udid;
    manager.extension_ = Extension;
    auto param = std::make_shared<SDKAuthInitparameter>();
    param->Udid = udid;
    param->Platform = Platform;
    // Extension travels in a different field depending on the platform. The manager's InitV3 reads
    // it back from Permissions for Facebook and from AppKey for the others.
    if (Platform == Platform::Facebook) param->Permissions = Extension.value_or("");
    if (Platform == Platform::GooglePlusV3) param->AppKey = Extension.value_or("");
    if (Platform == Platform::Anonymous) {
        // These two are what AnonymousUserID and AnonymousPassword later read back from the init
        // record.
        param->Account = user;
        param->Password = password;
    }
    manager.InitV3(std::move(param), std::move(Callback));
}

void SDKAuth::InitV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack CallBack) {
    // The values inside Param are not checked on this path; a null Param is answered by the
    // manager.
    SDKAuthImplement::SharedManager().InitV3(std::move(Param), std::move(CallBack));
}

void SDKAuth::LoginV3(Platform Platform, AuthCallBack Callback, const OptionalText& Extension) {
    SDKAuthImplement::SharedManager().LoginV3(Platform, std::move(Callback), Extension);
}

void SDKAuth::LogOutV3(Platform, AuthCallBack Callback, const OptionalText&) {
    // The platform is ignored: this signs out of all registered proxies, just like the form
    // without one.
    LogOutV3(std::move(Callback));
}

void SDKAuth::LogOutV3(AuthCallBack CallBack) {
    // Dropped before the manager runs, because the manager answers within the call; a callback
    // that asks for the ban state then already gets "none".
    authResultInfo_.reset();
    SDKAuthImplement::SharedManager().LogOutV3(std::move(CallBack));
}

bool SDKAuth::LogOut(Platform platform) {
    // No reset of authResultInfo_ is needed here, as the manager's LogOut does it.
    return SDKAuthImplement::SharedManager().LogOut(platform);
}

void SDKAuth::GetChannelUserInfo(Platform Platform, AuthCallBack Callback,
                                 const OptionalText& Extension) {
    SDKAuthImplement::SharedManager().GetChannelUserInfo(Platform, std::move(Callback), Extension);
}

void SDKAuth::BindAccount(Platform platform, AuthCallBack Callback, const OptionalText& Extension) {
    SDKAuthImplement::SharedManager().BindAccount(platform, std::move(Callback), Extension);
}

void SDKAuth::AccountFind(AuthCallBack CallBack) {
    SDKAuthImplement::SharedManager().AccountFind(std::move(CallBack));
}

void SDKAuth::makeCertification(const std::string& name, const std::string& IDcard,
                                AuthCallBack CallBack) {
    SDKAuthImplement::SharedManager().makeCertification(name, IDcard, std::move(CallBack));
}

// Fills a new record before swapping it in, so an exception while parsing leaves the earlier
// record in place.
void SDKAuth::SetAuthAccountInfo(std::string_view content) {
    auto info = std::make_shared<AuthAccountInfo>();
    info->SetAuthAccountInfo(content);
    authResultInfo_ = std::move(info);
}

// forbid_type is text: "0" is a timed ban, "1" a permanent one. Other text, an empty string or a
// missing record means no ban.
SDKAuth::AccountBannedType SDKAuth::GetCurrentAccountBannedType() {
    if (!authResultInfo_) return AccountBannedType::AccountBannedTypeNone;
    const std::string& type = authResultInfo_->forbid_type;
    if (type == "0") return AccountBannedType::AccountBannedTypeTime;
    if (type == "1") return AccountBannedType::AccountBannedTypePermanent;
    return AccountBannedType::AccountBannedTypeNone;
}

// Returns the end of a timed ban, -1 for a permanent one and 0 for none. With forbid_until at
// 5000, type "0" gives 5000, type "1" gives -1 and type "2" gives 0. A forbid_until of 0 is tested
// before the type, so it gives 0 whatever the type.
std::int64_t SDKAuth::GetCurrentAccountBannedTime() {
    if (!authResultInfo_ || authResultInfo_->forbid_until == 0) return 0;
    switch (GetCurrentAccountBannedType()) {
        case AccountBannedType::AccountBannedTypeTime:
            return authResultInfo_->forbid_until;
        case AccountBannedType::AccountBannedTypePermanent:
            return -1;
        default:
            return 0;
    }
}

// Starts no login. It stores udid, extension and platform, then answers an error whose text sends
// the caller to LoginV3(). The stored platform still matters, since the manager's logouts compare
// against currentPlatform_.
void SDKAuth::Login(Platform platform, AuthCallBack callBack, const OptionalText&,
                    const OptionalText&, const OptionalText&, const OptionalText&,
                    const OptionalText& udid, const OptionalText& extension) {
    auto& manager = SDKAuthImplement::SharedManager();
    manager.udid_ = udid;
    manager.extension_ = extension;
    manager.currentPlatform_ = platform;
    if (callBack) {
        callBack(Code::AUTH_UNKNOWN_ERROR, "该方法已经废弃,请使用 LoginV3()", std::monostate());
    }
}

void SDKAuth::InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter>, AuthCallBack CallBack) {
    Unsupported(CallBack, "InitAndLoginV3");
}

void SDKAuth::BindAccountV3(Platform, AuthCallBack Callback, const OptionalText&) {
    // BindAccount is the call that takes a platform and reaches the manager.
    Unsupported(Callback, "BindAccountV3 with a platform");
}

}  // namespace Hesk
