// LuaManager and its file lists read from real bundles: lists, cycles, a none stream, the module
// loader, Restart, refused disposal, CreateAsync and the data-folder reader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/engine.h"
#include "engine/folders.h"
#include "engine/log.h"
#include "engine/testing/engine_fixture.h"
#include "kit/game_help.h"
#include "kit/kit_state.h"
#include "kit/lua_game_adapters.h"
#include "kit/lua_manager.h"
#include "kit/testing/bundle_resource_loader.h"
#include "launcher/resource_interface.h"
#include "luabridge/engine_types.h"
#include "luabridge/game_lua_behaviour.h"

namespace {

using Drell::MiniGameBase::LuaManager;
using Drell::MiniGameBase::testing::BundleResourceLoader;

// File-list texts a test sets; each read packs them into a bundle file that a loader over real
// bundles serves (absent names give a none stream).
struct ListTexts {
    // Keyed by the full asset path that List builds. A changed text takes effect at the next
    // InstallBundle, which packs the map as it is then.
    std::map<std::string, std::string> files;
};

// A file that cannot be opened gives an empty text, which Lua runs without an error, so a test
// sees the failure as an absent global or table.
std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KIT_LUA_FIXTURES) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "sub" gives "Assets/CasualGame/sub/Lua/lua_filelist.txt". Folder names inside a list lead to
// their own lists by the same pattern, which is why tests store those under List too.
std::string List(const std::string& game) {
    return "Assets/CasualGame/" + game + "/Lua/lua_filelist.txt";
}

// Sets up a LuaManager whose file lists come from bundles written by the test. Unit-test mode is
// switched on before the first Instance call, so Dispose destroys at once; the restart test
// switches it off again. The file map and the preloads lie in state reached through
// LuaManager::Shared, not in one object, so they have to be cleared between tests.
class LuaManagerTest : public ::testing::Test {
protected:
    LuaManagerTest() {
        Drell::MiniGameBase::MonoSingletonCreator::IsUnitTestMode(true);
        LuaManager::RegisterType();
        InstallBundle();
    }
    // Drops the resource loader, the shared lists and then the kit's state. Members are destroyed
    // after this body, so the engine still exists for these steps.
    ~LuaManagerTest() override {
        Morv::LaunchRefHolder::Clear();
        LuaManager::ResetStatics();
        Drell::MiniGameBase::ResetKitState();
    }
    void InstallBundle() {
        // The counter gives each bundle a new name, lua_lists_1.ab, then lua_lists_2.ab, so a
        // later read does not write over a file that an earlier loader may still hold.
        const auto path =
            engine::Folders::DataPath() / ("lua_lists_" + std::to_string(++bundleCount) + ".ab");
        BundleResourceLoader::WriteTextBundle(path, resources->files);
        Morv::LaunchRefHolder::SetRef<Morv::ResourceInterface>(
            std::make_shared<BundleResourceLoader>(std::vector{path}));
    }
    // Runs a list read to its end over a bundle of the current texts; returns the error text,
    // or "" on success.
    std::string Read(const std::string& game) {
        InstallBundle();
        // Stays "pending" if the read is not over after the frames below, so an unfinished read
        // fails a comparison with "" too.
        std::string error = "pending";
        // The lambda has no captures: parameters are copied into the coroutine frame, while
        // captures would stay in the lambda object. out points to the local error, so the task has
        // to end before Read returns.
        auto run = [](LuaManager* m, std::string g, std::string* out) -> engine::Task<void> {
            try {
                co_await m->CheckLuaFileList(g, nullptr);
                *out = "";
            } catch (const std::exception& e) {
                *out = e.what();
            }
        };
        engine::StartTask(run(LuaManager::Instance(), game, &error));
        engine::Engine::RunFrames(2);
        return error;
    }
    // Goes through the shared state on each call, so after ResetStatics it shows the current map.
    const std::map<std::string, std::string>& Map() { return *LuaManager::Shared().luaFileMap; }

    engine::testing::EngineFixture engine_;
    std::shared_ptr<ListTexts> resources = std::make_shared<ListTexts>();
    int bundleCount = 0;
    engine::LogCapture log;
};

TEST_F(LuaManagerTest, FileListsMapModulesPreloadTheLastPathAndReadNamedFolders) {
    // Lines before "-" are module:path pairs, lines after it are folders with lists of their own.
    // main maps a and b and preloads y, its last path; sub then adds c and preloads z.
    resources->files[List("main")] = "a:x\nb:y\n-\nsub";
    resources->files[List("sub")] = "c:z";
    EXPECT_EQ(Read("main"), "");
    EXPECT_EQ(Map(), (std::map<std::string, std::string>{{"a", "x"}, {"b", "y"}, {"c", "z"}}));
    EXPECT_EQ(LuaManager::Shared().luaPreloads, (std::vector<std::string>{"y", "z"}));
    // Read twice: fails on the first name, the map unchanged.
    EXPECT_NE(Read("main").find("Key: a"), std::string::npos);
    EXPECT_EQ(Map().size(), 3u);
}

