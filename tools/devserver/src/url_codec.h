// Decoding of form and query text, and Base64 for binary bodies in JSON replies.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

// "a=1&b=x%20y" -> {{"a","1"},{"b","x y"}}, in order; a key without '=' gets an empty value.
std::vector<std::pair<std::string, std::string>> ParseUrlEncoded(std::string_view text);
std::string Base64Encode(std::string_view bytes);

}  // namespace devserver
