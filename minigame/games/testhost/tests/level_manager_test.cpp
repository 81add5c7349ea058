// LevelManager over its packed scene and bundle: buttons, the class entry through a base, the
// Lua entry, "Finish" and the delayed close with its cancels, the loader over loaded bundles,
// the values line and the saved text across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "assets/bundle.h"
#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/testing/engine_fixture.h"
#include "hotupdate/host_reflection.h"
#include "kit/kit_state.h"
#include "kit/load_mgr.h"
#include "kit/lua_manager.h"
#include "kit/mono_singleton_creator.h"
#include "kit/testing/bundle_resource_loader.h"
#include "launcher/ref_holder.h"
#include "launcher/resource_interface.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "testhost/level_manager.h"
#include "testhost/obj_ex.h"
#include "testhost/testing/host_scene.h"
#include "ui/graphic.h"

namespace Drell::TestHost {
namespace {

using MiniGameBase::LuaManager;
using MiniGameBase::testing::BundleResourceLoader;

// A native game: records the host's calls, makes its level from the template it is given.
class NativeGame : public IFGame {
public:
    std::vector<std::string> calls;
    GAME_STATE state = GAME_STATE::NONE;
    engine::ObjectHandle level;
    // The path last given to the loader, kept so a test can ask LoadMgr for the same asset. It has
    // no "Assets/" in front, while the loader's error for level 2 does.
    std::string asked;
    GameMessager messager;

    // Leaves the game in LOADING until the loader answers with a template, so a level that cannot
    // be found shows up as a state that never reaches PLAYING.
    void Open(int32_t levelId, GameLoader loader, GameMessager m) override {
        calls.push_back("Open " + std::to_string(levelId));
        messager = std::move(m);
        // Set before the loader is called, because the answer can come inside that call: the tests
        // see PLAYING right after the click, with no frame in between. Setting it afterwards would
        // overwrite PLAYING.
        state = GAME_STATE::LOADING;
        asked = "CasualGame/HostDemo/Level" + std::to_string(levelId) + ".prefab";
        loader(asked, [this](std::shared_ptr<engine::AssetObject> asset) {
            auto templ = std::dynamic_pointer_cast<assets::ObjectTemplate>(asset);
            // A null asset, or one that is not an ObjectTemplate, ends here with the state still
            // LOADING and no level made.
            if (!templ) return;
            level = templ->Instantiate();
            state = GAME_STATE::PLAYING;
        });
    }
    GAME_STATE State() override { return state; }
    bool IsCarEnable() override { return false; }
    void Reset() override { calls.push_back("Reset"); }
    void Pause() override {}
    void Resume() override {}
    void Suspend() override {}
    void Fail() override {
        calls.push_back("Fail");
        // Two values are what the host needs to start its delayed close; the false does not
        // prevent it.
        messager("Finish", GameValues{false, int64_t{51}});
    }
    // The state is NONE before the message goes out, so a host that asks during "Close" sees a
    // closed game. The messager is tested first because it is empty until Open has run.
    void Close() override {
        calls.push_back("Close");
        state = GAME_STATE::NONE;
        if (messager) messager("Close", std::nullopt);
    }
};

// Common ground for the tests: a running engine, a log capture, one native game and the host
// bundle. A test optionally registers the native game, starts the host with an entry name, then
// clicks buttons and runs frames. Much of what the set-up touches is static, so the destructor has
// to undo it or it would leak into the next test.
class LevelManagerTest : public ::testing::Test {
protected:
    LevelManagerTest() {
        MiniGameBase::MonoSingletonCreator::IsUnitTestMode(true);
        LuaManager::RegisterType();
        RegisterTestHostTypes();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        // The bindings are handed over before a host starts, since a Lua entry brings up its
        // environment during the host's first frame.
        LuaManager::SetBindings(registry);
        ServeBundles({testing::HostBundlePath()});
    }
    // This body runs before the members are destroyed, so the loader, Lua state and bundles are
    // released while the engine fixture still exists.
    ~LevelManagerTest() override {
        Morv::LaunchRefHolder::Clear();
        LuaManager::SetBindings(nullptr);
        LuaManager::ResetStatics();
        MiniGameBase::LoadMgr::Reset();
        MiniGameBase::ResetKitState();
        hotupdate::HostReflection::Reset();
        assets::Bundle::UnloadAll(false);
    }

