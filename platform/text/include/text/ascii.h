// Locale-independent trimming and ASCII lower case.
#pragma once

#include <string>
#include <string_view>

namespace text {

// The blanks of the C locale's isspace.
inline constexpr std::string_view kAsciiBlanks = " \t\n\v\f\r";

// text without leading and trailing characters of blanks.
std::string_view Trim(std::string_view text, std::string_view blanks = kAsciiBlanks);
// text without trailing characters of blanks.
std::string_view TrimEnd(std::string_view text, std::string_view blanks = kAsciiBlanks);
// "A"-"Z" become "a"-"z"; every other byte stays.
std::string Lower(std::string_view text);

}  // namespace text
