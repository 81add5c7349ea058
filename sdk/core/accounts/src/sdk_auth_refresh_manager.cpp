// Hourly token refresh: frame times summed to 3,600 s renew the account token, then the
// character token while the account token has not expired.
#include "hesk/accounts/sdk_auth_refresh_manager.h"

#include <chrono>
#include <cmath>

#include <engine/task.h>
#include <hesk/sd.h>
#include <hesk/sdk_core.h>
#include <hesk/v3_sdk_manager.h>

#include "account_common.h"
#include "hesk/accounts/sdk_auth_implement.h"
#include "hesk/accounts/sdk_gateway.h"

namespace Hesk {
namespace {

void RefreshCharacterToken() {
    auto& manager = V3SDKManager::Manager();
    if (manager.AccountToken().empty()) {
        SD::LogError("Account token is empty!");
        return;
    }
    const std::int64_t expireAt = manager.AuthResultInfo()->expire_at;
    if (SDKAuthRefreshManager::NowSeconds() >= expireAt) {
        SD::LogError("Account token expire_at {0}!", expireAt);
        return;
    }
    const std::string characterId = manager.CharacterInfo()->CharacterId;
    if (characterId.empty()) {
        SD::LogError("characterId is empty!");
        return;
    }
    // A reply that comes after a logout must not bring a token back into the new session.
    auto record = manager.GateWayResultInfo();
    SDKGateway::GetJWTToken(characterId, SDKAuthImplement::SharedManager().JoinedScope(),
                            [record](bool success, const std::string&, const LoginData& data) {
                                if (!success) return;
                                if (V3SDKManager::Manager().GateWayResultInfo() != record) return;
                                if (data) {
                                    record->SetGateway2Info(std::string_view(*data));
                                } else {
                                    record->SetGateway2Info(static_cast<const JsonValue*>(nullptr));
                                }
                            });
}

// Reads the refresh reply; a reply that cannot be read ends the refresh quietly, keeping what
// was assigned before the failing point.
void OnAccountTokenReply(const std::shared_ptr<SDKAuthResultInfo>& record, bool success,
                         const LoginData& data) {
    if (!success) return;
    // The session was dropped (logout) while the reply was on its way: it is not for this one.
    if (V3SDKManager::Manager().AuthResultInfo() != record) return;
    try {
        auto reply = Jotra::Deserialize(data);
        if (!reply || !reply->is_object()) return;
        const std::string jwt = Jotra::SafeGetString(*reply, "jwt");
        if (!jwt.empty()) record->jwt = jwt;
        const std::string expireAt = Jotra::SafeGetString(*reply, "expire_at");
        if (!expireAt.empty()) record->expire_at = Jotra::ToInt64(JsonValue(expireAt));
    } catch (const std::exception&) {
        return;
    }
    RefreshCharacterToken();
}

engine::Task<void> RefreshAccountToken() {
    auto& manager = V3SDKManager::Manager();
    if (manager.AccountToken().empty()) {
        SD::LogError("HESKERROR : AccountToken is empty");
        co_return;
    }
    JsonValue params = JsonValue::object();
    params["access_token"] = manager.AuthResultInfo()->access_token;
    params["client_id"] = accounts_detail::ClientId();
    params["scopes"] = SDKAuthImplement::SharedManager().JoinedScope();
    auto request = SDKCore::HeskAccountRequest(
        "auth2", "/refresh/token", SDKCore::Method::Get, std::move(params),
        [record = manager.AuthResultInfo()](bool success, const std::string&,
                                            const LoginData& data) {
            OnAccountTokenReply(record, success, data);
        });
    co_await std::move(request);
}

}  // namespace

SDKAuthRefreshManager::SDKAuthRefreshManager()
    : UpdateFromEngine([](float seconds) { SDKAuthRefreshManager::Manager().Add(seconds); }) {}

SDKAuthRefreshManager& SDKAuthRefreshManager::Manager() {
    static SDKAuthRefreshManager* instance = new SDKAuthRefreshManager();
    return *instance;
}

void SDKAuthRefreshManager::Start() {
    overTimeSce_ = 0;
    // Quitting changes nothing: the refresh runs as long as frame times come.
    V3SDKManager::Manager().RegisterEvent(
        "OnApplicationQuit", [](const V3SDKManager::EventArgs&) {}, this);
    isInit_ = true;
}

void SDKAuthRefreshManager::Add(float seconds) {
    if (!isInit_) return;
    overTimeSce_ += seconds;
    if (overTimeSce_ >= refreshInterval) {
        overTimeSce_ = 0;
        engine::StartTask(RefreshAccountToken());
    }
}

std::int64_t SDKAuthRefreshManager::NowSeconds() {
    // System time counts from 1970-01-01 00:00:00 UTC, as the backend's expiry does.
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::llround(std::chrono::duration<double>(now).count());
}

}  // namespace Hesk
