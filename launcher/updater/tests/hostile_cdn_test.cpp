// The updater against a broken or hostile content-delivery network: bundle bytes checked by their
// digest, bounded and stalled bodies, redirects that leave TLS, sizes out of range, run-time marks
// in a remote manifest, and the back-off between tries. Each case ends with a good run on the
// same data folder that must recover.
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>

#include <engine/log.h>
#include <launcher/entrance.h>
#include <launcher/launch.h>

#include "updater/assets.h"
#include "updater/backoff.h"
#include "updater/manifest_file.h"
#include "updater/updater_settings.h"
#include "updater_env.h"

namespace AB::test {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that stored and served bundles compare byte for byte. A file that cannot be
// opened reads as empty text, not as an error.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Peak resident size of this process in KiB.
long PeakResidentKiB() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        // The prefix test picks the one line wanted, substr(6) skips its label, and stol passes
        // over the blanks and stops before the unit. The mark does not fall when memory is freed,
        // so a case has to compare it with a reading taken earlier.
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    // No such line, for example where there is no /proc, gives -1 in place of a size.
    return -1;
}

// How many bodies' worth the peak may grow by: the address sanitizer keeps freed blocks in
// quarantine, so there the bound only tells a capped body from one that grows without end.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakGrowthBodies = 8;
#else
constexpr long kPeakGrowthBodies = 2;
#endif

// Fixture for the cases below. Most of them publish content with Build, add the bundles component,
// set a fault on one path of server_, call Initialize, then StartUpgrade, and drive the work with
// RunUntil. Many do this twice, first on an empty data folder and then after WarmStart, since the
// updater takes another path when a cached manifest is there.
class HostileCdn : public UpdaterTest {
protected:
    void TearDown() override {
        // The web limits are static and outlive a test, so the one-second stall time set by one
        // case would otherwise apply to the cases run after it.
        web::Settings::ResetLimits();
        UpdaterTest::TearDown();
    }
    contentbuild::BuildResult Build(std::vector<contentbuild::BundleSpec> bundles) {
        contentbuild::ContentSpec spec;
        // Must equal the version given to SetEntranceInfo in Initialize: the remote manifest's
        // file name carries it, as in AssetBundles_1.0.3.ab.
        spec.version = "1.0.3";
        spec.bundles = std::move(bundles);
        return BuildContent(spec);
    }
    std::string Initialize() {
        Morv::Entrance::SetEntranceInfo("flag_debug", "1.0.3");
        Assets::AssetRootPath = CdnRoot();
        // Run hands back the error text of the task; an empty string means it finished without
        // one.
        return Run(Assets::Initialize(true, true, true, true));
    }
    // Starts the upgrade; over turns true when it completes.
    void StartUpgrade(bool& over) {
        // The task keeps a reference to the caller's flag, so the flag has to live until the
        // upgrade completes. It is reset here so that one variable can serve several upgrades.
        over = false;
        engine::StartTask(Bundles::UpgradeChangedBundles(nullptr, [&over] { over = true; }));
    }
    // A new process on the same data folder: engine, updater state and request log fresh.
    void Restart() {
        UpdaterTest::Restart();
        // GetsOf counts from this log, so after a restart the counts cover the new process alone.
        server_->ClearRequestLog();
        AddBundlesComponent();
    }
    // Before the second pass of a case: a warm data folder (its other bundles and the cached
    // manifest stay) that lost the bundle under test, in a new process.
    void WarmStart(const contentbuild::BuildResult& built, const std::string& name) {
        // The file goes before the restart, so the new process finds it missing from its first
        // look at the folder.
        fs::remove(DataBundles() / built.bundles.at(name).resourceName);
        Restart();
    }
    std::string Stored(const contentbuild::BuildResult& built, const std::string& name) {
        return ReadText(DataBundles() / built.bundles.at(name).resourceName);
    }
    std::string Served(const contentbuild::BuildResult& built, const std::string& name) {
        return ReadText(built.bundles.at(name).cdnFile);
    }
};

