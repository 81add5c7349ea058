// HotUpdateConfig.json (binary despite its name): the hot-update assembly names and the
// ahead-of-time metadata file names, each list a signed 32-bit count then length-prefixed texts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace AB {

struct HotUpdateConfig {
    static constexpr const char* kFileName = "HotUpdateConfig.json";

    std::vector<std::string> hotNames;
    std::vector<std::string> aotNames;

    // Raises ManifestFormatError when the bytes are shorter than their counts say or a count is
    // negative; anything after the last name is ignored.
    static HotUpdateConfig Read(std::span<const std::uint8_t> bytes);
    std::vector<std::uint8_t> Write() const;
};

}  // namespace AB
