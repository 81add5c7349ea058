// The state of the bundle update in one record: the remote manifest with its run-time marks,
// the bundles still on the network with their sums, and the download queue with its running
// requests, files being written and retries. Bundles::ResetState puts it back to its start.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <web/web_request.h>

#include "updater/bundle_datas.h"
#include "updater/updater_settings.h"

namespace AB {

struct BundlesState {
    using ProgressCallback = std::function<void(float downloaded, float total)>;
    using RunningRequests = std::vector<std::pair<std::string, web::WebRequest::Ptr>>;

    // Manifest choice and comparison.
    // Remote manifest of the current resource version, with the run-time flags.
    BundleDatas msData;
    std::vector<std::uint8_t> bytes;
    bool IsDynamicBundleInitialized = false;
    NameTable<bool> s_CyclicDependsLoadedBundleName;
    // Bundles that must come from the network and are not downloaded yet (records of msData).
    NameTable<std::shared_ptr<BundleData>> CdnDatas;
    std::int64_t m_UpdateSize = 0;
    std::int64_t m_CDNTotalSize = 0;
    std::int64_t m_CDNDownloadSize = 0;
    ProgressCallback onCdnDownload;

    // The download queue.
    std::optional<RunningRequests> m_Requests;
    RunningRequests m_AddRequests;
    std::optional<std::map<std::string, std::int64_t>> m_Progresses{std::in_place};
    std::vector<std::string> m_RemoveRequests;
    ProgressCallback m_OnProgress;
    int m_ReqMax = UpdaterSettings::kUpgradeRequestMax;
    int m_ReqCount = 0;
    int m_ReqTotalCount = 0;
    int m_ReqIndex = 0;
    std::vector<std::string> m_UpdateList;
    std::deque<std::vector<std::string>> m_DownloadTaskBatchs;
    bool downloadInBackground = false;

    // A downloaded file being checked and moved into place off the main thread; done gives the
    // error text ("" for success).
    struct PendingWrite {
        std::string name;
        std::int64_t size;
        std::future<std::string> done;
    };
    std::vector<PendingWrite> writes;
    // A failed download waiting for its back-off (engine real time).
    struct Retry {
        std::string name;
        double due;
    };
    std::vector<Retry> retries;
    // Failures in a row per bundle name, cleared by a success.
    std::map<std::string, int> failures;
};

}  // namespace AB
