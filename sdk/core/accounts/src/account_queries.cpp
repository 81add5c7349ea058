// Account queries: the linked provider accounts, the character check, and the real-name
// certification with the state it leaves in the account record.
#include <engine/task.h>
#include <hesk/sdk_core.h>
#include <hesk/v3_sdk_manager.h>

#include "hesk/accounts/sdk_auth_implement.h"
#include "hesk/accounts/sdk_gateway.h"

namespace Hesk {
namespace {

using Code = SDKAuth::AuthV3CallbackCode;

// Queries the account and gateway services and reports each outcome as a callback code with a
// message and data. AccountFind and makeCertification judge a reply by its body alone, ignoring
// the request's success flag, and funnel parse errors and missing keys into one catch that answers
// AUTH_UNKNOWN_ERROR. makeCertification also writes the reply into the manager's auth record, and
// GetCertificationInfo builds its result from that record. Answer is the common exit and does
// nothing when the caller passed no callback.
void Answer(const SDKAuth::AuthCallBack& cb, Code code, const std::string& msg,
            const SDKAuth::Data& data) {
    if (cb) cb(code, msg, data);
}

// Returns a reference into object, so object must outlive the result. A key that is present with a
// null value counts as present; only an absent key throws.
const JsonValue& Required(const JsonValue& object, std::string_view key) {
    auto it = object.find(key);
    if (it == object.end()) {
        throw ConversionError("The given key '" + std::string(key) +
                              "' was not present in the dictionary.");
    }
    return *it;
}

// Text that cannot be read and valid JSON of another kind, such as an array, end in the same
// exception, so callers need just one failure path.
JsonValue ReplyObject(const std::string& text) {
    auto value = Jotra::Deserialize(text);
    if (!value || !value->is_object()) throw ConversionError("the reply is not a JSON object");
    return std::move(*value);
}

// An element that is not an object gives a default account instead of an error, so the list keeps
// one entry per array element.
ChannelAccount AccountOf(const JsonValue& element) {
    ChannelAccount account;
    if (!element.is_object()) return account;
    account.UserTypeString = Jotra::SafeGetString(element, "user_type");
    // The enum value is derived from the text. The text is kept beside it because a spelling that
    // is not recognised becomes Platform::Unknown.
    account.UserType = Hesk::Login::PlatformFromUserType(account.UserTypeString);
    account.UserName = Jotra::SafeGetString(element, "user_name");
    account.LastLogin = Jotra::SafeGetString(element, "last_login");
    account.CreateTime = Jotra::SafeGetString(element, "create_time");
    return account;
}

}  // namespace

void SDKAuthImplement::AccountFind(AuthCallBack CallBack) {
    const std::string accountId = V3SDKManager::Manager().AccountId();
    // Without an account id the callback runs before AccountFind returns, and no request is sent.
    if (accountId.empty()) {
        Answer(CallBack, Code::AUTH_MISSING_PARAMTERS, "Missing AccountId!", std::string());
        return;
    }
    JsonValue params = JsonValue::object();
    params["account_id"] = accountId;
    engine::StartTask(SDKCore::HeskAccountRequest(
        "auth2", "/account/find", SDKCore::Method::Get, std::move(params),
        [CallBack](bool, const std::string&, const LoginData& data) {
            // A missing body becomes an empty text, which holds no JSON object and therefore ends
            // as AUTH_UNKNOWN_ERROR.
            const std::string text = data.value_or("");
            std::vector<ChannelAccount> list;
            try {
                auto parsed = Jotra::Deserialize(text);
                const JsonValue* reply = parsed && parsed->is_object() ? &*parsed : nullptr;
                // An error_code text counts as an error from two characters on, so "0" passes as
                // no error. This test comes before the null check so that an error reply is handed
                // to the caller with its full text.
                if (Jotra::SafeGetString(reply, "error_code").size() >= 2) {
                    Answer(CallBack, Code::AUTH_UNKNOWN_ERROR, text, list);
                    return;
                }
                if (reply == nullptr) throw ConversionError("the reply is not a JSON object");
                const JsonValue& accounts = Required(*reply, "accounts");
                // The key "accounts" must exist, but a value that is not an array is accepted and
                // gives AUTH_SUCCESS with an empty list.
                if (accounts.is_array()) {
                    for (const auto& element : accounts) list.push_back(AccountOf(element));
                }
            } catch (const std::exception& e) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR,
                       std::string("Get Account Error!") + e.what(), std::vector<ChannelAccount>());
                return;
            }
            // This answer stands outside the try block, so an exception thrown by the caller's
            // callback is not mistaken for an unreadable reply.
            Answer(CallBack, Code::AUTH_SUCCESS, "Success!", std::move(list));
        }));
}

