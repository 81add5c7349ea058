// The start-up sequence end to end: a first scene with the launcher, the loading screen and the
// configuration component, the devserver's entrance and content-delivery folder over HTTPS,
// demo content from the content builder, the signed sample host, and the Java stand-ins.
#include <nlohmann/json.hpp>

#include <engine/application.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene.h>
#include <engine/time.h>
#include <hotupdate/loader.h>
#include <launcher/entrance.h>
#include <launcher/java_standins.h>
#include <launcher/loading_screen_builder.h>
#include <launcher/settings.h>
#include <launcher/wexa_config.h>

#include "updater/assets.h"
#include "updater/hot_update_config.h"
#include "updater/launch_sequence.h"
#include "updater/manifest_file.h"
#include "updater_env.h"

namespace AB::test {
namespace {

namespace fs = std::filesystem;
using Morv::Launch;
using Morv::LaunchLoading;
using Morv::LaunchSequence;

// One captured log line, stamped with the game clock so that tests can measure the gaps between
// messages. An entry logged while no engine is initialized gets the time -1.
struct TimedEntry {
    double gameTime;
    engine::LogLevel level;
    std::string message;
};

// Drives whole launcher starts and judges them from outside: by the engine log, by the calls the
// Java classes received and by the devserver's request log. A test builds content, calls
// StartFirstScene, then RunStart, and reads the outcome through the helpers. A second start in the
// same test goes through NextStart first, which keeps the data folder.
class StartupTest : public UpdaterTest {
protected:
    // The base SetUp has to come first, since UseEntrance asks server_ for its address. The sink
    // captures this, so it must be gone before the fixture is; TearDown removes it before anything
    // else.
    void SetUp() override {
        UpdaterTest::SetUp();
        java_ = Morv::standins::InstallLauncherJavaClasses();
        UseEntrance("/entrance");
        // Tests read log_ through helpers that take the same mutex_. It is not recursive, so
        // nothing may write to the engine log while holding it: the sink would run on that thread
        // and lock again.
        sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
            std::lock_guard lock(mutex_);
            log_.push_back({engine::Engine::IsInitialized() ? engine::Time::GameTime() : -1,
                            e.level, e.message});
        });
    }
    // With the sink removed first, messages written while the engine stops no longer reach log_.
    // The Java classes stay installed until the base has stopped the engine.
    void TearDown() override {
        engine::Log::RemoveSink(sink_);
        UpdaterTest::TearDown();
        Morv::standins::UninstallLauncherJavaClasses();
    }

    // Replaces the whole launcher configuration with default settings plus this one URL, so
    // settings from an earlier call do not carry over.
    void UseEntrance(const std::string& path) {
        Morv::LauncherSettings settings;
        settings.gold.entranceUrl = server_->HttpsUrl(path);
        Morv::LauncherConfig::Set(settings);
    }

    // Loads the specification anew on each call, so a test can edit the result and call again
    // later for an unedited one. The SAMPLEHOST_BUNDLE path is handed in under the name
    // "hotupdate".
    contentbuild::ContentSpec DemoContent() {
        return contentbuild::LoadSpec(fs::path(CONTENT_DEMO_DIR) / "content.json",
                                      {{"hotupdate", SAMPLEHOST_BUNDLE}});
    }

