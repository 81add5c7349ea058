// Field values from JSON outside scene descriptions (data assets), and asset lookup by name.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include <engine/asset_object.h>
#include <engine/type_registry.h>

namespace assets {

inline constexpr std::size_t kMaxGradientKeys = 64;
inline constexpr std::size_t kMaxCurveKeys = 4096;
// Data assets that refer to data assets that refer...: deeper than this is a cycle.
inline constexpr int kMaxAssetLoadDepth = 16;

// A value of the field's kind from its JSON form; raises DescriptionError / engine::FieldError.
engine::FieldValue DataFieldFromJson(const engine::FieldType& type, const nlohmann::json& value,
                                     const std::string& where);

// The asset of that name in the loaded bundles, newest first; nullptr when none holds it.
std::shared_ptr<engine::AssetObject> FindLoadedAsset(std::string_view name);

}  // namespace assets