TEST_F(HostileCdn, ACorruptedBundleIsRefusedNeverStoredAndFetchedAgainWhenTheCdnMends) {
    auto built = Build({DataBundle("a", std::string(3000, 'a')), DataBundle("b", "bee")});
    const std::string path = BundlePath(built.bundles["a"].resourceName);
    AddBundlesComponent();
    for (const char* start : {"fresh", "warm"}) {
        SCOPED_TRACE(start);
        // Goes through string_view because comparing two const char* would compare addresses, not
        // text.
        if (std::string_view(start) == "warm") WarmStart(built, "a");
        server_->SetFault(path, "corrupt:1234");
        ASSERT_EQ(Initialize(), "");
        engine::LogCapture log;
        bool over = false;
        StartUpgrade(over);
        // A third GET is made only once two corrupted bodies have been refused, so the checks
        // below look at the folder after real refusals and not before the first one.
        ASSERT_TRUE(RunUntil([&] { return GetsOf(path) >= 3; }));
        EXPECT_FALSE(fs::exists(DataBundles() / built.bundles["a"].resourceName));
        // The upgrade must not report completion while one of its bundles is still missing.
        EXPECT_FALSE(over);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "instead of " + built.bundles["a"].hash));
        server_->ClearFaults();
        ASSERT_TRUE(RunUntil([&] { return over; }));
        EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
        // The failures of "a" must not cost "b" its own download.
        EXPECT_EQ(Stored(built, "b"), Served(built, "b"));
    }
}

TEST_F(HostileCdn, AnEndlessBodyEndsAtTheBundleSizeWithBoundedMemory) {
    // 16 MiB, or 16384 KiB in the unit of PeakResidentKiB. It is large enough for a body kept
    // without limit to stand out from ordinary noise.
    const std::size_t size = 16u << 20;
    auto built = Build({DataBundle("big", std::string(size, 'q')), DataBundle("b", "bee")});
    const std::string path = BundlePath(built.bundles["big"].resourceName);
    AddBundlesComponent();
    for (const char* start : {"fresh", "warm"}) {
        SCOPED_TRACE(start);
        if (std::string_view(start) == "warm") WarmStart(built, "big");
        server_->ClearRequestLog();
        server_->SetFault(path, "endless");
        ASSERT_EQ(Initialize(), "");
        // Read after the content is built and the manifest loaded, so the memory those steps
        // needed is already part of the baseline.
        const long before = PeakResidentKiB();
        engine::LogCapture log;
        bool over = false;
        StartUpgrade(over);
        // The body never ends by itself, so a second GET shows that the first transfer was cut off
        // by the updater.
        ASSERT_TRUE(RunUntil([&] { return GetsOf(path) >= 2; }, std::chrono::seconds(60)));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "grew past its limit"));
        EXPECT_FALSE(fs::exists(DataBundles() / built.bundles["big"].resourceName));
        // With the factor 2 the peak may rise by less than 32768 KiB, and with the sanitizer's
        // factor 8 by less than 131072 KiB.
        EXPECT_LT(PeakResidentKiB() - before, kPeakGrowthBodies * static_cast<long>(size / 1024));
        server_->ClearFaults();
        ASSERT_TRUE(RunUntil([&] { return over; }, std::chrono::seconds(60)));
        // The size alone tells whether bytes of the endless body were left behind or added to the
        // good one.
        EXPECT_EQ(fs::file_size(DataBundles() / built.bundles["big"].resourceName),
                  built.bundles["big"].size);
    }
}

TEST_F(HostileCdn, AStalledTransferEndsAfterTheStallTimeAndIsTriedAgain) {
    // Shortens the wait so the case runs quickly; it has to be set before the first transfer
    // starts, and TearDown puts the limits back.
    web::Settings::SetStallSeconds(1);
    auto built = Build({DataBundle("a", std::string(200000, 's')), DataBundle("b", "bee")});
    const std::string path = BundlePath(built.bundles["a"].resourceName);
    AddBundlesComponent();
    for (const char* start : {"fresh", "warm"}) {
        SCOPED_TRACE(start);
        if (std::string_view(start) == "warm") WarmStart(built, "a");
        server_->ClearRequestLog();
        server_->SetFault(path, "stall:1000");
        ASSERT_EQ(Initialize(), "");
        bool over = false;
        const auto started = std::chrono::steady_clock::now();
        StartUpgrade(over);
        ASSERT_TRUE(RunUntil([&] { return GetsOf(path) >= 2; }, std::chrono::seconds(15)));
        // The second GET cannot come before the one-second stall time has passed. The bound is 900
        // ms to leave room for timer and clock rounding, while a transfer dropped at once would
        // still fail it.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
        server_->ClearFaults();
        server_->ReleaseHangs();
        ASSERT_TRUE(RunUntil([&] { return over; }, std::chrono::seconds(30)));
        EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
    }
}