    // A new process on the same data folder, with the Java classes, the entrance, an empty log
    // and request log; the first scene is still to be made.
    void NextStart() {
        // The devserver itself keeps running, with its content folder and any fault a test has
        // set. Only its request log is emptied, so BundleGets and GetsOf count from this start on.
        server_->ClearRequestLog();
        Restart();
        java_ = Morv::standins::InstallLauncherJavaClasses();
        UseEntrance("/entrance");
        std::lock_guard lock(mutex_);
        // Cleared last, so that messages from the shutdown and the restart are dropped too. A
        // leftover "host started" or exception would make the next RunStart stop after its first
        // check.
        log_.clear();
    }
    // The first scene: configuration, loading screen and launcher, as one scene holds them.
    void StartFirstScene() {
        // Content should be built before this call, because the frames that follow already read
        // it. Each call points screen_ and launch_ at the new scene's components.
        LaunchSequence::Install();
        engine::SceneObject::Create("WexaD2Config")->AddComponent<WexaD2Config>();
        screen_ = Morv::BuildLoadingScreen().screen;
        launch_ = engine::SceneObject::Create("Launch")->AddComponent<Launch>();
    }
    // Runs the start until the host said so, the sequence failed, or done holds.
    bool RunStart(const std::function<bool()>& done = {},
                  std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        // True means only that the start came to an end, which includes a failed one; tests
        // therefore check Failure and HostStarted afterwards. False means the real-time limit
        // passed.
        return RunUntil(
            [&] {
                // done is called before the other two conditions and on every check, even when one
                // of them already holds. A test can thus use it as a per-frame observer that
                // returns false.
                const bool stop = done && done();
                return stop || HostStarted() || Failure();
            },
            limit);
    }
    bool HostStarted() { return Logged("host started"); }
    // Gives the first exception in the log; later ones do not change the answer. The text is
    // copied under the lock, so it stays valid while the log grows.
    std::optional<std::string> Failure() {
        std::lock_guard lock(mutex_);
        for (const auto& e : log_)
            if (e.level == engine::LogLevel::Exception) return e.message;
        return std::nullopt;
    }
    bool Logged(std::string_view text) {
        std::lock_guard lock(mutex_);
        for (const auto& e : log_)
            if (e.message.find(text) != std::string::npos) return true;
        return false;
    }
    // Returns the game times of all entries containing the text, in log order, so its size also
    // serves as a count of such messages.
    std::vector<double> TimesOf(std::string_view text) {
        std::lock_guard lock(mutex_);
        std::vector<double> times;
        for (const auto& e : log_)
            if (e.message.find(text) != std::string::npos) times.push_back(e.gameTime);
        return times;
    }
    // Step numbers reported through the bridge class, in order.
    std::vector<int> Steps() {
        std::vector<int> steps;
        for (const auto& call : java_->CallsTo("CountReportEvent"))
            if (call.args.size() == 2 && call.args[0] == "start_flow")
                steps.push_back(std::stoi(
                    nlohmann::json::parse(call.args[1]).at("start_name").get<std::string>()));
        return steps;
    }
    // Counts requests below the platform's bundle folder, leaving out paths that contain
    // "AssetBundles_". Repeated requests for one bundle count separately, so an exact count also
    // rules out fetching it twice.
    std::size_t BundleGets() {
        std::size_t n = 0;
        for (const auto& e : server_->RequestLog()) {
            const std::string path = e.value("path", "");
            if (path.starts_with("/cdn/android/AssetBundles/") &&
                path.find("AssetBundles_") == std::string::npos)
                ++n;
        }
        return n;
    }
    // Tests each link before following it, so it can be polled from the first frame on.
    // MessageText has no such tests and is for use once this returned true.
    bool MessageShown() {
        return screen_ && screen_->message._showMessageObj &&
               screen_->message._showMessageObj->ActiveSelf();
    }
    std::string MessageText() { return screen_->message._messageText->text; }

    std::shared_ptr<Morv::standins::LauncherJavaState> java_;
    engine::Handle<LaunchLoading> screen_;
    engine::Handle<Launch> launch_;
    // Guards log_, which the sink fills and the helpers read.
    std::mutex mutex_;
    std::vector<TimedEntry> log_;
    int sink_ = 0;
};

