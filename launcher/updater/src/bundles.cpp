// The bundle update: resource version, remote, cached and packaged manifests, the comparison
// marks and the per-frame download queue.
#include "updater/bundles.h"

#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <fstream>
#include <span>

#include <engine/log.h>
#include <engine/text_assets.h>
#include <engine/time.h>
#include <engine/type_registry.h>
#include <launcher/d.h>
#include <launcher/entrance.h>
#include <launcher/launch.h>
#include <launcher/wexa_config.h>
#include <text/ascii.h>

#include "updater/backoff.h"
#include "updater/bundle_digest.h"
#include "updater/helper.h"
#include "updater/manifest_file.h"
#include "updater/updater_settings.h"

namespace AB {

namespace fs = std::filesystem;
using Morv::D;

BundleDatas Bundles::msData;
std::vector<std::uint8_t> Bundles::bytes;
bool Bundles::IsDynamicBundleInitialized = false;
NameTable<bool> Bundles::s_CyclicDependsLoadedBundleName;
NameTable<std::shared_ptr<BundleData>> Bundles::CdnDatas;
std::int64_t Bundles::m_UpdateSize = 0;
std::int64_t Bundles::m_CDNTotalSize = 0;
std::int64_t Bundles::m_CDNDownloadSize = 0;
Bundles::ProgressCallback Bundles::onCdnDownload;
std::optional<Bundles::RunningRequests> Bundles::m_Requests;
Bundles::RunningRequests Bundles::m_AddRequests;
std::optional<std::map<std::string, std::int64_t>> Bundles::m_Progresses{std::in_place};
std::vector<std::string> Bundles::m_RemoveRequests;
Bundles::ProgressCallback Bundles::m_OnProgress;
int Bundles::m_ReqMax = UpdaterSettings::kUpgradeRequestMax;
int Bundles::m_ReqCount = 0;
int Bundles::m_ReqTotalCount = 0;
int Bundles::m_ReqIndex = 0;
std::vector<std::string> Bundles::m_UpdateList;
std::deque<std::vector<std::string>> Bundles::m_DownloadTaskBatchs;
bool Bundles::downloadInBackground = false;
std::vector<Bundles::PendingWrite> Bundles::writes_;
std::vector<Bundles::Retry> Bundles::retries_;
std::map<std::string, int> Bundles::failures_;

namespace {

// A 32-bit decimal integer with optional blanks around it and an optional sign.
std::optional<std::int32_t> ParseInt32(const std::string& text) {
    std::string t(text::Trim(text));
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

std::vector<std::string> SplitDots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

std::string BuiltinText(const char* name) {
    auto asset = engine::TextAssets::Load(name);
    if (!asset)
        throw UpdaterError(std::string("the built-in text asset \"") + name + "\" is missing");
    return std::string(text::TrimEnd(asset->text));
}

// Whether the first scene's configuration asks for manifests read with frame pauses.
bool LoadSmooth() {
    return ::WexaD2Config::I && ::WexaD2Config::I->IsLoadSmooth;
}

// The remote manifest's records arrive without run-time marks: only the client sets them.
void ClearRunTimeMarks(BundleDatas& manifest) {
    for (auto& [name, record] : manifest.Datas)
        record->Clear(BundleFlag::StreamingAssets | BundleFlag::PersistentAssets |
                      BundleFlag::CdnAssets | BundleFlag::Downloading);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UpdaterError("cannot open " + path.string());
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (in.bad()) throw UpdaterError("cannot read " + path.string());
    return data;
}

fs::path DownloadPath(const BundleData& record) {
    return Helper::DataBundleFolder() / (record.resourceName.str() + ".download");
}

// Checks a downloaded bundle against its manifest hash, writes it beside its place and renames
// it there; "" on success. Bytes of another digest never reach the bundle's place. No sync per
// file: the upgrade syncs the file system once before the cached manifest names the files.
std::string WriteBundleFile(fs::path partial, fs::path target, std::span<const std::uint8_t> body,
                            std::string expectedHash) {
    if (const std::string digest = BundleDigest(body); digest != expectedHash)
        return "its bytes have the digest " + digest + " instead of " + expectedHash;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(body.data()),
                  static_cast<std::streamsize>(body.size()));
        out.close();
        if (!out) {
            std::error_code ec;
            fs::remove(partial, ec);
            return "cannot write " + partial.string();
        }
    }
    std::error_code ec;
    fs::rename(partial, target, ec);
    if (ec) {
        fs::remove(partial, ec);
        return "cannot move " + partial.string() + " into place: " + ec.message();
    }
    return {};
}

// Makes the files written so far durable, with one flush of the data folder's file system.
void SyncDataFolder() {
    const int fd = ::open(Helper::DataBundleFolder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::close(fd);
}

// The launcher's view of the remote manifest.
class ManifestResolver : public Morv::IBundleResolver {
public:
    std::optional<std::string> ResourceNameOf(const std::string& lowerPath) override {
        const BundleName* entry = Bundles::GetBundleName(lowerPath, true);
        if (entry == nullptr) return std::nullopt;
        auto record = Bundles::GetBundleData(entry->bundleName);
        if (!record) return std::nullopt;
        return record->resourceName.str();
    }
};

void InstallResolver() {
    static ManifestResolver resolver;
    Morv::Launch::SetBundleResolver(&resolver);
}

}  // namespace

void Bundles::RegisterType() {
    if (engine::TypeRegistry::Find("AB.Bundles") == nullptr)
        engine::TypeRegistry::Register<Bundles>("AB.Bundles");
}

void Bundles::OnCreated() {
    InstallResolver();
}

void Bundles::Update() {
    Step();
}

void Bundles::ResetState() {
    if (m_Requests)
        for (auto& [name, request] : *m_Requests) request->Abort();
    for (auto& [name, request] : m_AddRequests) request->Abort();
    writes_.clear();  // waits for files still being written
    msData = BundleDatas{};
    bytes.clear();
    IsDynamicBundleInitialized = false;
    s_CyclicDependsLoadedBundleName.Clear();
    CdnDatas.Clear();
    m_UpdateSize = m_CDNTotalSize = m_CDNDownloadSize = 0;
    onCdnDownload = nullptr;
    m_Requests.reset();
    m_AddRequests.clear();
    m_Progresses.emplace();
    m_RemoveRequests.clear();
    m_OnProgress = nullptr;
    m_ReqMax = UpdaterSettings::kUpgradeRequestMax;
    m_ReqCount = m_ReqTotalCount = m_ReqIndex = 0;
    m_UpdateList.clear();
    m_DownloadTaskBatchs.clear();
    downloadInBackground = false;
    retries_.clear();
    failures_.clear();
}

void Bundles::CDNDownloadSize(std::int64_t value) {
    m_CDNDownloadSize = value;
    if (onCdnDownload) onCdnDownload(static_cast<float>(value), static_cast<float>(m_CDNTotalSize));
}

const BundleName* Bundles::GetBundleName(std::string assetPath, bool fix) {
    if (fix) Helper::FixTextAssetExt(assetPath);
    return msData.Names.Find(assetPath);
}

std::shared_ptr<BundleData> Bundles::GetBundleData(std::string_view bundleName) {
    const auto* record = msData.Datas.Find(bundleName);
    return record ? *record : nullptr;
}

const std::vector<IString>* Bundles::GetBundleDependencies(std::string_view bundleName) {
    const auto* record = msData.Datas.Find(bundleName);
    return record ? &(*record)->bundleDependencies : nullptr;
}

std::string Bundles::GetHash128(std::string_view bundleName) {
    const auto* record = msData.Datas.Find(bundleName);
    return record ? (*record)->bundleHash.str() : std::string();
}

std::optional<std::string> Bundles::GetAtlasPath(std::string_view atlasName) {
    const std::string* path = msData.AtlasNames.Find(atlasName);
    if (path == nullptr) return std::nullopt;
    return *path;
}

fs::path Bundles::CachedManifestPath() {
    return Helper::DataBundleFolder() / (std::string(Helper::BundleSaveName) + ".ab");
}

std::string Bundles::ChooseResourceVersion(const std::string& entranceVersion,
                                           const std::string& builtinVersion) {
    const std::string& e = entranceVersion;
    const std::string& l = builtinVersion;
    if (e.empty()) return l;
    if (l.empty()) return e;
    const auto eParts = SplitDots(e);
    const auto lParts = SplitDots(l);
    if (eParts.size() == lParts.size()) {
        const auto eLast = ParseInt32(eParts.back());
        const auto lLast = ParseInt32(lParts.back());
        if (eLast && lLast && *lLast >= *eLast) {
            D::Error("使用本地资源版本-------ver " + l);
            return l;
        }
    }
    return e;
}

engine::Task<void> Bundles::InitializeBundles(bool, bool, bool, bool) {
    InstallResolver();

    const std::string entranceVersion =
        Morv::Entrance::GetEntranceInfo(Morv::EntranceKey::ResourceVersion).value_or("");
    std::string version = ChooseResourceVersion(entranceVersion, BuiltinText("res_version"));
    if (version.empty()) {
        auto request = web::WebRequest::Get(BuiltinText("cdn_url") + "/version.txt");
        auto wait = request->Wait();
        co_await std::move(wait);
        if (request->GetResult() != web::Result::Success) throw UpdaterError(request->Error());
        version = std::string(text::Trim(request->Text()));
    }
    if (version.empty()) throw UpdaterError("get empty dlc version.");

    auto remote = ReadRemoteManifest(version);
    co_await std::move(remote);

    std::optional<BundleDatas> cached;
    const fs::path cachedPath = CachedManifestPath();
    if (fs::exists(cachedPath)) {
        std::string failure;
        try {
            BundleDatas manifest;
            auto read = BundleDatas::Deserialize(
                manifest, ManifestFile::Unpack(ReadWholeFile(cachedPath)), LoadSmooth());
            co_await std::move(read);
            cached = std::move(manifest);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        if (!cached)
            D::Error("the cached bundle manifest " + cachedPath.string() +
                     " cannot be read and is ignored: " + failure);
    }

    auto packagedTask = ReadPackagedManifest();
    std::optional<BundleDatas> packaged = co_await std::move(packagedTask);
    if (!packaged) packaged.emplace();
    CompareManifests(cached ? *cached : *packaged, *packaged);
}

engine::Task<void> Bundles::ReadRemoteManifest(std::string version) {
    const std::string url =
        Helper::GetBundlePath(Helper::BundleSaveName, true) + "_" + version + ".ab";
    web::WebRequest::Ptr arrived;
    int failures = 0;
    while (true) {
        auto request = web::WebRequest::Get(url);
        request->SetTimeout(UpdaterSettings::kRemoteManifestTimeoutSeconds);
        request->SetMaxBodyBytes(UpdaterSettings::kMaxManifestBytes);
        auto wait = request->Wait();
        co_await std::move(wait);
        if (request->GetResult() == web::Result::Success) {
            arrived = std::move(request);
            break;
        }
        D::Error(url + "\n" + request->Error());
        request.reset();
        auto pause = engine::WaitSeconds(BackoffSeconds(
            ++failures, UpdaterSettings::kRetryFirstSeconds, UpdaterSettings::kRetryMaxSeconds));
        co_await pause;
    }
    msData = BundleDatas{};
    auto read =
        BundleDatas::Deserialize(msData, ManifestFile::Unpack(arrived->Data()), LoadSmooth());
    arrived.reset();
    co_await std::move(read);
    ClearRunTimeMarks(msData);
}

engine::Task<std::optional<BundleDatas>> Bundles::ReadPackagedManifest() {
    auto request = web::WebRequest::Get(
        Helper::FileUrl(Helper::GetInternalPath(std::string(Helper::BundleSaveName) + ".ab")));
    request->SetTimeout(UpdaterSettings::kPackagedManifestTimeoutSeconds);
    auto wait = request->Wait();
    co_await std::move(wait);
    if (request->GetResult() != web::Result::Success) co_return std::nullopt;
    BundleDatas manifest;
    auto read =
        BundleDatas::Deserialize(manifest, ManifestFile::Unpack(request->Data()), LoadSmooth());
    request.reset();
    co_await std::move(read);
    co_return std::optional<BundleDatas>(std::move(manifest));
}

void Bundles::PutOnNetwork(const std::shared_ptr<BundleData>& record) {
    // Sizes are bounded by the manifest reader; the sums are checked all the same.
    std::int64_t total = 0, update = 0;
    if (__builtin_add_overflow(m_CDNTotalSize, record->bundleSize, &total) ||
        __builtin_add_overflow(m_UpdateSize, record->bundleSize, &update))
        throw UpdaterError("the bundles of the manifest add up to more than can be counted");
    record->Set(BundleFlag::CdnAssets);
    CdnDatas.Set(record->bundleName.view(), record);
    m_CDNTotalSize = total;
    if (record->Has(BundleFlag::PreUpdate)) {
        m_UpdateList.emplace_back(record->bundleName.view());
        m_UpdateSize = update;
    }
}

void Bundles::CompareManifests(const BundleDatas& local, const BundleDatas& packaged) {
    // Remote file names become local file names: only plain names are taken.
    for (const auto& [name, record] : msData.Datas)
        if (!Helper::IsPlainFileName(record->resourceName))
            throw BundleRefusedError("bundle \"" + std::string(name) +
                                     "\" refused: its file name \"" + record->resourceName.str() +
                                     "\" is not a plain file name");

    CdnDatas.Clear();
    m_UpdateList.clear();
    m_UpdateSize = 0;
    const fs::path folder = Helper::DataBundleFolder();
    std::error_code ec;
    // A file counts only with the manifest's size (a file cut short, e.g. by a power loss
    // before the data reached the disk, is fetched again).
    auto present = [&](std::string_view name, std::int64_t size) {
        const std::string file(name);
        if (!Helper::IsPlainFileName(file)) return false;
        const auto actual = fs::file_size(folder / file, ec);
        return !ec && static_cast<std::int64_t>(actual) == size;
    };
    auto remove = [&](std::string_view name) {
        const std::string file(name);
        if (Helper::IsPlainFileName(file)) fs::remove(folder / file, ec);
    };

    for (const auto& [name, localRecord] : local.Datas) {
        const auto* found = msData.Datas.Find(name);
        if (found == nullptr) {
            remove(localRecord->resourceName);
            continue;
        }
        const std::shared_ptr<BundleData>& remote = *found;
        if (localRecord->bundleHash == remote->bundleHash) {
            const auto* shipped = packaged.Datas.Find(remote->bundleName.view());
            if (present(localRecord->resourceName, remote->bundleSize)) {
                remote->Set(BundleFlag::PersistentAssets);
            } else if (shipped != nullptr && (*shipped)->Has(BundleFlag::StreamingAssets) &&
                       (*shipped)->bundleHash == remote->bundleHash) {
                remote->Set(BundleFlag::StreamingAssets);
            } else {
                PutOnNetwork(remote);
            }
        } else {
            remove(localRecord->resourceName);
            if (present(remote->resourceName, remote->bundleSize))
                remote->Set(BundleFlag::PersistentAssets);
            else
                PutOnNetwork(remote);
        }
    }
    for (const auto& [name, remote] : msData.Datas) {
        if (local.Datas.Contains(name)) continue;
        if (present(remote->resourceName, remote->bundleSize))
            remote->Set(BundleFlag::PersistentAssets);
        else
            PutOnNetwork(remote);
    }
}

engine::Task<void> Bundles::UpgradeChangedBundles(ProgressCallback dealcb,
                                                  std::function<void()> overcb) {
    m_OnProgress = std::move(dealcb);
    m_ReqCount = 0;
    m_ReqTotalCount = static_cast<int>(m_UpdateList.size());
    m_ReqIndex = 0;
    m_Requests.emplace();
    downloadInBackground = true;

    auto batchDone = engine::WaitUntil([] { return m_ReqCount == m_ReqTotalCount; });
    co_await batchDone;
    auto settle = engine::WaitSeconds(UpdaterSettings::kUpgradeSettleSeconds);
    co_await settle;

    if (m_Progresses) m_Progresses->clear();
    m_Progresses.reset();
    fs::create_directories(Helper::DataBundleFolder());
    // The downloaded files reach the disk before the manifest that names them.
    auto save = std::async(std::launch::async,
                           [path = CachedManifestPath(), packed = ManifestFile::Pack(msData)] {
                               SyncDataFolder();
                               ManifestFile::WriteAtomic(path, packed);
                           });
    auto saved = engine::WaitUntil(
        [&save] { return save.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    co_await saved;
    save.get();
    if (overcb) overcb();
}

void Bundles::BackgroundDownloadBundles(std::vector<std::string> tasks) {
    D::Error("BackgroundDownloadBundles " + std::to_string(tasks.size()) + " " +
             (isDownloading() ? "True" : "False"));
    if (tasks.empty()) return;
    if (isDownloading()) {
        m_DownloadTaskBatchs.push_back(std::move(tasks));
        return;
    }
    StartBatch(std::move(tasks), UpdaterSettings::kBackgroundRequestMax);
}

void Bundles::StartBatch(std::vector<std::string> tasks, int reqMax) {
    m_Requests.emplace();
    m_UpdateList = std::move(tasks);
    m_ReqTotalCount = static_cast<int>(m_UpdateList.size());
    m_ReqIndex = 0;
    m_ReqCount = 0;
    m_ReqMax = reqMax;
    downloadInBackground = true;
}

web::WebRequest::Ptr Bundles::StartDownload(const BundleData& record) {
    fs::create_directories(Helper::DataBundleFolder());
    auto request = web::WebRequest::Get(Helper::GetBundlePath(record.resourceName.str(), true));
    // A body longer than the manifest states ends the transfer as failed.
    request->SetMaxBodyBytes(record.bundleSize);
    request->Send();
    return request;
}

void Bundles::FinishDownload(const std::string& name, web::WebRequest& request) {
    auto* found = CdnDatas.Find(name);
    std::shared_ptr<BundleData> record = found ? *found : GetBundleData(name);
    const bool ok = request.GetResult() == web::Result::Success;
    const auto size = static_cast<std::int64_t>(request.Data().size());
    // Only a complete bundle of the manifest's size is moved into place; anything else is
    // fetched again.
    if (!ok) {
        ScheduleRetry(name, request.Error().empty()
                                ? std::string(web::ResultName(request.GetResult()))
                                : request.Error());
        return;
    }
    if (size != record->bundleSize) {
        ScheduleRetry(name, "it arrived with " + std::to_string(size) + " bytes instead of " +
                                std::to_string(record->bundleSize));
        return;
    }
    // The finished request keeps the body until the file is written; nothing changes it meanwhile.
    writes_.push_back({name, size, request.shared_from_this(),
                       std::async(std::launch::async, WriteBundleFile, DownloadPath(*record),
                                  Helper::DataBundleFolder() / record->resourceName.view(),
                                  request.Data(), record->bundleHash.str())});
}

void Bundles::FinishWrites() {
    for (auto it = writes_.begin(); it != writes_.end();) {
        if (it->done.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            ++it;
            continue;
        }
        const std::string error = it->done.get();
        const std::string name = std::move(it->name);
        const std::int64_t size = it->size;
        it = writes_.erase(it);
        auto record = GetBundleData(name);
        if (!record) continue;
        if (!error.empty()) {
            ScheduleRetry(name, error);
            continue;
        }
        failures_.erase(name);
        record->Clear(BundleFlag::PersistentAssets | BundleFlag::CdnAssets |
                      BundleFlag::Downloading);
        record->Set(BundleFlag::PersistentAssets);
        CdnDatas.Remove(name);
        CDNDownloadSize(m_CDNDownloadSize + size);
        ++m_ReqCount;
    }
}

void Bundles::ScheduleRetry(const std::string& name, const std::string& reason) {
    const int failures = ++failures_[name];
    const double wait = BackoffSeconds(failures, UpdaterSettings::kRetryFirstSeconds,
                                       UpdaterSettings::kRetryMaxSeconds);
    D::Error("download of bundle " + name + " failed (" + std::to_string(failures) +
             " in a row): " + reason + "; trying again in " + std::to_string(wait) + " s");
    retries_.push_back({name, engine::Time::RealTimeSinceStart() + wait});
}

void Bundles::Step() {
    if (!m_Requests) return;

    // A local failure (folder or file) is tried again like a failed download: the folder may
    // become writable, the disk may get space again.
    auto localFailure = [](const std::string& name, const std::exception& e) {
        ScheduleRetry(name, e.what());
    };
    const double now = engine::Time::RealTimeSinceStart();
    for (auto it = retries_.begin(); it != retries_.end();) {
        if (it->due > now) {
            ++it;
            continue;
        }
        const std::string name = std::move(it->name);
        it = retries_.erase(it);
        auto record = GetBundleData(name);
        if (!record) continue;
        try {
            m_Requests->emplace_back(name, StartDownload(*record));
        } catch (const std::exception& e) {
            localFailure(name, e);
        }
    }

    if (downloadInBackground && static_cast<int>(m_Requests->size()) < m_ReqMax &&
        m_ReqIndex < m_ReqTotalCount) {
        const std::string name = m_UpdateList[static_cast<std::size_t>(m_ReqIndex++)];
        auto* record = CdnDatas.Find(name);
        if (record == nullptr || (*record)->Has(BundleFlag::Downloading)) {
            ++m_ReqCount;
        } else {
            (*record)->Set(BundleFlag::Downloading);
            try {
                m_Requests->emplace_back(name, StartDownload(**record));
            } catch (const std::exception& e) {
                localFailure(name, e);
            }
        }
    }

    FinishWrites();
    for (auto& [name, request] : *m_Requests) {
        if (m_Progresses) (*m_Progresses)[name] = request->DownloadedBytes();
        if (!request->IsDone()) continue;
        try {
            FinishDownload(name, *request);
        } catch (const std::exception& e) {
            localFailure(name, e);
        }
        request.reset();
        m_RemoveRequests.push_back(name);
    }

    if (m_Progresses && m_OnProgress) {
        std::int64_t sum = 0;
        for (const auto& [name, received] : *m_Progresses) sum += received;
        m_OnProgress(static_cast<float>(sum), static_cast<float>(m_UpdateSize));
    }

    for (const std::string& name : m_RemoveRequests)
        std::erase_if(*m_Requests, [&](const auto& entry) { return entry.first == name; });
    m_RemoveRequests.clear();
    for (auto& entry : m_AddRequests) m_Requests->push_back(std::move(entry));
    m_AddRequests.clear();

    if (m_ReqCount == m_ReqTotalCount) {
        D::Error("DownloadBundle Complete Batch: " + std::to_string(m_ReqCount));
        m_Requests.reset();
        downloadInBackground = false;
        if (!m_DownloadTaskBatchs.empty()) {
            auto next = std::move(m_DownloadTaskBatchs.front());
            m_DownloadTaskBatchs.pop_front();
            BackgroundDownloadBundles(std::move(next));
        }
    }
}

}  // namespace AB
