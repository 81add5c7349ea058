// The entry over both copies (registration, the wait for asynchronous managers, the gate one frame
// later, a game opened again), and the stand-alone part builder, loading tracker and loader.
#include <assets/asset.h>
#include <render/texture.h>

#include "framework_fixture.h"

namespace tamskg_test {
namespace {

using namespace CasualGame::TamskGShared;
namespace HT = CasualGame::Holvi::TamskG;
namespace Refer = CasualGame::Holvi::Refer;

// Games are opened as a root object with registry and entry, then frames are run one at a time to
// see when the gate opens. The entry collects managers, polls until those that load asynchronously
// are ready, and opens the gate a frame later, which runs the callbacks given to
// RegisterOnAsyncInited. Typed suites repeat this for both copies, with branches where their start
// differs: the Lua-host entry starts in the first frame, the stand-alone one through StartInit.
// Later tests cover path assets, part building, load tracking and the loader.
template <class Copy>
class TamskGameEntry : public FrameworkTest<Copy> {
protected:
    using Entry = TamskGameEntryT<Copy>;
    // A root object with registry and entry; the stand-alone entry is started by hand.
    engine::ObjectHandle OpenGame(
        const std::string& name = "Game",
        const std::function<void(engine::ObjectHandle)>& before_start = {}) {
        engine::ObjectHandle root = engine::SceneObject::Create(name);
        root->template AddComponent<typename FrameworkTest<Copy>::Game>();
        Entry* entry = root->template AddComponent<Entry>().Get();
        // Runs before the entry starts, so managers added here are present when the entry collects
        // them.
        if (before_start) before_start(root);
        if constexpr (!kIsLuaHost<Copy>) entry->StartInit();
        return root;
    }
};
TYPED_TEST_SUITE(TamskGameEntry, Copies);

TYPED_TEST(TamskGameEntry, GateOpensOneFrameAfterRegistrationWithoutAsyncManagers) {
    using Game = typename TestFixture::Game;
    engine::LogCapture log;
    int inited = 0;
    // Registered before a root exists: the callback is kept until the gate opens.
    Game::RegisterOnAsyncInited([&] { ++inited; });
    engine::ObjectHandle root = this->OpenGame("Game", [](engine::ObjectHandle r) {
        engine::ObjectHandle child = engine::SceneObject::Create("plain");
        child->SetParent(r);
        child->template AddComponent<PlainMgr<TypeParam>>();
    });
    engine::Engine::RunFrame();  // the Lua-host entry starts here
    if constexpr (kIsLuaHost<TypeParam>) {
        EXPECT_EQ(inited, 0);
        // The Lua-host entry used the first frame to start, so its gate needs a second one. The
        // stand-alone entry already started inside OpenGame and needs one frame in total.
        engine::Engine::RunFrame();
    }
    EXPECT_EQ(inited, 1);
    EXPECT_TRUE(log.Contains("Add mgr start!"));
    EXPECT_TRUE(log.Contains("wait all mgr inited!"));
    EXPECT_TRUE(log.Contains("Add mgr done!"));
    EXPECT_EQ(Game::Instance(), root->template GetComponent<Game>().Get());
    // Lookup uses the short name, without the namespace given at registration.
    EXPECT_NE(Game::GetMgrByName("PlainMgr"), nullptr);
}

TYPED_TEST(TamskGameEntry, WaitsForAManagerThatLoads) {
    using Game = typename TestFixture::Game;
    engine::ObjectHandle root = engine::SceneObject::Create("Game");
    root->template AddComponent<Game>();
    engine::ObjectHandle child = engine::SceneObject::Create("loading");
    child->SetParent(root);
    auto* loading = child->template AddComponent<LoadingMgr<TypeParam>>().Get();
    auto* entry = root->template AddComponent<typename TestFixture::Entry>().Get();
    if constexpr (!kIsLuaHost<TypeParam>) entry->StartInit();
    // Capturing starts after StartInit, so for the stand-alone copy the counted lines come from
    // the frames below.
    engine::LogCapture log;
    engine::Engine::RunFrames(5);
    EXPECT_FALSE(Game::IsInited());
    // Five frames must give at least four info lines, so the poll reports repeatedly while it
    // waits.
    EXPECT_GE(log.Count(engine::LogLevel::Info), 4u);
    EXPECT_TRUE(log.Contains("TamskGame.IsAllAysncInited() : False"));
    loading->SetAysncInitBool(true);
    engine::Engine::RunFrame();  // the poll sees it ready
    EXPECT_FALSE(Game::IsInited());
    engine::Engine::RunFrame();  // one frame more
    EXPECT_TRUE(Game::IsInited());
}

// Lua-host: only managers under the root are collected; stand-alone: every active one, and the
// bus first.
TYPED_TEST(TamskGameEntry, ManagersCollected) {
    using Game = typename TestFixture::Game;
    // This object is not a child of the root, which is what separates the two collecting rules.
    engine::ObjectHandle elsewhere = engine::SceneObject::Create("elsewhere");
    elsewhere->template AddComponent<PlainMgr<TypeParam>>();
    this->OpenGame();
    engine::Engine::RunFrames(3);
    ASSERT_TRUE(Game::IsInited());
    auto* root = Game::Instance();
    if constexpr (kIsLuaHost<TypeParam>) {
        EXPECT_TRUE(root->mgrNameList.empty());
    } else {
        EXPECT_EQ(root->mgrNameList, (std::vector<std::string>{"DelegateMgr", "PlainMgr"}));
    }
}

TYPED_TEST(TamskGameEntry, GameOpenedAgainWaitsForItsOwnEntry) {
    using Game = typename TestFixture::Game;
    engine::ObjectHandle first = this->OpenGame("First");
    engine::Engine::RunFrames(3);
    ASSERT_TRUE(Game::IsInited());
    engine::Destroy(first);
    engine::Engine::RunFrame();
    // The inited state has to end with the first game. Otherwise the second one would begin with
    // an open gate.
    EXPECT_FALSE(Game::IsInited());

    // The second game's manager waits to be registered before anyone's init callback runs.
    engine::ObjectHandle second = engine::SceneObject::Create("Second");
    second->template AddComponent<Game>();
    engine::ObjectHandle child = engine::SceneObject::Create("loading");
    child->SetParent(second);
    auto* loading = child->template AddComponent<LoadingMgr<TypeParam>>().Get();
    bool registered_when_run = false;
    // If the callback ran too early, the lookup would find no LoadingMgr and the flag would stay
    // false.
    Game::RegisterOnAsyncInited(
        [&] { registered_when_run = Game::GetMgrByName("LoadingMgr") != nullptr; });
    auto* entry = second->template AddComponent<typename TestFixture::Entry>().Get();
    if constexpr (!kIsLuaHost<TypeParam>) entry->StartInit();
    // Two frames would be enough without a loading manager, so the closed gate here is due to that
    // manager alone.
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(Game::IsInited());
    loading->SetAysncInitBool(true);
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(Game::IsInited());
    EXPECT_TRUE(registered_when_run);
}

// Adds nothing to the base fixture. It gives the path tests a typed suite name of their own.
template <class Copy>
class TamskGamePath : public FrameworkTest<Copy> {};
TYPED_TEST_SUITE(TamskGamePath, Copies);

TYPED_TEST(TamskGamePath, PluginsLoadAsEditorAssetsWithTheirFolders) {
    // The type name inside the JSON depends on the copy under test, so it is put together at run
    // time.
    const std::string ns = CasualGame::TamskGShared::CopyNamespace<TypeParam>();
    const std::string plugin = R"({"type":")" + ns + R"(.TamskPlugin","fields":{
        "description":"effects","pluginName":"fx","pluginPath":"Plugins/fx",
        "curArtPath":"fx/Art","tarArtPath":"Game/Art","curShaderPath":"fx/Shader",
        "tarShaderPath":"Game/Shader"}})";
    const std::string path = R"({"type":")" + ns + R"(.TamskGamePath","fields":{
        "gameName":"Demo","plugins":[{"asset":"Assets/Data/fx.asset"}]}})";
    // Both assets go into one bundle, so the plugin reference in the path asset can be resolved by
    // name while it loads.
    auto bundle = this->LoadJsonBundle({
        {"Assets/Data/fx.asset", assets::AssetKind::Data, plugin},
        {"Assets/Data/Path.asset", assets::AssetKind::Data, path},
    });
    using Path = CasualGame::TamskGShared::TamskGamePathT<TypeParam>;
    auto loaded = std::dynamic_pointer_cast<Path>(bundle->LoadAsset("Assets/Data/Path.asset"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->gameName, "Demo");
    ASSERT_EQ(loaded->plugins.size(), 1u);
    const auto& fx = *loaded->plugins[0];
    EXPECT_EQ(fx.pluginName, "fx");
    EXPECT_EQ(fx.pluginPath, "Plugins/fx");
    EXPECT_EQ(fx.tarArtPath, "Game/Art");
    EXPECT_EQ(fx.curShaderPath, "fx/Shader");
    EXPECT_EQ(fx.curLuaPath, "");
    EXPECT_TRUE(Path().plugins.empty());  // empty at creation

    // Another asset kind does not fit the list.
    const std::string wrong = R"({"type":")" + ns + R"(.TamskGamePath","fields":{
        "plugins":[{"asset":"Assets/Data/Path.asset"}]}})";
    // The entry points to the path asset loaded above, whose type is not a plugin. Loading must
    // fail instead of leaving a bad element in the list.
    auto other =
        this->LoadJsonBundle({{"Assets/Data/Wrong.asset", assets::AssetKind::Data, wrong}});
    EXPECT_ANY_THROW(other->LoadAsset("Assets/Data/Wrong.asset"));
}

