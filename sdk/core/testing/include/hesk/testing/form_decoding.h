// Test kit of the SDK tests: the name/value pairs of a form or query text the backend received.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Hesk::testing {

// Percent-decoded ("+" as blank) pairs in their order; a name without "=" gets an empty value.
std::vector<std::pair<std::string, std::string>> DecodeForm(std::string_view text);

}  // namespace Hesk::testing
