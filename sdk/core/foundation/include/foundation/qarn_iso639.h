// Map from the engine's system-language names to two-letter ISO 639-1 codes.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace Hesk {

class QarnIso639 {
public:
    // The 42 rows, keyed by the engine's system-language name ("English", "ChineseSimplified").
    static const std::map<std::string, std::string, std::less<>>& MapLanuage();
    // The code of a language, none when it has no row (e.g. "Unknown").
    static std::optional<std::string> Lookup(std::string_view systemLanguage);
};

}  // namespace Hesk
