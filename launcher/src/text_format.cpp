// Placeholder replacement and locale-independent fixed-decimal numbers.
#include "launcher/text_format.h"

#include <charconv>
#include <cmath>

#include <text/placeholders.h>

namespace Morv {

// Fills placeholders through the text library and prints doubles with std::to_chars, which ignores
// the process locale.
std::string ReplacePlaceholders(std::string_view format, const std::vector<std::string>& args) {
    return *text::FormatPlaceholders(format, args, text::PlaceholderStyle::Plain);
}

std::string FixedDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    // The largest double has 309 digits before the point; a sign and the point leave room for 89
    // decimals.
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace Morv
