// UTF-8 <-> UTF-16 conversion for the text helpers that work on UTF-16 code units.
#pragma once

#include <string>
#include <string_view>

namespace Hesk::detail {

// Raises FoundationArgumentError for malformed UTF-8.
std::u16string Utf8ToUtf16(std::string_view text);
// Lone surrogates become U+FFFD; they cannot be written as UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);

inline bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
inline bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}

}  // namespace Hesk::detail
