// Strict Base64 decoding of the pictures the host hands over.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Hesk::fileserver {

// The decoded bytes, or none with the reason for a text that is not padded Base64.
std::optional<std::string> DecodeBase64(std::string_view text, std::string& reason);

}  // namespace Hesk::fileserver
