// SDKAuth: the host's entry points to sign the player in, authorise with the account service,
// obtain the character token, bind provider accounts, query linked accounts and certify the
// player; result codes and callback shapes shared by every account-related caller.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <hesk/session_records.h>

#include "hesk/accounts/account_records.h"
#include "hesk/accounts/login_proxy.h"

namespace Hesk {

class SDKAuth {
public:
    // Result code of every AuthCallBack; the ban codes are the account service's own.
    enum class AuthV3CallbackCode : std::int32_t {
        AUTH_SUCCESS = 0,
        AUTH_UNKNOWN_ERROR = 1,
        AUTH_MISSING_PARAMTERS = 2,
        AUTH_EMPTY_CHARACTER = 3,
        AUTH_HAS_CHARACTER = 4,
        AUTH_USER_CANCEL = 5,
        AUTH_SET_CHARACTER_SUCCESS = 6,
        AUTH_SET_CHARACTER_ERROR = 7,
        AUTH_THIRD_CHANNEL_LOGIN_ERROR = 8,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_INIT_ERROR = 100,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_LOGIN_ERROR = 101,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_PARAMETER_ERROR = 102,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_ERROR = 103,
        AUTHBIND_ACCOUNT_THIRD_CHANNEL_AUTHORIZE_JSON_ERROR = 104,
        AUTHBIND_ACCOUNT_THIRD_CHANNEL_JWT_ERROR = 105,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_GET_CHARACTER_LIST_ERROR = 106,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_HAS_CHARACTERS = 107,
        AUTH_BIND_ACCOUNT_THIRD_CHANNEL_BIND_ERROR = 108,
        AUTH_DEVICE_BANNED_ERROR = 9006,
        AUTH_ACCOUNT_BANNED_ERROR = 9011,
    };

    enum class AccountBannedType : std::int32_t {
        AccountBannedTypeNone = -1,
        AccountBannedTypeTime = 0,
        AccountBannedTypePermanent = 1,
    };

    // Data of an answer: nothing, a text (usually a reply), the linked accounts, or the
    // certification state.
    using Data =
        std::variant<std::monostate, std::string, std::vector<ChannelAccount>, AntiAddictionInfo>;

    using AuthCallBack =
        std::function<void(AuthV3CallbackCode code, const std::string& message, const Data& data)>;
    using AuthLoginCallBack =
        std::function<void(bool success, const std::string& message, const LoginData& data)>;
    using AuthBindCallBack = AuthLoginCallBack;

    static std::vector<std::string> DefaultScope();
    static void SetDefaultScope(std::vector<std::string> scope);

    // Checks udid (and for Anonymous user and password), stores an init record and prepares the
    // platform's proxy. clientID and clientKey are not used: both come from the application
    // description.
    static void InitV3(Hesk::Login::Platform Platform, AuthCallBack Callback,
                       const OptionalText& clientID, const OptionalText& clientKey,
                       const OptionalText& Extension = {}, const OptionalText& user = {},
                       const OptionalText& password = {}, const OptionalText& udid = {});
    static void InitV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack CallBack);
    // Signs the player in with the platform's proxy; answers (0, "", none) on success. The
    // account token comes from SDKAuthImplement::RefreshTokenV3.
    static void LoginV3(Hesk::Login::Platform Platform, AuthCallBack Callback,
                        const OptionalText& Extension = {});

    // Drops the session records and logs out of every registered proxy.
    static void LogOutV3(Hesk::Login::Platform Platform, AuthCallBack Callback,
                         const OptionalText& Extension);
    static void LogOutV3(AuthCallBack CallBack);
    // Logs out of the platform (when current) and of every proxy; returns false.
    static bool LogOut(Hesk::Login::Platform platform);

    static void GetChannelUserInfo(Hesk::Login::Platform Platform, AuthCallBack Callback,
                                   const OptionalText& Extension = {});

    // Binding a provider identity to the current account (codes 100 to 108, 0 on success).
    static void BindAccount(Hesk::Login::Platform platform, AuthCallBack Callback,
                            const OptionalText& Extension = {});
    static void BindAccountV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack CallBack);

    // Linked provider accounts; data a std::vector<ChannelAccount>.
    static void AccountFind(AuthCallBack CallBack);
    // Real-name certification; data of a successful answer an AntiAddictionInfo.
    static void makeCertification(const std::string& name, const std::string& IDcard,
                                  AuthCallBack CallBack);
    static AntiAddictionInfo GetCertificationInfo();

    // The account service's last reply as read for the ban state (none before the first).
    static std::shared_ptr<AuthAccountInfo> AuthResultInfo() { return authResultInfo_; }
    static void SetAuthAccountInfo(std::string_view content);
    static AccountBannedType GetCurrentAccountBannedType();
    static std::int64_t GetCurrentAccountBannedTime();

    // Character token: stores the character and asks the gateway; answers code 6 or 7.
    static void SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info, AuthCallBack callBack);
    static void GetJWTToken(const std::string& CharacterID, AuthBindCallBack CallBack);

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

    [[deprecated("该方法已经废弃, SDK 内部已经全部使用 JWTToken")]] static std::string
    AccessToken() {
        return "";
    }
    // Stores udid, extension and platform in SDKAuthImplement and answers (1,
    // "该方法已经废弃,请使用 LoginV3()", none) when a callback is given.
    [[deprecated("该方法已经废弃,请使用 LoginV3()")]] static void Login(
        Hesk::Login::Platform platform, AuthCallBack callBack, const OptionalText& clientID = {},
        const OptionalText& clientKey = {}, const OptionalText& user = {},
        const OptionalText& password = {}, const OptionalText& udid = {},
        const OptionalText& extension = {});
    // Kept entry points that do nothing but answer (1, "<name> is not supported", none).
    static void InitAndLoginV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack CallBack);
    static void BindAccountV3(Hesk::Login::Platform Platform, AuthCallBack Callback,
                              const OptionalText& Extension = {});

private:
    friend void testing::ResetAccountsState();
    friend class SDKAuthImplement;
    static std::shared_ptr<AuthAccountInfo> authResultInfo_;
};

// Member name of a result code ("AUTH_MISSING_PARAMTERS"), or the decimal value.
std::string AuthCodeName(SDKAuth::AuthV3CallbackCode code);
// The text form of an answer's data: a text as it is, the empty text for nothing.
std::string DataText(const SDKAuth::Data& data);
// Data holding the text, or nothing for none.
SDKAuth::Data DataOf(const LoginData& text);

}  // namespace Hesk