class TamskGameEntryParts : public FrameworkTest<StandAloneCopy> {
protected:
    // Makes a reference straight to a template object. Parts built from one template differ only
    // in name and bundle path.
    Refer::TamskReferObject Part(const std::string& name, engine::ObjectHandle tmpl) {
        Refer::TamskReferObject r;
        r.name = name;
        r.assetBundlePath = "p/" + name;
        r.Refer(tmpl.Get());
        return r;
    }
};

TEST_F(TamskGameEntryParts, BuildsPartsUnderTheEntryThenStartsIt) {
    engine::ObjectHandle tmpl = engine::SceneObject::Create("Template");
    engine::LogCapture log;
    engine::ObjectHandle root = engine::SceneObject::Create("Game");
    root->AddComponent<Game>();
    root->AddComponent<HT::TamskGameEntry>();
    auto* gen = root->AddComponent<HT::TamskGameEntryGenFromPrefab>().Get();
    // "a" appears twice. OnValidate drops the repeat, which leaves three parts.
    gen->list = {Part("a", tmpl), Part("b", tmpl), Part("c", tmpl), Part("a", tmpl)};
    gen->OnValidate();
    ASSERT_EQ(gen->list.size(), 3u);
    EXPECT_EQ(gen->loadingList(), nullptr);
    engine::Engine::RunFrame();  // Start builds the parts; the entry then adds the bus
    // Three parts plus the bus object added by the entry make four children.
    ASSERT_EQ(root->ChildCount(), 4u);
    EXPECT_TRUE(root->FindChild("1:DelegateMgr"));
    EXPECT_TRUE(root->FindChild("a"));
    EXPECT_TRUE(root->FindChild("c"));
    EXPECT_TRUE(log.Contains("TamskGameEntryGenFromPrefab :Loading Progeress : 1.00"));
    EXPECT_EQ(gen->loadingList(), nullptr);
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(Game::IsInited());
}

