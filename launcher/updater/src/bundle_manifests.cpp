// Manifest choice and comparison of the bundle update: the resource version, the remote, cached
// and packaged manifests, the lookups in the remote one and the marks that put bundles on the
// network.
#include "updater/bundles.h"

#include <charconv>
#include <fstream>

#include <engine/log.h>
#include <engine/text_assets.h>
#include <launcher/d.h>
#include <launcher/entrance.h>
#include <launcher/launch.h>
#include <launcher/wexa_config.h>
#include <text/ascii.h>

#include "updater/backoff.h"
#include "updater/helper.h"
#include "updater/manifest_file.h"
#include "updater/updater_settings.h"

namespace AB {

namespace fs = std::filesystem;
using Morv::D;

namespace {

// Decides which bundles have to be downloaded. InitializeBundles settles the resource version,
// reads the remote manifest into msData, then the cached and packaged ones, and passes them to
// CompareManifests. That deletes outdated files and marks each remote record as stored, packaged
// or on the network. PutOnNetwork gathers the last kind in CdnDatas and puts those marked
// PreUpdate on m_UpdateList, which the upgrade works through. The lookups and the resolver answer
// from msData, so they need the remote manifest to be in.
BundlesState& S() {
    return Bundles::State();
}

// A 32-bit decimal integer with optional blanks around it and an optional sign.
std::optional<std::int32_t> ParseInt32(const std::string& text) {
    std::string t(text::Trim(text));
    // from_chars takes a minus sign but no plus sign, so the plus is removed by hand.
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    std::int32_t value = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The whole text has to be a number in range: "12a", an empty text and "2147483648" all give
    // nullopt.
    if (t.empty() || ec != std::errc() || ptr != t.data() + t.size()) return std::nullopt;
    return value;
}

// The result has at least one part, even for an empty text, so back() may be called on it. Empty
// parts are kept: "1.2." gives "1", "2" and "".
std::vector<std::string> SplitDots(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto dot = text.find('.', start);
        // After the last dot, find gives npos and the length is far too large; substr cuts it to
        // the end of the text.
        parts.push_back(text.substr(start, dot - start));
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return parts;
}

// Trailing blanks are cut, since a line end at the end of the asset would otherwise become part of
// a version or a URL.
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
    // PreUpdate is not among the cleared marks, because PutOnNetwork still needs it to fill the
    // update list.
    for (auto& [name, record] : manifest.Datas)
        record->Clear(BundleFlag::StreamingAssets | BundleFlag::PersistentAssets |
                      BundleFlag::CdnAssets | BundleFlag::Downloading);
}

std::vector<std::uint8_t> ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UpdaterError("cannot open " + path.string());
    // The extra parentheses keep this from being parsed as the declaration of a function.
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (in.bad()) throw UpdaterError("cannot read " + path.string());
    return data;
}

// The launcher's view of the remote manifest.
class ManifestResolver : public Morv::IBundleResolver {
public:
    // Goes from asset path to bundle name to the name of the stored file; a miss at either lookup
    // gives nullopt.
    std::optional<std::string> ResourceNameOf(const std::string& lowerPath) override {
        const BundleName* entry = Bundles::GetBundleName(lowerPath, true);
        if (entry == nullptr) return std::nullopt;
        auto record = Bundles::GetBundleData(entry->bundleName);
        if (!record) return std::nullopt;
        return record->resourceName.str();
    }
    void StoredBundleUnusable(const std::string& resourceName, const std::string& reason) override {
        Bundles::ForgetStoredBundle(resourceName, reason);
    }
};

}  // namespace

void Bundles::InstallResolver() {
    // The launcher is given a pointer, so the resolver has to outlive this call. Being static, it
    // is also the same object when both OnCreated and InitializeBundles install it.
    static ManifestResolver resolver;
    Morv::Launch::SetBundleResolver(&resolver);
}

// The path is a copy because fix may add an ending to it. The result points into msData and must
// not be kept across a new ReadRemoteManifest; nullptr means an unknown path.
const BundleName* Bundles::GetBundleName(std::string assetPath, bool fix) {
    if (fix) Helper::FixTextAssetExt(assetPath);
    return S().msData.Names.Find(assetPath);
}

// Returns shared ownership, so the record stays valid for the caller even after msData is
// replaced; nullptr if the name is unknown.
std::shared_ptr<BundleData> Bundles::GetBundleData(std::string_view bundleName) {
    const auto* record = S().msData.Datas.Find(bundleName);
    return record ? *record : nullptr;
}

