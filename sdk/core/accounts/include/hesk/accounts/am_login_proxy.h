// The anonymous login proxy: checks the anonymous account's configuration, creates or signs in
// the account with the account service, and keeps its name and password for the next start
// (name in the preferences store, password in the protected credential storage).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "hesk/accounts/account_records.h"
#include "hesk/accounts/login_proxy.h"

namespace Hesk {

class AMLoginProxy : public Login::Proxy {
public:
    // Account cache keys: the name in the preferences store, the password in the credential
    // storage (a value an earlier version left in the preferences store is moved over).
    static constexpr std::string_view kLastUserKey = "login_last_key_user";
    static constexpr std::string_view kLastTokenKey = "login_last_key_token";

    explicit AMLoginProxy(Hesk::Login::Platform _mode);
    ~AMLoginProxy() override;

    // Called once when the application starts: creates and registers the single instance unless
    // there is one.
    static void BootstrapInit();
    // The single instance, or none before BootstrapInit.
    static AMLoginProxy* Instance() { return _inst.get(); }

    void Init(LoginCallBack cb, const OptionalText& text1, const OptionalText& text2,
              bool debugMode) override;
    void Login(LoginCallBack cb, bool force, const std::string& pers) override;
    void RefreshAccessToken(LoginCallBack cb, bool force) override;
    void Logout(LoginCallBack cb) override;

    // User id and token of the last valid anonymous login, or none.
    std::shared_ptr<SDKAuthChannelUserInfo> UserInfo;

private:
    friend void testing::ResetAccountsState();
    static std::unique_ptr<AMLoginProxy> _inst;
    // Lets a reply that arrives after the proxy is gone leave it alone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace Hesk
