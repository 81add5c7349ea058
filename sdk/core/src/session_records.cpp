// Reply readers and text forms of the session records.
#include "hesk/session_records.h"

#include "hesk/record_reading.h"
#include "hesk/sd.h"

namespace Hesk {
namespace {

using Records::Line;
using Records::MaskedLine;

// Fills the session records from server replies and prints them as labelled lines. The text
// overloads parse through Records::ReadText and pass the result to the JSON overloads, which log
// and return on null or a non-object. Fields are read inside Records::Tolerantly: the first
// failure is logged and ends the reading, and fields assigned before it keep their new values.
// Required covers members that must exist once their parent does; it returns a reference into the
// parent, so the parent must outlive its use.
const JsonValue& Required(const JsonValue& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ConversionError("The given key '" + std::string(key) +
                              "' was not present in the dictionary.");
    }
    return *it;
}

}  // namespace

// Both fields hold the same text. The copy into jwt must come first because the move gives up
// token's contents; jwt is what V3SDKManager::AccountToken hands out.
void SDKAuthResultInfo::SetAuthInfo(std::string token) {
    jwt = token;
    access_token = std::move(token);
}

void SDKAuthResultInfo::SetAuthAcctountID(std::string id) {
    account_id_str = std::move(id);
}

void SDKAuthResultInfo::SetAuth2Info(std::string_view content) {
    Records::ReadText(content, [this](const JsonValue* dict) { SetAuth2Info(dict); });
}

// Updates the record in place: the optional keys looked up here leave their fields as they were
// when absent, so values from an earlier reply can remain.
void SDKAuthResultInfo::SetAuth2Info(const JsonValue* dict) {
    if (dict == nullptr || !dict->is_object()) {
        SD::LogError("SetAuth2Info is null");
        return;
    }
    const JsonValue& d = *dict;
    Records::Tolerantly([&] {
        Records::ReadAccountFields(d, *this, true);
        if (auto it = d.find("is_cn_player"); it != d.end()) is_cn_player = Jotra::ToBool(*it);
        // An explicit null clears the id, while an absent key keeps the old one.
        if (auto it = d.find("session_id"); it != d.end()) {
            anti_session_id = it->is_null() ? std::string() : Jotra::TextForm(*it);
        }
        // Absent is fine, but once the key is there it must be an object with all seven members;
        // null counts as an error too. If "status" is valid and "is_adult" is missing, anti_status
        // changes, the other six fields stay as they were and one error is logged.
        if (auto it = d.find("anti_addiction_info"); it != d.end()) {
            const JsonValue& anti = *it;
            if (!anti.is_object()) {
                throw ConversionError("anti_addiction_info is not a JSON object");
            }
            anti_status = Jotra::ToInt32(Required(anti, "status"));
            anti_is_adult = Jotra::ToBool(Required(anti, "is_adult"));
            anti_play_left_seconds = Jotra::ToInt64(Required(anti, "play_left_seconds"));
            anti_play_end_at = Jotra::ToInt64(Required(anti, "play_end_at"));
            anti_fail_count = Jotra::ToInt32(Required(anti, "fail_count"));
            anti_is_holiday = Jotra::ToInt32(Required(anti, "is_holiday"));
            anti_status_latest = Jotra::ToInt32(Required(anti, "status_latest"));
        }
    });
}

std::string SDKAuthResultInfo::ToString() const {
    return Records::AccountLines(*this);
}

void SDKGateWayResultInfo::SetGateway2Info(std::string_view content) {
    Records::ReadText(content, [this](const JsonValue* dict) { SetGateway2Info(dict); });
}

// Both strings are assigned on each read, whereas expire_at changes only if the reply has it. The
// access_token stored here becomes the bearer of character requests through
// V3SDKManager::CharacterToken.
void SDKGateWayResultInfo::SetGateway2Info(const JsonValue* dict) {
    if (dict == nullptr || !dict->is_object()) {
        SD::LogError("SetGateway2Info: the gateway reply is missing or not a JSON object");
        return;
    }
    Records::Tolerantly([&] {
        access_token = Jotra::SafeGetString(*dict, "access_token");
        account_id = Jotra::SafeGetString(*dict, "account_id");
        if (auto it = dict->find("expire_at"); it != dict->end()) {
            expire_at = Jotra::ToInt64(*it);
        }
    });
}

// The token line always shows the fixed mask, even when no token is set, so the text neither
// reveals the token nor tells whether there is one.
std::string SDKGateWayResultInfo::ToString() const {
    std::string out;
    out += MaskedLine("access_token = ");
    out += Line("account_id = ", account_id);
    out += Line("expire_at = ", std::to_string(expire_at));
    out += Line("data = ", data);
    return out;
}

// JWTToken is masked in the same way; the other fields are printed as they are.
std::string SDKCharacterInfo::ToString() const {
    std::string out;
    out += Line("CharacterId = ", CharacterId);
    out += Line("ServerId = ", ServerId);
    out += Line("AllianceId = ", AllianceId);
    out += Line("AllianceName = ", AllianceName);
    out += MaskedLine("JWTToken = ");
    out += Line("NickName = ", NickName);
    out += Line("IconUrl = ", IconUrl);
    return out;
}

}  // namespace Hesk
