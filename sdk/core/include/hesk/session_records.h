// Session records of the service SDK: the host's application description, the account token
// record, the character token record and the current character, with their reply readers and
// text forms (token fields masked).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hesk/jotra.h"
#include "hesk/names_env.h"

namespace Hesk {

// Filled by the host before V3SDKManager::Init.
struct SDKAppInfo {
    std::string GameId;
    std::string GameVersion;
    std::string ClientKey;
    NamesEnv Env = NamesEnv::gold;
    std::string ServerUrl;
    std::string Channel;
    std::string BuildRes;
    std::string Platform;
    std::string BundleID;
};

// Account token record (the account service's authorisation reply).
class SDKAuthResultInfo {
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
    bool is_cn_player = false;
    std::int32_t anti_status = -1;
    std::int32_t anti_fail_count = 0;
    bool anti_is_adult = false;
    std::int64_t anti_play_left_seconds = 0;
    std::int64_t anti_play_end_at = 0;
    std::string anti_session_id;
    std::int32_t anti_is_holiday = 0;
    std::int32_t anti_status_latest = -1;

    // Sets both jwt and access_token.
    void SetAuthInfo(std::string token);
    void SetAuthAcctountID(std::string id);
    // Reads a reply text; text that is not a JSON object reads as none.
    void SetAuth2Info(std::string_view content);
    // Reads a reply object (none: logs "SetAuth2Info is null"). A member that does not convert
    // stops the reading; what was assigned before it stays.
    void SetAuth2Info(const JsonValue* dict);

    // One "label = value" line per field; token fields masked.
    std::string ToString() const;
};

// Character token record (the gateway's character-token reply).
class SDKGateWayResultInfo {
public:
    std::string access_token;
    std::string account_id;
    std::string data;
    std::int64_t expire_at = 0;

    void SetGateway2Info(std::string_view content);
    void SetGateway2Info(const JsonValue* dict);

    std::string ToString() const;
};

// The host's current character.
class SDKCharacterInfo {
public:
    std::string CharacterId;
    std::string ServerId;
    std::string AllianceId;
    std::string AllianceName;
    std::string JWTToken;
    std::string NickName;
    std::string IconUrl;

    std::string ToString() const;
};

}  // namespace Hesk
