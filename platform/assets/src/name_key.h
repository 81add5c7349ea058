// Case-folded key of an asset name, for duplicate checks.
#pragma once

#include <string>
#include <string_view>

namespace assets {

inline std::string NameKey(std::string_view name) {
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return key;
}

}  // namespace assets
