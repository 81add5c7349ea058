// Bundle update against the devserver: resource version, manifest comparison marks, upgrade
// downloads with progress and the cached manifest, later starts, changed and removed bundles,
// broken downloads, background batches, and the path helpers.
#include <unistd.h>

#include <fstream>
#include <functional>

#include <engine/application.h>
#include <engine/log.h>
#include <launcher/entrance.h>

#include "updater/assets.h"
#include "updater/errors.h"
#include "updater/helper.h"
#include "updater/manifest_file.h"
#include "updater_env.h"

namespace AB::test {
namespace {

namespace fs = std::filesystem;

// Plays launcher starts against a local content server and looks at what is left behind. A typical
// test builds bundles, calls Initialize to compare the manifests and Upgrade to download, then
// checks the record flags, the files in the data folder and the server's request log. Restart
// stands for the next start, which finds the files and cached manifest of the one before. The
// version and path tests call static functions directly and need no server. Much of the updater's
// state is static, so tests that loop over cases with several starts reset it in between.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ResourceVersion, ChoosesBetweenEntranceAndBuiltInVersions) {
    struct Case {
        const char* entrance;
        const char* builtin;
        const char* chosen;
        bool logged;  // the built-in version won over a given entrance version
    };
    // A tie goes to the built-in version and is logged as its win. When one side is empty the
    // other is taken without a log line.
    const Case cases[] = {
        {"1.0.12", "1.0.9", "1.0.12", false},  // numbers, not text
        {"1.0.9", "1.0.12", "1.0.12", true},
        {"1.2", "1.0.5", "1.2", false},     // part counts differ
        {"2.0.1", "1.0.5", "1.0.5", true},  // only the last parts count
        {"1.0.7", "1.0.7", "1.0.7", true},
        {"1.0.x", "1.0.5", "1.0.x", false},  // a last part that is no number
        {"", "1.0.5", "1.0.5", false},
        {"1.0.5", "", "1.0.5", false},
        {"", "", "", false},
    };
    for (const Case& c : cases) {
        // A fresh capture for each case, so that a message from an earlier one cannot satisfy this
        // one.
        engine::LogCapture log;
        EXPECT_EQ(Bundles::ChooseResourceVersion(c.entrance, c.builtin), c.chosen)
            << c.entrance << " / " << c.builtin;
        // Compared with the expected value in both directions: cases won by the entrance version
        // also prove that the message is absent.
        EXPECT_EQ(log.Contains(engine::LogLevel::Error,
                               std::string("使用本地资源版本-------ver ") + c.builtin),
                  c.logged)
            << c.entrance << " / " << c.builtin;
    }
}

TEST(HelperPaths, BuildsBundlePathsAndFixesNames) {
    // Once without and once with a slash at the end: the helper adds a separator only where one is
    // missing.
    Assets::AssetRootPath = "https://cdn.example/res/android";
    EXPECT_EQ(Helper::GetBundlePath("ui_1.ab", true),
              "https://cdn.example/res/android/AssetBundles/ui_1.ab");
    Assets::AssetRootPath = "https://cdn.example/res/";
    EXPECT_EQ(Helper::GetDataPath("x", true), "https://cdn.example/res/AssetBundles/x");
    EXPECT_EQ(Helper::GetRemoteBundleManifestPath(),
              "https://cdn.example/res/AssetBundles/AssetBundles_size");
    // The local form is relative and leaves the remote root out.
    EXPECT_EQ(Helper::GetBundlePath("x", false), "AssetBundles/x");
    Assets::DynamicAssetRootPath = "d";
    EXPECT_EQ(Helper::GetDynamicBundleManifestPath(),
              "d/DynamicLoadAssetBundles/DynamicLoadAssetBundles_size");
    // The root paths are static and would carry over into later tests.
    Assets::ResetState();

    // Three extensions get ".txt" appended. The match is case-sensitive, and a name that already
    // ends in ".txt" stays as it is.
    for (const auto& [in, out] :
         std::vector<std::pair<std::string, std::string>>{{"a/b.proto", "a/b.proto.txt"},
                                                          {"a/b.tsv", "a/b.tsv.txt"},
                                                          {"b.def", "b.def.txt"},
                                                          {"b.DEF", "b.DEF"},
                                                          {"b.proto.txt", "b.proto.txt"},
                                                          {"b.prefab", "b.prefab"}}) {
        std::string path = in;
        Helper::FixTextAssetExt(path);
        EXPECT_EQ(path, out);
    }
    struct Atlas {
        const char* path;
        bool ok;
        const char* name;
    };
    // The atlas name is the file name without its extension. A folder with a non-empty name must
    // come before it, and the extension must match in case.
    for (const Atlas& a :
         {Atlas{"ui/common.spriteatlas", true, "common"},
          Atlas{"a\\b/ui\\x/icons.spriteatlas", true, "icons"},
          Atlas{"common.spriteatlas", false, ""}, Atlas{"/common.spriteatlas", false, ""},
          Atlas{"ui/common.SpriteAtlas", false, ""}}) {
        // A leftover value shows that a refused path empties the name instead of leaving it alone.
        std::string name = "stale";
        EXPECT_EQ(Helper::ConvertToAtlasName(a.path, name), a.ok) << a.path;
        EXPECT_EQ(name, a.name) << a.path;
    }
    for (const auto& [platform, name] :
         std::vector<std::pair<engine::PlatformId, std::optional<std::string>>>{
             {engine::PlatformId::Android, "android"},
             {engine::PlatformId::IOS, "ios"},
             {engine::PlatformId::Windows, "win32"},
             {engine::PlatformId::Linux, std::nullopt}}) {
        // Linux has no name of its own here, which is why the result is optional.
        engine::Application::SetPlatform(platform);
        EXPECT_EQ(Helper::GetPlatformName(), name);
    }
    engine::Application::Reset();
    // Slashes stay, while space, percent and hash are escaped. A bare hash would start a fragment,
    // and a bare percent an escape sequence.
    EXPECT_EQ(Helper::FileUrl("/tmp/a b/c%d#.ab"), "file:///tmp/a%20b/c%25d%23.ab");
    // Anything that could lead out of a folder is refused, and so is the empty name.
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "/abs"})
        EXPECT_FALSE(Helper::IsPlainFileName(bad));
    EXPECT_TRUE(Helper::IsPlainFileName("ui_9e1.ab"));
}

