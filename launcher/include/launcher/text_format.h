// Placeholder replacement for texts that come from outside (launch texts, replies): "{0}",
// "{1}", ... (also with a ":spec" or ",width" part) become the given arguments; everything else,
// braces included, stays as it is. Such texts never reach printf-style formatting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Morv {

std::string ReplacePlaceholders(std::string_view format, const std::vector<std::string>& args);

// A number with a fixed count of decimals in the C locale (what "{0:F3}" writes).
std::string FixedDecimals(double value, int decimals);

}  // namespace Morv
