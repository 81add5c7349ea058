// GameLuaBehaviour: both modes through the frame loop, gates, warnings, caches, binding and
// injections.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/game_lua_behaviour.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"

namespace {

// Drives GameLuaBehaviour components on scene objects against a live Lua environment and checks
// what reached Lua, the log and the component's dictionaries. The fixture is itself the
// environment provider, so a component gets env through CurrentLuaEnv. A test usually defines its
// Lua functions or tables first, builds the component through Make, then runs frames, toggles the
// object or calls the component directly. Scripts report through the Lua function log, which
// appends to the list calls, and Calls() reads that list back.
class GameLuaBehaviourTest : public ::testing::Test, public Lua::ILuaEnvProvider {
protected:
    GameLuaBehaviourTest() {
        GameLuaBehaviour::RegisterType();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        GameLuaBehaviour::RegisterLua(*registry);
        env = std::make_unique<Lua::LuaEnv>();
        Lua::Binder::Attach(*env, registry);
        Lua::SetLuaEnvProvider(this);
        env->DoString("calls = {} function log(s) calls[#calls + 1] = s end");
    }
    // The provider is global state that the fixture only borrows. This body runs before the
    // members are destroyed, so nothing torn down afterwards can reach a half-destroyed fixture
    // through it.
    ~GameLuaBehaviourTest() override { Lua::SetLuaEnvProvider(nullptr); }
    Lua::LuaEnv* CurrentLuaEnv() override { return env.get(); }

    // A component on a new object; setup runs before creation (object inactive meanwhile).
    engine::Handle<GameLuaBehaviour> Make(const std::function<void(GameLuaBehaviour&)>& setup,
                                          bool active = true) {
        // Each call replaces object, so in a test that calls Make twice it names only the latest
        // one; earlier components stay reachable through the handles Make returned.
        object = engine::SceneObject::Create("obj");
        // Adding the component to an active object would start creation before setup has filled
        // the fields, and creation reads the injection lists. With active false the object stays
        // inactive and the test decides when to activate it.
        object->SetActive(false);
        auto b = object->AddComponent<GameLuaBehaviour>();
        setup(*b);
        if (active) object->SetActive(true);
        return b;
    }
    // Joins the whole history without clearing it, so a later check in the same test must repeat
    // the earlier entries; with no entries the result is the empty string.
    std::string Calls() {
        return env->DoString("return table.concat(calls, ',')")[0].As<std::string>();
    }

    // Declared first and so destroyed last: the Lua environment, the object handle and the log
    // capture are gone before the engine shuts down.
    engine::testing::EngineFixture engine_;
    std::unique_ptr<Lua::LuaEnv> env;
    engine::ObjectHandle object;
    engine::LogCapture log;
};

TEST_F(GameLuaBehaviourTest, StaticModeCallsGlobalsWithTheComponentAndWarnsForMissingLifeCycle) {
    env->DoString(
        "function Drell_Perfect_Base_OnEnable(c) log('enable:' .. c.gameObject.name) end "
        "function Drell_Perfect_Base_LateUpdate(c) log('late') end "
        "function Drell_Perfect_Base_OnDisable(c) log('disable') end");
    Make([](GameLuaBehaviour& b) {
        b.isLuaHaveLifeCycle = true;
        b.isUpdate = true;
        b.isLateUpdate = true;
    });
    // Two frames give two late entries, and clearing the active flag adds disable. Start and
    // Update are both undefined here, yet exactly one warning is expected: a missing life cycle
    // function is reported, a missing per-frame function is silent.
    engine::Engine::RunFrames(2);
    object->SetActive(false);
    EXPECT_EQ(Calls(), "enable:obj,late,late,disable");
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "luaTable未实现Start函数"));
}