// Wraps the two halves of an update, Initialize and Upgrade, so that a test can look at the state
// between them. Both return the error text, which is empty on success.
class BundleUpdate : public UpdaterTest {
protected:
    // The default version matches that of Initialize, so tests that leave both alone ask for the
    // manifest they built.
    contentbuild::ContentSpec Spec(std::vector<contentbuild::BundleSpec> bundles,
                                   const std::string& version = "1.0.3") {
        contentbuild::ContentSpec spec;
        spec.version = version;
        spec.bundles = std::move(bundles);
        return spec;
    }
    // The first three bundles of most tests: packaged "base", network "a" and "b" needed before
    // the host starts, and network "c" that is not.
    contentbuild::ContentSpec Standard() {
        // The sizes differ, so that a mix-up between bundles would show in the totals.
        return Spec({DataBundle("base", "shipped", true), DataBundle("a", std::string(3000, 'a')),
                     DataBundle("b", std::string(5000, 'b')),
                     DataBundle("c", std::string(700, 'c'), false, false)});
    }
    std::string Initialize(const std::string& version = "1.0.3") {
        // The version is given the way the entrance would give it; an empty one makes the updater
        // look elsewhere.
        Morv::Entrance::SetEntranceInfo("flag_debug", version);
        Assets::AssetRootPath = CdnRoot();
        return Run(Assets::Initialize(true, true, true, true));
    }
    std::string Upgrade() {
        // Cleared on each call, so progress and the number of completions belong to this batch
        // alone.
        progress_.clear();
        over_ = 0;
        return Run(Bundles::UpgradeChangedBundles(
            [this](float done, float total) { progress_.emplace_back(done, total); },
            [this] { ++over_; }));
    }
    // An unknown bundle gives None, which differs from the flags of each bundle the tests expect
    // to find.
    BundleFlag FlagOf(const std::string& name) {
        auto record = Bundles::GetBundleData(name);
        return record ? record->bundleFlag : BundleFlag::None;
    }
    std::vector<std::string> UpdateList() { return Bundles::State().m_UpdateList; }
    // The first start of Standard(): everything downloaded and cached.
    contentbuild::BuildResult FirstStart() {
        auto built = BuildContent(Standard());
        AddBundlesComponent();
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that has a result.
        EXPECT_EQ(Initialize(), "");
        EXPECT_EQ(Upgrade(), "");
        return built;
    }