// nullptr means an unknown bundle, while an empty list means a known one without dependencies. The
// list belongs to the record and lives as long as it does.
const std::vector<IString>* Bundles::GetBundleDependencies(std::string_view bundleName) {
    const auto* record = S().msData.Datas.Find(bundleName);
    return record ? &(*record)->bundleDependencies : nullptr;
}

std::string Bundles::GetHash128(std::string_view bundleName) {
    const auto* record = S().msData.Datas.Find(bundleName);
    return record ? (*record)->bundleHash.str() : std::string();
}

std::optional<std::string> Bundles::GetAtlasPath(std::string_view atlasName) {
    const std::string* path = S().msData.AtlasNames.Find(atlasName);
    if (path == nullptr) return std::nullopt;
    return *path;
}

fs::path Bundles::CachedManifestPath() {
    return Helper::DataBundleFolder() / (std::string(Helper::BundleSaveName) + ".ab");
}

// Removes the file, its PersistentAssets marks and its records in the cached manifest. With those
// records gone, CompareManifests handles the bundle in its second loop at the next start, where a
// missing file goes straight to the network without a look at the packaged copy.
void Bundles::ForgetStoredBundle(const std::string& resourceName, const std::string& reason) {
    D::Error("the stored bundle " + resourceName + " cannot be used (" + reason +
             "); it is deleted and fetched again at the next start");
    // The name is about to be joined to the folder and deleted, so only a plain file name gets
    // that far.
    if (!Helper::IsPlainFileName(resourceName)) return;
    std::error_code ec;
    fs::remove(Helper::DataBundleFolder() / resourceName, ec);
    for (const auto& [name, record] : S().msData.Datas)
        if (record->resourceName.view() == resourceName)
            record->Clear(BundleFlag::PersistentAssets);

    const fs::path cachedPath = CachedManifestPath();
    if (!fs::exists(cachedPath, ec)) return;
    try {
        BundleDatas cached = ManifestFile::ReadFile(cachedPath);
        // The names are collected first, because removing records would disturb the loop over
        // them.
        std::vector<std::string> names;
        for (const auto& [name, record] : cached.Datas)
            if (record->resourceName.view() == resourceName) names.emplace_back(name);
        for (const auto& name : names) cached.Datas.Remove(name);
        ManifestFile::Write(cachedPath, cached);
    } catch (const std::exception& e) {
        // Without a cached manifest the next start compares with the packaged one and fetches
        // whatever is not stored.
        fs::remove(cachedPath, ec);
        D::Error("the cached bundle manifest cannot be rewritten and is deleted: " +
                 std::string(e.what()));
    }
}

// Takes the built-in version only if both have the same number of parts and its last part is at
// least as large as a number. With "1.4.7" from the entrance, a built-in "1.4.9" wins; against
// "1.4.12" it loses, as 9 is less than 12, although it would come later as text. If both are empty
// the result is empty, and InitializeBundles asks the CDN.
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

    // Has to be complete before the comparison, which writes its marks into the records of msData.
    auto remote = ReadRemoteManifest(version);
    co_await std::move(remote);

    std::optional<BundleDatas> cached;
    const fs::path cachedPath = CachedManifestPath();
    // A cached manifest that can't be read doesn't stop the start: cached stays empty and the
    // packaged manifest takes its place below.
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
    // An empty manifest stands in for a missing one, so the comparison needs no special case. If
    // there is no cached one either, every remote bundle is treated as new.
    if (!packaged) packaged.emplace();
    // The cached manifest describes what the last upgrade stored, so it goes first. The packaged
    // one is passed as well, to tell which bundles can be taken from the package.
    CompareManifests(cached ? *cached : *packaged, *packaged);
}

engine::Task<void> Bundles::ReadRemoteManifest(std::string version) {
    const std::string url =
        Helper::GetBundlePath(Helper::BundleSaveName, true) + "_" + version + ".ab";
    web::WebRequest::Ptr arrived;
    int failures = 0;
    // Tries until the transfer succeeds, with no limit on the attempts, since nothing can be
    // compared without this manifest. Only the transfer is repeated: an error from unpacking or
    // reading the records leaves the method.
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
    S().msData = BundleDatas{};
    auto read =
        BundleDatas::Deserialize(S().msData, ManifestFile::Unpack(arrived->Data()), LoadSmooth());
    // The body has been passed to Unpack, so it is released here and not held while the records
    // are read, which may take several frames.
    arrived.reset();
    co_await std::move(read);
    ClearRunTimeMarks(S().msData);
}