TEST_F(StartupTest, FreshStartRunsEveryStepAndHandsOverToTheHost) {
    auto built = BuildContent(DemoContent());
    StartFirstScene();
    // RunStart is also true after a failure, so the next line checks for one and prints its
    // message before the host is looked for.
    ASSERT_TRUE(RunStart());
    ASSERT_FALSE(Failure()) << *Failure();
    ASSERT_TRUE(HostStarted());

    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_TRUE(engine::Scenes::FindScene("Morv_Logo"));
    EXPECT_EQ(Launch::I, launch_);
    EXPECT_TRUE(launch_->Owner().GetComponent<Bundles>());
    EXPECT_TRUE(engine::Application::RunInBackground());
    EXPECT_EQ(engine::Application::SleepTimeout(), engine::kSleepNever);
    EXPECT_EQ(LaunchLoading::LoginProgress(), Morv::LoginProgress::EntranceFetched);
    EXPECT_EQ(java_->CallsTo("TrackUpdateBegin").size(), 1u);
    EXPECT_EQ(java_->CallsTo("TrackUpdateEnd").size(), 1u);
    // The two network bundles came down; the packaged ones were read where they ship.
    EXPECT_EQ(BundleGets(), 2u);
    for (const char* name : {"hotupdate", "logo"})
        EXPECT_TRUE(fs::exists(DataBundles() / built.bundles[name].resourceName)) << name;
    EXPECT_TRUE(fs::exists(Bundles::CachedManifestPath()));
    // The launcher stores the resource name of these two bundles, not their plain name, so the
    // expected values come from the build result.
    EXPECT_EQ(engine::Preferences::GetString(Launch::LOADINGLAN_BUNDLENAME_SAVE),
              built.bundles["loadinglan"].resourceName);
    EXPECT_EQ(engine::Preferences::GetString(LaunchSequence::SPLASH_BUNDLENAME_KEY),
              built.bundles["splash"].resourceName);
    // Metadata first, in order, then the assembly.
    const auto metaEnd = TimesOf("LoadMetadataForAOTAssembly  end [GameCollections.dll:");
    EXPECT_EQ(metaEnd.size(), 1u);
    EXPECT_TRUE(Logged("LoadMetadataForAOTAssembly [GameCore.dll->strat]"));
    EXPECT_TRUE(Logged("LoadHotAssembly [------------------>Assets/Res/Dlls/SampleHost.bytes]"));
    EXPECT_TRUE(hotupdate::Loader::IsMetadataLoaded("GameCore"));
    // The download showed its progress label.
    EXPECT_NE(screen_->m_Label->text.find("m/"), std::string::npos) << screen_->m_Label->text;
    EXPECT_FALSE(Logged("NeedCheckPrivacySettiongs:True"));
    EXPECT_TRUE(Logged("NeedCheckPrivacySettiongs:False"));
}

TEST_F(StartupTest, LaterStartsDownloadNothingOrOnlyWhatChanged) {
    BuildContent(DemoContent());
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_TRUE(HostStarted());

    // Second start on the same data folder: nothing to download.
    NextStart();
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_FALSE(Failure()) << *Failure();
    EXPECT_TRUE(HostStarted());
    EXPECT_EQ(BundleGets(), 0u);
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FALSE(Logged("m/"));

    // A new logo bundle on the network: only it is fetched.
    auto spec = DemoContent();
    // One more asset changes the content of the logo bundle alone; the others are built from the
    // same specification as before.
    for (auto& bundle : spec.bundles)
        if (bundle.name == "logo")
            bundle.assets.push_back({"Assets/extra.bytes", assets::AssetKind::Bytes, Bytes("new")});
    auto rebuilt = BuildContent(spec);
    NextStart();
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    EXPECT_TRUE(HostStarted());
    // The two counts work together: one bundle request in total, and one for the logo's new
    // resource name, leave no room for another bundle.
    ASSERT_EQ(BundleGets(), 1u);
    EXPECT_EQ(server_->RequestsTo(BundlePath(rebuilt.bundles["logo"].resourceName)).size(), 1u);
}