    std::vector<std::pair<float, float>> progress_;
    int over_ = 0;
};

TEST_F(BundleUpdate, FirstStartDownloadsWhatIsNotPackagedAndCachesTheManifest) {
    auto built = BuildContent(Standard());
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");

    // The flags say where a bundle is now: packaged, on the server or in the data folder.
    // PreUpdate stays set beside the place when the bundle moves.
    EXPECT_EQ(FlagOf("base"), BundleFlag::PreUpdate | BundleFlag::StreamingAssets);
    EXPECT_EQ(FlagOf("a"), BundleFlag::PreUpdate | BundleFlag::CdnAssets);
    EXPECT_EQ(FlagOf("c"), BundleFlag::CdnAssets);
    // "base" is packaged and "c" is not needed before the host starts, so neither is listed.
    EXPECT_EQ(UpdateList(), (std::vector<std::string>{"a", "b"}));
    const std::int64_t updateSize = built.bundles["a"].size + built.bundles["b"].size;
    EXPECT_EQ(Bundles::GetChangedBundleSize(), updateSize);
    // Counts "a", "b" and "c". After the upgrade "c" is left, which is the 1 checked further down.
    EXPECT_EQ(Bundles::State().CdnDatas.Count(), 3u);
    EXPECT_TRUE(Bundles::GetChangedList().Empty());

    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(over_, 1);
    for (const char* name : {"a", "b"}) {
        const auto& bundle = built.bundles[name];
        EXPECT_EQ(ReadText(DataBundles() / bundle.resourceName), ReadText(bundle.cdnFile));
        EXPECT_EQ(FlagOf(name), BundleFlag::PreUpdate | BundleFlag::PersistentAssets);
        // One request for each bundle: nothing was fetched twice or tried again.
        EXPECT_EQ(GetsOf(BundlePath(bundle.resourceName)), 1u);
    }
    EXPECT_FALSE(fs::exists(DataBundles() / built.bundles["c"].resourceName));
    EXPECT_FALSE(fs::exists(DataBundles() / built.bundles["base"].resourceName));
    EXPECT_EQ(Bundles::State().CdnDatas.Count(), 1u);
    EXPECT_EQ(Bundles::CDNDownloadSize(), updateSize);
    ASSERT_FALSE(progress_.empty());
    // The last report must be the full size on both sides, so that a progress bar can reach its
    // end.
    EXPECT_EQ(progress_.back(),
              std::make_pair(static_cast<float>(updateSize), static_cast<float>(updateSize)));
    // Progress may stand still but must not run backwards.
    for (std::size_t i = 1; i < progress_.size(); ++i)
        EXPECT_GE(progress_[i].first, progress_[i - 1].first);

    // The cached manifest carries the run-time marks.
    BundleDatas cached = ManifestFile::ReadFile(Bundles::CachedManifestPath());
    EXPECT_EQ((*cached.Datas.Find("b"))->bundleFlag,
              BundleFlag::PreUpdate | BundleFlag::PersistentAssets);
    EXPECT_EQ((*cached.Datas.Find("c"))->bundleFlag, BundleFlag::CdnAssets);
}

