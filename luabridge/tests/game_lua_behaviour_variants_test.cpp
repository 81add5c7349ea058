// GameLuaBehaviour_3 and GameLuaBehaviour_New: module binding, luaData, caches, keyed objects.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/game_lua_behaviour_variants.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"

namespace {

// Exercises two further Lua behaviours, with the fixture as their environment provider.
// GameLuaBehaviour_3 loads the module named in AwakeStartLuaSrcName, calls its New, binds the
// table that returns and copies its injections into luaData. GameLuaBehaviour_New calls prefixed
// globals and looks up scene objects by key. Modules come from an in-memory loader added in the
// constructor, and scripts report by appending to the Lua list calls.
class VariantsTest : public ::testing::Test, public Lua::ILuaEnvProvider {
protected:
    VariantsTest() {
        GameLuaBehaviour_3::RegisterType();
        GameLuaBehaviour_New::RegisterType();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        GameLuaBehaviour_3::RegisterLua(*registry);
        GameLuaBehaviour_New::RegisterLua(*registry);
        Lua::Binder::Attach(env, registry);
        Lua::SetLuaEnvProvider(this);
        env.AddLoader([](std::string& name) -> std::optional<std::string> {
            if (name == "Mod")
                return std::string(
                    "local M = {} M.__index = M "
                    "function M:New() return setmetatable({ n = 0 }, M) end "
                    "function M:Awake(c) calls[#calls + 1] = 'Awake' end "
                    "function M:Update(c) calls[#calls + 1] = 'Update' end return M");
            if (name == "Nothing") return std::string("return { New = function() end }");
            if (name == "Number") return std::string("return { New = function() return 5 end }");
            return std::nullopt;
        });
        env.DoString("calls = {}");
    }
    ~VariantsTest() override { Lua::SetLuaEnvProvider(nullptr); }
    Lua::LuaEnv* CurrentLuaEnv() override { return &env; }
    std::string Calls() {
        return env.DoString("return table.concat(calls, ',')")[0].As<std::string>();
    }
    template <class B>
    engine::Handle<B> Make(const std::function<void(B&)>& setup) {
        auto o = engine::SceneObject::Create("obj");
        o->SetActive(false);
        auto b = o->AddComponent<B>();
        setup(*b);
        o->SetActive(true);
        return b;
    }
    engine::testing::EngineFixture engine_;
    Lua::LuaEnv env;
    engine::LogCapture log;
};

TEST_F(VariantsTest, Behaviour3BindsTheModuleObjectAndFillsLuaData) {
    auto b = Make<GameLuaBehaviour_3>([](GameLuaBehaviour_3& b) {
        b.AwakeStartLuaSrcName = "Mod";
        b.isLuaHaveLifeCycle = true;
        b.isUpdate = true;
        // The name same appears in two kinds. luaData is one table for both, so the string written
        // later replaces 1, while n keeps 2; a name shared between kinds is not an error.
        b.longObj = {{"same", 1}, {"n", 2}};
        b.stringObj = {{"same", "text"}};
    });
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "Awake,Update");
    EXPECT_EQ(b->luaData.Get<std::string>("same"), "text");  // the later kind wins
    EXPECT_EQ(b->luaData.Get<int>("n"), 2);
    b->Awake();  // again: new empty luaData, module loaded again, Awake again
    EXPECT_TRUE(b->luaData.Get<Lua::LuaRef>("n").IsNil());
    EXPECT_EQ(Calls(), "Awake,Update,Awake");
}

TEST_F(VariantsTest, Behaviour3ModuleResults) {
    // The three module results differ: New returning nothing warns, New returning 5 binds nothing
    // and stays silent, and an unset name has its own warning.
    Make<GameLuaBehaviour_3>([](GameLuaBehaviour_3& b) { b.AwakeStartLuaSrcName = "Nothing"; });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "objectarr is null"));
    // Without this the warning above would break the count of 0 below.
    log.Clear();
    auto n =
        Make<GameLuaBehaviour_3>([](GameLuaBehaviour_3& b) { b.AwakeStartLuaSrcName = "Number"; });
    EXPECT_TRUE(n->GetBindLuaTable().IsNil());
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    Make<GameLuaBehaviour_3>([](GameLuaBehaviour_3&) {});
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "AwakeStartLuaSrcName is string.Empty"));
    // A quote in the name stays a name.
    Make<GameLuaBehaviour_3>(
        [](GameLuaBehaviour_3& b) { b.AwakeStartLuaSrcName = "x') calls[1] = 'hit' --"; });
    // Were the name pasted into Lua source, its quote would end the string and calls[1] would hold
    // hit.
    EXPECT_EQ(Calls(), "");
}

TEST_F(VariantsTest, BehaviourNewUsesPrefixedGlobalsAndKeyedObjects) {
    env.DoString(
        "function Drell_Perfect_Base_New_Start(c) calls[#calls + 1] = 'Start' end "
        "function Drell_Perfect_Base_Start(c) calls[#calls + 1] = 'old' end");
    auto first = engine::SceneObject::Create("first");
    auto second = engine::SceneObject::Create("second");
    auto b = Make<GameLuaBehaviour_New>([&](GameLuaBehaviour_New& b) {
        b.isLuaHaveLifeCycle = true;
        b.isUpdate = true;  // missing: silent
        // Both entries use k; the first stays, and the repeat raises no warning.
        b.data = {{"k", first}, {"k", second}};
        // Filling data from code bypasses loading, so the rebuild of the key lookup has to be
        // triggered by hand, here before activation.
        b.OnAfterDeserialize();
    });
    engine::Engine::RunFrames(2);
    EXPECT_EQ(Calls(), "Start");
    EXPECT_EQ(b->Get("k"), first);
    EXPECT_EQ(b->Get<engine::SceneObject>("k"), first);
    // The stored object is a SceneObject, not a Component, so asking for the wrong type gives an
    // empty handle rather than a bad cast.
    EXPECT_TRUE(b->Get<engine::Component>("k").IsNone());
    EXPECT_TRUE(b->Get("missing").IsNone());
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    // The comparer goes by key: c has the key a, and a has the key b, so c sorts first.
    GameLuaObjectData a{"b", {}}, c{"a", {}};
    EXPECT_TRUE(GameLuaObjectDataComparer{}(c, a));
}

}  // namespace
