// Loaded bundles: the list the engine keeps, asset loading with a per-bundle cache, unloading.
#include "assets/bundle.h"

#include <algorithm>

#include "assets/object_asset.h"
#include "background.h"

namespace assets {
namespace {

// Bundles loaded into the engine; main thread only.
std::vector<std::shared_ptr<Bundle>>& Loaded() {
    // Keeps the loaded bundles in one process-wide list and turns their entries into assets in two
    // stages. DecodeAsset works only on the entry and its bytes, so it can run on a worker;
    // BuildAsset then makes the asset object on the main thread. The synchronous path runs both at
    // once through MakeAsset. Each bundle caches its assets, so a repeated load returns the same
    // object. Unload drops the reader, empties the cache and takes the bundle off the list, after
    // which Reader() throws.
    static std::vector<std::shared_ptr<Bundle>> loaded;
    return loaded;
}

std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> data) {
    return {data.begin(), data.end()};
}

}  // namespace

// Fills the one field of the result that suits the kind: bytes, image or description. Data and
// object assets stay raw bytes at this stage, because their JSON is read by the registries in
// BuildAsset.
DecodedAsset DecodeAsset(const BundleEntry& entry, std::span<const std::uint8_t> data) {
    DecodedAsset out;
    switch (entry.kind) {
        case AssetKind::Text:
        case AssetKind::Bytes:
        case AssetKind::Data:
        case AssetKind::Object:
            out.bytes = Copy(data);
            return out;
        case AssetKind::Texture:
            try {
                out.image = DecodeImage(data);
            } catch (const BundleError& e) {
                // The decoder sees only bytes, so the asset name is added here to tell the caller
                // which entry failed.
                throw BundleError("asset " + entry.name + ": " + e.what());
            }
            return out;
        case AssetKind::Scene:
        case AssetKind::Template:
            try {
                out.description = ParseDescription(data, entry.kind);
            } catch (const DescriptionError& e) {
                throw DescriptionError("asset " + entry.name + ": " + e.what());
            }
            return out;
    }
    // Reached only when the kind holds a value outside the cases above, since each of them returns
    // or throws.
    throw BundleError("asset " + entry.name + ": unknown kind");
}

// Expects decoded to come from DecodeAsset for the same entry: it reads just the field that this
// kind filled. The payload is moved into the asset, not copied.
std::shared_ptr<Asset> BuildAsset(const BundleEntry& entry, DecodedAsset decoded) {
    switch (entry.kind) {
        case AssetKind::Text:
            return std::make_shared<TextAsset>(entry.name, std::move(decoded.bytes));
        case AssetKind::Bytes:
            return std::make_shared<BytesAsset>(entry.name, std::move(decoded.bytes));
        case AssetKind::Texture:
            return std::make_shared<Texture>(entry.name, std::move(decoded.image));
        case AssetKind::Scene:
            return std::make_shared<SceneAsset>(entry.name, std::move(decoded.description));
        case AssetKind::Template:
            return std::make_shared<ObjectTemplate>(entry.name, std::move(decoded.description));
        case AssetKind::Data:
            return DataAssets::FromJson(decoded.bytes, entry.name);
        case AssetKind::Object:
            return ObjectKinds::FromJson(decoded.bytes, entry.name);
    }
    throw BundleError("asset " + entry.name + ": unknown kind");
}

std::shared_ptr<Asset> MakeAsset(const BundleEntry& entry, std::span<const std::uint8_t> data) {
    return BuildAsset(entry, DecodeAsset(entry, data));
}

Bundle::Bundle(std::shared_ptr<const BundleReader> reader, std::string name)
    : reader_(std::move(reader)), name_(std::move(name)) {}

std::shared_ptr<Bundle> Bundle::Register(std::shared_ptr<const BundleReader> reader,
                                         std::string name) {
    std::shared_ptr<Bundle> b(new Bundle(std::move(reader), std::move(name)));
    // The list shares ownership, so a bundle stays loaded until Unload removes it, even if the
    // caller drops its pointer.
    Loaded().push_back(b);
    return b;
}

std::shared_ptr<Bundle> Bundle::LoadFromFile(const std::filesystem::path& path) {
    auto reader = std::make_shared<const BundleReader>(BundleReader::ReadFile(path));
    return Register(std::move(reader), path.string());
}

engine::Task<std::shared_ptr<Bundle>> Bundle::LoadFromFileAsync(std::filesystem::path path) {
    // Named, not temporary: g++ 12 destroys temporaries of a co_await expression twice when the
    // awaited task throws.
    std::function<std::shared_ptr<const BundleReader>()> read = [path] {
        return std::make_shared<const BundleReader>(BundleReader::ReadFile(path));
    };
    auto task = detail::RunInBackground(std::move(read));
    auto reader = co_await std::move(task);
    // Runs after the wait, back on the frame loop, because the list that Register changes belongs
    // to the main thread. A read or parse error is rethrown at the wait, so nothing is registered
    // then.
    co_return Register(std::move(reader), path.string());
}

std::shared_ptr<Bundle> Bundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string name) {
    auto reader = std::make_shared<const BundleReader>(BundleReader::Parse(std::move(bytes)));
    return Register(std::move(reader), std::move(name));
}

