// SDKAuthImplement: the account flows behind SDKAuth. Init records per platform, the platform
// login, the authorisation with the account service that yields the account token, logouts, the
// bind chain and the account queries.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hesk/accounts/account_records.h"
#include "hesk/accounts/sdk_auth.h"

namespace Hesk {

class SDKAuthImplement {
public:
    using AuthCallBack = SDKAuth::AuthCallBack;
    using AuthLoginCallBack = SDKAuth::AuthLoginCallBack;
    using InitTable = std::map<Hesk::Login::Platform, std::shared_ptr<SDKAuthInitparameter>>;

    static SDKAuthImplement& SharedManager();

    // Stores the record in the init table (a platform other than Anonymous is prepared once)
    // and initialises the platform's proxy.
    void InitV3(std::shared_ptr<SDKAuthInitparameter> param, AuthCallBack callBack);
    void LoginV3(Hesk::Login::Platform Platform, AuthCallBack CallBack,
                 const OptionalText& Extension);
    // Renews the platform login through its proxy, then authorises the identity with the
    // account service and stores the account token.
    void RefreshTokenV3(Hesk::Login::Platform Platform, AuthCallBack CallBack,
                        const OptionalText& Extension = {});
    void PublicAuthorize(const std::string& ClientID, const std::string& User,
                         const std::string& Password, const std::string& UDID,
                         Hesk::Login::Platform platform, AuthLoginCallBack callBack,
                         const OptionalText& Scope = {});
    // Authorises a provider identity for the bind chain; (true, "success", reply) when the reply
    // names an "account_id".
    void BindAuthorize(const std::string& ClientID, const std::string& User,
                       const std::string& Password, const std::string& UDID,
                       Hesk::Login::Platform platform, AuthLoginCallBack callBack,
                       const OptionalText& Scope = {});

    void LogOutV3(Hesk::Login::Platform Platform, AuthCallBack CallBack,
                  const OptionalText& Extension);
    // Logs out of every registered proxy without waiting for them; keeps SDKAuth's reply record.
    void LogOutV3(AuthCallBack CallBack = {}, const OptionalText& Extension = {});
    bool LogOut(Hesk::Login::Platform platform);

    void GetChannelUserInfo(Hesk::Login::Platform Platform, AuthCallBack Callback,
                            const OptionalText& Extension);

    void BindAccount(Hesk::Login::Platform platform, AuthCallBack Callback,
                     const OptionalText& Extension);
    void BindAccountV3(std::shared_ptr<SDKAuthInitparameter> Param, AuthCallBack Callback);

    void AccountFind(AuthCallBack CallBack);
    void CheckTheAccountHasCharacter(const std::string& AccountID, AuthCallBack CallBack);
    void makeCertification(const std::string& name, const std::string& IDcard,
                           AuthCallBack CallBack);

    // Reads an authorisation reply into both account records; true when an account token of at
    // least two characters is now held.
    bool SetAuth2Info(std::string_view content);
    static std::string SafeGetString(const JsonValue* dict, std::string_view key);

    // GameId ":" GameVersion of the application description, or empty.
    std::string ClientID() const;
    std::string ClientKey() const;
    std::string CurrentAccessToken() const;
    std::string CurrentAccountID() const;
    // Account and Password of the Anonymous init record, or empty.
    std::string AnonymousUserID() const;
    std::string AnonymousPassword() const;

    const OptionalText& Udid() const { return udid_; }
    const OptionalText& Extension() const { return extension_; }
    Hesk::Login::Platform CurrentPlatform() const { return currentPlatform_; }
    const std::string& BindProcess() const { return bindProcess_; }
    const std::optional<InitTable>& mInitializeed() const { return initTable_; }
    // The init record of the platform, or none.
    std::shared_ptr<SDKAuthInitparameter> InitRecord(Hesk::Login::Platform platform) const;

    std::vector<std::string> DefaultScope{"auth", "pay", "message"};
    std::string JoinedScope() const;

    SDKAuthImplement(const SDKAuthImplement&) = delete;
    SDKAuthImplement& operator=(const SDKAuthImplement&) = delete;

private:
    friend class SDKAuth;
    friend void testing::ResetAccountsState();
    SDKAuthImplement() = default;

    void PrivateAuthorize(Hesk::Login::Platform platform, AuthLoginCallBack callBack);
    void RespondsLoginError(const std::string& message, const std::string& data,
                            const AuthCallBack& CallBack);
    void BindFromLogout(Hesk::Login::Platform platform, AuthCallBack Callback);
    void BindAfterLogin(Hesk::Login::Platform platform, Hesk::Login::ResultCode code,
                        const std::string& msg, const LoginData& data, AuthCallBack Callback);
    void BindAfterAuthorize(bool ok, const std::string& msg, const LoginData& data,
                            AuthCallBack Callback);
    void BindAfterCharacters(bool ok, const std::string& msg, const LoginData& data,
                             AuthCallBack Callback);
    void AppendLine(const std::string& line);

    OptionalText extension_;
    OptionalText udid_;
    Hesk::Login::Platform currentPlatform_ = static_cast<Hesk::Login::Platform>(0);
    std::string _bindUser, _bindPassword, _bindAccountId, _bindAccountJWTToken;
    Hesk::Login::Platform _bindPlatform = Hesk::Login::Platform::Anonymous;
    std::string bindProcess_;
    std::optional<InitTable> initTable_;
};

}  // namespace Hesk
