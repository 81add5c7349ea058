// IFGame: a Lua fixture game behind the interface, its messages and a missing operation.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/testing/engine_fixture.h"
#include "kit/lua_game_adapters.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"

namespace {

// Runs a game written in Lua through Drell::LuaIFGame and checks what the C++ side sees of it. The
// first test attaches the engine types, runs the fixture script and opens its table
// drell_MiniGameCtrl with two callbacks: one gets an asset name and a completion function, the
// other collects messages. Its calls follow one session, with the state going from LOADING over
// PLAYING and PAUSE to NONE, so their order matters. The second test calls operations for which
// the Lua table holds no function.
class TestAsset : public engine::AssetObject {
public:
    explicit TestAsset(std::string name) : AssetObject(std::move(name)) {}

protected:
    std::shared_ptr<engine::AssetObject> CloneAsset() const override { return nullptr; }
};

// A file that cannot be opened gives an empty string, so a wrong KIT_LUA_FIXTURES shows up later,
// when the Lua table is looked up.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(KIT_LUA_FIXTURES) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Message {
    std::string name;
    std::optional<Drell::GameValues> values;
};

TEST(IFGame, LuaGameReportsFinishWithTwoValuesAndCloseWithout) {
    engine::testing::EngineFixture engine;
    Lua::LuaEnv env;
    auto registry = std::make_shared<Lua::BindingRegistry>();
    Lua::RegisterEngineTypes(*registry);
    Lua::Binder::Attach(env, registry);
    env.DoString(Fixture("fixture_game.lua"), "fixture_game");

    Drell::LuaIFGame game(env.Get<Lua::LuaTable>("drell_MiniGameCtrl"));
    std::vector<Message> messages;
    Drell::GameLoadDone pending;
    std::string asked;
    game.Open(
        3,
        [&](const std::string& name, Drell::GameLoadDone done) {
            asked = name;
            // Keeps the completion function instead of calling it, which holds the game in LOADING
            // until pending runs.
            pending = std::move(done);
        },
        [&](const std::string& name, const std::optional<Drell::GameValues>& values) {
            messages.push_back({name, values});
        });
    EXPECT_EQ(asked, "Level3");
    EXPECT_EQ(game.State(), Drell::GAME_STATE::LOADING);  // before the loader completes
    pending(std::make_shared<TestAsset>("Level3"));
    EXPECT_EQ(game.State(), Drell::GAME_STATE::PLAYING);
    EXPECT_EQ(env.DoString("return drell_MiniGameCtrl.asset.name")[0].As<std::string>(), "Level3");
    EXPECT_FALSE(game.IsCarEnable());
    game.Pause();
    EXPECT_EQ(game.State(), Drell::GAME_STATE::PAUSE);
    game.Resume();

    env.DoString("drell_MiniGameCtrl:Win()");
    game.Close();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].name, "Finish");
    ASSERT_TRUE(messages[0].values.has_value());
    ASSERT_EQ(messages[0].values->size(), 2u);
    EXPECT_EQ(std::get<bool>((*messages[0].values)[0]), true);
    // std::get needs the exact alternative: the Lua number 51 must arrive as int64_t, as a double
    // would throw here.
    EXPECT_EQ(std::get<int64_t>((*messages[0].values)[1]), 51);
    EXPECT_EQ(messages[1].name, "Close");
    EXPECT_FALSE(messages[1].values.has_value());
    EXPECT_EQ(game.State(), Drell::GAME_STATE::NONE);
}

TEST(IFGame, MissingOperationNamesIt) {
    Lua::LuaEnv env;
    env.DoString(Fixture("fixture_game.lua"), "fixture_game");
    Drell::LuaIFGame game(env.Get<Lua::LuaTable>("drell_MiniGameCtrl"));
    try {
        game.Suspend();
        // Reached if Suspend returns; without it a call that did nothing would pass.
        FAIL();
    } catch (const Lua::LuaError& e) {
        EXPECT_STREQ(e.what(), "no such function Suspend");
    }
    env.DoString("drell_MiniGameCtrl.Pause = 5");  // not a function counts as missing
    EXPECT_THROW(game.Pause(), Lua::LuaError);
}

}  // namespace