TEST_F(LuaManagerTest, ListCases) {
    struct Case {
        const char* text;
        std::map<std::string, std::string> map;
        std::vector<std::string> preloads;
    };
    // Each text ends the map part in another way. In the third case x is still preloaded, as it is
    // the last path before the empty line.
    const Case cases[] = {
        {"nocolon\nother", {}, {}},           // every later line is a folder (both missing)
        {"a:b:c\nd:e", {}, {}},               // three fields end the map at once
        {"a:x\n\nq:r", {{"a", "x"}}, {"x"}},  // the empty line ends the map, q:r is a folder
        {"", {}, {}},
    };
    for (const auto& c : cases) {
        // Empties map and preloads, or the pairs of one case would still be there when the next is
        // compared.
        LuaManager::ResetStatics();
        resources->files[List("g")] = c.text;
        // A folder without a list is no error, so even the first case, which names two of them,
        // reads to its end.
        EXPECT_EQ(Read("g"), "") << c.text;
        EXPECT_EQ(Map(), c.map) << c.text;
        EXPECT_EQ(LuaManager::Shared().luaPreloads, c.preloads) << c.text;
    }
}

TEST_F(LuaManagerTest, NoneStreamIsNotAnErrorAndCyclesFailNamingTheChain) {
    EXPECT_EQ(Read("absent"), "");
    EXPECT_TRUE(Map().empty());
    resources->files[List("p")] = "a:1\n-\nq";
    resources->files[List("q")] = "b:2\n-\np";
    // p is being read, then q, when q names p again. The two lists use different module names, so
    // a duplicate key cannot stop the read before the cycle is met.
    std::string error = Read("p");
    EXPECT_NE(error.find("cycle: p -> q -> p"), std::string::npos) << error;
    // The leading "-" ends the map part at once, so the name self is taken as a folder right away.
    resources->files[List("self")] = "-\nself";
    EXPECT_NE(Read("self").find("cycle: self -> self"), std::string::npos);
}

TEST_F(LuaManagerTest, ModulesLoadThroughTheMapAndTheByteLoader) {
    resources->files[List("game")] =
        "drell_common_game_ctrl:assets/casualgame/daskpolybridge/common.lua\nmod:Assets/m.lua";
    ASSERT_EQ(Read("game"), "");
    std::vector<std::string> asked;
    auto* m = LuaManager::Instance();
    // Create loads drell_common_game_ctrl by itself, which is why common_loaded is 1 before any
    // LoadScript call. A nullopt from the loader counts as a failed load.
    m->Create(nullptr, [&](const std::string& path) -> std::optional<std::string> {
        asked.push_back(path);
        // The list says daskpolybridge, but the loader is asked for daskpolybridge1: the path is
        // changed on the way, and a loader has to match the changed form.
        if (path == "assets/casualgame/daskpolybridge1/common.lua")
            return Fixture("drell_common_game_ctrl.lua");
        return std::nullopt;
    });
    ASSERT_NE(m->GetLuaEnv(), nullptr);
    EXPECT_EQ(m->GetLuaEnv()->Get<int>("common_loaded"), 1);
    EXPECT_TRUE(
        log.Contains("ZZZ load [drell_common_game_ctrl] : "
                     "assets/casualgame/daskpolybridge1/common.lua suc"));
    m->LoadScript("mod");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "ZZZ load [mod] : Assets/m.lua failed."));
    // A name without a map entry is reported differently from mod above, which is in the map but
    // whose bytes do not arrive.
    m->LoadScript("unknown");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "没有发现文件 [unknown]"));
    // Names travel as values: quotes cannot break out into Lua text.
    m->LoadScript("x') common_loaded = 99 --");
    EXPECT_EQ(m->GetLuaEnv()->Get<int>("common_loaded"), 1);
    m->ReloadScript("drell_common_game_ctrl");
    // ReloadScript runs the module again although it is already loaded, so the counter goes from 1
    // to 2.
    EXPECT_EQ(m->GetLuaEnv()->Get<int>("common_loaded"), 2);
    // A Lua error becomes an empty result and an Error entry in the log; a chunk that succeeds
    // hands back its return values.
    EXPECT_FALSE(m->SafeDoString("error('bad')").has_value());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "bad"));
    EXPECT_EQ(m->SafeDoString("return 4")->at(0).As<int>(), 4);
    EXPECT_EQ(m->GetLuaFilePath("mod"), "Assets/m.lua");
    EXPECT_FALSE(m->GetLuaFilePath("nope"));
}