TEST_F(StartupTest, EntranceDownGivesThreeTriesAndTheError) {
    BuildContent(DemoContent());
    server_->SetFault("/entrance", "fail:100:503");
    StartFirstScene();
    // Holds only the changes of the mark: the game time and the new state. The lambda runs once
    // per frame and returns false throughout, so it observes the start without ending it.
    std::vector<std::pair<double, bool>> markChanges;
    bool shown = false;
    ASSERT_TRUE(RunStart([&] {
        const bool now = screen_->m_NetworkErrorMark && screen_->m_NetworkErrorMark->ActiveSelf();
        if (now != shown) markChanges.emplace_back(engine::Time::GameTime(), now);
        shown = now;
        return false;
    }));
    ASSERT_TRUE(Failure());
    EXPECT_NE(Failure()->find("no entrance reply after 3 tries"), std::string::npos);
    EXPECT_EQ(server_->RequestsTo("/entrance").size(), 3u);
    // The sequence stops within step 2, and the login progress stays at None because no reply was
    // stored.
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2}));
    EXPECT_EQ(LaunchLoading::LoginProgress(), Morv::LoginProgress::None);

    // Each failed try ends with the entrance client's 1-second pause. The second try follows
    // the first at once; after the second and the third the mark stays 3 seconds, and the error
    // comes as the last mark goes.
    const auto tries = TimesOf("WebReq Error:");
    ASSERT_EQ(tries.size(), 3u);
    ASSERT_EQ(markChanges.size(), 4u);
    EXPECT_GT(markChanges[0].first, tries[1]);
    // The tolerance is a little over one frame, 1/60 s or about 0.017 s. If the second try fails
    // at time t, the mark appears near t + 1 and goes near t + 4, and the third try's error must
    // come after that.
    EXPECT_NEAR(markChanges[0].first - tries[1], 1.0, 0.02);
    EXPECT_NEAR(markChanges[1].first - markChanges[0].first, 3.0, 0.02);
    EXPECT_LT(markChanges[1].first, tries[2]);
    EXPECT_NEAR(markChanges[2].first - tries[2], 1.0, 0.02);
    EXPECT_NEAR(markChanges[3].first - markChanges[2].first, 3.0, 0.02);
    // The mark starts hidden, so changes 0 and 2 show it and changes 1 and 3 hide it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(markChanges[static_cast<std::size_t>(i)].second, i % 2 == 0);
    EXPECT_NEAR(TimesOf("no entrance reply").at(0), markChanges[3].first, 0.02);
}

// Runs the entrance step alone, without a scene or content. The action must run once if a reply
// arrives within three tries, and not at all when the tries run out or no request is needed.
TEST_F(StartupTest, RequestEntranceTriesUntilAReplyIsStored) {
    struct Case {
        const char* what;
        const char* path;
        bool alreadyDone;
        std::size_t requests;
        int actions;
        bool fails;
    };
    const Case cases[] = {
        {"first try", "/entrance", false, 1, 1, false},
        {"second try", "/scenario/flaky/1/a/entrance", false, 2, 1, false},
        {"third try", "/scenario/flaky/2/b/entrance", false, 3, 1, false},
        {"no reply", "/scenario/flaky/3/c/entrance", false, 3, 0, true},
        {"reply already stored", "/entrance", true, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one engine without a restart, so the static flag and the login progress
        // are set again for each. Otherwise the reply stored by one case would suppress the
        // requests of the next.
        Morv::Entrance::NeedDoEntranceReq = !c.alreadyDone;
        LaunchLoading::LoginProgress(Morv::LoginProgress::None);
        UseEntrance(c.path);
        engine::SceneObject::Create("WexaD2Config")->AddComponent<WexaD2Config>();
        server_->ClearRequestLog();
        int actions = 0;
        const std::string error = Run(LaunchSequence::RequestEntrance([&actions] { ++actions; }),
                                      std::chrono::seconds(30));
        EXPECT_EQ(error.empty(), !c.fails) << error;
        EXPECT_EQ(actions, c.actions);
        std::size_t requests = 0;
        // The suffix matches both the plain path and the scenario paths, so one count serves every
        // case.
        for (const auto& e : server_->RequestLog())
            if (e.value("path", "").ends_with("entrance")) ++requests;
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(LaunchLoading::LoginProgress(),
                  c.actions ? Morv::LoginProgress::EntranceFetched : Morv::LoginProgress::None);
    }
}

TEST_F(StartupTest, ForcedUpdateShowsThePanelAndDoesNoBundleWork) {
    BuildContent(DemoContent());
    UseEntrance("/scenario/minversion/9.0.0/entrance");
    StartFirstScene();
    // This only rules out that the host started. A run that times out would pass here as well, and
    // is caught by the next check, which needs the panel.
    ASSERT_FALSE(RunStart([&] { return MessageShown(); }, std::chrono::seconds(10)) &&
                 HostStarted());
    ASSERT_TRUE(MessageShown());
    EXPECT_TRUE(Launch::IsNeedVerForceUpdate);
    EXPECT_EQ(MessageText(), "A new version of the game is available. Please update to continue.");
    // Half a second more of game time, so that bundle work starting behind the panel would still
    // show up in the steps or in the request log.
    engine::Engine::RunFrames(30);
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3, 4, 5}));
    for (const auto& e : server_->RequestLog())
        EXPECT_FALSE(e.value("path", "").starts_with("/cdn/")) << e.value("path", "");
    // A forced update is a normal stop with a message, not an exception in the log.
    EXPECT_FALSE(Failure());
}

