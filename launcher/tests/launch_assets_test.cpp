// Launch's asset loading from bundle files (writable data folder first, then the packaged
// files) and the launch texts read through it on a first and on a later start.
#include <assets/bundle.h>
#include <assets/bundle_writer.h>
#include <engine/application.h>
#include <engine/folders.h>
#include <engine/log.h>
#include <engine/preferences.h>
#include <engine/scene.h>

#include "launcher/errors.h"
#include "launcher/launch.h"
#include "launcher/text_asset_helper.h"
#include "launcher_env.h"

namespace Morv::test {
namespace {

// Runs Launch's coroutine loads against real bundle files that each test writes into the packaged
// or data folder of a fresh engine. A test first puts the files in place, names the bundle through
// the built-in text, the stored preference, an explicit resource name or a resolver, and then
// passes the load to Run. Run drives frames until the task ends and returns its error text, after
// which the test reads Launch::LoadingLanDict or the loaded asset. That dictionary, the resolver,
// the preferences and the open bundles are state outside the fixture's own members, so setup and
// teardown have to follow the base class's order.
std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The title goes into the JSON unescaped, so it must hold no quote or backslash. Keys and values
// pair up by position on both levels: "en" belongs to the one inner table, and
// Update_Dynamic_Title to the title.
std::string TextsJson(const std::string& title) {
    return R"({"keys":["en"],"values":[{"keys":["Update_Dynamic_Title"],"values":[")" + title +
           R"("]}]})";
}

class LaunchAssetsTest : public LauncherTest {
protected:
    void SetUp() override {
        // The base creates the engine and registers the launcher types, which has to happen before
        // a scene object gets its Launch component.
        LauncherTest::SetUp();
        // The bundles written here hold texts for "en" alone, so lookups by device language need
        // English.
        engine::Application::SetSystemLanguage(engine::SystemLanguage::English);
        launch_ = engine::SceneObject::Create("Launch")->AddComponent<Launch>();
    }
    void TearDown() override {
        // Open bundles are tracked statically, and one test expects that list to be empty, so
        // leftovers are dropped while the engine still exists.
        assets::Bundle::UnloadAll(false);
        LauncherTest::TearDown();
    }
    // Writes a bundle holding the launch texts into <root>/AssetBundles/<file>.
    void WriteTextsBundle(const std::filesystem::path& root, const std::string& file,
                          const std::string& title) {
        assets::BundleWriter writer;
        writer.Add(Launch::LOADINGLAN_PATH, assets::AssetKind::Text, Bytes(TextsJson(title)));
        std::filesystem::create_directories(root / "AssetBundles");
        writer.WriteFile(root / "AssetBundles" / file);
    }
    // Runs a task to its end; returns its error text ("" when it succeeded).
    std::string Run(engine::Task<void> task) {
        bool done = false;
        std::string error;
        engine::StartTask(Capture(std::move(task), &done, &error));
        // An EXPECT is needed because gtest's ASSERT macros can't be used in a function that
        // returns a value. A task that doesn't end in time is reported here and not through the
        // returned text.
        EXPECT_TRUE(RunUntilRealtime([&] { return done; }));
        return error;
    }
    // Takes the task by value so that it lives in this coroutine's own frame while it is awaited.
    // The done flag is set last on both paths, so once Run sees it the error text is final.
    static engine::Task<void> Capture(engine::Task<void> task, bool* done, std::string* error) {
        try {
            co_await std::move(task);
        } catch (const std::exception& e) {
            *error = e.what();
            // An exception with an empty message would otherwise look like success, since Run uses
            // "" for that.
            if (error->empty()) *error = "error";
        }
        *done = true;
    }
    // Passing nullopt leaves the choice of bundle to the resolver, while a string names the file
    // directly. When the load throws, the assignment doesn't happen and the caller's pointer keeps
    // its old value.
    static engine::Task<void> Load(std::string path, std::optional<std::string> resource,
                                   std::shared_ptr<assets::Asset>* out) {
        *out = co_await Launch::LoadAsset(std::move(path), assets::AssetKind::Text, false,
                                          std::move(resource));
    }
    // Dereferences the dictionary, so call it only after a load has succeeded; the tests stop at
    // an ASSERT on Run before they get here.
    std::string Title() const {
        return Launch::LoadingLanDict->At("en").At("Update_Dynamic_Title");
    }

    engine::Handle<Launch> launch_;
};

TEST_F(LaunchAssetsTest, FirstStartReadsTheBundleThatShipsWithTheApplication) {
    WriteTextsBundle(engine_->PackagedDir(), "loadinglan_1.ab", "Shipped");
    // The trailing newline is deliberate: the name must be trimmed when it is read, or no file
    // would match it.
    WriteTextAsset("loadingLanBundleName.txt", "loadinglan_1.ab\n");
    ASSERT_EQ(Run(launch_->LoadLoadingLan()), "");
    EXPECT_EQ(Title(), "Shipped");
}