TEST_F(LuaManagerTest, CreateWithoutLoaderFailsEveryMappedModule) {
    resources->files[List("game")] = "drell_common_game_ctrl:c.lua";
    ASSERT_EQ(Read("game"), "");
    // A null loader is accepted. The common module is found in the map as c.lua, no bytes come for
    // it, and the failure is logged, not thrown.
    LuaManager::Instance()->Create(nullptr, nullptr);
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Error, "ZZZ load [drell_common_game_ctrl] : c.lua failed."));
    EXPECT_TRUE(log.Contains("ZZZ load [drell_common_game_ctrl] : c.lua fail"));
}

TEST_F(LuaManagerTest, AdoptedEnvironmentIsNeverDisposedHere) {
    auto* m = LuaManager::Instance();
    auto hostEnv = std::make_shared<Lua::LuaEnv>();
    m->SetCustomLuaEnv(hostEnv);
    // Gives up the manager but leaves the environment open, since it came in through
    // SetCustomLuaEnv. The test's own shared_ptr lets it look at the environment afterwards.
    LuaManager::Dispose();
    EXPECT_FALSE(hostEnv->IsDisposed());
}

TEST_F(LuaManagerTest, DisposeWhileLuaRunsIsRefusedAndTheEnvironmentKept) {
    auto* m = LuaManager::Instance();
    m->Create(nullptr, nullptr);
    auto env = m->GetLuaEnv();
    lua_State* L = env->State();
    lua_pushlightuserdata(L, m);
    // A Lua C function cannot capture, so the manager travels as the closure's one upvalue, the
    // light userdata pushed just before. Calling this function from a script makes Restart run
    // while Lua is still on the call stack.
    lua_pushcclosure(
        L,
        [](lua_State* L) -> int {
            static_cast<LuaManager*>(lua_touserdata(L, lua_upvalueindex(1)))->Restart();
            return 0;
        },
        1);
    lua_setglobal(L, "restart");
    m->SafeDoString("restart()");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "DisposeLuaEnv failed"));
    // Closing the state here would take the stack away from the running call. Restart warns
    // instead and goes on with the same environment.
    EXPECT_EQ(m->GetLuaEnv(), env);
    EXPECT_FALSE(env->IsDisposed());
}

TEST_F(LuaManagerTest, RestartBuildsANewEnvironmentOnTheDisposedObject) {
    // Outside unit-test mode Dispose destroys at the end of the frame, as in a game.
    Drell::MiniGameBase::MonoSingletonCreator::IsUnitTestMode(false);
    auto* m = LuaManager::Instance();
    ASSERT_NE(m, nullptr);
    // A handle can still be asked after the object is destroyed, which a raw pointer cannot.
    engine::Handle<LuaManager> first(m);
    m->Create(nullptr, nullptr);
    // This shared_ptr and the table below outlive the disposal, so the test can check that the old
    // environment is closed and that using its table throws instead of reaching the closed state.
    auto old = m->GetLuaEnv();
    Lua::LuaTable oldGlobals = old->Global();
    // Disposes the old environment and builds a new one on the same object, which is itself marked
    // for destruction. The new environment therefore lasts until the end of this frame, and the
    // next Instance is a fresh object with neither environment nor loader.
    m->Restart();
    EXPECT_TRUE(old->IsDisposed());
    EXPECT_THROW(oldGlobals.Length(), Lua::LuaEnvDisposedError);
    ASSERT_NE(m->GetLuaEnv(), nullptr);
    EXPECT_NE(m->GetLuaEnv(), old);
    engine::Engine::RunFrame();
    EXPECT_TRUE(first.IsNone());
    auto* next = LuaManager::Instance();
    EXPECT_EQ(next->GetLuaEnv(), nullptr);
    EXPECT_FALSE(next->luaLoader);
}

TEST_F(LuaManagerTest, CreateAsyncWaitsForIsDone) {
    auto* m = LuaManager::Instance();
    bool done = false;
    m->CreateAsync(nullptr, [&] { done = true; });
    engine::Engine::RunFrames(3);
    EXPECT_FALSE(done);
    EXPECT_TRUE(log.Contains("WaitLoadAllLua !!!!"));
    // CreateAsync waits for this flag: three frames without it left the callback uncalled, and
    // with it set one more frame is enough.
    m->isDone = true;
    engine::Engine::RunFrames(1);
    EXPECT_TRUE(done);
    EXPECT_NE(m->GetLuaEnv(), nullptr);
}

