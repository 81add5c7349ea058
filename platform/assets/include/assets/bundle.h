// Bundles loaded into the engine: load from a file (at once or in the background), load assets
// by name and kind, and unload with or without the objects loaded from it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <engine/task.h>

#include "assets/asset.h"
#include "assets/bundle_reader.h"

namespace assets {

class Bundle : public std::enable_shared_from_this<Bundle> {
public:
    // Reads and checks the file now; raises BundleError (BundleFormatError for bad content).
    static std::shared_ptr<Bundle> LoadFromFile(const std::filesystem::path& path);
    // Reads and checks the file on a worker thread; the task resumes on the frame loop and
    // raises the same errors to its awaiter.
    static engine::Task<std::shared_ptr<Bundle>> LoadFromFileAsync(std::filesystem::path path);
    // A bundle from bytes already in memory (e.g. a finished download).
    static std::shared_ptr<Bundle> LoadFromMemory(std::vector<std::uint8_t> bytes,
                                                  std::string name);

    // Bundles loaded and not yet unloaded, in load order. The list belongs to the process, not
    // to one engine run: whoever shuts the engine down unloads what it loaded.
    static std::vector<std::shared_ptr<Bundle>> AllLoaded();
    static void UnloadAll(bool unload_all_loaded_objects);

    const std::string& Name() const { return name_; }
    bool IsUnloaded() const { return !reader_; }
    std::vector<std::string> AssetNames() const;
    bool Contains(std::string_view asset_name) const;
    // Names of its scenes (without folders and ".scene"), as scene loading takes them.
    std::vector<std::string> SceneNames() const;

    // The asset of that name (ASCII case ignored) and kind, or of any kind when none is given;
    // nullptr when the bundle holds no such asset. The same object comes back on each call.
    // Raises BundleError when the bundle has been unloaded or a texture does not decode.
    std::shared_ptr<Asset> LoadAsset(std::string_view name,
                                     std::optional<AssetKind> kind = std::nullopt);
    template <class T>
    std::shared_ptr<T> LoadAsset(std::string_view name) {
        return std::dynamic_pointer_cast<T>(LoadAsset(name, T::kKind));
    }
    // The same, with decoding on a worker thread.
    engine::Task<std::shared_ptr<Asset>> LoadAssetAsync(
        std::string name, std::optional<AssetKind> kind = std::nullopt);

    // Drops the bundle's data. Assets loaded from it stay usable unless unload_all_loaded_objects
    // is set, which releases their content. Objects instantiated from it are never touched.
    void Unload(bool unload_all_loaded_objects);

    // The scene description of that scene name or asset name, or nullptr.
    std::shared_ptr<SceneAsset> FindScene(std::string_view scene_name);

private:
    Bundle(std::shared_ptr<const BundleReader> reader, std::string name);
    static std::shared_ptr<Bundle> Register(std::shared_ptr<const BundleReader> reader,
                                            std::string name);
    const BundleEntry* Entry(std::string_view name, std::optional<AssetKind> kind) const;
    std::shared_ptr<Asset> Cached(const BundleEntry& entry) const;
    std::shared_ptr<Asset> Store(const BundleEntry& entry, std::shared_ptr<Asset> asset);
    const BundleReader& Reader() const;

    std::shared_ptr<const BundleReader> reader_;  // none once unloaded
    std::string name_;
    std::map<std::string, std::shared_ptr<Asset>> loaded_;  // by entry name
};

// An entry's data made ready off the main thread: decoded texture, parsed description, or bytes.
struct DecodedAsset {
    std::vector<std::uint8_t> bytes;
    Image image;
    Description description;
};
DecodedAsset DecodeAsset(const BundleEntry& entry, std::span<const std::uint8_t> data);
// Builds the asset (an engine object: main thread only) from its decoded data.
std::shared_ptr<Asset> BuildAsset(const BundleEntry& entry, DecodedAsset decoded);
// Both steps at once.
std::shared_ptr<Asset> MakeAsset(const BundleEntry& entry, std::span<const std::uint8_t> data);

}  // namespace assets