engine::Task<std::optional<BundleDatas>> Bundles::ReadPackagedManifest() {
    auto request = web::WebRequest::Get(
        Helper::FileUrl(Helper::GetInternalPath(std::string(Helper::BundleSaveName) + ".ab")));
    request->SetTimeout(UpdaterSettings::kPackagedManifestTimeoutSeconds);
    auto wait = request->Wait();
    co_await std::move(wait);
    // A failed request counts as "no packaged manifest"; one that arrives but can't be unpacked
    // throws instead.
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
    // Both sums are worked out before anything is changed, so an overflow throws with the lists
    // and totals as they were.
    if (__builtin_add_overflow(S().m_CDNTotalSize, record->bundleSize, &total) ||
        __builtin_add_overflow(S().m_UpdateSize, record->bundleSize, &update))
        throw UpdaterError("the bundles of the manifest add up to more than can be counted");
    record->Set(BundleFlag::CdnAssets);
    // CdnDatas shares the record with msData, so a mark set through one is seen through the other.
    S().CdnDatas.Set(record->bundleName.view(), record);
    S().m_CDNTotalSize = total;
    // Every bundle here counts in the CDN total, but only those marked PreUpdate in the upgrade's:
    // with 300 bytes marked and 500 not, the totals grow by 800 and 300.
    if (record->Has(BundleFlag::PreUpdate)) {
        S().m_UpdateList.emplace_back(record->bundleName.view());
        S().m_UpdateSize = update;
    }
}

void Bundles::CompareManifests(const BundleDatas& local, const BundleDatas& packaged) {
    // Remote file names become local file names: only plain names are taken.
    for (const auto& [name, record] : S().msData.Datas)
        if (!Helper::IsPlainFileName(record->resourceName))
            throw BundleRefusedError("bundle \"" + std::string(name) +
                                     "\" refused: its file name \"" + record->resourceName.str() +
                                     "\" is not a plain file name");

    S().CdnDatas.Clear();
    S().m_UpdateList.clear();
    S().m_UpdateSize = 0;
    const fs::path folder = Helper::DataBundleFolder();
    std::error_code ec;
    // A file counts only with the manifest's size (a file cut short, e.g. by a power loss
    // before the data reached the disk, is fetched again).
    auto present = [&](std::string_view name, std::int64_t size) {
        const std::string file(name);
        if (!Helper::IsPlainFileName(file)) return false;
        // A missing file sets ec and so counts as not present, without an exception.
        const auto actual = fs::file_size(folder / file, ec);
        return !ec && static_cast<std::int64_t>(actual) == size;
    };
    // Errors are ignored: often the file isn't there at all, for instance when the bundle was used
    // from the package.
    auto remove = [&](std::string_view name) {
        const std::string file(name);
        if (Helper::IsPlainFileName(file)) fs::remove(folder / file, ec);
    };

    for (const auto& [name, localRecord] : local.Datas) {
        const auto* found = S().msData.Datas.Find(name);
        // The remote manifest no longer names this bundle, so its file is of no more use.
        if (found == nullptr) {
            remove(localRecord->resourceName);
            continue;
        }
        const std::shared_ptr<BundleData>& remote = *found;
        if (localRecord->bundleHash == remote->bundleHash) {
            // The packaged copy is used only if its own hash equals the remote one: local may be
            // the cached manifest, which says nothing about what the package holds.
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
            // Deleted before the check below: if the new file has the same name and size, the old
            // bytes would otherwise be taken for it.
            remove(localRecord->resourceName);
            // The new file can already be here, for example from an upgrade that ended before it
            // saved its manifest.
            if (present(remote->resourceName, remote->bundleSize))
                remote->Set(BundleFlag::PersistentAssets);
            else
                PutOnNetwork(remote);
        }
    }
    // Handles what the first loop couldn't see: bundles new in the remote manifest and those whose
    // records ForgetStoredBundle took out of the cached one.
    for (const auto& [name, remote] : S().msData.Datas) {
        if (local.Datas.Contains(name)) continue;
        if (present(remote->resourceName, remote->bundleSize))
            remote->Set(BundleFlag::PersistentAssets);
        else
            PutOnNetwork(remote);
    }
}

}  // namespace AB
