// Bundles: the remote manifest with its run-time marks, the bundles still on the network, and
// the download queue that its per-frame step drives (the upgrade before the host starts and
// background batches). All state is static; one component on the launcher's object runs the
// step. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <engine/component.h>
#include <engine/task.h>
#include <web/web_request.h>

#include "updater/bundle_datas.h"

namespace AB {

class Bundles : public engine::Component {
public:
    using ProgressCallback = std::function<void(float downloaded, float total)>;
    using RunningRequests = std::vector<std::pair<std::string, web::WebRequest::Ptr>>;

    // Remote manifest of the current resource version, with the run-time flags.
    static BundleDatas msData;
    static std::vector<std::uint8_t> bytes;
    static bool IsDynamicBundleInitialized;
    static NameTable<bool> s_CyclicDependsLoadedBundleName;
    // Bundles that must come from the network and are not downloaded yet (records of msData).
    static NameTable<std::shared_ptr<BundleData>> CdnDatas;
    static std::int64_t m_UpdateSize;
    static std::int64_t m_CDNTotalSize;
    static std::int64_t m_CDNDownloadSize;
    static ProgressCallback onCdnDownload;
    static std::optional<RunningRequests> m_Requests;
    static RunningRequests m_AddRequests;
    static std::optional<std::map<std::string, std::int64_t>> m_Progresses;
    static std::vector<std::string> m_RemoveRequests;
    static ProgressCallback m_OnProgress;
    static int m_ReqMax;
    static int m_ReqCount;
    static int m_ReqTotalCount;
    static int m_ReqIndex;
    static std::vector<std::string> m_UpdateList;
    static std::deque<std::vector<std::string>> m_DownloadTaskBatchs;
    static bool downloadInBackground;

    static engine::Task<void> InitializeBundles(bool isCheckCDN, bool isCheckDynamic,
                                                bool isCheckDynamicConfigCode,
                                                bool isCheckDynamicRandomMapUnit);
    // Downloads the bundles marked for the upgrade, then writes the cached manifest and runs
    // overcb. dealcb gets (downloaded bytes, m_UpdateSize) each frame.
    static engine::Task<void> UpgradeChangedBundles(ProgressCallback dealcb,
                                                    std::function<void()> overcb);
    static void BackgroundDownloadBundles(std::vector<std::string> tasks);

    static std::int64_t GetChangedBundleSize() { return m_UpdateSize; }
    static NameTable<std::shared_ptr<BundleData>> GetChangedList() { return {}; }
    static bool isDownloading() { return m_ReqCount != m_ReqTotalCount; }
    static bool IsCdnDownloadComplete() { return m_CDNTotalSize == m_CDNDownloadSize; }
    static std::int64_t CDNDownloadSize() { return m_CDNDownloadSize; }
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

    static void RegisterType();
    // Static state back to process start; running requests are aborted.
    static void ResetState();

protected:
    void OnCreated() override;
    void Update() override;

private:
    static void Step();
    static void StartBatch(std::vector<std::string> tasks, int reqMax);
    static void FinishDownload(const std::string& name, web::WebRequest& request);
    static void FinishWrites();
    static web::WebRequest::Ptr StartDownload(const BundleData& record);
    // Files being written off the main thread: bundle name and the error text ("" for success).
    struct PendingWrite {
        std::string name;
        std::int64_t size;
        web::WebRequest::Ptr body;  // the finished request holding the bytes being written
        std::future<std::string> done;
    };
    static std::vector<PendingWrite> writes_;
    // A failed download of name (network, size or local write): logged with its reason and tried
    // again after the back-off of its failures in a row.
    static void ScheduleRetry(const std::string& name, const std::string& reason);
    struct Retry {
        std::string name;
        double due;  // engine real time
    };
    static std::vector<Retry> retries_;
    static std::map<std::string, int> failures_;
    static void PutOnNetwork(const std::shared_ptr<BundleData>& record);
    static engine::Task<void> ReadRemoteManifest(std::string version);
    static engine::Task<std::optional<BundleDatas>> ReadPackagedManifest();
};

}  // namespace AB
