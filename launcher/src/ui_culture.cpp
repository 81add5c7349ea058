// User-interface culture from the locale environment.
#include "ui_culture.h"

#include <cctype>
#include <cstdlib>

namespace Morv {

// Keeps the leading letters of the first non-empty locale variable, so "de_DE.UTF-8" gives "de"
// and "fil_PH" gives "fil".
std::string UiCultureTwoLetterName() {
    const char* value = nullptr;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v != nullptr && *v != '\0') {
            value = v;
            break;
        }
    }
    if (value == nullptr) return "iv";
    std::string text(value);
    // Without this test "C.UTF-8" would reach the letter loop and come out as "c".
    if (text == "C" || text == "POSIX" || text.rfind("C.", 0) == 0) return "iv";
    std::string code;
    for (char c : text) {
        if (!std::isalpha(static_cast<unsigned char>(c))) break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return code.empty() ? "iv" : code;
}

}  // namespace Morv
