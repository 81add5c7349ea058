// Bundles in the engine: loading from files at once and in the background, assets by name and
// kind, object templates, and unloading with and without the loaded objects.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <engine/engine.h>
#include <engine/log.h>
#include <engine/testing/engine_fixture.h>

#include "assets/bundle.h"
#include "assets/bundle_writer.h"
#include "run_frames.h"
#include "test_components.h"
#include "test_images.h"

namespace {

namespace fs = std::filesystem;
using assets::AssetKind;
using assets::Bundle;
using Bytes = std::vector<std::uint8_t>;

Bytes B(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// The test framework builds a new fixture for each test, so each one gets its own engine and a
// freshly written bundle file. Loading is left to the tests, since how it is done is what they
// check.
class BundleLoading : public ::testing::Test {
protected:
    void SetUp() override {
        // The template below names Test.Spinner, which has to be registered by the time a test
        // instantiates it.
        assets::testing::RegisterTestComponents();
        assets::BundleWriter w;
        w.Add("Assets/Res/config/launch.json", AssetKind::Text, B(R"({"cn":{"a":"b"}})"));
        w.Add("Assets/Res/Dlls/Host.bytes", AssetKind::Bytes, Bytes{1, 2, 3});
        w.Add("Assets/Res/Splash/logo.png", AssetKind::Texture, assets::testing::MakePng(3, 2));
        // The spinner's target refers to the id "eye", which is defined only further on, among the
        // children. Resolving it therefore takes the whole object tree, not just what has been
        // read so far.
        w.Add("Assets/Templates/Enemy.template", AssetKind::Template, B(R"({"objects":[
            {"id":"enemy","name":"Enemy","components":[
                {"type":"Test.Spinner","fields":{"speed":3,"target":{"ref":"eye"}}}],
             "children":[{"id":"eye","name":"Eye","position":[0,1,0]}]}]})"));
        path_ = engine_.DataDir() / "main.ab";
        w.WriteFile(path_);
    }
    // The list of loaded bundles is shared by the whole process, so a bundle left over here would
    // upset the AllLoaded checks of a later test. This runs before the fixture's members are
    // destroyed, while the engine is still up.
    void TearDown() override { Bundle::UnloadAll(false); }

    // Runs a task to its end on the frame loop.
    template <class T>
    void Drive(engine::Task<T> task) {
        // The handle is what tells when the task has ended. Waiting for "not running" also covers
        // a task that ends by failing.
        auto handle = engine::StartTask(std::move(task));
        // Frames have to run because background work resumes on the frame loop. A failed ASSERT
        // leaves only this helper, not the test that called it, so callers check their results
        // themselves.
        ASSERT_TRUE(assets::testing::RunFramesUntil([&] { return !handle.IsRunning(); }));
    }

    engine::testing::EngineFixture engine_;
    fs::path path_;
};

TEST_F(BundleLoading, AssetsLoadByNameAndKind) {
    auto bundle = Bundle::LoadFromFile(path_);
    EXPECT_EQ(bundle->AssetNames().size(), 4u);
    // Names match without regard to case here too.
    EXPECT_TRUE(bundle->Contains("assets/res/dlls/host.bytes"));

    auto text = bundle->LoadAsset<assets::TextAsset>("Assets/Res/config/launch.json");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Text(), R"({"cn":{"a":"b"}})");
    EXPECT_EQ(text->Bytes().size(), text->Text().size());
    auto raw = bundle->LoadAsset<assets::BytesAsset>("Assets/Res/Dlls/Host.bytes");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->Bytes(), (Bytes{1, 2, 3}));
    auto tex = bundle->LoadAsset<assets::Texture>("Assets/Res/Splash/logo.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->Width(), 3);
    EXPECT_EQ(tex->Height(), 2);
    // Four bytes per pixel: 3 * 2 * 4 = 24.
    EXPECT_EQ(tex->Pixels().size(), 3u * 2 * 4);

    // The same object each time, and none for a missing name or another kind.
    EXPECT_EQ(bundle->LoadAsset("Assets/Res/Splash/logo.png"), tex);
    EXPECT_EQ(bundle->LoadAsset("Assets/Res/missing.png"), nullptr);
    // The name exists, but the kind does not match. That counts as not found and gives null
    // instead of throwing.
    EXPECT_EQ(bundle->LoadAsset("Assets/Res/Dlls/Host.bytes", AssetKind::Text), nullptr);
    EXPECT_EQ(bundle->LoadAsset<assets::TextAsset>("Assets/Res/Splash/logo.png"), nullptr);
}

// The path is taken by value so that the coroutine keeps its own copy across suspensions. The
// three pointers must stay valid until the task ends, which Drive waits for. Results are stored
// step by step, so if only the asset load fails, *out is already set. A BundleError is turned into
// text, so the task itself still ends normally.
engine::Task<void> LoadInBackground(fs::path path, std::shared_ptr<Bundle>* out,
                                    std::shared_ptr<assets::Asset>* asset, std::string* error) {
    try {
        // Tasks held in variables: g++ 12 destroys temporaries of a co_await twice on a throw.
        auto load = Bundle::LoadFromFileAsync(path);
        *out = co_await std::move(load);
        auto load_asset = (*out)->LoadAssetAsync("Assets/Res/Splash/logo.png", AssetKind::Texture);
        *asset = co_await std::move(load_asset);
    } catch (const assets::BundleError& e) {
        *error = e.what();
    }
}

