// Reader and text form of AuthAccountInfo, the account service's reply as kept by SDKAuth.
#include "hesk/accounts/account_records.h"

#include <hesk/sd.h>
#include <hesk/settings.h>

namespace Hesk {
namespace {

std::string Line(std::string_view label, std::string_view value) {
    std::string out(label);
    out += value;
    out += '\n';
    return out;
}

}  // namespace

void AuthAccountInfo::SetAuthAccountInfo(std::string_view content) {
    try {
        auto value = Jotra::Deserialize(content);
        SetAuth2Info(value && value->is_object() ? &*value : nullptr);
    } catch (const std::exception& e) {
        SD::LogError(e.what());
    }
}

void AuthAccountInfo::SetAuth2Info(const JsonValue* dict) {
    if (dict == nullptr || !dict->is_object()) {
        SD::LogError("SetAuth2Info is null");
        return;
    }
    const JsonValue& d = *dict;
    try {
        access_token = Jotra::SafeGetString(d, "access_token");
        jwt = Jotra::SafeGetString(d, "jwt");
        account_id_str = Jotra::SafeGetString(d, "account_id_str");
        account_name = Jotra::SafeGetString(d, "account_name");
        ext_info = Jotra::SafeGetString(d, "ext_info");
        if (auto it = d.find("account_id"); it != d.end()) account_id = Jotra::ToInt64(*it);
        if (auto it = d.find("allowed_scopes"); it != d.end()) {
            allowed_scopes = it->is_array() ? std::optional<JsonValue>(*it) : std::nullopt;
        }
        if (auto it = d.find("expire_at"); it != d.end()) expire_at = Jotra::ToInt64(*it);
        forbid_type = Jotra::SafeGetString(d, "forbid_type");
        forbid_until = d.contains("forbid_until")
                           ? Jotra::ToInt64(JsonValue(Jotra::SafeGetString(d, "forbid_until")))
                           : 0;
        error_code = d.contains("error_code")
                         ? Jotra::ToInt32(JsonValue(Jotra::SafeGetString(d, "error_code")))
                         : -1;
        if (d.contains("error_msg")) error_msg = Jotra::SafeGetString(d, "error_msg");
    } catch (const std::exception& e) {
        SD::LogError(e.what());
    }
}

std::string AuthAccountInfo::ToString() const {
    std::string out;
    out += Line("access_token = ", SDKSettings::kTokenMask);
    out += Line("jwt = ", SDKSettings::kTokenMask);
    out += Line("account_id_str = ", account_id_str);
    out += Line("account_id = ", std::to_string(account_id));
    out += Line("account_name = ", account_name);
    out += Line("allowed_scopes = ", allowed_scopes ? Jotra::Serialize(*allowed_scopes) : "");
    out += Line("expire_at = ", std::to_string(expire_at));
    out += Line("ext_info = ", ext_info);
    return out;
}

}  // namespace Hesk