TEST_F(BundleUpdate, SecondStartDownloadsNothing) {
    FirstStart();
    // Leaves the log with the requests of the second start alone.
    server_->ClearRequestLog();
    Restart();
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");
    EXPECT_TRUE(UpdateList().empty());
    EXPECT_EQ(Bundles::GetChangedBundleSize(), 0);
    EXPECT_EQ(FlagOf("a"), BundleFlag::PreUpdate | BundleFlag::PersistentAssets);
    EXPECT_EQ(FlagOf("base"), BundleFlag::PreUpdate | BundleFlag::StreamingAssets);
    ASSERT_EQ(Upgrade(), "");  // an empty batch still completes and writes the cache
    EXPECT_EQ(over_, 1);
    // The remote manifest is the one file asked for; the bundles come from the data folder and the
    // package.
    for (const auto& entry : server_->RequestLog())
        EXPECT_EQ(entry.value("path", ""), "/cdn/android/AssetBundles/AssetBundles_1.0.3.ab");
}

TEST_F(BundleUpdate, FileCutShortInTheDataFolderIsFetchedAgain) {
    auto built = FirstStart();
    // The file is still there under its right name, so a check for existence alone would take it
    // as good.
    fs::resize_file(DataBundles() / built.bundles["a"].resourceName, 10);
    Restart();
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");
    // "b" is untouched and stays off the list.
    EXPECT_EQ(UpdateList(), (std::vector<std::string>{"a"}));
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadText(DataBundles() / built.bundles["a"].resourceName),
              ReadText(built.bundles["a"].cdnFile));
}

TEST_F(BundleUpdate, ChangedBundleAloneIsDownloadedAndStaleFilesGo) {
    auto first = FirstStart();
    // Version 1.0.4: b changed, a no longer listed, the rest as before.
    auto spec = Standard();
    spec.version = "1.0.4";
    // Removes "a" at index 1. The list is then base, b, c, so index 1 in the next line is "b".
    spec.bundles.erase(spec.bundles.begin() + 1);
    spec.bundles[1] = DataBundle("b", "b, second edition");
    auto second = BuildContent(spec);
    server_->ClearRequestLog();
    Restart();
    AddBundlesComponent();
    ASSERT_EQ(Initialize("1.0.4"), "");

    // Both old files are gone after Initialize, before the upgrade has fetched anything.
    EXPECT_FALSE(fs::exists(DataBundles() / first.bundles["a"].resourceName));
    EXPECT_FALSE(fs::exists(DataBundles() / first.bundles["b"].resourceName));
    EXPECT_EQ(UpdateList(), (std::vector<std::string>{"b"}));
    ASSERT_EQ(Upgrade(), "");
    EXPECT_EQ(ReadText(DataBundles() / second.bundles["b"].resourceName),
              ReadText(second.bundles["b"].cdnFile));
    std::size_t bundleGets = 0;
    // Manifest paths contain "/AssetBundles_" and bundle paths "/AssetBundles/", so this counts
    // bundle requests.
    for (const auto& entry : server_->RequestLog())
        if (entry.value("path", "").find("/AssetBundles_") == std::string::npos) ++bundleGets;
    EXPECT_EQ(bundleGets, 1u);
}

TEST_F(BundleUpdate, ChangedBundleWhoseFileIsAlreadyThereIsNotFetched) {
    FirstStart();
    auto spec = Standard();
    spec.version = "1.0.4";
    // Nothing was erased here, so "b" is still at index 2.
    spec.bundles[2] = DataBundle("b", "b again");
    auto second = BuildContent(spec);
    // Puts the new file in place as if an earlier run had downloaded it without getting as far as
    // the manifest.
    fs::copy_file(second.bundles["b"].cdnFile, DataBundles() / second.bundles["b"].resourceName);
    Restart();
    AddBundlesComponent();
    ASSERT_EQ(Initialize("1.0.4"), "");
    // Marked as stored by the comparison itself, without an upgrade.
    EXPECT_EQ(FlagOf("b"), BundleFlag::PreUpdate | BundleFlag::PersistentAssets);
    EXPECT_TRUE(UpdateList().empty());
}