    // The host's resource loader over these bundle files (they are the loaded bundles too).
    void ServeBundles(const std::vector<std::filesystem::path>& files) {
        Morv::LaunchRefHolder::SetRef<Morv::ResourceInterface>(
            std::make_shared<BundleResourceLoader>(files));
    }

    // Registers "Demo.NativeGame", whose static Instance is declared on its base.
    void RegisterNativeGame() {
        auto& assembly = hotupdate::HostReflection::Instance().AddAssembly("DemoGames");
        // A local copy lets the lambda hold its own share of the game instead of capturing the
        // fixture.
        auto game = native;
        assembly.AddType("Demo.NativeGameBase")
            .AddProperty({"Instance", true, false, [game](const hotupdate::ReflectValue&) {
                              return hotupdate::ReflectValue::FromObject<IFGame>(game);
                          }});
        // This type declares no Instance of its own, so the host finds the game only if its lookup
        // climbs to the base.
        assembly.AddType("Demo.NativeGame", "Demo.NativeGameBase");
    }

    // The scene's host with the entry set, after its first frame.
    engine::Handle<LevelManager> StartHost(const std::string& entry, bool lua = false) {
        auto host = testing::LoadHostScene();
        EXPECT_TRUE(host);
        // Both fields must be written before the frame below, because that frame runs the host's
        // set-up with them.
        host->MiniGameEnterString = entry;
        host->UseLuaOpen = lua;
        engine::Engine::RunFrames(1);
        return host;
    }

    // Levels count from 1 and children from 0, so level 25 is child 24.
    static ui::Button& LevelButton(LevelManager& host, int level) {
        return *host.levelRoot->GetChild(static_cast<size_t>(level - 1))
                    ->GetComponent<ui::Button>();
    }
    // Not the plain opposite of ListUi: each checks all three objects, so a half-switched UI fails
    // both.
    static bool GameOpenUi(LevelManager& host) {
        return host.CommonBtn->ActiveSelf() && !host.commUI->ActiveSelf() &&
               !host.commUI1->ActiveSelf();
    }
    static bool ListUi(LevelManager& host) {
        return !host.CommonBtn->ActiveSelf() && host.commUI->ActiveSelf() &&
               host.commUI1->ActiveSelf();
    }

    // Declared first so that it is built before the log capture and the game, and destroyed after
    // them.
    engine::testing::EngineFixture engine_;
    engine::LogCapture log;
    std::shared_ptr<NativeGame> native = std::make_shared<NativeGame>();
};

TEST_F(LevelManagerTest, ButtonsReuseTheRootsChildrenThenCopyTheTemplateUnderItsParent) {
    RegisterNativeGame();
    auto host = StartHost("Demo.NativeGame");
    ASSERT_EQ(host->levelRoot->ChildCount(), 40u);  // 10 in the scene, 30 copies beside them
    for (int level = 1; level <= 40; ++level) {
        engine::ObjectHandle item = host->levelRoot->GetChild(static_cast<size_t>(level - 1));
        EXPECT_EQ(item->GetChild(1)->GetComponent<ui::Text>()->text, std::to_string(level));
        // Exactly one listener each, so neither the reused children nor the copies were wired
        // twice.
        EXPECT_EQ(item->GetComponent<ui::Button>()->ListenerCount(), 1u) << level;
    }
    // Index 10 is the first child past the ten from the scene, hence the first copy.
    EXPECT_EQ(host->levelRoot->GetChild(10)->Name(), "LevelItem(Clone)");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "targetFrameRate = "));
    EXPECT_TRUE(ListUi(*host));

    LevelButton(*host, 25).Click();
    // The whole list is compared, so an extra call to the game would fail as well as a wrong
    // level.
    EXPECT_EQ(native->calls, std::vector<std::string>{"Open 25"});
    EXPECT_TRUE(GameOpenUi(*host));
}