TEST_F(GameLuaBehaviourTest, MissingPerFrameFunctionIsLookedUpEachFrameUntilFound) {
    // __index runs only when a key is absent from _G, so lookups counts failed searches for the
    // Update function. Reading lookups itself does not recurse, because that key is already
    // present.
    env->DoString(
        "lookups = 0 setmetatable(_G, { __index = function(t, k) "
        "if k == 'Drell_Perfect_Base_Update' then lookups = lookups + 1 end end })");
    Make([](GameLuaBehaviour& b) { b.isUpdate = true; });
    engine::Engine::RunFrames(3);
    EXPECT_EQ(env->Get<int>("lookups"), 3);
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);
    // rawset puts the function straight into _G. From then on the key is present and __index is
    // not consulted, so the counter stays at 3 while three more frames log u three times.
    env->DoString("rawset(_G, 'Drell_Perfect_Base_Update', function() log('u') end)");
    engine::Engine::RunFrames(3);
    EXPECT_EQ(env->Get<int>("lookups"), 3);
    EXPECT_EQ(Calls(), "u,u,u");
}

TEST_F(GameLuaBehaviourTest, TableModeForwardsNothingUntilBound) {
    // A matching global exists, so an empty call list shows that table mode does not fall back to
    // it. All four switches are on, and the empty log shows that the lack of a table causes no
    // warning either.
    env->DoString("function Drell_Perfect_Base_Update() log('global') end");
    Make([](GameLuaBehaviour& b) {
        b.isStaticType = false;
        b.isLuaHaveLifeCycle = b.isUpdate = b.isFixedUpdate = b.isLateUpdate = true;
    });
    engine::Engine::RunFrames(2);
    object->SetActive(false);
    EXPECT_EQ(Calls(), "");
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(GameLuaBehaviourTest, BindDeliversOneEnableWhenTheObjectsOwnFlagIsSet) {
    // Own flag set, parent inactive: the enable arrives at the bind.
    auto parent = engine::SceneObject::Create("parent");
    auto b = Make([](GameLuaBehaviour& b) {
        b.isStaticType = false;
        b.isLuaHaveLifeCycle = true;
    });
    object->SetParent(parent);
    // Deactivating the parent leaves the object's own flag set, so the object is inactive in the
    // scene but still counts as enabled for the bind. Nothing was forwarded while Make activated
    // it, since no table was bound then.
    parent->SetActive(false);
    env->DoString("T = {} function T:OnEnable(c) log('enable ' .. tostring(self == T)) end");
    b->BindLuaTable(env->Get<Lua::LuaRef>("T"));
    b->BindLuaTable(env->Get<Lua::LuaRef>("T"));
    EXPECT_EQ(Calls(), "enable true");
    EXPECT_EQ(b->GetBindLuaTable(), env->Get<Lua::LuaTable>("T"));
    b->BindLuaTable(env->Get<Lua::LuaRef>("missing"));
    EXPECT_TRUE(b->GetBindLuaTable().IsNil());
}

TEST_F(GameLuaBehaviourTest, BindWhileInactiveWaitsForTheEnginesEnable) {
    auto b = Make(
        [](GameLuaBehaviour& b) {
            b.isStaticType = false;
            b.isLuaHaveLifeCycle = true;
        },
        false);
    env->DoString("T = {} function T:OnEnable(c) log('enable') end");
    // Here the object's own flag is off, so neither bind sends anything. The one enable comes from
    // SetActive, although the table was bound twice.
    b->BindLuaTable(env->Get<Lua::LuaRef>("T"));
    b->BindLuaTable(env->Get<Lua::LuaRef>("T"));
    EXPECT_EQ(Calls(), "");
    object->SetActive(true);
    EXPECT_EQ(Calls(), "enable");
}

TEST_F(GameLuaBehaviourTest, RebindKeepsTheCachedFunctionWithTheNewTableFirst) {
    auto b = Make([](GameLuaBehaviour& b) {
        b.isStaticType = false;
        b.isUpdate = true;
    });
    env->DoString(
        "A = { n = 'A' } function A:Update(c) log('A.Update on ' .. self.n) end "
        "B = { n = 'B' } function B:Update(c) log('B.Update on ' .. self.n) end");
    b->BindLuaTable(env->Get<Lua::LuaRef>("A"));
    engine::Engine::RunFrame();
    // The function found in A during the first frame stays cached across the bind; only the self
    // argument changes. The second frame therefore runs A's Update with B's n, giving A.Update on
    // B, and B's own Update is never called.
    b->BindLuaTable(env->Get<Lua::LuaRef>("B"));
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "A.Update on A,A.Update on B");
}

