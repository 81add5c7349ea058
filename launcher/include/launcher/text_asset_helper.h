// Text assets as the launcher reads them: ABTextAsset (bytes and text set by whoever creates
// it) and TextAssetHelper, which prefers those over a text asset's own content.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <assets/asset.h>

namespace Morv {

class ABTextAsset : public assets::TextAsset {
public:
    explicit ABTextAsset(std::string name) : assets::TextAsset(std::move(name), {}) {}
    std::vector<std::uint8_t> ABBytes;
    std::string ABText;
};

class TextAssetHelper {
public:
    static std::vector<std::uint8_t> GetBytes(const assets::TextAsset& asset);
    static std::string GetText(const assets::TextAsset& asset);
};

}  // namespace Morv