TEST_F(LevelManagerTest, ClassEntryThroughItsBaseGetsItsLevelTemplateFromTheLoadedBundles) {
    RegisterNativeGame();
    auto host = StartHost("NativeGame");  // the short name finds it too
    // Compares pointers: the host must hold the very object that the base's Instance returned, not
    // another game.
    ASSERT_EQ(host->miniGameCtr, native);

    LevelButton(*host, 1).Click();
    // No frame has run since the click, so the load must have answered within it.
    ASSERT_TRUE(native->level);
    EXPECT_EQ(native->level->Name(), "HostDemoLevel1");
    EXPECT_EQ(native->state, GAME_STATE::PLAYING);

    // The kit's loader door goes through the same loader.
    engine::ObjectHandle copy;
    MiniGameBase::LoadMgr::Instance().LoadPrefab(native->asked,
                                                 [&](engine::ObjectHandle made) { copy = made; });
    EXPECT_TRUE(copy);

    // No level 2 in any bundle: null, an error naming the path, the game keeps loading.
    native->level = {};
    host->OnMessage("Close", std::nullopt);  // the list is back
    LevelButton(*host, 2).Click();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Assets/CasualGame/HostDemo/Level2.prefab"));
    EXPECT_EQ(native->state, GAME_STATE::LOADING);
    EXPECT_FALSE(native->level);

    // A game outliving its host: messages go nowhere and loads answer null.
    engine::DestroyImmediate(host->OwnerHandle());
    native->messager("Finish", GameValues{true, int64_t{51}});
    // Tells a null answer apart from no answer at all; checking the asset alone would pass if the
    // callback never ran.
    bool answered = false;
    MiniGameBase::LoadMgr::Instance().LoadAsset(native->asked,
                                                [&](std::shared_ptr<engine::AssetObject> asset) {
                                                    answered = true;
                                                    EXPECT_FALSE(asset);
                                                });
    EXPECT_TRUE(answered);
}

TEST_F(LevelManagerTest, UnknownClassLeavesOnlyTheUi) {
    RegisterNativeGame();
    auto host = StartHost("Demo.NoSuchGame");
    EXPECT_FALSE(host->miniGameCtr);
    // The UI switches to the open game even with no controller. Back and reset then change
    // nothing, as no game is there to report "Finish" or "Close".
    LevelButton(*host, 3).Click();
    EXPECT_TRUE(GameOpenUi(*host));
    host->backBtn->Click();
    host->resetBtn->Click();
    // The native game is registered under another name, so a call recorded here would mean the
    // host had picked it despite the wrong entry.
    EXPECT_TRUE(native->calls.empty());
    EXPECT_TRUE(GameOpenUi(*host));
}

TEST_F(LevelManagerTest, FinishWithTwoValuesClosesThreeSecondsLaterAndOtherwiseOnlyLogs) {
    struct Case {
        const char* name;
        std::optional<GameValues> args;
        bool closes;
    };
    // What decides is the number of values: two start the close, while an absent list or a single
    // value gives the error line.
    const std::vector<Case> cases = {
        {"true and 51", GameValues{true, int64_t{51}}, true},
        {"null", std::nullopt, false},
        {"one value", GameValues{true}, false},
    };
    RegisterNativeGame();
    auto host = StartHost("Demo.NativeGame");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        native->calls.clear();
        LevelButton(*host, 1).Click();
        // Cleared after the click, so the two log checks see only what the message itself caused.
        log.Clear();
        host->OnMessage("Finish", c.args);
        EXPECT_EQ(log.Contains(engine::LogLevel::Error, "Finish 参数有误！！"), !c.closes);
        EXPECT_EQ(log.Contains(engine::LogLevel::Info, ":Finish\ttrue\t51"), c.closes);
        engine::Engine::RunFrames(170);  // 2.83 s
        EXPECT_TRUE(GameOpenUi(*host));
        // 170 + 20 = 190 frames at 60 per second is about 3.17 s, just past the three seconds.
        // Together with the check at 170 this brackets the delay from both sides.
        engine::Engine::RunFrames(20);
        // The list cannot be empty here, since the click added "Open 1" after the clear. In the
        // cases that do not close, that entry is still the last.
        EXPECT_EQ(native->calls.back() == "Close", c.closes);
        EXPECT_EQ(ListUi(*host), c.closes);
        if (!c.closes) host->DelayCallClose();
    }
}