TEST_F(BundleUpdate, BrokenDownloadIsFetchedAgainAndNeverTakenAsGood) {
    struct Case {
        const char* what;
        const char* fault;  // on the bundle's path; empty: the manifest states a wrong size
    };
    for (const Case& c : {Case{"cut off", "truncate:100"}, Case{"other body", "replace:short"},
                          Case{"wrong stated size", ""}}) {
        SCOPED_TRACE(c.what);
        auto spec = Spec({DataBundle("a", std::string(4000, 'x'))});
        // The server sends the whole file, but its length does not match the manifest, so each try
        // fails the same way.
        if (*c.fault == '\0') spec.bundles[0].statedSize = 4001;
        auto built = BuildContent(spec);
        const std::string path = BundlePath(built.bundles["a"].resourceName);
        if (*c.fault != '\0') server_->SetFault(path, c.fault);
        AddBundlesComponent();
        ASSERT_EQ(Initialize(), "");
        // Started without waiting for its end, because the batch keeps trying while the fault
        // lasts and would not return.
        engine::StartTask(Bundles::UpgradeChangedBundles(nullptr, nullptr));
        // Three requests show that at least two failed tries were followed by another.
        EXPECT_TRUE(RunUntil([&] { return GetsOf(path) >= 3; }));
        // Neither the bundle nor the cached manifest may appear: a manifest written now would mark
        // a missing file as stored.
        EXPECT_FALSE(fs::exists(DataBundles() / built.bundles["a"].resourceName));
        EXPECT_FALSE(fs::exists(Bundles::CachedManifestPath()));
        EXPECT_TRUE(Bundles::isDownloading());
        // A wrong stated size lies in the manifest, so clearing the server's faults would not help
        // that case.
        if (*c.fault != '\0') {
            // Once the server behaves, the next try completes the batch.
            server_->ClearFaults();
            EXPECT_TRUE(RunUntil([] { return fs::exists(Bundles::CachedManifestPath()); }));
            EXPECT_EQ(ReadText(DataBundles() / built.bundles["a"].resourceName),
                      ReadText(built.bundles["a"].cdnFile));
        }
        // The engine stops before the static state is reset, so no running task works on state
        // that is being cleared. The next case then begins with empty content and an empty log.
        StopEngine();
        AB::testing::ResetUpdaterState();
        fs::remove_all(server_->ContentDir());
        server_->ClearRequestLog();
        StartEngine();
    }
}

