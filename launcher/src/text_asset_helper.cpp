// Bytes and text of text assets.
#include "launcher/text_asset_helper.h"

namespace Morv {

// Answers from the AB fields when a dynamic cast finds an ABTextAsset, and from the asset's own
// accessors otherwise; the caller gets its own copy.
std::vector<std::uint8_t> TextAssetHelper::GetBytes(const assets::TextAsset& asset) {
    if (const auto* ab = dynamic_cast<const ABTextAsset*>(&asset)) return ab->ABBytes;
    return asset.Bytes();
}

std::string TextAssetHelper::GetText(const assets::TextAsset& asset) {
    if (const auto* ab = dynamic_cast<const ABTextAsset*>(&asset)) return ab->ABText;
    return std::string(asset.Text());
}

}  // namespace Morv
