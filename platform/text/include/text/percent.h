// Percent coding of URL parts: encoding with a chosen set of kept characters, and decoding that
// either refuses malformed escapes or keeps them as written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace text {

// Every byte but ASCII letters, digits, "-._~" and the bytes of also_kept becomes "%XX"
// (upper-case hex).
std::string PercentEncode(std::string_view text, std::string_view also_kept = {});

// Strict: empty when a "%" is not followed by two hex digits.
std::optional<std::string> PercentDecodeStrict(std::string_view text);
// Lenient: a malformed escape stays as written; with plus_as_space "+" becomes a blank (forms).
std::string PercentDecode(std::string_view text, bool plus_as_space = false);

}  // namespace text
