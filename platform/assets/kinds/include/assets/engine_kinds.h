// Object kinds of the engine's asset types, read from bundles (see object_asset.h):
//   "material"           {"shader", "renderQueue", "floats", "ints", "colors", "vectors",
//                         "textures", "floatArrays", "vectorArrays", "keywords", "tags"}
//   "texture2d"          {"texture": ref to a PNG/JPEG texture, "filterMode", "wrapMode"}
//   "sprite"             {"texture": ref, "rect": [x, y, w, h], "pivot": [x, y],
//                         "pixelsPerUnit", "border": [l, b, r, t]}
//   "mesh"               {"vertices": [[x, y, z]...], "triangles": [i...], "normals", "uv",
//                         "colors"}
//   "audioclip"          {"wav": ref to a bytes asset holding a WAV file}
//   "physicmaterial"     {"dynamicFriction", "staticFriction", "bounciness", "frictionCombine",
//                         "bounceCombine"}
//   "animationclip"      {"length", "frameRate", "wrapMode", "legacy", "events": [{"time",
//                         "functionName", "stringParameter", "floatParameter", "intParameter"}]}
//   "animatorcontroller" {"parameters": [{"name", "type", "default"}], "layers": [{"name",
//                         "defaultState", "defaultWeight", "ikPass", "states": [{"name", "tag",
//                         "speed", "motion": ref}], "transitions": [{"from", "to",
//                         "hasExitTime", "exitTime", "duration", "conditions": [{"parameter",
//                         "mode", "threshold"}]}]}]}
//   "placeholder"        {"type": the exported type's name}: kept, driven by nothing
// Counts are bounded (kMaxObjectItems per array, kMaxLayers layers); names of enum values are
// those of the C++ enums.
#pragma once

#include <memory>
#include <string>

#include "engine/asset_object.h"
#include "physics3d/collider.h"

namespace assets {

inline constexpr std::size_t kMaxLayers = 64;
inline constexpr std::size_t kMaxMaterialProperties = 1024;

class PhysicMaterialAsset : public engine::AssetObject {
public:
    explicit PhysicMaterialAsset(std::string name = {}) : AssetObject(std::move(name)) {}
    engine::PhysicMaterial material;

private:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
};

// An exported asset of a type nothing here drives.
class PlaceholderAsset : public engine::AssetObject {
public:
    explicit PlaceholderAsset(std::string type) : type_(std::move(type)) {}
    const std::string& TypeName() const { return type_; }

private:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override;
    std::string type_;
};

// Registers the readers of the kinds above; later calls do nothing.
void RegisterEngineKinds();

}  // namespace assets
