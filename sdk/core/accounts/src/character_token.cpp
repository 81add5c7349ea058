// The character token from the gateway, the character list of an account, and SDKAuth's
// character entry points.
#include <engine/task.h>
#include <hesk/sdk_core.h>
#include <hesk/v3_sdk_manager.h>

#include "account_common.h"
#include "hesk/accounts/sdk_auth_implement.h"
#include "hesk/accounts/sdk_gateway.h"

namespace Hesk {

// Fetches character tokens and character lists from the gateway and builds SDKAuth's character
// calls on top. SetCharacterInfo stores the character in the manager, then SDKAuth::GetJWTToken
// requests a token with the joined scope, writes the reply to the gateway record and checks the
// manager's CharacterToken to decide success. The SDKGateway methods pass replies on without
// interpreting them, so judging the content is left to their callers. Callbacks may be empty; each
// is tested before use.
void SDKGateway::GetJWTToken(const std::string& CharacterID, const std::string& Scope,
                             GatewayCallback CallBack, bool NeedCharacterIDs,
                             const OptionalText& DeviceID) {
    JsonValue params = JsonValue::object();
    params["current_character_id"] = CharacterID;
    // The flag is sent as the text "true" or "false", not as a JSON boolean.
    params["need_character_ids"] = NeedCharacterIDs ? "true" : "false";
    params["scope"] = Scope;
    // The engine's identifier is used only when DeviceID is absent; an empty DeviceID is sent as
    // it is.
    params["device_id"] = DeviceID ? *DeviceID : accounts_detail::DeviceUniqueIdentifier();
    engine::StartTask(SDKCore::HeskAccountRequest(
        "gateway", "/authorize/character", SDKCore::Method::Post, std::move(params),
        [CallBack](bool success, const std::string& message, const LoginData& data) {
            if (CallBack) CallBack(success, message, data);
        }));
}

void SDKGateway::CharacterList(const std::string& AccountID, GatewayCallback CallBack,
                               const OptionalText& AccountName) {
    JsonValue params = JsonValue::object();
    // The account id takes precedence, and AccountName is looked at only when the id is empty, so
    // a request carries just one of the two.
    if (!AccountID.empty()) {
        params["account_id"] = AccountID;
    } else if (AccountName && !AccountName->empty()) {
        params["account_name"] = *AccountName;
    } else {
        if (CallBack) {
            // This answer is given before CharacterList returns, so callers must be ready for a
            // callback during the call itself.
            CallBack(false, "AccountID 和 AccountName 不能同时为空,必须有一个参数", std::nullopt);
        }
        return;
    }
    engine::StartTask(SDKCore::HeskAccountRequest(
        "gateway", "/characters", SDKCore::Method::Post, std::move(params),
        [CallBack](bool success, const std::string& message, const LoginData& data) {
            if (CallBack) CallBack(success, message, data);
        }));
}

void SDKAuth::GetJWTToken(const std::string& CharacterID, AuthBindCallBack CallBack) {
    SDKGateway::GetJWTToken(
        CharacterID, SDKAuthImplement::SharedManager().JoinedScope(),
        [CallBack](bool success, const std::string& message, const LoginData& data) {
            bool ok = false;
            if (success) {
                // The record takes every successful reply, also one without a usable token.
                auto record = V3SDKManager::Manager().GateWayResultInfo();
                if (data) {
                    record->SetGateway2Info(std::string_view(*data));
                } else {
                    // The cast selects the overload for a parsed object, so a success without a
                    // body reaches the record as a null object.
                    record->SetGateway2Info(static_cast<const JsonValue*>(nullptr));
                }
                // The check must follow the write to the record. A token shorter than two
                // characters makes the result false although the request succeeded; the callback
                // then still gets the gateway's own message and data.
                ok = V3SDKManager::Manager().CharacterToken().size() >= 2;
            }
            if (CallBack) CallBack(ok, message, data);
        });
}

void SDKAuth::SetCharacterInfo(std::shared_ptr<SDKCharacterInfo> info, AuthCallBack callBack) {
    // A null info or empty character id is refused before the manager is touched, so the
    // previously set character stays.
    if (!info || info->CharacterId.empty()) {
        if (callBack) {
            callBack(AuthV3CallbackCode::AUTH_SET_CHARACTER_ERROR,
                     "Hesk SDK Error: SetCharacterInfo character is empty!", std::string());
        }
        return;
    }
    // The character is stored before the token is requested and is not taken back if that request
    // fails.
    V3SDKManager::Manager().SetCharacterInfo(info);
    GetJWTToken(info->CharacterId,
                [callBack](bool success, const std::string& message, const LoginData& data) {
                    if (!callBack) return;
                    callBack(success ? AuthV3CallbackCode::AUTH_SET_CHARACTER_SUCCESS
                                     : AuthV3CallbackCode::AUTH_SET_CHARACTER_ERROR,
                             message, data.value_or(""));
                });
}

}  // namespace Hesk