// The wait is 0.1 s times 2 to the power of (failures - 1), held at 30 s: 9 failures give 0.1 *
// 256 = 25.6, and 10 would give 51.2 and so yield 30. No failures means no wait, and 100 checks
// that a long row of failures stays at the ceiling instead of overflowing.
TEST_F(HostileCdn, BackOffDoublesFromItsFirstWaitUpToItsCeiling) {
    const std::pair<int, double> table[] = {{0, 0},    {1, 0.1},  {2, 0.2}, {3, 0.4}, {4, 0.8},
                                            {8, 12.8}, {9, 25.6}, {10, 30}, {11, 30}, {100, 30}};
    for (const auto& [failures, wait] : table)
        EXPECT_DOUBLE_EQ(BackoffSeconds(failures, UpdaterSettings::kRetryFirstSeconds,
                                        UpdaterSettings::kRetryMaxSeconds),
                         wait)
            << failures;
}

TEST_F(HostileCdn, RepeatedFailuresOfOneBundleWaitLongerEachTime) {
    auto built = Build({DataBundle("a", "aaa"), DataBundle("b", "bee")});
    const std::string path = BundlePath(built.bundles["a"].resourceName);
    AddBundlesComponent();
    for (const char* start : {"fresh", "warm"}) {
        SCOPED_TRACE(start);
        if (std::string_view(start) == "warm") WarmStart(built, "a");
        server_->ClearRequestLog();
        server_->SetFault(path, "fail:1000:404");
        ASSERT_EQ(Initialize(), "");
        engine::LogCapture log;
        bool over = false;
        const double begin = engine::Time::RealTimeSinceStart();
        StartUpgrade(over);
        // The fifth GET follows four failures, whose waits add up to 0.1 + 0.2 + 0.4 + 0.8 = 1.5
        // s. That is also why the log must speak of 4 in a row.
        ASSERT_TRUE(RunUntil([&] { return GetsOf(path) >= 5; }));
        // Tries at 0, 0.1, 0.3, 0.7 and 1.5 s after the first failure at the earliest.
        EXPECT_GE(engine::Time::RealTimeSinceStart() - begin, 1.5);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "HTTP 404"));
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "failed (4 in a row)"));
        // The fifth try may still get its 404, and the sixth then waits 1.6 s, which the 60 s
        // below easily cover.
        server_->ClearFaults();
        ASSERT_TRUE(RunUntil([&] { return over; }, std::chrono::seconds(60)));
        EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
    }
}

TEST_F(HostileCdn, AStoredBundleChangedOnDiskIsDeletedWhenItFailsToOpenAndFetchedAgain) {
    auto built = Build({DataBundle("a", std::string(3000, 'a')), DataBundle("b", "bee")});
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");
    bool over = false;
    StartUpgrade(over);
    ASSERT_TRUE(RunUntil([&] { return over; }));
    // The stored "a" keeps its size but is no container any more.
    const fs::path stored = DataBundles() / built.bundles["a"].resourceName;
    std::ofstream(stored, std::ios::binary | std::ios::trunc)
        << std::string(built.bundles["a"].size, '\0');

    // The new process has to judge the damaged file from the disk alone, with nothing remembered
    // from the download.
    Restart();
    ASSERT_EQ(Initialize(), "");
    EXPECT_EQ(Bundles::GetChangedBundleSize(), 0) << "a file of the right size counts as stored";
    engine::LogCapture log;
    std::shared_ptr<assets::Asset> asset;
    // The load must end with an error. The lambda takes its target as a parameter and captures
    // nothing, because a coroutine keeps its parameters in its frame but reaches captures through
    // the lambda object.
    EXPECT_NE(Run([](std::shared_ptr<assets::Asset>& out) -> engine::Task<void> {
                  out = co_await Morv::Launch::LoadAsset("Assets/a/data.bytes", std::nullopt, false,
                                                         std::nullopt);
              }(asset)),
              "");
    EXPECT_FALSE(fs::exists(stored));
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     "the stored bundle " + built.bundles["a"].resourceName + " cannot be used"));
    // The entry must leave the cached manifest together with the file, as this is what makes the
    // next start see "a" as changed; "b" has to stay listed.
    const BundleDatas cached = ManifestFile::ReadFile(Bundles::CachedManifestPath());
    EXPECT_FALSE(cached.Datas.Contains("a"));
    EXPECT_TRUE(cached.Datas.Contains("b"));

    // The next start fetches "a" again, and only it.
    Restart();
    ASSERT_EQ(Initialize(), "");
    // The sum is exactly the size of "a", so "b" is not counted as changed.
    EXPECT_EQ(Bundles::GetChangedBundleSize(), built.bundles["a"].size);
    StartUpgrade(over);
    ASSERT_TRUE(RunUntil([&] { return over; }));
    EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
    // Restart emptied the request log, so zero GETs means that "b" was not requested again by this
    // process.
    EXPECT_EQ(GetsOf(BundlePath(built.bundles["b"].resourceName)), 0u);
}