TEST_F(LevelManagerTest, ResetOrALevelClickWithinThreeSecondsOfFinishKeepsTheGameOpen) {
    RegisterNativeGame();
    auto host = StartHost("Demo.NativeGame");
    // Each entry does something that must drop a pending close; the loop runs both against the
    // same host, one after the other.
    const std::vector<std::pair<const char*, std::function<void()>>> cancels = {
        {"reset button", [&] { host->resetBtn->Click(); }},
        // A game that answers with "Close" itself shows the list at once.
        {"level click after the game's Close",
         [&] {
             // Sent straight to the host, not through the native game's Close, so it adds no
             // "Close" to the recorded calls.
             host->OnMessage("Close", std::nullopt);
             LevelButton(*host, 2).Click();
         }},
    };
    for (const auto& [name, cancel] : cancels) {
        SCOPED_TRACE(name);
        LevelButton(*host, 1).Click();
        host->backBtn->Click();  // the game reports [false, 51]
        EXPECT_TRUE(host->ClosePending());
        // 60 frames are one second, well inside the three-second wait, so the close is still
        // pending when the cancel runs.
        engine::Engine::RunFrames(60);
        // Cleared before the cancel, so the count below covers the cancel and everything after it.
        native->calls.clear();
        cancel();
        EXPECT_FALSE(host->ClosePending());
        // Four more seconds bring the total to five since "Finish". A close that was only hidden
        // from ClosePending, or started from zero by the cancel, would have fired by then.
        engine::Engine::RunFrames(240);
        EXPECT_EQ(std::count(native->calls.begin(), native->calls.end(), "Close"), 0);
        EXPECT_TRUE(GameOpenUi(*host));
    }
}

TEST_F(LevelManagerTest, LuaEntryPlaysItsLevelAndItsFinishClosesIt) {
    // The flag makes the host treat the entry as a Lua game, so no native game is registered here.
    auto host = StartHost("HostDemo", true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Info, "OPENHostDemo"));
    ASSERT_TRUE(host->miniGameCtr);

    LevelButton(*host, 1).Click();
    EXPECT_EQ(host->miniGameCtr->State(), GAME_STATE::PLAYING);  // the template arrived
    auto env = LuaManager::Instance()->GetLuaEnv();
    // Reads the asset from the Lua side, which shows that the script received the same template
    // the host loaded, under its full "Assets/" path.
    EXPECT_EQ(env->DoString("return drell_MiniGameCtrl.asset.name")[0].As<std::string>(),
              "Assets/CasualGame/HostDemo/Level1.prefab");

    env->DoString("drell_MiniGameCtrl:Win()");
    EXPECT_EQ(host->miniGameCtr->State(), GAME_STATE::FINISH);
    // 185 frames are about 3.08 s, enough for the delayed close that the win started.
    engine::Engine::RunFrames(185);
    EXPECT_EQ(host->miniGameCtr->State(), GAME_STATE::NONE);
    // Exactly one close: the game must not be closed again while the host handles its closing.
    EXPECT_EQ(env->DoString("return drell_MiniGameCtrl.closes")[0].As<int>(), 1);
    EXPECT_TRUE(ListUi(*host));

    // A level no bundle holds keeps the game loading.
    LevelButton(*host, 2).Click();
    EXPECT_EQ(host->miniGameCtr->State(), GAME_STATE::LOADING);
}