TEST_F(LuaManagerTest, LoadLuaCodeFromFileStaysInsideLuaCode) {
    namespace fs = std::filesystem;
    fs::create_directories(engine::Folders::DataPath() / "LuaCode" / "g");
    std::ofstream(engine::Folders::DataPath() / "LuaCode" / "g" / "a.txt") << "txt";
    // Lies one level above LuaCode, just where "../secret" would lead, so the empty result below
    // is a refusal and not merely a file that was not found.
    std::ofstream(engine::Folders::DataPath() / "secret.lua") << "secret";
    // The caller gives no extension; g/a is found as g/a.txt.
    EXPECT_EQ(LuaManager::LoadLuaCodeFromFile("g/a"), "txt");
    EXPECT_FALSE(LuaManager::LoadLuaCodeFromFile("missing"));
    EXPECT_FALSE(LuaManager::LoadLuaCodeFromFile("../secret"));
    EXPECT_FALSE(LuaManager::LoadLuaCodeFromFile("/etc/passwd"));
}

}  // namespace

namespace {

TEST_F(LuaManagerTest, LuaGameDrivenByGameLuaBehaviourReportsFinishAndClose) {
    GameLuaBehaviour::RegisterType();
    auto registry = std::make_shared<Lua::BindingRegistry>();
    Lua::RegisterEngineTypes(*registry);
    GameLuaBehaviour::RegisterLua(*registry);
    // Set before Create, so that the environment built there can offer the engine types and
    // GameLuaBehaviour to the scripts. The file list also has to be read first, because Create
    // looks the common module up in it.
    LuaManager::SetBindings(registry);
    resources->files[List("fixture")] =
        "drell_common_game_ctrl:common.lua\nbehaviour_game:game.lua";
    ASSERT_EQ(Read("fixture"), "");
    auto* m = LuaManager::Instance();
    m->Create(nullptr, [](const std::string& path) -> std::optional<std::string> {
        if (path == "common.lua") return Fixture("drell_common_game_ctrl.lua");
        if (path == "game.lua") return Fixture("behaviour_game.lua");
        return std::nullopt;
    });
    m->LoadScript("behaviour_game");
    Drell::LuaIFGame game(m->GetLuaEnv()->Get<Lua::LuaTable>("drell_MiniGameCtrl"));
    std::vector<std::pair<std::string, std::optional<Drell::GameValues>>> messages;
    // Opened without an asset loader. The test then only runs frames, and the script reaches
    // Finish through the engine's updates, not through a call made here.
    game.Open(1, nullptr, [&](const std::string& name, const std::optional<Drell::GameValues>& v) {
        messages.emplace_back(name, v);
    });
    engine::Engine::RunFrames(5);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, "Finish");
    ASSERT_TRUE(messages[0].second && messages[0].second->size() == 2u);
    EXPECT_TRUE(std::get<bool>((*messages[0].second)[0]));
    EXPECT_EQ(std::get<int64_t>((*messages[0].second)[1]), 51);
    EXPECT_EQ(game.State(), Drell::GAME_STATE::FINISH);
    game.Close();
    engine::Engine::RunFrame();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].first, "Close");
    EXPECT_FALSE(messages[1].second.has_value());
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
    // The registry was put into the manager's static state, so it is taken out again.
    LuaManager::SetBindings(nullptr);
}

}  // namespace

namespace {

TEST_F(LuaManagerTest, GameHelpLoadStringCompilesWithoutRunning) {
    using Drell::MiniGameBase::GameHelp;
    EXPECT_THROW(GameHelp::LoadString("return 1", "c", {}), Lua::LuaError);  // no environment
    auto* m = LuaManager::Instance();
    m->Create(nullptr, nullptr);
    auto env = m->GetLuaEnv();
    env->DoString("box = { v = 3 } ran = false");
    // Compiled with box as its environment: v reads box.v, which is 3, and ran = true writes
    // box.ran. Nothing is written until f is called.
    auto f = GameHelp::LoadString("ran = true return v", "snippet", env->Get<Lua::LuaTable>("box"));
    EXPECT_FALSE(env->Get<bool>("ran"));
    EXPECT_EQ(f.Call<int>(), 3);
    // The dotted name walks into the table, so this reads the field ran of box and not the global
    // ran.
    EXPECT_TRUE(env->Get<bool>("box.ran"));
    // A syntax error is thrown while compiling, before there is a function to call.
    EXPECT_THROW(GameHelp::LoadString("x = ", "bad", {}), Lua::LuaError);
}

}  // namespace
