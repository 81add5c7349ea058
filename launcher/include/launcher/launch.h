// Launch: the first scene's start-up component. This header holds its shared state (the live
// launcher, update flags, launch texts), its creation and start, the launch-text operations
// (loading the table, the player's language, the lookup of a text by key) and asset loading from
// bundle files. The start-up sequence itself is installed by the updater library (see
// SetStartup), which builds on this one.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <assets/asset.h>
#include <assets/bundle.h>
#include <engine/component.h>
#include <engine/handle.h>
#include <engine/task.h>

#include "launcher/bundle_location.h"
#include "launcher/launch_texts.h"
#include "launcher/startup.h"

namespace Morv {

// Where the launcher takes its resources from; set in the editor, not read by the launcher.
enum class AssetType : std::int32_t { LocalAsset = 0, LocalBundle = 1, RemoteBundle = 2 };

class Launch : public engine::Component {
public:
    static constexpr const char* LOADINGLAN_PATH = "Assets/Res/config/LoadingLan/loadinglan.json";
    static constexpr const char* LOADINGLAN_BUNDLENAME_SAVE = "LoadingLanBundleNameSaveKey";
    static constexpr const char* LANGUAGE_PREFERENCE = "LOCALIZATION_LANGUAGE_PLAYER_SETTING";
    static constexpr const char* BUILTIN_LOADINGLAN_BUNDLE = "loadingLanBundleName";

    // The live launcher, set at its creation and never cleared.
    static engine::Handle<Launch> I;
    static bool IsNeedVerUpdate;
    static bool IsNeedVerForceUpdate;
    // None until the launch texts are loaded.
    static std::shared_ptr<LoadingLanTable> LoadingLanDict;

    AssetType m_LoadType = AssetType::LocalAsset;
    std::string m_Language = "cn";
    bool m_RunInBackground = false;
    bool IsShowLoadResFail = false;

    // The stored player language when there is one (default "en"), else the device language.
    std::string Language() const { return CurrentLanguage(); }
    // The same choice without a live launcher.
    static std::string CurrentLanguage();
    // The text for key in the player's language; the key itself when the table, the language
    // or the key is missing; the empty text when there is no live launcher.
    static std::string GetLanString(const std::string& key);
    // The device language as a launch-text code.
    static std::string GetSystemLanguage();

    // Reads the launch texts from the remembered bundle file, else from the bundle named by the
    // built-in text asset "loadingLanBundleName". Fails when neither yields them.
    engine::Task<void> LoadLoadingLan();

    // Loads one asset (or, with isScene, a scene additively; the result is then none) from the
    // bundle file resourceName: from the writable data folder's "AssetBundles" when the file is
    // there (errors reach the caller), else from the packaged files (failures are logged and
    // give none). Without resourceName the bundle manifest names the file. A resourceName that
    // is no plain file name raises ArgumentError.
    static engine::Task<std::shared_ptr<assets::Asset>> LoadAsset(
        std::string assetPath, std::optional<assets::AssetKind> type, bool isScene,
        std::optional<std::string> resourceName);
    static engine::Task<std::shared_ptr<assets::Asset>> LoadAsset(
        std::shared_ptr<assets::Bundle> bundle, std::string assetPath,
        std::optional<assets::AssetKind> type, bool isScene);
    template <class T>
    static engine::Task<std::shared_ptr<T>> LoadAsset(std::string assetPath) {
        auto asset = co_await LoadAsset(std::move(assetPath), T::kKind, false, std::nullopt);
        co_return std::dynamic_pointer_cast<T>(std::move(asset));
    }
    static engine::Task<void> LoadScene(std::string assetPath);

    // The bundle manifest that names the bundle file of an asset path; set by the updater's
    // bundle component (nullptr: none, every asset needs its resource name given). Not owned.
    static void SetBundleResolver(IBundleResolver* resolver);

    // The start-up work at creation and start (nullptr: the launcher starts nothing). Not owned.
    static void SetStartup(IStartup* startup);

    static void RegisterType();

protected:
    // Reports step 1, becomes Launch::I, keeps the application running in the background with
    // the screen never sleeping, then the installed creation work.
    void OnCreated() override;
    // Runs the installed start-up sequence as this component's routine; its error ends it and
    // reaches the engine log.
    void Start() override;
};

}  // namespace Morv
