// Bundles: the bundle update's facade and its per-frame component. Manifest choice and
// comparison (bundle_manifests.cpp) pick the resource version, read the remote, cached and
// packaged manifests and mark what must come from the network; the download queue
// (bundle_downloads.cpp) fetches those bundles before the host starts and in background
// batches. Their state is one BundlesState record. Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <engine/component.h>
#include <engine/task.h>
#include <web/web_request.h>

#include "updater/bundle_datas.h"
#include "updater/bundles_state.h"

namespace AB {

class Bundles : public engine::Component {
public:
    using ProgressCallback = BundlesState::ProgressCallback;

    // The update's state (the manifest's records, the network list, the queue).
    static BundlesState& State();

    static engine::Task<void> InitializeBundles(bool isCheckCDN, bool isCheckDynamic,
                                                bool isCheckDynamicConfigCode,
                                                bool isCheckDynamicRandomMapUnit);
    // Downloads the bundles marked for the upgrade, then writes the cached manifest and runs
    // overcb. dealcb gets (downloaded bytes, m_UpdateSize) each frame.
    static engine::Task<void> UpgradeChangedBundles(ProgressCallback dealcb,
                                                    std::function<void()> overcb);
    static void BackgroundDownloadBundles(std::vector<std::string> tasks);

    static std::int64_t GetChangedBundleSize() { return State().m_UpdateSize; }
    static NameTable<std::shared_ptr<BundleData>> GetChangedList() { return {}; }
    static bool isDownloading() { return State().m_ReqCount != State().m_ReqTotalCount; }
    static bool IsCdnDownloadComplete() {
        return State().m_CDNTotalSize == State().m_CDNDownloadSize;
    }
    static std::int64_t CDNDownloadSize() { return State().m_CDNDownloadSize; }
    static void CDNDownloadSize(std::int64_t value);

    static const BundleName* GetBundleName(std::string assetPath, bool fix);
    static std::shared_ptr<BundleData> GetBundleData(std::string_view bundleName);
    static const std::vector<IString>* GetBundleDependencies(std::string_view bundleName);
    static std::string GetHash128(std::string_view bundleName);
    static std::optional<std::string> GetAtlasPath(std::string_view atlasName);
    static bool IsInternal(const std::string& /*bundleName*/) { return false; }
    static BundleData::BundleLocationEnum GetBundleLocation(const std::string& /*bundleName*/) {
        return BundleData::BundleLocationEnum::NONE;
    }

    // Steps of InitializeBundles, usable on their own.
    // The resource version from the entrance value and the built-in one (empty when neither
    // gives one); logs when the built-in one wins.
    static std::string ChooseResourceVersion(const std::string& entranceVersion,
                                             const std::string& builtinVersion);
    // Marks the remote records against the local and packaged manifests (files of the data
    // folder decide what is present) and fills CdnDatas and the update list.
    static void CompareManifests(const BundleDatas& local, const BundleDatas& packaged);
    // Data folder + "/AssetBundles/AssetBundles.ab".
    static std::filesystem::path CachedManifestPath();
    // A stored bundle file that cannot be used (a bad container, a refused host library): the
    // file is deleted and its records leave the cached manifest, so the next start fetches it
    // again. Logged with the reason.
    static void ForgetStoredBundle(const std::string& resourceName, const std::string& reason);

    static void RegisterType();
    // State back to process start; running requests are aborted, files being written awaited.
    static void ResetState();

protected:
    void OnCreated() override;
    void Update() override;

private:
    // Manifest choice and comparison.
    static void InstallResolver();
    static void PutOnNetwork(const std::shared_ptr<BundleData>& record);
    static engine::Task<void> ReadRemoteManifest(std::string version);
    static engine::Task<std::optional<BundleDatas>> ReadPackagedManifest();

    // The download queue.
    static void Step();
    static void StartBatch(std::vector<std::string> tasks, int reqMax);
    static web::WebRequest::Ptr StartDownload(const BundleData& record);
    static void FinishDownload(const std::string& name, web::WebRequest& request);
    static void FinishWrites();
    // A failed download of name (network, size or local write): logged with its reason and tried
    // again after the back-off of its failures in a row.
    static void ScheduleRetry(const std::string& name, const std::string& reason);
};

}  // namespace AB
