// Strict UTF-8 to UTF-16 conversion for the text helpers that work on UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

namespace Hesk::detail {

// Raises FoundationArgumentError for malformed UTF-8.
std::u16string Utf8ToUtf16(std::string_view text);

}  // namespace Hesk::detail