TEST_F(StartupTest, DownloadAboveOneHundredMebibytesWaitsForConsent) {
    struct Case {
        std::int64_t stated;
        bool asks;
    };
    // The first size is exactly 100 * 1024 * 1024 bytes and must not ask, so the limit itself is
    // still allowed without consent. The second lies clearly above it.
    for (const Case c : {Case{104857600, false}, Case{150ll * 1024 * 1024, true}}) {
        SCOPED_TRACE(c.stated);
        // The logo bundle claims the whole size: its real bytes are few.
        auto spec = DemoContent();
        for (auto& bundle : spec.bundles) {
            // Packaging hotupdate leaves logo as the one bundle to download, so its stated size is
            // the whole total that is compared with the limit and shown in the message.
            if (bundle.name == "hotupdate") bundle.packaged = true;
            if (bundle.name == "logo") bundle.statedSize = c.stated;
        }
        auto built = BuildContent(spec);
        const std::string logo = BundlePath(built.bundles["logo"].resourceName);
        StartFirstScene();
        // Stops at whichever comes first, the question or the request for the logo, so either
        // behaviour ends the wait and the next line tells them apart.
        ASSERT_TRUE(RunStart([&] { return MessageShown() || GetsOf(logo) > 0; }));
        EXPECT_EQ(MessageShown(), c.asks);
        if (c.asks) {
            EXPECT_EQ(MessageText(), "New content of 150.000 MB is ready. Download it now?");
            EXPECT_EQ(screen_->message._confirmText->text, "Download");
            // One second of game time in which a download that did not wait for the answer would
            // reach the server.
            engine::Engine::RunFrames(60);
            EXPECT_EQ(GetsOf(logo), 0u);  // nothing before the confirmation
            screen_->message._confirmBtn->GetComponent<Morv::UI::Button>()->Click();
            EXPECT_TRUE(RunUntil([&] { return GetsOf(logo) > 0; }));
        }
        EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
        // NextStart would keep the data folder, and with it what the first case stored. A new
        // engine fixture and an emptied content folder let the second case begin as a first start;
        // the new Java state makes Steps count from 1 again.
        StopEngine();
        AB::testing::ResetUpdaterState();
        java_ = Morv::standins::InstallLauncherJavaClasses();
        UseEntrance("/entrance");
        fs::remove_all(server_->ContentDir());
        server_->ClearRequestLog();
        StartEngine();
    }
}

TEST_F(StartupTest, FirstRunOfAPrivacyPackageWaitsForTheForm) {
    BuildContent(DemoContent());
    // Set before the scene exists, so the launcher sees these values from its first frame.
    java_->Update([](auto& config) {
        config.firstRun = true;
        config.pid = 2080051;
        config.enterGameAfterPolls = 20;
    });
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    EXPECT_TRUE(HostStarted());
    EXPECT_EQ(Steps(), (std::vector<int>{1, 114, 115, 2, 3, 4, 5, 6, 7}));
    // The form is polled until the Java side lets the game go on. The exact count shows that the
    // launcher stops polling with the answer that does so.
    EXPECT_EQ(java_->CallsTo("GetEnterGame").size(), 20u);
    EXPECT_TRUE(Logged("isFirstRun:True"));
    EXPECT_TRUE(Logged("pid:2080051"));
    EXPECT_TRUE(Logged("ShowPrivacyOptionsForm:st"));
    EXPECT_TRUE(Logged("ShowPrivacyOptionsForm:ed"));
}

