// UTF-8 <-> UTF-16 conversion: strict (malformed input is refused with the byte offset of the
// first bad sequence) and lenient (each malformed sequence becomes U+FFFD).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace text {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// Where a strict conversion stopped: the offset of the first malformed sequence.
struct Utf8Error {
    std::size_t offset = 0;
};

// Strict: true and out filled, or false with error.offset set (out is then unspecified).
// Overlong forms, surrogates, values above U+10FFFF and cut sequences are malformed.
bool Utf8ToUtf16Strict(std::string_view utf8, std::u16string& out, Utf8Error& error);
// Whether utf8 is well-formed, by the strict conversion's rules; builds nothing.
bool IsValidUtf8(std::string_view utf8);
// Lenient: every malformed sequence (or stray byte) becomes one U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
void AppendUtf8(std::string& out, char32_t code_point);
// Number of UTF-16 units the lenient conversion of utf8 gives (a string's .NET-style length).
std::size_t Utf16Length(std::string_view utf8);
inline bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
inline bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}
inline bool IsSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDFFF;
}
// .NET's white-space test for one UTF-16 unit.
bool IsWhiteSpace(char16_t unit);

}  // namespace text