TEST_F(TamskGameEntryParts, EmptyListLogsNotANumberAndStartsTheEntry) {
    engine::LogCapture log;
    engine::ObjectHandle root = engine::SceneObject::Create("Game");
    root->AddComponent<Game>();
    root->AddComponent<HT::TamskGameEntry>();
    root->AddComponent<HT::TamskGameEntryGenFromPrefab>();
    engine::Engine::RunFrames(2);
    // With no parts the progress is 0 divided by 0, hence NaN. The entry must start all the same,
    // since nothing else here starts it.
    EXPECT_TRUE(log.Contains("TamskGameEntryGenFromPrefab :Loading Progeress : NaN"));
    EXPECT_TRUE(Game::IsInited());
}

TEST_F(TamskGameEntryParts, TrackerWaitsForEveryToken) {
    HT::TamskLoadingHelper helper;
    auto a = helper.NewLoadingRefer();
    auto b = helper.NewLoadingRefer();
    a->loaded = true;
    engine::LogCapture log;
    // The task runs up to its first wait inside StartTask, so the progress line is there before
    // any frame. One of two tokens is loaded, which gives 0.50.
    engine::TaskHandle h = engine::StartTask(helper.WaitAllLoaded("label"));
    EXPECT_TRUE(log.Contains("label :Loading Progeress : 0.50"));
    engine::Engine::RunFrames(2);
    EXPECT_FALSE(h.IsDone());
    b->loaded = true;
    engine::Engine::RunFrame();
    EXPECT_TRUE(h.IsDone());
    // The tracker drops its list once everything has loaded.
    EXPECT_EQ(helper.loadingList, nullptr);
}