TEST_F(BundleLoading, BackgroundLoadsResumeOnTheFrameLoop) {
    std::shared_ptr<Bundle> bundle;
    std::shared_ptr<assets::Asset> asset;
    std::string error;
    Drive(LoadInBackground(path_, &bundle, &asset, &error));
    ASSERT_TRUE(bundle) << error;
    // The coroutine hands back the base type, so the cast also checks that a texture was made.
    auto tex = std::dynamic_pointer_cast<assets::Texture>(asset);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->Width(), 3);
    // A later direct load returns the object that the background load created, so both ways share
    // one set of loaded assets.
    EXPECT_EQ(bundle->LoadAsset("Assets/Res/Splash/logo.png"), asset);
    EXPECT_EQ(Bundle::AllLoaded().size(), 1u);
}

TEST_F(BundleLoading, BackgroundLoadErrorsReachTheAwaiter) {
    const fs::path truncated = engine_.DataDir() / "truncated.ab";
    {
        // The block closes the input file before the loads begin; the output stream is a temporary
        // and is flushed and closed at the end of its statement.
        std::ifstream in(path_, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // Losing 10 bytes leaves the header and index whole, so the file is refused by the check
        // on asset ranges and not by an earlier one.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() - 10);
    }
    const std::pair<fs::path, const char*> cases[] = {
        {engine_.DataDir() / "missing.ab", "does not exist"},
        {truncated, "outside the data area"},
    };
    for (const auto& [path, message] : cases) {
        SCOPED_TRACE(path.string());
        std::shared_ptr<Bundle> bundle;
        std::shared_ptr<assets::Asset> asset;
        std::string error;
        Drive(LoadInBackground(path, &bundle, &asset, &error));
        // The exception leaves the co_await before *out is assigned, so the pointer stays null.
        EXPECT_FALSE(bundle);
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
    // A failed load must not leave a half-made bundle in the list.
    EXPECT_TRUE(Bundle::AllLoaded().empty());
}

TEST_F(BundleLoading, UnloadKeepsLoadedAssetsUnlessAskedToDropThem) {
    auto bundle = Bundle::LoadFromFile(path_);
    auto text = bundle->LoadAsset<assets::TextAsset>("Assets/Res/config/launch.json");
    bundle->Unload(false);
    EXPECT_TRUE(bundle->IsUnloaded());
    EXPECT_TRUE(Bundle::AllLoaded().empty());
    EXPECT_FALSE(text->Released());
    EXPECT_EQ(text->Text(), R"({"cn":{"a":"b"}})");
    // Throws even though this asset was loaded before and is still alive: an unloaded bundle does
    // not hand out its earlier objects.
    EXPECT_THROW(bundle->LoadAsset("Assets/Res/config/launch.json"), assets::BundleError);

    auto again = Bundle::LoadFromFile(path_);
    auto tex = again->LoadAsset<assets::Texture>("Assets/Res/Splash/logo.png");
    // With true the loaded assets are released as well. The shared pointer in tex stays valid, but
    // the texture behind it has lost its pixels.
    again->Unload(true);
    EXPECT_TRUE(tex->Released());
    EXPECT_TRUE(tex->Pixels().empty());
    EXPECT_FALSE(text->Released());  // from the first load, untouched
}

TEST_F(BundleLoading, TemplatesInstantiateSeparateCopiesWithTheirOwnReferences) {
    auto bundle = Bundle::LoadFromFile(path_);
    auto tmpl = bundle->LoadAsset<assets::ObjectTemplate>("Assets/Templates/Enemy.template");
    ASSERT_TRUE(tmpl);
    engine::ObjectHandle a = tmpl->Instantiate();
    engine::ObjectHandle b = tmpl->Instantiate();
    bundle->Unload(false);  // instances and the template outlive the bundle
    // Made after the unload, so the template cannot depend on the bundle still being loaded.
    engine::ObjectHandle c = tmpl->Instantiate();
    for (const auto& copy : {a, b, c}) {
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->Name(), "Enemy");
        auto spinner = copy->GetComponent<assets::testing::Spinner>();
        ASSERT_TRUE(spinner);
        EXPECT_FLOAT_EQ(spinner->speed, 3);
        // Each copy's reference points at its own child.
        EXPECT_EQ(spinner->target, copy->GetChild(0));
        // The 1 is the middle value of the child's position [0,1,0] in the template.
        EXPECT_FLOAT_EQ(copy->GetChild(0)->GetTransform().LocalPosition().y, 1);
    }
    EXPECT_FALSE(a == b);
    // One frame has to run before the start count is checked, and it must then be exactly 1.
    engine::Engine::RunFrames(1);
    EXPECT_EQ(a->GetComponent<assets::testing::Spinner>()->starts, 1);
}

}  // namespace
