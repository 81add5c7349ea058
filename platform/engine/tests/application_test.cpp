// Folders, built-in text assets, the main-thread queue and the application facade.
#include <engine/application.h>
#include <engine/folders.h>
#include <engine/log.h>
#include <engine/main_thread_queue.h>
#include <engine/text_assets.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "recorder.h"

namespace enginetest {
namespace {

using namespace engine;

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // Saves the present value before changing it, so nested scopes on the same variable unwind
    // correctly. A null value removes the variable for the scope.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The text is copied because the pointer from getenv may not survive the setenv or
        // unsetenv below.
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // had_ tells a variable that was unset from one that was set to an empty string, so each goes
    // back to its own state.
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_, old_.c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive this object; string literals do.
    const char* name_;
    std::string old_;
    bool had_ = false;
};

TEST(FoldersTest, CommandLineWinsOverEnvironmentAndNothingMeansAnError) {
    Engine::Shutdown();
    auto base =
        std::filesystem::temp_directory_path() / ("folders-test-" + std::to_string(::getpid()));
    // The temporary path lives until the end of this statement and setenv copies the text, so
    // passing its c_str() is enough.
    ScopedEnv data_env("CLIENT_DATA_DIR", (base / "env-data").c_str());
    ScopedEnv packaged_env("CLIENT_PACKAGED_DIR", (base / "env-packaged").c_str());

    // The two options use the two accepted spellings: the value as the next argument, and the
    // value after an equals sign.
    Folders::Configure({"prog", "--data-dir", (base / "arg-data").string(),
                        "--packaged-dir=" + (base / "arg-pk").string()});
    EXPECT_EQ(Folders::DataPath(), base / "arg-data");
    EXPECT_EQ(Folders::PackagedPath(), base / "arg-pk");
    EXPECT_TRUE(std::filesystem::is_directory(base / "arg-data")) << "data folder is created";

    Folders::Configure({});
    EXPECT_EQ(Folders::DataPath(), base / "env-data");
    EXPECT_EQ(Folders::PackagedPath(), base / "env-packaged");
    {
        // Hides the outer data_env value until the closing brace. The packaged folder is still set
        // in the environment, so a missing data folder alone is enough to make Configure throw.
        ScopedEnv no_data("CLIENT_DATA_DIR", nullptr);
        // Drops the folders set by the earlier calls, so the checks below can't pass or fail on
        // leftovers.
        Folders::Reset();
        EXPECT_THROW(Folders::Configure({"prog"}), FolderError);
        EXPECT_FALSE(Folders::IsConfigured());
        EXPECT_THROW(Folders::DataPath(), FolderError);
    }
    Folders::Reset();
    std::filesystem::remove_all(base);
}

TEST_F(EngineTest, TextAssetsAreFoundByNameUnderPackagedResources) {
    auto resources = fx.PackagedDir() / "resources";
    std::filesystem::create_directories(resources / "texts");
    // Each temporary stream closes at the end of its statement, so the text is on disk before Load
    // reads it.
    std::ofstream(resources / "cdn_url.txt") << "https://cdn.example/";
    std::ofstream(resources / "res_version") << "42";
    std::ofstream(resources / "texts" / "launch.json") << "{}";
    // This file sits one level above resources, so the "../secret" case would find real text if a
    // name could climb out of the folder.
    std::ofstream(fx.PackagedDir() / "secret.txt") << "outside";

    struct Case {
        const char* name;
        std::optional<std::string> text;
    } cases[] = {
        {"cdn_url", "https://cdn.example/"},
        {"cdn_url.txt", "https://cdn.example/"},
        {"res_version", "42"},
        {"texts/launch", "{}"},
        {"missing", std::nullopt},
        {"../secret", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        auto asset = TextAssets::Load(c.name);
        // Must be an ASSERT: it stops the test before *c.text is read from an empty optional.
        ASSERT_EQ(asset.has_value(), c.text.has_value()) << c.name;
        if (asset) {
            EXPECT_EQ(asset->text, *c.text) << c.name;
        }
    }
}

TEST_F(EngineTest, PostedWorkRunsOnTheMainThreadAtTheStartOfTheNextFrame) {
    // The recorder writes its hooks to the journal. One frame is run and the journal cleared, so
    // that in the next frame the queued entry has to come ahead of the recorder's hooks to be at
    // the front.
    SceneObject::Create("r")->AddComponent<Recorder>();
    Engine::RunFrame();
    Journal().clear();
    std::thread::id main = std::this_thread::get_id();
    std::vector<std::thread> workers;
    // Atomic because work run on the wrong thread would count here from several threads at once.
    // ran can stay a plain int, since the queued work is expected on the main thread only.
    std::atomic<int> wrong_thread{0};
    int ran = 0;
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&] {
            // Four workers post 25 items each, which gives the 100 expected below.
            for (int k = 0; k < 25; ++k)
                MainThreadQueue::Post([&] {
                    if (std::this_thread::get_id() != main) ++wrong_thread;
                    if (ran++ == 0) Journal().push_back("queue:first");
                });
        });
    // Joining first means all posts are queued before RunFrame, so a single frame has to run the
    // lot.
    for (auto& w : workers) w.join();
    EXPECT_EQ(ran, 0) << "nothing runs before the frame loop";
    Engine::RunFrame();
    EXPECT_EQ(ran, 100);
    EXPECT_EQ(wrong_thread, 0);
    ASSERT_FALSE(Journal().empty());
    EXPECT_EQ(Journal().front(), "queue:first");

