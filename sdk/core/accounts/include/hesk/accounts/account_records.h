// Plain records of the account side: per-platform init record, provider user record, linked
// provider account, certification state, the account service's reply as read for the ban state,
// and the activity record offered to the host.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <hesk/jotra.h>

#include "hesk/accounts/login_platform.h"

namespace Hesk {

// Init record of one platform, handed to SDKAuth::InitV3 and kept in the init table.
struct SDKAuthInitparameter {
    Login::Platform Platform = static_cast<Login::Platform>(0);
    std::optional<std::string> Account;   // Anonymous: the account name
    std::optional<std::string> Password;  // Anonymous: the account password
    std::optional<std::string> Udid;
    std::optional<std::string> AppId;
    std::optional<std::string> AppKey;  // GooglePlusV3: the extension text
    std::optional<std::string> IsoCountryCode;
    std::optional<std::string> Permissions;  // Facebook: the extension text
    bool InitSuccess = false;
};

// Provider user record of a login proxy.
struct SDKAuthChannelUserInfo {
    std::optional<std::string> Token;
    std::optional<std::string> UserId;
    std::optional<std::string> IdToken;
    std::optional<std::string> ServerAuthCode;
    std::optional<std::string> ExpiresTime;
    std::optional<std::string> RefreshToken;
    std::optional<std::string> AppLinkUrl;
    std::optional<std::string> Email;
    std::optional<std::string> UserName;
    std::optional<std::string> FirstName;
    std::optional<std::string> LastName;
    std::optional<std::string> NickName;
    std::optional<std::string> AvatarURL;
    std::optional<std::string> UserSex;
    std::optional<std::string> UserProfile;
    std::optional<std::string> JsonString;
};

// One provider account linked to the player's account.
struct ChannelAccount {
    Login::Platform UserType = Login::Platform::Unknown;
    std::string UserTypeString;
    std::string UserName;
    std::string LastLogin;
    std::string CreateTime;
};

enum class CertifiedStatus : std::int32_t {
    NotCertified = -1,
    Certified = 0,
    Certifying = 1,
    CertifiedFail = 2,
};

// Real-name certification state handed to the host.
struct AntiAddictionInfo {
    bool IsChinaPlayer = false;
    CertifiedStatus Status = CertifiedStatus::NotCertified;
    bool IsAdult = false;
    std::int64_t PlayLeftSecond = 0;
    std::int64_t PlayEndAt = 0;
    std::string SessionId;
    std::int32_t FailCount = 0;
    std::int32_t IsHoliday = 0;
    CertifiedStatus StatusLatest = CertifiedStatus::NotCertified;
};

// The account service's last reply, as kept for the ban state and its error code.
class AuthAccountInfo {
public:
    std::string access_token;
    std::string jwt;
    std::string account_id_str;
    std::int64_t account_id = 0;
    std::string account_name;
    // None when the reply's "allowed_scopes" was not an array.
    std::optional<JsonValue> allowed_scopes = JsonValue::array();
    std::int64_t expire_at = 0;
    std::string ext_info;
    std::string forbid_type;  // "0" a ban for a time, "1" a permanent ban
    std::int64_t forbid_until = 0;
    std::int32_t error_code = 0;
    std::string error_msg;

    // Decodes the reply text; text that is not a JSON object reads as none.
    void SetAuthAccountInfo(std::string_view content);
    // Reads a reply object (none: logs "SetAuth2Info is null"). A member that does not convert
    // stops the reading, logged; what was assigned before it stays.
    void SetAuth2Info(const JsonValue* dict);

    // One "label = value" line per field up to ext_info; token fields masked.
    std::string ToString() const;
};

enum class eActiveType : std::int32_t {
    Register = 1,
    Login = 2,
    CreateRole = 3,
    EnterGame = 4,
    LevelUp = 5,
    Purchase = 6,
    BuyItem = 7,
    Task = 8,
};

// Activity record for the host; the SDK neither fills nor reads it.
struct SDKActiveInfo {
    std::optional<std::string> id;
    std::optional<std::string> method;
    bool isSuccess = false;
    std::optional<std::string> name;
    std::optional<std::string> lv;
    std::optional<std::string> productType;
    std::optional<std::string> num;
    std::optional<std::string> pay;
    std::optional<std::string> currency;
    std::optional<std::string> price;
    std::optional<std::string> type;
    bool isVirtual = false;
    std::optional<std::string> virtualName;
    std::optional<std::string> cost;
    std::optional<std::string> des;
};

}  // namespace Hesk