std::vector<std::shared_ptr<Bundle>> Bundle::AllLoaded() {
    return Loaded();
}

void Bundle::UnloadAll(bool unload_all_loaded_objects) {
    // Iterates over a copy because Unload erases from the real list, which would invalidate the
    // loop. The copy also keeps each bundle alive while its own Unload runs.
    auto all = Loaded();
    for (auto& b : all) b->Unload(unload_all_loaded_objects);
}

const BundleReader& Bundle::Reader() const {
    if (!reader_) throw BundleError("bundle " + name_ + " has been unloaded");
    return *reader_;
}

std::vector<std::string> Bundle::AssetNames() const {
    std::vector<std::string> names;
    for (const auto& e : Reader().Entries()) names.push_back(e.name);
    return names;
}

bool Bundle::Contains(std::string_view asset_name) const {
    return Reader().Find(asset_name) != nullptr;
}

std::vector<std::string> Bundle::SceneNames() const {
    std::vector<std::string> names;
    for (const auto& e : Reader().Entries()) {
        if (e.kind == AssetKind::Scene) names.push_back(SceneNameOf(e.name));
    }
    return names;
}

const BundleEntry* Bundle::Entry(std::string_view name, std::optional<AssetKind> kind) const {
    const BundleEntry* e = Reader().Find(name);
    // Without a kind, any entry of that name matches. An entry of the wrong kind gives null, just
    // like a missing name.
    if (!e || (kind && e->kind != *kind)) return nullptr;
    return e;
}

std::shared_ptr<Asset> Bundle::Cached(const BundleEntry& entry) const {
    // The key is the name stored in the entry, not the one asked for, so requests that differ only
    // in case share one cached asset.
    auto it = loaded_.find(entry.name);
    return it == loaded_.end() ? nullptr : it->second;
}

std::shared_ptr<Asset> Bundle::Store(const BundleEntry& entry, std::shared_ptr<Asset> asset) {
    // A load that finished while another of the same asset was under way keeps the first.
    auto [it, inserted] = loaded_.emplace(entry.name, std::move(asset));
    return it->second;
}

std::shared_ptr<Asset> Bundle::LoadAsset(std::string_view name, std::optional<AssetKind> kind) {
    const BundleEntry* e = Entry(name, kind);
    if (!e) return nullptr;
    if (auto cached = Cached(*e)) return cached;
    return Store(*e, MakeAsset(*e, Reader().Data(*e)));
}

engine::Task<std::shared_ptr<Asset>> Bundle::LoadAssetAsync(std::string name,
                                                            std::optional<AssetKind> kind) {
    auto self = shared_from_this();  // alive until the load ends, whoever else lets go
    const BundleEntry* e = Entry(name, kind);
    if (!e) co_return nullptr;
    if (auto cached = Cached(*e)) co_return cached;
    // The worker keeps the reader alive, so an unload meanwhile does not pull the data away.
    std::shared_ptr<const BundleReader> reader = reader_;
    // A copy, so that neither the worker nor the code after the wait depends on a pointer into the
    // reader's entry list.
    const BundleEntry entry = *e;
    // Decoding runs on the worker; assets are engine objects and are made on the main thread.
    std::function<DecodedAsset()> decode = [reader, entry] {
        return DecodeAsset(entry, reader->Data(entry));
    };
    auto task = detail::RunInBackground(std::move(decode));  // named: see LoadFromFileAsync
    DecodedAsset decoded = co_await std::move(task);
    auto asset = BuildAsset(entry, std::move(decoded));
    // Unload has already emptied the cache, so storing the asset now would fill it again for a
    // bundle that is off the list.
    if (IsUnloaded()) co_return asset;  // loaded after the unload: the caller still gets it
    co_return Store(entry, std::move(asset));
}

// Takes either the full asset name or the bare scene name, ignoring case: an entry "levels/Intro"
// plus the scene extension is found by "intro". If several scenes match, the first in index order
// wins. An unloaded bundle gives null here, where Reader() would throw.
std::shared_ptr<SceneAsset> Bundle::FindScene(std::string_view scene_name) {
    if (IsUnloaded()) return nullptr;
    for (const auto& e : Reader().Entries()) {
        if (e.kind != AssetKind::Scene) continue;
        if (SameName(e.name, scene_name) || SameName(SceneNameOf(e.name), scene_name)) {
            return LoadAsset<SceneAsset>(e.name);
        }
    }
    return nullptr;
}

void Bundle::Unload(bool unload_all_loaded_objects) {
    // A missing reader marks the bundle as unloaded, so a second call does nothing.
    if (!reader_) return;
    reader_.reset();
    if (unload_all_loaded_objects) {
        // Empties the assets themselves, including those that callers still hold. Without the flag
        // only the cache's references go, and assets held elsewhere keep their contents.
        for (auto& [name, asset] : loaded_) asset->Release();
    }
    loaded_.clear();
    // Must stay the last step: the list may hold the last reference to this bundle, so no member
    // may be touched after the erase.
    auto& all = Loaded();
    all.erase(
        std::remove_if(all.begin(), all.end(), [this](const auto& b) { return b.get() == this; }),
        all.end());
}

}  // namespace assets
