// Test support: the account side back to its first-use state.
#include "hesk/accounts/testing.h"

#include "hesk/accounts/account_settings.h"
#include "hesk/accounts/am_login_proxy.h"
#include "hesk/accounts/sdk_auth_implement.h"
#include "hesk/accounts/sdk_auth_refresh_manager.h"

namespace Hesk::testing {

// Resets the account side field by field instead of recreating the two manager singletons, which
// are never deleted, so references to them stay valid. The login values return to engaged empty
// strings, as in their definitions, not to nullopt.
void ResetAccountsState() {
    AMLoginProxy::_inst.reset();
    using Hesk::Login::Proxy;
    for (auto* value :
         {&Proxy::mToken, &Proxy::mIdToken, &Proxy::mServerAuthCode, &Proxy::mExpiresTime,
          &Proxy::mRefreshToken, &Proxy::mAppLinkUrl, &Proxy::mEmail, &Proxy::mUserName,
          &Proxy::mUserId, &Proxy::mAvatarURL, &Proxy::mUserSex, &Proxy::mUserProfile}) {
        *value = std::string();
    }
    SDKLogin::msProxy = nullptr;
    SDKAuth::authResultInfo_.reset();

    auto& auth = SDKAuthImplement::SharedManager();
    auth.extension_.reset();
    auth.udid_.reset();
    auth.DefaultScope = {"auth", "pay", "message"};
    auth.currentPlatform_ = static_cast<Hesk::Login::Platform>(0);
    auth._bindUser.clear();
    auth._bindPassword.clear();
    auth._bindAccountId.clear();
    auth._bindAccountJWTToken.clear();
    auth._bindPlatform = Hesk::Login::Platform::Anonymous;
    auth.bindProcess_.clear();
    // Without this, a later InitV3 would find an old InitSuccess and answer success without
    // calling the proxy.
    auth.initTable_.reset();

    auto& refresh = SDKAuthRefreshManager::Manager();
    // With this false, Add ignores frame times until Start is called again.
    refresh.isInit_ = false;
    refresh.overTimeSce_ = 0;

    AccountSettings::SetAnonymousFallbackPassword("");
}

}  // namespace Hesk::testing
