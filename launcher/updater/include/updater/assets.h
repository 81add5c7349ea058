// Assets: the root paths of the content-delivery network and the entry point of the bundle
// update, with the value sets offered to the host.
#pragma once

#include <cstdint>
#include <string>

#include <engine/task.h>
#include <launcher/launch.h>

namespace AB {

using AssetType = Morv::AssetType;
enum class UpdateType : std::int32_t { None = 0, PreUpdate = 1, UsingUpdate = 2 };
enum class LocationType : std::int32_t { InPack = 1, InCache = 2, InNetwork = 4, OnlyNetwork = 8 };

class Assets {
public:
    // Content-delivery root including the platform folder; empty until set.
    static inline std::string AssetRootPath;
    static inline std::string DynamicAssetRootPath;
    static inline std::string ConfigCodeDynamicAssetRootPath;
    static inline std::string DyanmicRandomMapRootPath;

    // Settles the resource version, reads the manifests and compares them (Bundles); the
    // switches have no effect. Its failure ends the start-up.
    static engine::Task<void> Initialize(bool isCheckCDN, bool isCheckDynamic,
                                         bool isCheckDynamicConfigCode,
                                         bool isCheckDynamicRandomMapUnit);
    // Whether the manifest's name table holds the path (after Helper::FixTextAssetExt).
    static bool Exists(std::string path);
    static bool ExistsPrefab(const std::string& path);
    static AB::UpdateType UpdateType() { return UpdateType::PreUpdate; }

    static void ResetState();
};

}  // namespace AB