TEST_F(BundleUpdate, ALocalWriteFailureIsTriedAgainUntilEveryBundleIsWritten) {
    struct Case {
        const char* what;
        // Breaking and mending get the build result, because the bundle's file name is known only
        // after the build.
        std::function<void(const contentbuild::BuildResult&)> breakIt;
        std::function<void(const contentbuild::BuildResult&)> mendIt;
    };
    // File permissions do not hold root back, so the read-only case would see no failure.
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        // The bundle folder cannot be created: a file stands in its place.
        {"folder creation", [&](const auto&) { std::ofstream(DataBundles()) << "x"; },
         [&](const auto&) { fs::remove(DataBundles()); }},
        // The file cannot be written: a folder stands where it is written first.
        {"file write",
         [&](const auto& built) {
             // The entry inside keeps the folder from being empty, so it cannot be cleared away
             // with a simple remove.
             fs::create_directories(DataBundles() /
                                    (built.bundles.at("b").resourceName + ".download") / "x");
         },
         [&](const auto& built) {
             fs::remove_all(DataBundles() / (built.bundles.at("b").resourceName + ".download"));
         }},
        // A read-only bundle folder (root writes regardless, so only checked as another user).
        {"read-only folder",
         [&](const auto&) {
             fs::create_directories(DataBundles());
             // Reading and entering stay allowed, so existing files can be looked up and only
             // writing fails.
             fs::permissions(DataBundles(), fs::perms::owner_read | fs::perms::owner_exec);
         },
         [&](const auto&) { fs::permissions(DataBundles(), fs::perms::owner_all); }},
    };
    for (const Case& c : cases) {
        if (root && std::string_view(c.what) == "read-only folder") continue;
        SCOPED_TRACE(c.what);
        auto built = BuildContent(Standard());
        AddBundlesComponent();
        ASSERT_EQ(Initialize(), "");
        // Broken after Initialize, so that the comparison runs on a sound folder and the failure
        // falls on the download's writes.
        c.breakIt(built);
        engine::LogCapture log;
        bool over = false;
        engine::StartTask(Bundles::UpgradeChangedBundles(nullptr, [&] { over = true; }));
        // Waits for a second failure in a row, which proves that the first one was followed by
        // another try.
        ASSERT_TRUE(
            RunUntil([&] { return log.Contains(engine::LogLevel::Error, "failed (2 in a row)"); }));
        EXPECT_FALSE(over);
        EXPECT_TRUE(Bundles::isDownloading());
        c.mendIt(built);
        // The same batch finishes once the obstacle is gone; it is not started anew.
        ASSERT_TRUE(RunUntil([&] { return over; }));
        for (const char* name : {"a", "b"}) {
            const auto& bundle = built.bundles[name];
            EXPECT_EQ(ReadText(DataBundles() / bundle.resourceName), ReadText(bundle.cdnFile))
                << name;
            EXPECT_EQ(FlagOf(name), BundleFlag::PreUpdate | BundleFlag::PersistentAssets) << name;
        }
        StopEngine();
        AB::testing::ResetUpdaterState();
        fs::remove_all(server_->ContentDir());
        server_->ClearRequestLog();
        StartEngine();
    }
}

TEST_F(BundleUpdate, RemoteManifestIsAskedForAgainUntilItArrives) {
    BuildContent(Standard());
    const std::string manifest = "/cdn/android/AssetBundles/AssetBundles_1.0.3.ab";
    // Three answers with status 503, then the real file, which makes the four requests counted
    // below.
    server_->SetFault(manifest, "fail:3:503");
    engine::LogCapture log;
    const double start = engine::Time::GameTime();
    ASSERT_EQ(Initialize(), "");
    EXPECT_EQ(GetsOf(manifest), 4u);
    // Three pauses lie between four tries, so 0.3 seconds is an average of at least 0.1 for each.
    EXPECT_GE(engine::Time::GameTime() - start, 0.3);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, CdnRoot() + "/AssetBundles/AssetBundles_1.0.3.ab\n"));
    EXPECT_EQ(FlagOf("a"), BundleFlag::PreUpdate | BundleFlag::CdnAssets);
}

