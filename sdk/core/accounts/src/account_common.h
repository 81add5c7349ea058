// Helpers shared by the account flows: the application description's values, the engine's device
// unique identifier, service URLs and the client-id query.
#pragma once

#include <string>
#include <string_view>

namespace Hesk::accounts_detail {

std::string GameId();
std::string GameVersion();
std::string AppClientKey();
// GameId ":" GameVersion, or empty without an application description.
std::string ClientId();
bool HasAppInfo();
std::string DeviceUniqueIdentifier();
// Base URL of a directory service.
std::string ServerUrl(std::string_view service);
// url + "&client_id=" or "?client_id=" (by whether it already holds "?") + the client id.
std::string WithClientIdQuery(std::string url, std::string_view clientId);

}  // namespace Hesk::accounts_detail