TEST_F(StartupTest, RefusedHostLibraryEndsTheStart) {
    auto spec = DemoContent();
    std::ifstream in(SAMPLEHOST_SIGNED, std::ios::binary);
    std::vector<std::uint8_t> library((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
    library[library.size() / 2] ^= 0x01;  // no longer what was signed
    for (auto& bundle : spec.bundles)
        if (bundle.name == "hotupdate") {
            // With prebuilt emptied, the bundle is made from the assets listed here and so carries
            // the altered library.
            bundle.prebuilt.clear();
            bundle.assets = {
                {"Assets/Res/Dlls/SampleHost.bytes", assets::AssetKind::Text, library}};
        }
    BuildContent(spec);
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_TRUE(Failure());
    EXPECT_FALSE(HostStarted());
    EXPECT_FALSE(engine::Scenes::FindScene("Morv_Logo"));
    // All seven steps are reported although the host never starts, so a 7 in this list is no proof
    // of a successful start.
    EXPECT_EQ(Steps(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(StartupTest, ACdnUrlThatIsNoWebAddressIsRefused) {
    // The entrance names the content folder itself, as a local folder that would serve it.
    const std::string local = "file://" + server_->ContentDir().string() + "/";
    // The other fields keep the reply acceptable, so the content address is the one thing that can
    // be refused.
    const nlohmann::json reply = {{"cdn_url", local},
                                  {"flag_debug", "1.0.3"},
                                  {"min_compatible_version", "1.0.0"},
                                  {"remote_dyn_res_version", "1"},
                                  {"env", "gold"}};
    server_->SetFault("/entrance", "replace:" + reply.dump());

    // The built-in web address serves instead.
    auto spec = DemoContent();
    spec.builtinTexts["cdn_url"] = server_->HttpsUrl("/cdn/");
    BuildContent(spec);
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_FALSE(Failure()) << *Failure();
    EXPECT_TRUE(HostStarted());
    EXPECT_TRUE(Logged("the entrance's cdn_url \"" + local + "\" is not an http(s) URL"));
    EXPECT_EQ(BundleGets(), 2u);

    // A built-in one that is no web address either ends the start with that error.
    NextStart();
    // Without this the bundles from the first half would still be stored and nothing would need
    // the address. The fault on the entrance is still in force, so both addresses are now local
    // ones.
    fs::remove_all(DataBundles());
    spec.builtinTexts["cdn_url"] = local;
    BuildContent(spec);
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_TRUE(Failure());
    EXPECT_NE(Failure()->find("the built-in cdn_url \"" + local + "\" is not an http(s) URL"),
              std::string::npos)
        << *Failure();
    EXPECT_FALSE(HostStarted());
    EXPECT_EQ(BundleGets(), 0u);
}

TEST_F(StartupTest, AStoredHostLibraryChangedOnDiskIsDeletedAndFetchedAgain) {
    auto built = BuildContent(DemoContent());
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_TRUE(HostStarted());

    // One bit of the stored library flips; the container around it stays readable.
    const fs::path stored = DataBundles() / built.bundles["hotupdate"].resourceName;
    std::string bytes;
    {
        std::ifstream in(stored, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The literal is split because E is a hexadecimal digit: written in one piece, the escape
    // would take it in as part of the first byte's value.
    const auto elf = bytes.find(
        "\x7f"
        "ELF");
    ASSERT_NE(elf, std::string::npos);
    // 200 bytes past the start of the library, so the flipped bit lies inside the signed data and
    // the opening bytes stay as they were.
    bytes[elf + 200] ^= 0x01;
    // The temporary stream closes at the end of this statement, so the altered file is complete on
    // disk before the next start reads it.
    std::ofstream(stored, std::ios::binary | std::ios::trunc) << bytes;

    auto again = [&] {
        NextStart();
        StartFirstScene();
        return RunStart();
    };
    ASSERT_TRUE(again());
    ASSERT_TRUE(Failure());
    EXPECT_NE(Failure()->find("signature does not verify"), std::string::npos) << *Failure();
    EXPECT_FALSE(HostStarted());
    EXPECT_FALSE(fs::exists(stored));
    // The file and its entry in the cached manifest both have to go. An entry left behind would
    // describe the bundle as present, and the next start relies on seeing it as missing.
    EXPECT_FALSE(ManifestFile::ReadFile(Bundles::CachedManifestPath()).Datas.Contains("hotupdate"));

    // The next start fetches the library again, and only it, and hands over to the host.
    ASSERT_TRUE(again());
    ASSERT_FALSE(Failure()) << *Failure();
    EXPECT_TRUE(HostStarted());
    // The logo bundle from the first start is still stored and valid, so the library accounts for
    // the single request.
    EXPECT_EQ(BundleGets(), 1u);
    EXPECT_TRUE(fs::exists(stored));
}

TEST_F(StartupTest, AnOlderSignedHostLibraryIsRefusedAfterANewerOneWasAccepted) {
    auto readFile = [](const char* path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
    };
    const auto library = readFile(SAMPLEHOST_UNSIGNED);
    const auto scene = readFile(SAMPLEHOST_SCENE);
    // The content with the host library signed as the given release.
    auto release = [&](std::uint64_t number) {
        auto spec = DemoContent();
        for (auto& bundle : spec.bundles)
            if (bundle.name == "hotupdate") {
                bundle.prebuilt.clear();
                bundle.assets = {
                    {"Assets/Res/Dlls/SampleHost.bytes", assets::AssetKind::Text,
                     contentbuild::SignHostLibrary(library, HOTUPDATE_SIGNING_KEY_FILE, number)},
                    {"Assets/Scenes/HostScene.scene", assets::AssetKind::Scene, scene}};
            }
        fs::remove_all(server_->ContentDir());
        BuildContent(spec);
    };
    // The first start uses the engine that SetUp made; later ones restart on the same folders.
    auto start = [&](bool restart) {
        if (restart) NextStart();
        StartFirstScene();
        return RunStart();
    };

    release(7);
    ASSERT_TRUE(start(false));
    ASSERT_FALSE(Failure()) << *Failure();
    EXPECT_TRUE(HostStarted());
    // The highest accepted release is kept as text in the preferences. These outlast NextStart,
    // which is what lets a later process refuse release 6 after 7.
    EXPECT_EQ(engine::Preferences::GetString(hotupdate::kHighestReleaseKey), "7");

    // The network goes back to an older release, validly signed with the same key.
    release(6);
    ASSERT_TRUE(start(true));
    ASSERT_TRUE(Failure());
    EXPECT_NE(Failure()->find("its release 6 is older than release 7 accepted before"),
              std::string::npos)
        << *Failure();
    EXPECT_FALSE(HostStarted());

    // A newer release mends it on the same data folder.
    release(8);
    ASSERT_TRUE(start(true));
    ASSERT_FALSE(Failure()) << *Failure();
    EXPECT_TRUE(HostStarted());
    EXPECT_EQ(engine::Preferences::GetString(hotupdate::kHighestReleaseKey), "8");
}

TEST_F(StartupTest, MissingLogoSceneEndsTheStartWithAnError) {
    auto spec = DemoContent();
    for (auto& bundle : spec.bundles)
        if (bundle.name == "logo") bundle.packaged = true;
    auto built = BuildContent(spec);
    // Removed after the build, so the content still lists the logo as packaged while its file is
    // gone.
    fs::remove(engine_->PackagedDir() / "AssetBundles" / built.bundles["logo"].resourceName);
    StartFirstScene();
    ASSERT_TRUE(RunStart());
    ASSERT_TRUE(Failure());
    EXPECT_NE(Failure()->find("the logo scene Morv_Logo could not be loaded"), std::string::npos);
    EXPECT_TRUE(Logged(
        "LoadAsset Error  !!! +-------- Assets/wexa/WexaD1/Built-in/SceneLogo/Morv_Logo.scene"));
}

TEST_F(StartupTest, HotUpdateCodeLoadsMetadataInOrderThenTheLastAssembly) {
    BuildContent(DemoContent());
    AB::HotUpdateConfig config;
    // Only the last hot name is loaded as the assembly, so an unknown name before it does no harm.
    // Among the metadata names a missing one is logged and the next is still tried.
    config.hotNames = {"Unknown.bytes", "SampleHost.bytes"};
    config.aotNames = {"Missing.dll", "GameCore.dll"};
    const auto bytes = config.Write();
    // Written after BuildContent, which fills this folder too, so that LoadDlls reads this
    // configuration.
    std::ofstream(engine_->PackagedDir() / AB::HotUpdateConfig::kFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // No launcher scene exists here, so the test takes over its preparations: the component that
    // drives downloads, an entrance value and the content root, all before Initialize and the
    // upgrade run.
    AddBundlesComponent();
    Morv::Entrance::SetEntranceInfo("flag_debug", "1.0.3");
    Assets::AssetRootPath = CdnRoot();
    ASSERT_EQ(Run(Assets::Initialize(true, true, true, true)), "");
    ASSERT_EQ(Run(Bundles::UpgradeChangedBundles(nullptr, nullptr)), "");
    ASSERT_EQ(Run(LaunchSequence::LoadDlls()), "");

    const auto missing = TimesOf("LoadMetadataForAOTAssembly  end [Missing.dll:AssemblyNotFound]");
    EXPECT_EQ(missing.size(), 1u);
    EXPECT_TRUE(Logged("Failed to load file: "));
    EXPECT_EQ(TimesOf("LoadMetadataForAOTAssembly  end [GameCore.dll:").size(), 1u);
    EXPECT_TRUE(Logged("LoadHotAssembly [------------------>Assets/Res/Dlls/SampleHost.bytes]"));
    EXPECT_TRUE(engine::TypeRegistry::Find("SampleHost.Greeter"));

    // A configuration that ends inside its second list fails the call.
    const auto cut = std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 3);
    std::ofstream(engine_->PackagedDir() / AB::HotUpdateConfig::kFileName,
                  std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
    EXPECT_NE(Run(LaunchSequence::LoadDlls()).find("ends early"), std::string::npos);
}

TEST(HotUpdateConfigFile, ListsAreCountedAndNamesLengthPrefixed) {
    AB::HotUpdateConfig config;
    config.hotNames = {"A", std::string(200, 'n')};
    const auto bytes = config.Write();
    // hotCount 2, "A", then a 200-byte name with the two-byte length 0xC8 0x01, aotCount 0.
    ASSERT_EQ(bytes.size(), 4u + 2 + 2 + 200 + 4);
    // The count takes bytes 0 to 3, lowest first, and "A" with its length takes 4 and 5, so the
    // long name's length starts at 6. 200 is 72 + 1 * 128: the low seven bits with the
    // continuation bit give 0xC8, and 0x01 follows.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[6], 0xC8);
    EXPECT_EQ(bytes[7], 0x01);
    std::vector<std::uint8_t> trailing = bytes;
    trailing.push_back(0x99);  // ignored
    const auto back = AB::HotUpdateConfig::Read(trailing);
    EXPECT_EQ(back.hotNames, config.hotNames);
    EXPECT_TRUE(back.aotNames.empty());
    // States three names but ends after the first, "x". The next input has a count with every bit
    // set and no data behind it, and must give the same error.
    EXPECT_THROW(AB::HotUpdateConfig::Read(std::vector<std::uint8_t>{3, 0, 0, 0, 1, 'x'}),
                 AB::ManifestFormatError);
    EXPECT_THROW(AB::HotUpdateConfig::Read(std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}),
                 AB::ManifestFormatError);
}

TEST(StartupTexts, ProgressLabelAndConsentText) {
    struct Progress {
        float downloaded, total, value;
        const char* label;
    };
    // The value reaches 100 at nine tenths of the download: 90 of 100 gives 100, and 12.5 / 150 /
    // 0.9 * 100 gives 9.259. The label shows the true amounts in units of 1048576 bytes, so a
    // total of 5000 bytes rounds to 0.00m.
    for (const Progress p :
         {Progress{90.0f * 1048576, 100.0f * 1048576, 100.0f, "90.00m/100.00m"},
          Progress{12.5f * 1048576, 150.0f * 1048576, 9.259259f, "12.50m/150.00m"},
          Progress{0, 5000, 0, "0.00m/0.00m"}}) {
        auto [value, label] = LaunchSequence::DownloadProgress(p.downloaded, p.total);
        EXPECT_NEAR(value, p.value, 1e-3);
        EXPECT_EQ(label, p.label);
    }
}

}  // namespace
}  // namespace AB::test
