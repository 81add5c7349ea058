// The download queue of the bundle update: the upgrade before the host starts, background
// batches, the per-frame step, files checked and written off the main thread, and retries.
#include "updater/bundles.h"

#include <fcntl.h>
#include <unistd.h>

#include <engine/time.h>
#include <launcher/d.h>

#include "updater/backoff.h"
#include "updater/bundle_digest.h"
#include "updater/errors.h"
#include "updater/helper.h"
#include "updater/manifest_file.h"
#include "updater/updater_settings.h"

namespace AB {

namespace fs = std::filesystem;
using Morv::D;

namespace {

// Downloads bundles in batches, checks them and puts them into the data folder. Step drives the
// work: it starts requests and passes each finished one to FinishDownload, whose worker hashes and
// renames the file; FinishWrites later collects the worker's result, updates the marks and counts
// the bundle. A failure on the way goes through ScheduleRetry and comes back to Step when it is
// due, so a batch ends only when m_ReqCount reaches m_ReqTotalCount. The queues and counters live
// in the one BundlesState, which the workers don't touch: they get copies of what they need.
BundlesState& S() {
    return Bundles::State();
}

// The partial file lies in the same folder as the finished bundle, so the rename in MoveBundleFile
// stays within one file system and replaces an older file in one step.
fs::path DownloadPath(const BundleData& record) {
    return Helper::DataBundleFolder() / (record.resourceName.str() + ".download");
}

// Checks a downloaded bundle file against its manifest hash and renames it into its place; ""
// on success. Bytes of another digest never reach the bundle's place. Runs off the main thread.
std::string MoveBundleFile(fs::path partial, fs::path target, std::string expectedHash) {
    std::error_code ec;
    std::string digest;
    try {
        digest = BundleFileDigest(partial);
    } catch (const std::exception& e) {
        fs::remove(partial, ec);
        return e.what();
    }
    if (digest != expectedHash) {
        fs::remove(partial, ec);
        return "its bytes have the digest " + digest + " instead of " + expectedHash;
    }
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        return "cannot move " + partial.string() + " into place: " + ec.message();
    }
    return {};
}

// Makes the files written so far durable, with one flush of the data folder's file system.
void SyncDataFolder() {
    // syncfs needs just some descriptor on the file system, so the folder itself serves and no
    // bundle file has to be opened.
    const int fd = ::open(Helper::DataBundleFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

}  // namespace

// Reports progress in whole stored bundles: FinishWrites passes the old value plus the size of the
// bundle just put in place. Bytes still in flight are reported through m_OnProgress instead.
void Bundles::CDNDownloadSize(std::int64_t value) {
    S().m_CDNDownloadSize = value;
    if (S().onCdnDownload)
        S().onCdnDownload(static_cast<float>(value), static_cast<float>(S().m_CDNTotalSize));
}

engine::Task<void> Bundles::UpgradeChangedBundles(ProgressCallback dealcb,
                                                  std::function<void()> overcb) {
    S().m_OnProgress = std::move(dealcb);
    S().m_ReqCount = 0;
    // The list was filled by CompareManifests. If it is empty, both counters are 0 and the wait
    // below has nothing to wait for.
    S().m_ReqTotalCount = static_cast<int>(S().m_UpdateList.size());
    S().m_ReqIndex = 0;
    S().m_Requests.emplace();
    S().downloadInBackground = true;

    auto batchDone = engine::WaitUntil([] { return S().m_ReqCount == S().m_ReqTotalCount; });
    co_await batchDone;
    auto settle = engine::WaitSeconds(UpdaterSettings::kUpgradeSettleSeconds);
    co_await settle;

    if (S().m_Progresses) S().m_Progresses->clear();
    S().m_Progresses.reset();
    fs::create_directories(Helper::DataBundleFolder());
    // The downloaded files reach the disk before the manifest that names them.
    auto save = std::async(std::launch::async,
                           [path = CachedManifestPath(), packed = ManifestFile::Pack(S().msData)] {
                               SyncDataFolder();
                               ManifestFile::WriteAtomic(path, packed);
                           });
    // Polls with a zero wait, so the frame loop keeps running during the disk work. The lambda
    // refers to save, which lives in the coroutine's frame until the wait is over.
    auto saved = engine::WaitUntil(
        [&save] { return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    co_await saved;
    // Rethrows what the worker threw; overcb then isn't called, so it stands for a manifest that
    // was written.
    save.get();
    if (overcb) overcb();
}

void Bundles::BackgroundDownloadBundles(std::vector<std::string> tasks) {
    D::Error("BackgroundDownloadBundles " + std::to_string(tasks.size()) + " " +
             (isDownloading() ? "True" : "False"));
    if (tasks.empty()) return;
    // There is one set of counters and one update list, so a second batch has to wait; Step takes
    // it from the queue when the running one is complete.
    if (isDownloading()) {
        S().m_DownloadTaskBatchs.push_back(std::move(tasks));
        return;
    }
    StartBatch(std::move(tasks), UpdaterSettings::kBackgroundRequestMax);
}

// Replaces the list and the counters of the batch before it, which must therefore be complete.
// Nothing is requested yet: Step does that, up to reqMax requests at a time.
void Bundles::StartBatch(std::vector<std::string> tasks, int reqMax) {
    S().m_Requests.emplace();
    S().m_UpdateList = std::move(tasks);
    S().m_ReqTotalCount = static_cast<int>(S().m_UpdateList.size());
    S().m_ReqIndex = 0;
    S().m_ReqCount = 0;
    S().m_ReqMax = reqMax;
    S().downloadInBackground = true;
}

web::WebRequest::Ptr Bundles::StartDownload(const BundleData& record) {
    // Throws if the folder can't be made; Step catches that and schedules a retry.
    fs::create_directories(Helper::DataBundleFolder());
    auto request = web::WebRequest::Get(Helper::GetBundlePath(record.resourceName.str(), true));
    // The body streams to the partial file and ends as failed once it passes the manifest's
    // size. No sync per file: the upgrade syncs the file system once before the cached manifest
    // names the files.
    request->SetMaxBodyBytes(record.bundleSize);
    request->DownloadToFile(DownloadPath(record), false);
    request->Send();
    return request;
}

void Bundles::FinishDownload(const std::string& name, web::WebRequest& request) {
    // CdnDatas holds the bundles still to be fetched; the remote manifest is the fallback for a
    // name no longer in it.
    auto* found = S().CdnDatas.Find(name);
    std::shared_ptr<BundleData> record = found ? *found : GetBundleData(name);
    // Only a complete bundle of the manifest's size and digest is moved into place; anything
    // else is fetched again.
    if (request.GetResult() != web::Result::Success) {
        ScheduleRetry(name, request.Error().empty()
                                ? std::string(web::ResultName(request.GetResult()))
                                : request.Error());
        return;
    }
    const fs::path partial = DownloadPath(*record);
    std::error_code ec;
    const auto size = static_cast<std::int64_t>(fs::file_size(partial, ec));
    if (ec) {
        ScheduleRetry(name, "cannot read " + partial.string() + ": " + ec.message());
        return;
    }
    // The body limit stops a file that is too long; this catches one that is too short, without
    // the cost of hashing it.
    if (size != record->bundleSize) {
        fs::remove(partial, ec);
        ScheduleRetry(name, "it arrived with " + std::to_string(size) + " bytes instead of " +
                                std::to_string(record->bundleSize));
        return;
    }
    // The arguments are copied into the task, so the worker doesn't depend on the record. The
    // bundle isn't counted yet; FinishWrites does that once the file is in place.
    S().writes.push_back({name, size,
                          std::async(std::launch::async, MoveBundleFile, partial,
                                     Helper::DataBundleFolder() / record->resourceName.view(),
                                     record->bundleHash.str())});
}

void Bundles::FinishWrites() {
    for (auto it = S().writes.begin(); it != S().writes.end();) {
        if (it->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        const std::string error = it->done.get();
        // The name and size are taken out first because erase destroys the entry.
        const std::string name = std::move(it->name);
        const std::int64_t size = it->size;
        it = S().writes.erase(it);
        auto record = GetBundleData(name);
        if (!record) continue;
        if (!error.empty()) {
            ScheduleRetry(name, error);
            continue;
        }
        // The count is of failures in a row, so a success starts it afresh.
        S().failures.erase(name);
        record->Clear(BundleFlag::PersistentAssets | BundleFlag::CdnAssets |
                      BundleFlag::Downloading);
        record->Set(BundleFlag::PersistentAssets);
        S().CdnDatas.Remove(name);
        CDNDownloadSize(S().m_CDNDownloadSize + size);
        // Counted last, and only for a stored bundle, so a batch can't complete while a file is
        // still being checked.
        ++S().m_ReqCount;
    }
}

// Leaves m_ReqCount alone, which keeps the batch open until the bundle is stored. The first
// failure of a name creates its entry at 0 and raises it to 1, the value given to BackoffSeconds.
void Bundles::ScheduleRetry(const std::string& name, const std::string& reason) {
    const int failures = ++S().failures[name];
    const double wait = BackoffSeconds(failures, UpdaterSettings::kRetryFirstSeconds,
                                       UpdaterSettings::kRetryMaxSeconds);
    D::Error("download of bundle " + name + " failed (" + std::to_string(failures) +
             " in a row): " + reason + "; trying again in " + std::to_string(wait) + " s");
    S().retries.push_back({name, engine::Time::RealTimeSinceStart() + wait});
}

void Bundles::Step() {
    if (!S().m_Requests) return;

    // A local failure (folder or file) is tried again like a failed download: the folder may
    // become writable, the disk may get space again.
    auto localFailure = [](const std::string& name, const std::exception& e) {
        ScheduleRetry(name, e.what());
    };
    const double now = engine::Time::RealTimeSinceStart();
    // Due retries are started without regard to m_ReqMax, and several may start in one step. The
    // Downloading mark set at the first attempt stays on and isn't consulted here.
    for (auto it = S().retries.begin(); it != S().retries.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const std::string name = std::move(it->name);
        it = S().retries.erase(it);
        auto record = GetBundleData(name);
        if (!record) continue;
        try {
            S().m_Requests->emplace_back(name, StartDownload(*record));
        } catch (const std::exception& e) {
            localFailure(name, e);
        }
    }

    // At most one new bundle is started per step: a batch of five with room for all of them takes
    // five steps to get under way.
    if (S().downloadInBackground && static_cast<int>(S().m_Requests->size()) < S().m_ReqMax &&
        S().m_ReqIndex < S().m_ReqTotalCount) {
        const std::string name = S().m_UpdateList[static_cast<std::size_t>(S().m_ReqIndex++)];
        auto* record = S().CdnDatas.Find(name);
        // A name that is not waiting for the network, or is named twice and already under way,
        // needs no request. It still counts, or the total would never be reached.
        if (record == nullptr || (*record)->Has(BundleFlag::Downloading)) {
            ++S().m_ReqCount;
        } else {
            (*record)->Set(BundleFlag::Downloading);
            try {
                S().m_Requests->emplace_back(name, StartDownload(**record));
            } catch (const std::exception& e) {
                localFailure(name, e);
            }
        }
    }

    // Runs before the finished requests are handled, so a file handed to a worker in this step is
    // collected in the next one at the earliest.
    FinishWrites();
    for (auto& [name, request] : *S().m_Requests) {
        if (S().m_Progresses) (*S().m_Progresses)[name] = request->DownloadedBytes();
        if (!request->IsDone()) continue;
        try {
            FinishDownload(name, *request);
        } catch (const std::exception& e) {
            localFailure(name, e);
        }
        // Only the pointer is dropped here; erasing the entry would disturb the loop over
        // m_Requests, so its name is noted and removed below.
        request.reset();
        S().m_RemoveRequests.push_back(name);
    }

    if (S().m_Progresses && S().m_OnProgress) {
        // Finished bundles keep their last value in m_Progresses, so they stay in the sum; a
        // retried one starts again with its new request's bytes.
        std::int64_t sum = 0;
        for (const auto& [name, received] : *S().m_Progresses) sum += received;
        S().m_OnProgress(static_cast<float>(sum), static_cast<float>(S().m_UpdateSize));
    }

    for (const std::string& name : S().m_RemoveRequests)
        std::erase_if(*S().m_Requests, [&](const auto& entry) { return entry.first == name; });
    S().m_RemoveRequests.clear();
    for (auto& entry : S().m_AddRequests) S().m_Requests->push_back(std::move(entry));
    S().m_AddRequests.clear();

    if (S().m_ReqCount == S().m_ReqTotalCount) {
        D::Error("DownloadBundle Complete Batch: " + std::to_string(S().m_ReqCount));
        // Closed before the next batch is started, because that call fills the same fields: a
        // reset after it would throw the new batch away.
        S().m_Requests.reset();
        S().downloadInBackground = false;
        if (!S().m_DownloadTaskBatchs.empty()) {
            auto next = std::move(S().m_DownloadTaskBatchs.front());
            S().m_DownloadTaskBatchs.pop_front();
            BackgroundDownloadBundles(std::move(next));
        }
    }
}

}  // namespace AB