// Both folders hold a usable bundle with a different title, so the title tells which of the two
// was read.
TEST_F(LaunchAssetsTest, LaterStartReadsTheRememberedDownloadedBundle) {
    WriteTextsBundle(engine_->PackagedDir(), "loadinglan_1.ab", "Shipped");
    WriteTextAsset("loadingLanBundleName.txt", "loadinglan_1.ab");
    WriteTextsBundle(engine_->DataDir(), "loadinglan_2.ab", "Updated");
    engine::Preferences::SetString(Launch::LOADINGLAN_BUNDLENAME_SAVE, "loadinglan_2.ab");
    ASSERT_EQ(Run(launch_->LoadLoadingLan()), "");
    EXPECT_EQ(Title(), "Updated");
    EXPECT_EQ(Launch::GetLanString("Update_Dynamic_Title"), "Updated");
}

TEST_F(LaunchAssetsTest, UnusableRememberedBundleFallsBackToTheShippedOne) {
    WriteTextsBundle(engine_->PackagedDir(), "loadinglan_1.ab", "Shipped");
    WriteTextAsset("loadingLanBundleName.txt", "loadinglan_1.ab");
    // A plain name without a file, a path with folders in it, and a bare parent reference.
    for (const char* remembered : {"gone.ab", "../AssetBundles/loadinglan_1.ab", ".."}) {
        SCOPED_TRACE(remembered);
        // Clears the table of the previous round, which would otherwise satisfy the title check
        // even if this load stored nothing.
        Launch::LoadingLanDict.reset();
        engine::Preferences::SetString(Launch::LOADINGLAN_BUNDLENAME_SAVE, remembered);
        ASSERT_EQ(Run(launch_->LoadLoadingLan()), "");
        EXPECT_EQ(Title(), "Shipped");
    }
}

// Goes through three stages: no bundle name, a name without a file, and a file without the wanted
// asset.
TEST_F(LaunchAssetsTest, NoBundleWithTheTextsFailsTheLoad) {
    engine::LogCapture log;
    EXPECT_NE(Run(launch_->LoadLoadingLan()), "");  // no built-in name at all
    WriteTextAsset("loadingLanBundleName.txt", "missing.ab");
    EXPECT_NE(Run(launch_->LoadLoadingLan()), "");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error,
                     std::string("LoadAsset Error  !!! +-------- ") + Launch::LOADINGLAN_PATH));
    // A failed load must leave the dictionary unset and not publish an empty or partial table.
    EXPECT_EQ(Launch::LoadingLanDict, nullptr);

    // A bundle without the asset: logged, and the load fails too.
    assets::BundleWriter writer;
    // The built-in text still names missing.ab, so writing that file moves the failure from a
    // missing bundle to a missing asset.
    writer.Add("Assets/other.txt", assets::AssetKind::Text, Bytes("x"));
    std::filesystem::create_directories(engine_->PackagedDir() / "AssetBundles");
    writer.WriteFile(engine_->PackagedDir() / "AssetBundles" / "missing.ab");
    EXPECT_NE(Run(launch_->LoadLoadingLan()), "");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             std::string("启动资源加载失败了。。。") + Launch::LOADINGLAN_PATH));
}

TEST_F(LaunchAssetsTest, MalformedTextsInTheBundleFailTheLoad) {
    assets::BundleWriter writer;
    // The outer table lists two languages but one inner table. The reader's own message has to
    // come through the load unchanged enough for the counts to be found in it.
    writer.Add(Launch::LOADINGLAN_PATH, assets::AssetKind::Text,
               Bytes(R"({"keys":["en","cn"],"values":[{}]})"));
    std::filesystem::create_directories(engine_->PackagedDir() / "AssetBundles");
    writer.WriteFile(engine_->PackagedDir() / "AssetBundles" / "lan.ab");
    WriteTextAsset("loadingLanBundleName.txt", "lan.ab");
    EXPECT_NE(Run(launch_->LoadLoadingLan()).find("there are 2 keys and 1 values"),
              std::string::npos);
}

TEST_F(LaunchAssetsTest, BundleFileNamesMustStayInTheBundleFolder) {
    std::shared_ptr<assets::Asset> asset;
    // The empty string arrives as a name that is present but empty, which differs from nullopt and
    // so is refused and not sent to a resolver. The backslash is refused as well, though POSIX
    // allows it in a file name.
    for (const char* bad : {"../evil.ab", "a/b.ab", "", "..", "a\\b"}) {
        EXPECT_NE(
            Run(Load("Assets/x.txt", std::string(bad), &asset)).find("not a bundle file name"),
            std::string::npos)
            << bad;
    }
}