// An empty AccountID is turned down by CharacterList itself, which calls back at once with success
// false; it then surfaces here as AUTH_UNKNOWN_ERROR with CharacterList's message.
void SDKAuthImplement::CheckTheAccountHasCharacter(const std::string& AccountID,
                                                   AuthCallBack CallBack) {
    SDKGateway::CharacterList(
        AccountID, [CallBack](bool success, const std::string& message, const LoginData& data) {
            if (!success) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR, message, DataOf(data));
                return;
            }
            const std::string text = data.value_or("");
            auto parsed = Jotra::Deserialize(text);
            if (!parsed || !parsed->is_object()) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR,
                       "CheckTheAccountHasCharacter json error!", text);
                return;
            }
            // The order of the tests matters, as each branch relies on the one before: the key
            // exists, it is an array, it has elements. {"characters":[]} gives
            // AUTH_EMPTY_CHARACTER, while {"characters":[{}]} gives AUTH_SUCCESS because the
            // elements are not inspected.
            auto it = parsed->find("characters");
            if (it == parsed->end()) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR, "Get Character list error!", text);
            } else if (!it->is_array()) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR,
                       "CheckTheAccountHasCharacter json error!", text);
            } else if (it->empty()) {
                Answer(CallBack, Code::AUTH_EMPTY_CHARACTER, "Character list is empty!", text);
            } else {
                Answer(CallBack, Code::AUTH_SUCCESS, "Has character!", text);
            }
        });
}

void SDKAuthImplement::makeCertification(const std::string& name, const std::string& IDcard,
                                         AuthCallBack CallBack) {
    // The access token and account id come from the current auth record, which is used without a
    // null check, so the manager must hold a record before this call.
    const auto record = V3SDKManager::Manager().AuthResultInfo();
    JsonValue fields = JsonValue::object();
    fields["id_name"] = name;
    fields["id_num"] = IDcard;
    fields["access_token"] = record->access_token;
    fields["account_id"] = std::to_string(record->account_id);
    engine::StartTask(SDKCore::HeskAccountRequest(
        "auth2", "/account/idcard/authentication", SDKCore::Method::Post, std::move(fields),
        [CallBack](bool, const std::string&, const LoginData& data) {
            try {
                // A missing body is raised as an exception to share the catch below; the caller
                // then sees "Make Certification Error!the reply is missing".
                if (!data) throw ConversionError("the reply is missing");
                const JsonValue reply = ReplyObject(*data);
                // Any non-empty error_code ends the call here, even a single character, unlike the
                // two-character limit in AccountFind. The record is still untouched at this point.
                if (!Jotra::SafeGetString(reply, "error_code").empty()) {
                    Answer(CallBack, Code::AUTH_UNKNOWN_ERROR, *data, std::string());
                    return;
                }
                // Written in order; a failure keeps what was written before it.
                auto info = V3SDKManager::Manager().AuthResultInfo();
                // Take a reply without "is_adult": fail_count and status are already stored when
                // Required throws, the remaining fields keep their former values, and the caller
                // gets AUTH_UNKNOWN_ERROR.
                info->anti_fail_count = Jotra::ToInt32(Required(reply, "fail_count"));
                info->anti_status = Jotra::ToInt32(Required(reply, "status"));
                info->anti_is_adult = Jotra::ToBool(Required(reply, "is_adult"));
                info->anti_play_left_seconds = Jotra::ToInt64(Required(reply, "play_left_seconds"));
                info->anti_play_end_at = Jotra::ToInt64(Required(reply, "play_end_at"));
                info->anti_is_holiday = Jotra::ToInt32(Required(reply, "is_holiday"));
                info->anti_status_latest = Jotra::ToInt32(Required(reply, "status_latest"));
            } catch (const std::exception& e) {
                Answer(CallBack, Code::AUTH_UNKNOWN_ERROR,
                       std::string("Make Certification Error!") + e.what(), std::string());
                return;
            }
            // The data is read back from the record, so it also carries fields this reply does not
            // set, such as the session id and the China-player flag.
            Answer(CallBack, Code::AUTH_SUCCESS, "Success!", SDKAuth::GetCertificationInfo());
        }));
}

// Sends no request: it returns a copy of what the auth record holds now, and later changes to the
// record do not reach it. Both status numbers are cast without a range check, so a value unknown
// to CertifiedStatus passes through.
AntiAddictionInfo SDKAuth::GetCertificationInfo() {
    const auto record = V3SDKManager::Manager().AuthResultInfo();
    AntiAddictionInfo info;
    info.IsChinaPlayer = record->is_cn_player;
    info.Status = static_cast<CertifiedStatus>(record->anti_status);
    info.IsAdult = record->anti_is_adult;
    info.PlayLeftSecond = record->anti_play_left_seconds;
    info.PlayEndAt = record->anti_play_end_at;
    info.SessionId = record->anti_session_id;
    info.FailCount = record->anti_fail_count;
    info.IsHoliday = record->anti_is_holiday;
    info.StatusLatest = static_cast<CertifiedStatus>(record->anti_status_latest);
    return info;
}

}  // namespace Hesk