TEST_F(TamskGameEntryParts, LoaderVariants) {
    OpenRoot();
    auto* loader = Game::AddMgr<HT::TamskLoadMgr>();
    ASSERT_NE(loader, nullptr);
    // Loading before Create has supplied the load function is a state error, not a silent no-op.
    EXPECT_THROW(loader->LoadAsset("p", "r", nullptr), engine::StateError);

    const std::string text = "ok \xff";
    // The load function hands out a raw pointer, so this shared pointer must outlive the loads
    // below.
    auto asset = std::make_shared<assets::TextAsset>(
        "t", std::vector<std::uint8_t>(text.begin(), text.end()));
    std::vector<std::string> calls;
    // This load function completes before it returns, so each result can be checked right after
    // its call.
    loader->Create(
        [&](const std::string& path, const std::string& refer, HT::TamskLoadMgr::Completion done) {
            calls.push_back(path + "|" + refer);
            done(asset.get());
        });
    // A non-null marker that is never dereferenced. It shows that the callback ran and passed
    // null, which an initial null could not.
    render::Texture2D* texture = reinterpret_cast<render::Texture2D*>(1);
    loader->LoadTexture2D("tex", "r", [&](render::Texture2D* t) { texture = t; });
    EXPECT_EQ(texture, nullptr);  // a text asset is no texture
    std::string got;
    loader->LoadText("txt", "r", [&](const std::string& s) { got = s; });
    // The byte 0xFF is not valid UTF-8 and is read as U+FFFD, encoded as EF BF BD.
    EXPECT_EQ(got, "ok \xEF\xBF\xBD");
    bool prefab_called = false;
    // A wrong asset type is handled differently for prefabs: the load throws before the callback
    // runs, while a texture load passes null.
    EXPECT_THROW(
        loader->LoadPrefab("pre", "r", [&](engine::ObjectHandle) { prefab_called = true; }),
        engine::TypeError);
    EXPECT_FALSE(prefab_called);
    // The prefab request is listed too, because the load function records it before the type check
    // fails.
    EXPECT_EQ(calls, (std::vector<std::string>{"tex|r", "txt|r", "pre|r"}));
}

}  // namespace
}  // namespace tamskg_test
