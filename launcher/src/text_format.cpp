// Placeholder replacement and locale-independent fixed-decimal numbers.
#include "launcher/text_format.h"

#include <charconv>
#include <cmath>

namespace Morv {

std::string ReplacePlaceholders(std::string_view format, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(format.size());
    std::size_t i = 0;
    while (i < format.size()) {
        if (format[i] == '{') {
            std::size_t j = i + 1;
            std::size_t index = 0;
            bool digits = false;
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && j - i < 6) {
                index = index * 10 + static_cast<std::size_t>(format[j] - '0');
                digits = true;
                ++j;
            }
            std::size_t close = j;
            if (digits && close < format.size() && (format[close] == ':' || format[close] == ',')) {
                close = format.find('}', close);
                if (close == std::string_view::npos) close = format.size();
            }
            if (digits && close < format.size() && format[close] == '}' && index < args.size()) {
                out += args[index];
                i = close + 1;
                continue;
            }
        }
        out += format[i];
        ++i;
    }
    return out;
}

std::string FixedDecimals(double value, int decimals) {
    if (!std::isfinite(value))
        return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    char buffer[400];
    auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

}  // namespace Morv
