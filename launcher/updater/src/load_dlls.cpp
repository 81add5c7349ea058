// Hot-update code loading: the configuration, the metadata files in order, then the assembly.
#include <engine/folders.h>
#include <engine/log.h>
#include <hotupdate/loader.h>
#include <launcher/d.h>
#include <launcher/errors.h>
#include <launcher/text_asset_helper.h>
#include <text/ascii.h>
#include <web/web_request.h>

#include "updater/bundles.h"
#include "updater/helper.h"
#include "updater/hot_update_config.h"
#include "updater/launch_sequence.h"

namespace Morv {

// Loads hot-update code in a fixed order: the configuration names the files, the metadata files go
// to the loader one by one, and the hot assembly comes last, out of a bundle. LoadBytesLocalFile
// reads packaged files through a web request on a file address and answers a failure with nullopt.
// LoadDlls treats that as fatal for the configuration, while a metadata file that cannot be read
// is logged and passed over.
engine::Task<std::optional<std::vector<std::uint8_t>>> LaunchSequence::LoadBytesLocalFile(
    std::string path) {
    auto request = web::WebRequest::Get(AB::Helper::FileUrl(path));
    auto wait = request->Wait();
    co_await std::move(wait);
    if (request->GetResult() != web::Result::Success) {
        D::Error("Failed to load file: " + request->Error());
        co_return std::nullopt;
    }
    // Copied out of the request, which is local to this coroutine.
    std::vector<std::uint8_t> bytes(request->Data().begin(), request->Data().end());
    co_return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

engine::Task<void> LaunchSequence::LoadDlls() {
    const auto packaged = engine::Folders::PackagedPath();
    auto configTask = LoadBytesLocalFile((packaged / AB::HotUpdateConfig::kFileName).string());
    auto configBytes = co_await std::move(configTask);
    if (!configBytes)
        throw LauncherError(std::string(AB::HotUpdateConfig::kFileName) + " could not be read");
    const AB::HotUpdateConfig config = AB::HotUpdateConfig::Read(*configBytes);

    std::string assetPath;
    // Each pass overwrites the path, so the last of hotNames is the assembly that gets loaded.
    for (const auto& name : config.hotNames) assetPath = kDllAssetFolder + name;

    for (const auto& name : config.aotNames) {
        engine::Log::Info("LoadMetadataForAOTAssembly [" + name + "->strat]");
        auto dataTask = LoadBytesLocalFile((packaged / (name + ".bytes")).string());
        auto data = co_await std::move(dataTask);
        // An unreadable file gets the code AssemblyNotFound, which the line below logs, and the
        // loop goes on with the next name.
        const hotupdate::LoadCode code =
            data ? hotupdate::Loader::LoadMetadata(*data, hotupdate::MetadataMode::SuperSet)
                 : hotupdate::LoadCode::AssemblyNotFound;
        engine::Log::Info("LoadMetadataForAOTAssembly  end [" + name + ":" +
                          hotupdate::LoadCodeName(code) + "]");
    }

    auto assetTask = Launch::LoadAsset<assets::TextAsset>(assetPath);
    auto asset = co_await std::move(assetTask);
    engine::Log::Info("LoadHotAssembly [------------------>" + assetPath + "]");
    // Without the asset the method returns normally, and LoadRes goes on to the logo scene.
    if (!asset) co_return;
    try {
        hotupdate::Loader::LoadAssembly(TextAssetHelper::GetBytes(*asset));
    } catch (const hotupdate::SignatureError& e) {
        // A stored copy that does not verify would be refused at every start: it goes, and the
        // next start fetches it again.
        if (const auto* entry = AB::Bundles::GetBundleName(text::Lower(assetPath), true))
            if (auto record = AB::Bundles::GetBundleData(entry->bundleName))
                AB::Bundles::ForgetStoredBundle(record->resourceName.str(), e.what());
        // Thrown on even when the stored copy was forgotten: this start still fails, and the
        // repair takes effect at the next one.
        throw;
    }
}

}  // namespace Morv