    // Work posted by queued work waits for the next frame; a throwing item is logged only.
    LogCapture log;
    bool second = false;
    // The inner post happens before the throw, so it must survive the failure of the item that
    // made it. The exception must also not escape RunFrame, or the test would end here.
    MainThreadQueue::Post([&] {
        MainThreadQueue::Post([&] { second = true; });
        throw std::runtime_error("queued work failed");
    });
    Engine::RunFrame();
    EXPECT_FALSE(second);
    EXPECT_TRUE(log.Contains(LogLevel::Exception, "queued work failed"));
    Engine::RunFrame();
    EXPECT_TRUE(second);
}

TEST_F(EngineTest, ApplicationFacadeRecordsUrlsAndDeliversDeepLinks) {
    EXPECT_EQ(Application::Platform(), PlatformId::Android);
    EXPECT_FALSE(Application::IsEditor());
    EXPECT_TRUE(Application::IsPlaying());
    EXPECT_EQ(std::string(SystemLanguageName(SystemLanguage::ChineseSimplified)),
              "ChineseSimplified");

    std::vector<std::string> hooked;
    Application::SetOpenUrlHook([&](const std::string& u) { hooked.push_back(u); });
    Application::OpenURL("https://example.com/a");
    Application::OpenURL("market://details");
    EXPECT_EQ(Application::OpenedUrls(),
              (std::vector<std::string>{"https://example.com/a", "market://details"}));
    EXPECT_EQ(hooked, Application::OpenedUrls());

    std::vector<std::string> links;
    int id = Application::AddDeepLinkListener([&](const std::string& u) { links.push_back(u); });
    Application::ActivateDeepLink("app://open?env=dev");
    Application::RemoveDeepLinkListener(id);
    // With the listener gone this link reaches no callback, yet it still replaces the launch URL.
    Application::ActivateDeepLink("app://later");
    EXPECT_EQ(links, (std::vector<std::string>{"app://open?env=dev"}));
    EXPECT_EQ(Application::LaunchUrl(), "app://later");

    Application::Quit();
    EXPECT_TRUE(Engine::QuitRequested());
    Engine::Shutdown();
    EXPECT_FALSE(Application::IsPlaying());
    EXPECT_TRUE(Application::OpenedUrls().empty());
}

}  // namespace
}  // namespace enginetest