TEST_F(LevelManagerTest, MainModuleWithoutTheEnterFunctionStopsTheSetUp) {
    const auto path = engine_.DataDir() / "bare.ab";
    // The file list maps the module name to its script. That script loads and returns a table but
    // never defines drell_RequireMiniGameEnter, so the failure comes after the module was found,
    // not from a missing file.
    BundleResourceLoader::WriteTextBundle(
        path, {{"Assets/CasualGame/Bare/Lua/lua_filelist.txt",
                "drell_common_game_ctrl:Assets/CasualGame/Bare/Lua/common.lua\n"},
               {"Assets/CasualGame/Bare/Lua/common.lua", "return { loaded = true }\n"}});
    // The host bundle has to be named as well, because the scene that StartHost loads comes from
    // it.
    ServeBundles({path, testing::HostBundlePath()});
    auto host = StartHost("Bare", true);
    EXPECT_TRUE(log.Contains("drell_RequireMiniGameEnter"));
    // The other tests find this line after a normal start. Its absence, with no controller and no
    // button listeners, shows that set-up stopped before reaching those steps.
    EXPECT_FALSE(log.Contains("targetFrameRate = "));
    EXPECT_FALSE(host->miniGameCtr);
    EXPECT_EQ(host->backBtn->ListenerCount(), 0u);
    EXPECT_EQ(host->resetBtn->ListenerCount(), 0u);
}

TEST_F(LevelManagerTest, CallTakesDottedPathsAndValuesAndNamesAMissingFunction) {
    // Without a Lua environment the call logs an error and returns an empty optional instead of
    // throwing.
    EXPECT_FALSE(LevelManager::Call("string.rep", std::nullopt));  // no environment yet
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "GetFunction failed.. "));

    // Starting a Lua host creates the environment that the calls below need.
    ASSERT_TRUE(StartHost("HostDemo", true));
    auto results = LevelManager::Call("string.rep", GameValues{std::string("ab"), int64_t{3}});
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    EXPECT_EQ((*results)[0].As<std::string>(), "ababab");
    // select("#") returns how many arguments follow it, so 0 proves that Call passes exactly the
    // values given, with no extra nil.
    auto none = LevelManager::Call("select", GameValues{std::string("#")});
    ASSERT_TRUE(none);
    EXPECT_EQ((*none)[0].As<int>(), 0);
    try {
        // Once an environment exists, a missing function throws instead of returning empty, and
        // the error must carry the full dotted path.
        LevelManager::Call("drell.NoSuchFunction", std::nullopt);
        // Reached only when the call did not throw; without it a silent return would pass the
        // test.
        ADD_FAILURE() << "no error";
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("drell.NoSuchFunction"), std::string::npos);
    }
}

TEST_F(LevelManagerTest, SavedTextSurvivesAnEngineRestart) {
    auto host = StartHost("Demo.NoSuchGame");
    std::vector<std::string> answers;
    auto keep = [&](const std::string& s) { answers.push_back(s); };
    host->NetSetter("trammoc", "{\"level\":3}", keep);
    // A null callback is accepted and adds no answer, so the expected list holds one "0", not two.
    host->NetSetter("other", "x", nullptr);
    // The restart ends the first scene, so the old host handle is not used after it. A new host is
    // loaded to read the text back.
    engine_.Restart();
    auto again = StartHost("Demo.NoSuchGame");
    again->NetGetter("trammoc", keep);
    again->NetGetter("unknown", keep);
    // In call order: the setter's "0", the saved text, then an empty string for a key that was
    // never saved.
    EXPECT_EQ(answers, (std::vector<std::string>{"0", "{\"level\":3}", ""}));
}

TEST_F(LevelManagerTest, ValuesLineHasThePlayTimeAndTabJoinedValues) {
    engine::Engine::RunFrames(30);  // 0.5 s in 1/60 s steps
    // Drops whatever the frames logged, so the single entry counted below comes from Print.
    log.Clear();
    ObjEx::Print(nullptr, GameValues{int64_t{1}, std::monostate{}, std::string("a")});
    // An absent list writes no line at all, which is why one entry is expected after two calls.
    ObjEx::Print(nullptr, std::nullopt);
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_EQ(log.Entries()[0].message, "0.5:1\tnull\ta");
    EXPECT_EQ(log.Entries()[0].level, engine::LogLevel::Info);
}

}  // namespace
}  // namespace Drell::TestHost
