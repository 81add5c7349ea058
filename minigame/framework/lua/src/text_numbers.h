// Invariant-culture reading of numbers and booleans from stored texts: the whole text, with
// surrounding white space and a leading '+' allowed; overflow fails.
#pragma once

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

namespace CasualGame::lib_Vorlane::detail {

inline std::string_view Trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

template <class N>
bool ParseNumber(std::string_view text, N& out) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
    }
    if (text.empty()) return false;
    N v{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    out = v;
    return true;
}

// "true" or "false" in any letter case.
inline bool ParseBool(std::string_view text, bool& out) {
    text = Trim(text);
    auto is = [&](std::string_view word) {
        return text.size() == word.size() &&
               std::equal(text.begin(), text.end(), word.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == b;
               });
    };
    if (is("true")) return out = true, true;
    if (is("false")) return out = false, true;
    return false;
}

}  // namespace CasualGame::lib_Vorlane::detail
