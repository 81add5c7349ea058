// SDKGateway: the gateway's character token and the character list of an account, both sent
// with the account token.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "hesk/accounts/login_proxy.h"

namespace Hesk {

class SDKGateway {
public:
    using GatewayCallback =
        std::function<void(bool success, const std::string& message, const LoginData& content)>;

    // POST "/authorize/character" to the gateway; the request layer's answer is passed on.
    // DeviceID none: the engine's device unique identifier.
    static void GetJWTToken(const std::string& CharacterID, const std::string& Scope,
                            GatewayCallback CallBack, bool NeedCharacterIDs = false,
                            const OptionalText& DeviceID = {});
    // POST "/characters" with "account_id", or "account_name" when the id is empty.
    static void CharacterList(const std::string& AccountID, GatewayCallback CallBack,
                              const OptionalText& AccountName = {});
};

}  // namespace Hesk