TEST_F(GameLuaBehaviourTest, CallLuaFunctionInBothModes) {
    env->DoString(
        "Src = {} function Src.Hello(c) log('static ' .. c.gameObject.name) end "
        "T = {} function T:Hello(c) log('table ' .. tostring(self == T)) end");
    // In static mode the function is searched in the global table named by AwakeStartLuaSrcName
    // and gets the component as its argument. In table mode the bound table comes first, as self,
    // which is why T:Hello can compare self with T.
    auto s = Make([](GameLuaBehaviour& b) { b.AwakeStartLuaSrcName = "Src"; });
    s->CallLuaFunction("Hello");
    s->CallLuaFunction("Nope");
    auto t = Make([](GameLuaBehaviour& b) { b.isStaticType = false; });
    t->CallLuaFunction("Hello");  // unbound: nothing
    t->BindLuaTable(env->Get<Lua::LuaRef>("T"));
    t->CallLuaFunction("Hello");
    EXPECT_EQ(Calls(), "static obj,table true");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "luaTable未实现函数:Nope"));
}

TEST_F(GameLuaBehaviourTest, InjectionsBecomeDictionariesUntilTheFirstRepeatedName) {
    auto ok = Make([](GameLuaBehaviour& b) {
        b.longObj = {{"score", 7}};
        b.stringObj = {{"title", "x"}};
        b.SceneObjectObj = {{"self", engine::ObjectHandle()}};
    });
    ok->SceneObjectObj.clear();
    lua_State* L = env->State();
    Lua::Push(L, ok.Get());
    lua_setglobal(L, "ok");
    EXPECT_EQ(env->DoString("return ok.longObjDic.score.value")[0].As<int>(), 7);
    EXPECT_EQ(env->DoString("return ok.stringObjDic.title.name")[0].As<std::string>(), "title");

    auto bad = Make([](GameLuaBehaviour& b) {
        // Longs are turned into a dictionary before strings. The first a is added and the second
        // stops the whole pass, so the valid string entry never reaches its dictionary.
        b.longObj = {{"a", 1}, {"a", 2}};
        b.stringObj = {{"s", "v"}};
    });
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Key: a"));
    EXPECT_EQ(bad->longObjDic.size(), 1u);  // what was added before the failure stays
    EXPECT_TRUE(bad->stringObjDic.empty());
    EXPECT_TRUE(bad->isInit);
    // luaTable is still taken: static-type calls work.
    env->DoString("Src = { F = function(c) log('f') end }");
    // Set after creation and still honoured, so the name is read when the call is made.
    bad->AwakeStartLuaSrcName = "Src";
    bad->CallLuaFunction("F");
    EXPECT_EQ(Calls(), "f");
}