// The sizes cover both sides of the allowed range: just below zero, far below it (-300 MiB), one
// byte above the limit, and the largest 64-bit value, where adding sizes up would overflow.
TEST_F(HostileCdn, NegativeAndHugeSizesMakeTheManifestMalformed) {
    for (const std::int64_t size :
         {std::int64_t{-1}, std::int64_t{-314572800}, UpdaterSettings::kMaxBundleBytes + 1,
          std::numeric_limits<std::int64_t>::max()}) {
        SCOPED_TRACE(size);
        auto bundle = DataBundle("a", "aaa");
        // Puts the bad number into the manifest while the bundle itself stays a normal one.
        bundle.statedSize = size;
        Build({bundle, DataBundle("b", "bbb")});
        AddBundlesComponent();
        const std::string error = Initialize();
        EXPECT_NE(error.find("outside 0.."), std::string::npos) << error;
        // A refused manifest must leave no trace: nothing to download, and no cached copy that the
        // next start could read.
        EXPECT_EQ(Bundles::GetChangedBundleSize(), 0);
        EXPECT_FALSE(fs::exists(Bundles::CachedManifestPath()));
        Restart();
        // Clears the published content so that the next Build starts from an empty folder.
        fs::remove_all(server_->ContentDir());
    }
    // The same folder with a sane manifest starts normally.
    auto built = Build({DataBundle("a", "aaa")});
    ASSERT_EQ(Initialize(), "");
    bool over = false;
    StartUpgrade(over);
    ASSERT_TRUE(RunUntil([&] { return over; }));
    EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
}

TEST_F(HostileCdn, RunTimeMarksOfTheRemoteManifestAreCleared) {
    auto built = Build({DataBundle("a", "aaa")});
    // Rewrite the remote manifest with every run-time mark set on "a".
    const fs::path manifestFile =
        server_->ContentDir() / "android" / "AssetBundles" / "AssetBundles_1.0.3.ab";
    // Goes through the updater's own reader and packer, so the result is a well-formed manifest
    // whose only oddity is its flags.
    BundleDatas remote = ManifestFile::ReadFile(manifestFile);
    (*remote.Datas.Find("a"))
        ->Set(BundleFlag::Downloading | BundleFlag::PersistentAssets | BundleFlag::StreamingAssets);
    const auto packed = ManifestFile::Pack(remote);
    std::ofstream(manifestFile, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(packed.data()),
               static_cast<std::streamsize>(packed.size()));
    AddBundlesComponent();
    ASSERT_EQ(Initialize(), "");
    // Compares the whole flag value rather than testing single bits, so any one of the three marks
    // left over fails the case.
    EXPECT_EQ(Bundles::GetBundleData("a")->bundleFlag,
              BundleFlag::PreUpdate | BundleFlag::CdnAssets);
    // The marks must not keep the updater from fetching "a" either, so a normal upgrade has to
    // store it.
    bool over = false;
    StartUpgrade(over);
    ASSERT_TRUE(RunUntil([&] { return over; }));
    EXPECT_EQ(Stored(built, "a"), Served(built, "a"));
}

// Uses a web request directly, without the updater, so that the outcome depends on the redirect
// rule alone.
TEST_F(HostileCdn, AnHttpsRequestDoesNotFollowARedirectToPlainHttp) {
    auto built = Build({DataBundle("a", "aaa")});
    const std::string path = BundlePath(built.bundles["a"].resourceName);
    server_->SetFault("/elsewhere", "redirect:" + server_->HttpUrl(path));
    auto request = web::WebRequest::Get(server_->HttpsUrl("/elsewhere"));
    request->Send();
    ASSERT_TRUE(RunUntil([&] { return request->IsDone(); }));
    EXPECT_NE(request->GetResult(), web::Result::Success);
    // An unsuccessful result could also come from a redirect that was followed and then failed;
    // zero GETs shows that the plain address was not asked for the bundle.
    EXPECT_EQ(GetsOf(path), 0u);
    // An https location is followed.
    server_->ClearFaults();
    server_->SetFault("/elsewhere", "redirect:" + server_->HttpsUrl(path));
    auto followed = web::WebRequest::Get(server_->HttpsUrl("/elsewhere"));
    followed->Send();
    ASSERT_TRUE(RunUntil([&] { return followed->IsDone(); }));
    EXPECT_EQ(followed->GetResult(), web::Result::Success);
    // The same bundle arrives through an https redirect, so the refusal above was due to the
    // scheme and not to redirects as such.
    EXPECT_EQ(followed->Text(), Served(built, "a"));
}

}  // namespace
}  // namespace AB::test