// A manifest that names one bundle file for every asset and remembers the last path asked.
struct FixedResolver : IBundleResolver {
    explicit FixedResolver(std::string file) : file(std::move(file)) {}
    std::optional<std::string> ResourceNameOf(const std::string& lower) override {
        // Keeps the path exactly as it was passed in, so a test can check that it was lower-cased
        // before the manifest was asked.
        asked = lower;
        return file;
    }
    void StoredBundleUnusable(const std::string& resourceName, const std::string& reason) override {
        unusable.emplace_back(resourceName, reason);
    }
    std::string file;
    std::string asked;
    std::vector<std::pair<std::string, std::string>> unusable;
};

TEST_F(LaunchAssetsTest, WithoutAResourceNameTheManifestNamesTheBundle) {
    WriteTextsBundle(engine_->DataDir(), "texts_abc.ab", "ViaManifest");
    std::shared_ptr<assets::Asset> asset;
    // No resolver is set yet, so a load without a resource name has nothing to turn the path into
    // a file.
    EXPECT_NE(Run(Load(Launch::LOADINGLAN_PATH, std::nullopt, &asset)).find("does not know"),
              std::string::npos);
    FixedResolver resolver("texts_abc.ab");
    // Launch receives a plain pointer, so the resolver has to outlive the loads that use it.
    Launch::SetBundleResolver(&resolver);
    ASSERT_EQ(Run(Load(Launch::LOADINGLAN_PATH, std::nullopt, &asset)), "");
    EXPECT_EQ(resolver.asked, "assets/res/config/loadinglan/loadinglan.json");
    auto text = std::dynamic_pointer_cast<assets::TextAsset>(asset);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(TextAssetHelper::GetText(*text), TextsJson("ViaManifest"));
    // The bundle was unloaded again, the asset stays usable.
    EXPECT_TRUE(assets::Bundle::AllLoaded().empty());
}

TEST_F(LaunchAssetsTest, AStoredBundleThatIsNoContainerIsReportedUnusable) {
    // Same size as a good one, other bytes: the container cannot be opened.
    WriteTextsBundle(engine_->DataDir(), "texts_abc.ab", "Stored");
    const auto file = engine_->DataDir() / "AssetBundles" / "texts_abc.ab";
    const auto size = std::filesystem::file_size(file);
    // Keeping the size means that a check of the file length alone could not detect the damage.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string(size, 'x');
    FixedResolver resolver("texts_abc.ab");
    Launch::SetBundleResolver(&resolver);
    std::shared_ptr<assets::Asset> asset;
    EXPECT_NE(Run(Load(Launch::LOADINGLAN_PATH, std::nullopt, &asset)), "");
    // The load threw before Load could assign its result.
    EXPECT_EQ(asset, nullptr);
    ASSERT_EQ(resolver.unusable.size(), 1u);
    EXPECT_EQ(resolver.unusable[0].first, "texts_abc.ab");
    EXPECT_FALSE(resolver.unusable[0].second.empty());
}

TEST_F(LaunchAssetsTest, LogoSceneLoadsAdditivelyFromItsBundle) {
    assets::BundleWriter writer;
    writer.Add("Assets/wexa/WexaD1/Built-in/SceneLogo/Morv_Logo.scene", assets::AssetKind::Scene,
               Bytes(R"({"objects":[{"name":"Logo"}]})"));
    std::filesystem::create_directories(engine_->DataDir() / "AssetBundles");
    writer.WriteFile(engine_->DataDir() / "AssetBundles" / "logo_1.ab");
    FixedResolver resolver("logo_1.ab");
    Launch::SetBundleResolver(&resolver);
    // Compared as a difference, because the engine may already hold scenes at this point.
    std::size_t before = engine::Scenes::SceneCount();
    ASSERT_EQ(Run(Launch::LoadScene("Assets/wexa/WexaD1/Built-in/SceneLogo/Morv_Logo.scene")), "");
    EXPECT_EQ(engine::Scenes::SceneCount(), before + 1);
    // The scene is found by the file name of its path, without folders and extension.
    engine::Scene* logo = engine::Scenes::FindScene("Morv_Logo");
    ASSERT_NE(logo, nullptr);
    ASSERT_EQ(logo->RootCount(), 1u);
    EXPECT_EQ(logo->RootObjects()[0]->Name(), "Logo");
    EXPECT_TRUE(launch_);  // the first scene stays
}

TEST(TextAssetHelper, PrefersTheBytesAndTextSetOnTheAsset) {
    assets::TextAsset plain("a", Bytes("plain"));
    EXPECT_EQ(TextAssetHelper::GetText(plain), "plain");
    EXPECT_EQ(TextAssetHelper::GetBytes(plain), Bytes("plain"));
    // Text and bytes get different contents, which shows that each getter reads its own field and
    // doesn't convert the other one.
    ABTextAsset ab("b");
    ab.ABText = "set text";
    ab.ABBytes = Bytes("set bytes");
    EXPECT_EQ(TextAssetHelper::GetText(ab), "set text");
    EXPECT_EQ(TextAssetHelper::GetBytes(ab), Bytes("set bytes"));
}

}  // namespace
}  // namespace Morv::test
