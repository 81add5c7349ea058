// Helper: the paths of bundles and manifests (remote, data folder, packaged), the platform's
// bundle folder, text-asset and atlas name fixes, and the load-failure hook.
#pragma once

#include <launcher/bundle_location.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace AB {

class Helper {
public:
    static constexpr const char* STR_EXTENSION_PROTO = ".proto";
    static constexpr const char* STR_EXTENSION_DEF = ".def";
    static constexpr const char* STR_EXTENSION_TSV = ".tsv";
    static constexpr const char* STR_EXTENSION_ATLAS = ".spriteatlas";
    static constexpr const char* BundleSaveName = Morv::BundleLocation::kFolderName;
    static constexpr const char* VideoSaveName = "Video";
    static constexpr const char* DynamicBundleSaveName = "DynamicLoadAssetBundles";
    static constexpr const char* ConfigCodeDynamicBundleSaveName =
        "ConfigCodeDynamicLoadAssetBundles";
    static constexpr const char* DynamicRandomMapBundleSaveName =
        "DynamicRandomMapLoadAssetBundles";
    static constexpr const char* InstallTimeAssetPackName = "MainAssetPack";
    static inline std::string PreLoadPaths = "Res/Preload/PreLoadPaths.bytes";
    static inline std::string MiniGameToMainPaths = "Version/MinigameToMainPaths.bytes";
    static inline std::string MainToMapPaths = "Version/MainToMapPaths.bytes";

    // (remote: Assets::AssetRootPath, then "/" unless it ends with one) + "AssetBundles/" + path.
    static std::string GetBundlePath(const std::string& path, bool remote);
    static std::string GetDataPath(const std::string& path, bool remote);
    static std::string GetRemoteBundleManifestPath();
    static std::string GetDynamicABDataPath(const std::string& path);
    static std::string GetDynamicBundleManifestPath();
    static std::string GetConfigCodeDynamicABDataPath(const std::string& path);
    static std::string GetConfigCodeDynamicBundleManifestPath();
    static std::string GetRandomMapABDataPath(const std::string& path);
    static std::string GetDynamicRandomMapManifestPath();
    // Packaged read-only files + "/AssetBundles/" + path.
    static std::string GetInternalPath(const std::string& path);
    // "win32", "ios", "android" for those platforms; none for any other.
    static std::optional<std::string> GetPlatformName();
    // Appends ".txt" to paths ending exactly in ".proto", ".tsv" or ".def".
    static void FixTextAssetExt(std::string& path);
    static bool ConvertToAtlasName(std::string atlasPath, std::string& atlasName);
    static std::string LogoLoadingPrefabName() { return "LogoLoading.prefab.ab"; }

    static void RegisterLoadResFailAction(std::function<void()> action);
    static void CallLoadResFailAction();
    static void TraceTime(const std::string& name, const std::function<void()>& action);

    // Data folder + "/AssetBundles" (where downloads and the cached manifest live).
    static std::filesystem::path DataBundleFolder();
    // True for one plain file-name component: no separator, not "." or "..", no NUL, not empty.
    static bool IsPlainFileName(std::string_view name);
    // A file:// URL for a local path, its bytes percent-encoded where needed.
    static std::string FileUrl(const std::filesystem::path& path);

    static void ResetState();

private:
    static std::vector<std::function<void()>> loadResFailAction_;
};

}  // namespace AB
