// VersionCode: a dotted version text as a list of integers, compared over the common length.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Game::Utils {

class VersionCode {
public:
    // An empty or none text gives no parts; a piece that is no decimal integer counts as 0.
    explicit VersionCode(std::optional<std::string_view> version);

    // 1 when this is greater, -1 when smaller, 0 when equal over the shorter of the two lists.
    int Compare(const VersionCode& info) const;
    std::string ToString() const;
    const std::vector<std::int32_t>& Codes() const { return _codes; }

private:
    std::vector<std::int32_t> _codes;
};

}  // namespace Game::Utils
