// The ISO 639-1 table of the engine's system languages.
#include "foundation/qarn_iso639.h"

namespace Hesk {

const std::map<std::string, std::string, std::less<>>& QarnIso639::MapLanuage() {
    // Built on the first call and shared afterwards. C++ makes that first construction
    // thread-safe, and the const table needs no lock for reading. The transparent std::less<> lets
    // Lookup search by string_view without building a temporary string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"Afrikaans", "af"},
        {"Arabic", "ar"},
        {"Basque", "eu"},
        {"Belarusian", "be"},
        {"Bulgarian", "bg"},
        {"Catalan", "ca"},
        {"Chinese", "zh"},
        {"Czech", "cs"},
        {"Danish", "da"},
        {"Dutch", "nl"},
        {"English", "en"},
        {"Estonian", "et"},
        {"Faroese", "fo"},
        {"Finnish", "fi"},
        {"French", "fr"},
        {"German", "de"},
        {"Greek", "el"},
        {"Hebrew", "he"},
        {"Hungarian", "hu"},
        {"Icelandic", "is"},
        {"Indonesian", "id"},
        {"Italian", "it"},
        {"Japanese", "ja"},
        {"Korean", "ko"},
        {"Latvian", "lv"},
        {"Lithuanian", "lt"},
        {"Norwegian", "no"},
        {"Polish", "pl"},
        {"Portuguese", "pt"},
        {"Romanian", "ro"},
        {"Russian", "ru"},
        {"SerboCroatian", "sh"},
        {"Slovak", "sk"},
        {"Slovenian", "sl"},
        {"Spanish", "es"},
        {"Swedish", "sv"},
        {"Thai", "th"},
        {"Turkish", "tr"},
        {"Ukrainian", "uk"},
        {"Vietnamese", "vi"},
        {"ChineseSimplified", "zh"},
        {"ChineseTraditional", "zh"},
    };
    return table;
}

// The match is exact, including case: "German" gives "de" and "german" gives nothing. The three
// Chinese names all give "zh", so the script cannot be told from the result. An absent name gives
// no value instead of a default, which leaves the choice to the caller.
std::optional<std::string> QarnIso639::Lookup(std::string_view systemLanguage) {
    const auto& table = MapLanuage();
    const auto it = table.find(systemLanguage);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

}  // namespace Hesk
