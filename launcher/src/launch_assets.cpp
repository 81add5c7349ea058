// Launch's asset loading from bundle files, and the launch texts read through it.
#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include <assets/bundle_format.h>
#include <assets/bundle_request.h>
#include <assets/scene_loading.h>
#include <engine/folders.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/text_assets.h>
#include <text/ascii.h>

#include "launcher/d.h"
#include "launcher/errors.h"
#include "launcher/launch.h"
#include "launcher/text_asset_helper.h"

namespace Morv {
namespace {

// Loads assets and scenes out of bundle files and fills the launch text table. The LoadAsset that
// takes a path settles the bundle's file name, looks in the data folder, turns to the packaged
// folder only when no such file exists there, and passes the opened bundle to the other overload
// for the actual load. The resolver kept here supplies names that callers leave out and hears
// about unusable stored bundles. LoadLoadingLan names its bundles itself, first from the
// preferences and then from a built-in text.
IBundleResolver*& Resolver() {
    static IBundleResolver* resolver = nullptr;
    return resolver;
}

// Drops the folders and each ".scene": Levels/Main.scene gives Main. The search restarts from the
// front after a cut, so an extension formed by joining the two halves is removed too.
std::string SceneNameOf(const std::string& assetPath) {
    std::string name = std::filesystem::path(assetPath).filename().string();
    constexpr std::string_view kExtension = ".scene";
    for (auto at = name.find(kExtension); at != std::string::npos; at = name.find(kExtension))
        name.erase(at, kExtension.size());
    return name;
}

}  // namespace

void Launch::SetBundleResolver(IBundleResolver* resolver) {
    Resolver() = resolver;
}

// The two folders fail differently: a broken bundle in the data folder throws, while trouble in
// the packaged folder gives null. Parameters are taken by value because the coroutine can outlive
// the caller's arguments.
engine::Task<std::shared_ptr<assets::Asset>> Launch::LoadAsset(
    std::string assetPath, std::optional<assets::AssetKind> type, bool isScene,
    std::optional<std::string> resourceName) {
    engine::Log::Info("LoadAsset 395  +-------- " + assetPath);
    if (!resourceName) {
        // The resolver is asked with the lower-case path, the bundle itself later with the path as
        // given.
        if (Resolver()) resourceName = Resolver()->ResourceNameOf(text::Lower(assetPath));
        if (!resourceName)
            throw LauncherError("the bundle manifest does not know the asset " + assetPath);
    }
    // Bundle file names come from the manifest or the preferences: they must stay inside the
    // bundle folder.
    if (!BundleLocation::IsPlainFileName(*resourceName))
        throw ArgumentError("not a bundle file name: \"" + *resourceName + "\"");

    std::string file = (BundleLocation::DataFolder() / *resourceName).string();
    engine::Log::Info("GetAssetBundle 0  !!!!!!!!! +-------- " + file);
    if (std::filesystem::exists(file)) {
        std::shared_ptr<assets::Bundle> bundle;
        std::exception_ptr unusable;
        std::string reason;
        try {
            bundle = co_await assets::Bundle::LoadFromFileAsync(file);
        } catch (const assets::BundleFormatError& e) {
            unusable = std::current_exception();
            reason = e.what();
        }
        // Only a format error is reported to the resolver, and it is then thrown on; there is no
        // second try in the packaged folder.
        if (unusable) {
            if (Resolver()) Resolver()->StoredBundleUnusable(*resourceName, reason);
            std::rethrow_exception(unusable);
        }
        // The load must finish before Unload, since it reads from the open bundle.
        auto result = co_await LoadAsset(bundle, assetPath, type, isScene);
        bundle->Unload(false);
        co_return result;
    }

    file = (BundleLocation::PackagedFolder() / *resourceName).string();
    engine::Log::Info("GetAssetBundle 1  !!!!!!!!! +-------- " + file);
    std::shared_ptr<assets::Asset> result;
    bool failed = false;
    try {
        assets::BundleRequest request(file);
        engine::Log::Info("SendWebRequest 2  !!!!!!!!! +-------- " + file);
        co_await request.Send();
        engine::Log::Info("SendWebRequest Over 3  !!!!!!!!! +-------- " + file);
        // A failed request leaves the result null, and the request is still disposed below.
        if (!request.IsDone() || !request.Error().empty()) {
            D::Error("LoadAsset Error  !!! +-------- " + assetPath);
        } else {
            auto bundle = request.GetBundle();
            result = co_await LoadAsset(bundle, assetPath, type, isScene);
            bundle->Unload(false);
        }
        request.Dispose();
    } catch (const std::exception&) {
        // Covers the request and the load from its bundle alike; callers see just null.
        failed = true;
    }
    if (failed) {
        engine::Log::Info("SendWebRequest Error  !!!!!!!!");
        co_return nullptr;
    }
    co_return result;
}

engine::Task<std::shared_ptr<assets::Asset>> Launch::LoadAsset(
    std::shared_ptr<assets::Bundle> bundle, std::string assetPath,
    std::optional<assets::AssetKind> type, bool isScene) {
    // A scene is loaded by its name, with the bundle kept open by the caller meanwhile. Null is
    // the normal result here and does not mean failure.
    if (isScene) {
        co_await assets::LoadSceneAsync(SceneNameOf(assetPath), engine::LoadMode::Additive);
        co_return nullptr;
    }
    auto asset = co_await bundle->LoadAssetAsync(assetPath, type);
    if (!asset) D::Error("启动资源加载失败了。。。" + assetPath);
    co_return asset;
}

engine::Task<void> Launch::LoadScene(std::string assetPath) {
    co_await LoadAsset(std::move(assetPath), std::nullopt, true, std::nullopt);
}

engine::Task<void> Launch::LoadLoadingLan() {
    std::shared_ptr<assets::TextAsset> asset;
    std::string name = engine::Preferences::GetString(LOADINGLAN_BUNDLENAME_SAVE);
    // Checked here as well, so an odd saved name leads to the built-in bundle instead of an
    // ArgumentError.
    if (!name.empty() && BundleLocation::IsPlainFileName(name)) {
        // Both a missing asset and one that is not text come out of the cast as null and lead to
        // the built-in bundle.
        asset = std::dynamic_pointer_cast<assets::TextAsset>(
            co_await LoadAsset(LOADINGLAN_PATH, assets::AssetKind::Text, false, name));
    }
    if (!asset) {
        auto builtin = engine::TextAssets::Load(BUILTIN_LOADINGLAN_BUNDLE);
        name = builtin ? builtin->text : std::string();
        // A line break at the end of the built-in text would otherwise become part of the file
        // name.
        while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back())))
            name.pop_back();
        asset = std::dynamic_pointer_cast<assets::TextAsset>(
            co_await LoadAsset(LOADINGLAN_PATH, assets::AssetKind::Text, false, name));
    }
    if (!asset) throw LauncherError("the launch texts were found in no bundle");
    // Assigned only after the whole table is read, because the loading screen goes on as soon as
    // the pointer is set.
    LoadingLanDict =
        std::make_shared<LoadingLanTable>(ReadLoadingLanTable(TextAssetHelper::GetText(*asset)));
}

}  // namespace Morv
