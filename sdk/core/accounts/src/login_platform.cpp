// Names of login platforms and proxy result codes, and the matching of linked accounts' types.
#include "hesk/accounts/login_platform.h"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace Hesk::Login {
namespace {

// Converts platforms and result codes to text and reads platforms back from a linked account's
// type. One table serves both directions: PlatformName looks up the value, PlatformFromUserType
// the name. The incoming text is title-cased before the comparison, so a table name can match only
// if title casing can produce it. Numbers serve as the fallback both ways, so a value without a
// name survives the round trip.
constexpr std::array<std::pair<Platform, std::string_view>, 13> kMembers = {{
    {Platform::Facebook, "Facebook"},
    {Platform::Apple, "Apple"},
    {Platform::GooglePlusV3, "GooglePlusV3"},
    {Platform::HuaweiHms, "HuaweiHms"},
    {Platform::OpenWeixin, "OpenWeixin"},
    {Platform::Anonymous, "Anonymous"},
    {Platform::U8, "U8"},
    {Platform::DRELL, "DRELL"},
    {Platform::WeiXin_H5, "WeiXin_H5"},
    {Platform::Weixin_Ostrel, "Weixin_Ostrel"},
    {Platform::TOVR_DRELL, "TOVR_DRELL"},
    {Platform::Unknown, "Unknown"},
    {Platform::DouYin_Ostrel, "DouYin_Ostrel"},
}};

bool IsLower(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
// Bytes from 0x80 up count as part of a word, so a multi-byte UTF-8 character does not split it.
// An underscore does: "weixin_ostrel" becomes "Weixin_Ostrel".
bool InWord(char c) {
    return IsLower(c) || IsUpper(c) || (c >= '0' && c <= '9') ||
           (static_cast<unsigned char>(c) >= 0x80);
}

// Title case of ASCII words; other bytes stay as they are.
std::string TitleCase(std::string_view text) {
    std::string out(text);
    std::size_t i = 0;
    while (i < out.size()) {
        if (!InWord(out[i])) {
            ++i;
            continue;
        }
        std::size_t end = i;
        // A word without lower-case letters keeps its capitals, so "DRELL" stays as it is, while
        // "aPPLE" becomes "Apple".
        bool has_lower = false;
        while (end < out.size() && InWord(out[end])) has_lower |= IsLower(out[end++]);
        // Digits do not use up the first letter: "3abc" becomes "3Abc".
        bool first_letter = true;
        for (std::size_t k = i; k < end; ++k) {
            char& c = out[k];
            if (!IsLower(c) && !IsUpper(c)) continue;
            if (first_letter) {
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                first_letter = false;
            } else if (has_lower) {
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            }
        }
        i = end;
    }
    return out;
}

}  // namespace

std::string PlatformName(Platform platform) {
    for (const auto& [value, name] : kMembers) {
        if (value == platform) return std::string(name);
    }
    // A value outside the table is printed as its decimal number, which PlatformFromUserType turns
    // back into the same value.
    return std::to_string(static_cast<std::int32_t>(platform));
}

std::string LowerPlatformName(Platform platform) {
    std::string name = PlatformName(platform);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

std::string ResultCodeName(ResultCode code) {
    switch (code) {
        case ResultCode::OK:
            return "OK";
        case ResultCode::Error:
            return "Error";
    }
    return std::to_string(static_cast<std::int32_t>(code));
}

// Tries the table, then a number, then one fixed spelling; whatever is left, empty text included,
// gives Unknown.
Platform PlatformFromUserType(std::string_view text) {
    const std::string title = TitleCase(text);
    for (const auto& [value, name] : kMembers) {
        if (title == name) return value;
    }
    std::string_view digits = title;
    // from_chars accepts a leading minus but not a plus, so the plus is removed: "+12" reads as 12
    // and "-3" as -3.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        digits.remove_prefix(digits.front() == '+' ? 1 : 0);
    }
    std::int32_t number = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole text must be consumed: "12abc" stops after 12 and is refused, as is a number
    // beyond 32 bits. An accepted number is cast without checking that it names a platform.
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) {
        return static_cast<Platform>(number);
    }
    // Title casing gives "Googleplusv3", which differs from the table's "GooglePlusV3", so this
    // spelling needs its own comparison against the unchanged text.
    if (text == "googleplusv3") return Platform::GooglePlusV3;
    return Platform::Unknown;
}

}  // namespace Hesk::Login