TEST_F(GameLuaBehaviourTest, AssetUiAndCurveInjectionsFollowTheCreationOrder) {
    auto texture = std::make_shared<assets::Texture>("bg", assets::Image{});
    auto pixels = std::make_shared<render::Texture2D>(2, 2, "pixels");
    auto sprite = std::make_shared<render::Sprite>("star");
    auto button = engine::SceneObject::Create("ok")->AddComponent<ui::Button>();
    auto animator = engine::SceneObject::Create("hero")->AddComponent<animation::Animator>();
    auto field = engine::SceneObject::Create("name")->AddComponent<ui::InputField>();
    auto beep = audio::AudioClip::Create("beep", 10, 1, 8000);
    auto icon = engine::SceneObject::Create("icon")->AddComponent<ui::Image>();
    auto node = engine::SceneObject::Create("node");
    auto ok = Make([&](GameLuaBehaviour& b) {
        b.TextureObj = {{"bg", texture}};
        b.Texture2DObjAry = {{"frames", {pixels, pixels}}};
        b.spriteObj = {{"star", sprite}};
        b.ButtonObj = {{"ok", button}};
        b.animatorObjAry = {{"crowd", {animator, animator}}};
        b.InputFieldObj = {{"name", field}};
        b.imageObj = {{"icon", icon}};
        b.TransformObj = {{"node", node}};
        b.AudioClipObj = {{"beep", beep}};
        b.AnimationCurveObj = {{"fade", engine::AnimationCurve::Linear(0, 0, 1, 2)}};
    });
    lua_State* L = env->State();
    Lua::Push(L, ok.Get());
    lua_setglobal(L, "ok");
    // These dictionary names are what scripts depend on, and they are not uniform: Texture2DObjAry
    // becomes Texture2DObjDicAry, while animatorObjAry becomes animatorObjAryDicAry.
    auto seen = env->DoString(
        "return ok.TextureObjDic.bg.name, #ok.Texture2DObjDicAry.frames, "
        "ok.imageObjDic.icon.gameObject.name, ok.TransformObjDic.node.name, "
        "ok.AudioClipObjDic.beep.name, ok.AnimationCurveObjDic.fade:Evaluate(0.5), "
        "ok.spriteObjDic.star.name, ok.ButtonObjDic.ok.gameObject.name, "
        "#ok.animatorObjAryDicAry.crowd, ok.InputFieldObjDic.name.gameObject.name");
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(seen[0].As<std::string>(), "bg");
    EXPECT_EQ(seen[1].As<int>(), 2);
    EXPECT_EQ(seen[2].As<std::string>(), "icon");
    EXPECT_EQ(seen[3].As<std::string>(), "node");
    EXPECT_EQ(seen[4].As<std::string>(), "beep");
    // Halfway along the line from (0, 0) to (1, 2) the value is 2 * 0.5 = 1.
    EXPECT_DOUBLE_EQ(seen[5].As<double>(), 1.0);
    EXPECT_EQ(seen[6].As<std::string>(), "star");
    EXPECT_EQ(seen[7].As<std::string>(), "ok");
    EXPECT_EQ(seen[8].As<int>(), 2);
    EXPECT_EQ(seen[9].As<std::string>(), "name");

    // Texture (9th in creation order) repeats a name: sprite and Texture2D (7th, 8th) are whole,
    // Texture keeps its first entry, and the later kinds (image 11th ... AnimationCurve 23rd)
    // get nothing.
    auto bad = Make([&](GameLuaBehaviour& b) {
        // The order of these assignments has no effect: ButtonObj is set before TextureObj, yet
        // its dictionary stays empty because buttons are processed after textures.
        b.spriteObj = {{"s", sprite}};
        b.Texture2DObj = {{"t", pixels}};
        b.ButtonObj = {{"ok", button}};
        b.animatorObjAry = {{"crowd", {animator, animator}}};
        b.InputFieldObj = {{"name", field}};
        b.TextureObj = {{"x", texture}, {"x", texture}};
        b.imageObj = {{"icon", icon}};
        b.SceneObjectObj = {{"node", node}};
        b.AnimationCurveObj = {{"fade", engine::AnimationCurve()}};
    });
    EXPECT_EQ(bad->spriteObjDic.size(), 1u);
    EXPECT_EQ(bad->Texture2DObjDic.size(), 1u);
    EXPECT_TRUE(bad->ButtonObjDic.empty());
    EXPECT_EQ(bad->TextureObjDic.size(), 1u);
    EXPECT_TRUE(bad->imageObjDic.empty());
    EXPECT_TRUE(bad->SceneObjectObjDic.empty());
    EXPECT_TRUE(bad->AnimationCurveObjDic.empty());
}

