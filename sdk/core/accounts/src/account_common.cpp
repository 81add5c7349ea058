// Shared helpers of the account flows.
#include "account_common.h"

#include <foundation/engine_device.h>
#include <hesk/names.h>
#include <hesk/url_text.h>
#include <hesk/v3_sdk_manager.h>

namespace Hesk::accounts_detail {

// Each getter asks the SDK manager for the application description at call time, so its result
// follows the description set at that moment and is an empty text while there is none. HasAppInfo
// tells that case apart from a description whose field is itself empty.
bool HasAppInfo() {
    return V3SDKManager::Manager().appInfo != nullptr;
}

std::string GameId() {
    const auto& info = V3SDKManager::Manager().appInfo;
    return info ? info->GameId : "";
}

std::string GameVersion() {
    const auto& info = V3SDKManager::Manager().appInfo;
    return info ? info->GameVersion : "";
}

std::string AppClientKey() {
    const auto& info = V3SDKManager::Manager().appInfo;
    return info ? info->ClientKey : "";
}

// GameId "g1" and GameVersion "2.0" give "g1:2.0". Two empty fields still give ":", so a non-empty
// result does not prove that both are set.
std::string ClientId() {
    const auto& info = V3SDKManager::Manager().appInfo;
    return info ? info->GameId + ":" + info->GameVersion : "";
}

std::string DeviceUniqueIdentifier() {
    return EngineDeviceFacts::Current()->DeviceUniqueIdentifier();
}

std::string ServerUrl(std::string_view service) {
    return Names::SharedInstance().GetServerUrl(service);
}

// Only the client id is encoded; url is used as it stands and must already be valid.
std::string WithClientIdQuery(std::string url, std::string_view clientId) {
    url += url.find('?') != std::string::npos ? "&client_id=" : "?client_id=";
    url += UrlText::EncodeQueryComponent(clientId);
    return url;
}

}  // namespace Hesk::accounts_detail
