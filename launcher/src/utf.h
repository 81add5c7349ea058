// UTF-8 and UTF-16 conversions for readers that count and step through 16-bit units.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Morv::utf {

// Invalid UTF-8 sequences become U+FFFD, one per bad sequence.
std::u16string ToUtf16(std::string_view utf8);
// Lone surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view utf16);
void AppendUtf8(std::string& out, char32_t code_point);
// Number of 16-bit units the text takes.
std::size_t Utf16Length(std::string_view utf8);
// White space as the platform's character classes define it for 16-bit units.
bool IsWhiteSpace(char16_t c);

}  // namespace Morv::utf