TEST_F(GameLuaBehaviourTest, ARepeatedAnimatorNameLeavesTheLaterKindsWithoutDictionaries) {
    auto animator = engine::SceneObject::Create("hero")->AddComponent<animation::Animator>();
    auto dropdown = engine::SceneObject::Create("menu")->AddComponent<ui::Dropdown>();
    auto b = Make([&](GameLuaBehaviour& b) {
        b.doubleObj = {{"speed", 1.5}};
        b.animatorObj = {{"hero", animator}, {"hero", animator}};  // 5th kind
        b.DropdownObj = {{"menu", dropdown}};                      // 6th kind
    });
    EXPECT_EQ(b->doubleObjDic.size(), 1u);
    EXPECT_EQ(b->animatorObjDic.size(), 1u);
    EXPECT_TRUE(b->DropdownObjDic.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Key: hero"));
}

TEST_F(GameLuaBehaviourTest, InjectionsSetByADescriptionBecomeDictionaries) {
    using engine::FieldValue;
    using engine::RecordValue;
    engine::ObjectDescription d;
    d.name = "panel";
    d.children.resize(1);
    d.children[0].name = "icon";
    // The id that LocalRef{2} below names; Instantiate resolves it to the new icon object.
    d.children[0].id = 2;
    auto record = [](const char* type, const char* name, FieldValue value) {
        return FieldValue(RecordValue{type, {{"name", FieldValue(name)}, {"value", value}}});
    };
    d.components.push_back(engine::ComponentDescription(
        "GameLuaBehaviour", true, 0,
        {{"longObj", FieldValue(engine::FieldList{record("Injectionlong", "score", 7)})},
         {"stringObjAry", FieldValue(engine::FieldList{record(
                              "InjectionstringArray", "lines",
                              FieldValue(engine::FieldList{FieldValue("a"), FieldValue("b")}))})},
         {"TransformObj", FieldValue(engine::FieldList{record("InjectionTransform", "icon",
                                                              FieldValue(engine::LocalRef{2}))})},
         {"TweenAnimationObj", FieldValue(engine::FieldList{FieldValue(RecordValue{
                                   "InjectionTweenAnimation", {{"name", FieldValue("pop")}}})})}}));
    // The fields are filled before creation runs, otherwise the dictionaries checked below would
    // be empty.
    auto made = engine::Instantiate(d);
    auto b = made->GetComponent<GameLuaBehaviour>();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->longObjDic.at("score").value, 7);
    EXPECT_EQ(b->stringObjDicAry.at("lines").value, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b->TransformObjDic.at("icon").Get(), made->FindChild("icon").Get());
    ASSERT_EQ(b->TweenAnimationObj.size(), 1u);
    EXPECT_EQ(b->TweenAnimationObj[0].name, "pop");
    Lua::Push(env->State(), b.Get());
    lua_setglobal(env->State(), "loaded");
    EXPECT_EQ(env->DoString("return loaded.TransformObjDic.icon.name")[0].As<std::string>(),
              "icon");
}

TEST_F(GameLuaBehaviourTest, AfterDisposeForwardersWarnOnceAndDoNothing) {
    env->DoString("function Drell_Perfect_Base_Update() log('u') end");
    Make([](GameLuaBehaviour& b) { b.isUpdate = true; });
    engine::Engine::RunFrame();
    // The fixture still returns the same environment object, now disposed, not null. The three
    // frames that follow may add one warning between them, and none may raise an exception.
    env->Dispose();
    engine::Engine::RunFrames(3);
    size_t warnings = 0;
    for (const auto& e : log.Entries())
        if (e.message.find("disposed") != std::string::npos) ++warnings;
    EXPECT_EQ(warnings, 1u);
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
}

TEST_F(GameLuaBehaviourTest, CreationWithoutEnvironmentLogsAnErrorAndForwardsNothing) {
    // Must come before Make, so that creation finds no provider. isInit is still set, so creation
    // counts as done despite the error.
    Lua::SetLuaEnvProvider(nullptr);
    auto b = Make([](GameLuaBehaviour& b) {
        b.isUpdate = true;
        b.isLuaHaveLifeCycle = true;
    });
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "holds no Lua environment"));
    EXPECT_EQ(log.Count(engine::LogLevel::Exception), 0u);
    EXPECT_TRUE(b->isInit);
}

TEST_F(GameLuaBehaviourTest, LuaErrorsEndOnlyThatCall) {
    env->DoString("function Drell_Perfect_Base_Update() error('script broke') end");
    Make([](GameLuaBehaviour& b) { b.isUpdate = true; });
    // The error surfaces as a logged exception, and the frame loop carries on through the second
    // frame.
    engine::Engine::RunFrames(2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Exception, "script broke"));
}

}  // namespace
