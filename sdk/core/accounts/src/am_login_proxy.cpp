// The anonymous login proxy: configuration checks, account creation and sign-in with the account
// service, and the account cache (name in the preferences store, password in the credential
// storage, moved there from the preferences store when an earlier version left it).
#include "hesk/accounts/am_login_proxy.h"

#include <credentials/credential_storage.h>
#include <engine/preferences.h>
#include <hesk/http2.h>
#include <hesk/sd.h>

#include "account_common.h"
#include "hesk/accounts/sdk_auth_implement.h"

namespace Hesk {
namespace {

using Hesk::Login::ResultCode;
namespace detail = accounts_detail;

// Signs in with the account and password of the Anonymous init record and caches the last pair
// that worked. Init checks the configuration, Login posts it and stores the pair once the reply
// holds an access token, and RefreshAccessToken compares the cached pair with the record without a
// request. Logout overwrites the cache with empty texts. mUserId and mToken hold the account name
// and its password, not the access token of the reply, which travels to the caller inside the
// response text.
constexpr std::string_view kMissing = "AUTH_MISSING_PARAMTERS";
constexpr std::string_view kNoRecord = "匿名登录: 账号登录参数没有配置";

bool Blank(const std::optional<std::string>& text) {
    return !text || text->empty();
}

void Answer(const Login::LoginCallBack& cb, ResultCode code, const std::string& msg,
            const LoginData& data) {
    if (cb) cb(code, msg, data);
}

// The cached password: from the credential storage, or moved there from the preferences store.
std::string ReadCachedPassword() {
    const std::string key(AMLoginProxy::kLastTokenKey);
    // An entry in the credential storage wins even when its text is empty, so an older value in
    // the preferences store cannot replace it.
    if (auto stored = credentials::CredentialStorage::Read(key)) return *stored;
    if (!engine::Preferences::HasKey(key)) return "";
    std::string legacy = engine::Preferences::GetString(key);
    // The old entry is deleted only after the new one is written. If the write fails, the password
    // is still returned and the next call tries the move again.
    if (credentials::CredentialStorage::Write(key, legacy)) {
        engine::Preferences::DeleteKey(key);
        engine::Preferences::Save();
    }
    return legacy;
}

// Stores the cache: the name in the preferences, the password in the credential storage. No
// password stays in the preferences store.
void StoreCache(const std::string& user, const std::string& password) {
    const std::string key(AMLoginProxy::kLastTokenKey);
    engine::Preferences::SetString(AMLoginProxy::kLastUserKey, user);
    // A failed write is logged and not reported to the caller, so a login still answers OK, but a
    // later RefreshAccessToken may not find the matching password.
    if (!credentials::CredentialStorage::Write(key, password)) {
        SD::LogError("匿名登录: the account password could not be kept for the next start");
    }
    engine::Preferences::DeleteKey(key);
    // Save comes last so that it covers both the new name and the deletion.
    engine::Preferences::Save();
}

}  // namespace

std::unique_ptr<AMLoginProxy> AMLoginProxy::_inst;

// Registration happens in the constructor, so creating an instance is enough to register it.
AMLoginProxy::AMLoginProxy(Hesk::Login::Platform _mode) : Proxy(_mode) {
    Register(this);
}

AMLoginProxy::~AMLoginProxy() = default;

// Repeated calls keep the first instance, so the proxy is created and registered here just once.
void AMLoginProxy::BootstrapInit() {
    if (!_inst) _inst = std::make_unique<AMLoginProxy>(Hesk::Login::Platform::Anonymous);
}

// The first failed check decides the outcome, and the null check must come first because later
// branches dereference the record. The callback gets the same AUTH_MISSING_PARAMTERS for each
// failure; the specific reason goes to the log alone. Init does not set InitSuccess, which Login
// demands.
void AMLoginProxy::Init(LoginCallBack cb, const OptionalText&, const OptionalText&, bool) {
    const auto record =
        SDKAuthImplement::SharedManager().InitRecord(Hesk::Login::Platform::Anonymous);
    std::string_view failure;
    if (!record) {
        failure = kNoRecord;
    } else if (Blank(record->Account)) {
        failure = "匿名登录: 账号不能为空";
    } else if (Blank(record->Password)) {
        failure = "匿名登录: 密码不能为空";
    } else if (detail::GameId().empty()) {
        failure = "匿名登录: GameId 不能为空, 请先初始化 V3SDKManager";
    } else if (detail::GameVersion().empty()) {
        failure = "匿名登录: GameVersion 不能为空, 请先初始化 V3SDKManager";
    } else if (detail::AppClientKey().empty()) {
        failure = "匿名登录: ClientKey 不能为空";
    } else if (Blank(record->Udid)) {
        failure = "匿名登录: Udid 不能为空";
    }
    if (failure.empty()) {
        Answer(cb, ResultCode::OK, "", std::string());
        return;
    }
    Answer(cb, ResultCode::Error, std::string(kMissing), std::string());
    SD::LogError(failure);
}

void AMLoginProxy::Login(LoginCallBack cb, bool, const std::string&) {
    const auto record =
        SDKAuthImplement::SharedManager().InitRecord(Hesk::Login::Platform::Anonymous);
    if (!record) {
        Answer(cb, ResultCode::Error, std::string(kMissing), std::string());
        SD::LogError(kNoRecord);
        return;
    }
    if (!record->InitSuccess) {
        Answer(cb, ResultCode::Error, std::string(kMissing), std::string());
        SD::LogError("匿名登录: 没有初始化");
        return;
    }
    // Copies are taken because the reply arrives later: the cache must receive the pair that was
    // sent, even if the record has changed meanwhile.
    const std::string account = record->Account.value_or("");
    const std::string password = record->Password.value_or("");
    const std::string clientId = detail::ClientId();
    const std::string url =
        detail::ServerUrl("auth2") + "/authorize_anonymous?client_id=" + clientId;
    const Http2::Fields fields = {
        {"game_id", detail::GameId()},
        {"client_id", clientId},
        {"client_key", detail::AppClientKey()},
        {"device_id", detail::DeviceUniqueIdentifier()},
        {"user", account},
        {"password", password},
        {"scope", "auth,pay,message"},
        {"udid", record->Udid.value_or("")},
    };
    SD::LogError("login: [" + url + "]");
    std::weak_ptr<bool> alive = alive_;
    Http2::Post(url, fields,
                [this, alive, cb, account, password](bool success, const std::string&,
                                                     const std::string& content) {
                    if (!success) {
                        Answer(cb, ResultCode::Error, "HTTP Error", content);
                        return;
                    }
                    std::string token;
                    // A body that cannot be parsed is treated like one without a token: both
                    // answer "Hesk Request error" with the raw body as data.
                    try {
                        token = Jotra::SafeGetString(Jotra::Deserialize(content), "access_token");
                    } catch (const std::exception&) {
                        token.clear();
                    }
                    if (token.empty()) {
                        Answer(cb, ResultCode::Error, "Hesk Request error", content);
                        return;
                    }
                    mUserId = account;
                    mToken = password;
                    if (!alive.expired()) {
                        UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
                        UserInfo->UserId = account;
                        UserInfo->Token = password;
                    }
                    // The cache is written before the answer, so a callback that calls
                    // RefreshAccessToken straight away meets the new pair.
                    StoreCache(account, password);
                    Answer(cb, ResultCode::OK, "success", content);
                });
}

// mUserId and mToken take the cached values even when the call then fails, whereas UserInfo is
// replaced only on a match.
void AMLoginProxy::RefreshAccessToken(LoginCallBack cb, bool) {
    mUserId = engine::Preferences::GetString(kLastUserKey, "");
    mToken = ReadCachedPassword();
    const auto record =
        SDKAuthImplement::SharedManager().InitRecord(Hesk::Login::Platform::Anonymous);
    if (!record) {
        Answer(cb, ResultCode::Error, std::string(kMissing), std::string());
        SD::LogError(kNoRecord);
        return;
    }
    const std::string account = record->Account.value_or("");
    if (*mUserId == account && *mToken == record->Password.value_or("")) {
        UserInfo = std::make_shared<SDKAuthChannelUserInfo>();
        UserInfo->UserId = mUserId;
        UserInfo->Token = mToken;
        Answer(cb, ResultCode::OK, "", std::string());
        return;
    }
    // With "a1" cached and "a2" configured the message ends in "[a1] - [a2]". If just the password
    // differs, both names are equal, and the message does not show the password.
    Answer(cb, ResultCode::Error,
           "cached account not valid! [" + *mUserId + "] - [" + account + "]", std::string());
}

// Works locally, without a request to the service. The cache keys are overwritten with empty
// texts, so the configured pair no longer matches and Login is needed again.
void AMLoginProxy::Logout(LoginCallBack cb) {
    mUserId = std::string();
    mToken = std::string();
    UserInfo.reset();
    StoreCache("", "");
    Answer(cb, ResultCode::OK, "", std::nullopt);
}

}  // namespace Hesk
