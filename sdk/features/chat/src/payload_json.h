// The payload as a JSON value, for records that embed it (the session cache).
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "hesk/chat/payload.h"

namespace Hesk::Chat {

nlohmann::ordered_json PayloadToJsonValue(const Payload& payload);
// None when the value is not an object or a member has the wrong type.
std::optional<Payload> PayloadFromJsonValue(const nlohmann::ordered_json& value);

}  // namespace Hesk::Chat