TEST_F(BundleUpdate, UnreadableCachedManifestIsIgnored) {
    BuildContent(Standard());
    fs::create_directories(DataBundles());
    // Read as a length, the first four characters state about 1.85 billion bytes, far more than
    // the ten after them could hold.
    std::ofstream(Bundles::CachedManifestPath(), std::ios::binary) << "not a manifest";
    engine::LogCapture log;
    ASSERT_EQ(Initialize(), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be read and is ignored"));
    EXPECT_EQ(FlagOf("base"), BundleFlag::PreUpdate | BundleFlag::StreamingAssets);
    // The same list as on a first start: the bad cache neither stops the update nor hides a
    // bundle.
    EXPECT_EQ(UpdateList(), (std::vector<std::string>{"a", "b"}));
}

TEST_F(BundleUpdate, BundleWhoseFileNameLeavesTheFolderIsRefused) {
    BundleDatas remote;
    // The record is made by hand, with a name that would lead two folders up from the bundle
    // folder.
    auto record = BundleData::Make(remote.Pool(), "../../escape", "h");
    record->bundleSize = 1;
    record->Set(BundleFlag::PreUpdate);
    remote.Datas.Set("../../escape", record);
    const auto packed = ManifestFile::Pack(remote);
    server_->WriteContent("android/AssetBundles/AssetBundles_1.0.3.ab",
                          std::string(packed.begin(), packed.end()));
    // BuildContent is not used here, so the built-in version text has to be written by the test.
    std::ofstream(engine_->PackagedDir() / "resources" / "res_version.txt") << "1.0.3";
    const std::string error = Initialize();
    EXPECT_NE(error.find("bundle \"../../escape\" refused"), std::string::npos) << error;
    // The whole manifest is turned down, so no record of it is left to download.
    EXPECT_TRUE(Bundles::State().CdnDatas.Empty());
}

TEST_F(BundleUpdate, BackgroundBatchesRunOneAfterAnotherTwoAtATime) {
    auto spec = Standard();
    // Like "c", these are neither packaged nor needed before the start, so the upgrade leaves them
    // for the background.
    for (const char* name : {"d", "e", "f"})
        spec.bundles.push_back(DataBundle(name, name, false, false));
    auto built = BuildContent(spec);
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");
    ASSERT_EQ(Upgrade(), "");

    engine::LogCapture log;
    // The unknown name counts in the logged batch size of 3 but must not keep the batch from
    // completing.
    Bundles::BackgroundDownloadBundles({"c", "unknown", "d"});
    Bundles::BackgroundDownloadBundles({"e", "f"});  // waits for the first batch
    // An empty request adds no batch, so the queue still holds one below.
    Bundles::BackgroundDownloadBundles({});
    EXPECT_EQ(Bundles::State().m_ReqMax, 2);
    EXPECT_EQ(Bundles::State().m_DownloadTaskBatchs.size(), 1u);
    // The first call finds no download running and the second finds one, hence False and then
    // True.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "BackgroundDownloadBundles 3 False"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "BackgroundDownloadBundles 2 True"));
    // Both conditions are needed: an empty queue alone may mean that the last batch has been taken
    // out but is still downloading.
    ASSERT_TRUE(RunUntil(
        [] { return Bundles::State().m_DownloadTaskBatchs.empty() && !Bundles::isDownloading(); }));
    for (const char* name : {"c", "d", "e", "f"}) {
        EXPECT_TRUE(fs::exists(DataBundles() / built.bundles[name].resourceName)) << name;
        // PersistentAssets without PreUpdate, since these bundles were not needed before the
        // start.
        EXPECT_EQ(FlagOf(name), BundleFlag::PersistentAssets) << name;
    }
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "DownloadBundle Complete Batch: 3"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "DownloadBundle Complete Batch: 2"));
    EXPECT_TRUE(Bundles::State().CdnDatas.Empty());
    EXPECT_TRUE(Bundles::IsCdnDownloadComplete());
}

TEST_F(BundleUpdate, VersionFileServesWhenNoVersionIsGiven) {
    struct Case {
        const char* what;
        // Null leaves the file out, whereas an empty string writes a file without content; the two
        // end in different errors.
        const char* versionFile;  // none: missing
        const char* error;        // "" when the update initialises
    };
    for (const Case& c : {Case{"version file", "1.0.3", ""},
                          Case{"empty version file", "", "get empty dlc version."},
                          Case{"missing version file", nullptr, "HTTP 404"}}) {
        SCOPED_TRACE(c.what);
        auto spec = Standard();
        // With this text empty and no entrance version, the version file is the one source left.
        spec.builtinTexts["res_version"] = "";
        spec.builtinTexts["cdn_url"] = server_->HttpsUrl("/cdn");
        spec.writeVersionFile = false;
        BuildContent(spec);
        // The content folder is shared by the cases, so a file from the one before has to go.
        fs::remove(server_->ContentDir() / "version.txt");
        if (c.versionFile) server_->WriteContent("version.txt", c.versionFile);
        const std::string error = Initialize("");
        if (*c.error == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace AB::test
