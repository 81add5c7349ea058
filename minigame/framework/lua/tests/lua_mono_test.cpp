// LuaMono: creation through the gate, Init, validation, the lookups and the singleton's calls;
// TamskReferCollection.Bind.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"
#include "tamskg/lua_mono.h"
#include "tamskg/refer_bind.h"

namespace {

using CasualGame::lib_Vorlane::LuaMono;
using CasualGame::lib_Vorlane::LuaMonoExt;
using CasualGame::lib_Vorlane::LuaMonoSingleton;
using Game = CasualGame::lib_Vorlane::TamskG::TamskGame;

// The fixture is itself the Lua environment provider, so code that asks for the current
// environment gets env. Its constructor registers the types and installs a counting creation
// function but leaves the gate closed, so each test chooses when to call Game::SetInited.
class LuaMonoTest : public ::testing::Test, public Lua::ILuaEnvProvider {
protected:
    // A destructor body runs before the members go, so the provider is withdrawn while env still
    // exists. Otherwise the global pointer would outlast the fixture it points to.
    ~LuaMonoTest() override { Lua::SetLuaEnvProvider(nullptr); }
    Lua::LuaEnv* CurrentLuaEnv() override { return &env; }
    LuaMonoTest() {
        Lua::SetLuaEnvProvider(this);
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        GameLuaBehaviour::RegisterLua(*registry);
        Lua::Binder::Attach(env, registry);
        GameLuaBehaviour::RegisterType();
        LuaMono::RegisterType();
        LuaMonoSingleton::RegisterType();
        engine::ObjectHandle root = engine::SceneObject::Create("Root");
        game = root->AddComponent<Game>().Get();
        game->SetAsInstance();
        // The host's creation function: one Lua instance per LuaMono named after its class.
        game->createLuaComponentDel = [this](engine::ObjectHandle go) {
            // Every call is recorded, even one that creates nothing, which is how a repeated
            // request from Init becomes visible.
            created.push_back(go->Name());
            // One call serves all the LuaMonos of the object. The nil check keeps a table that is
            // already there, so asking again never replaces an instance.
            for (auto& m : go->GetComponents<LuaMono>())
                if (m->luaComp.IsNil())
                    m->luaComp =
                        env.DoString("return { name = '" + m->luaName + "@" + go->Name() + "' }")[0]
                            .As<Lua::LuaTable>();
        };
    }
    // An object with a behaviour and LuaMonos named as given (made inactive, then activated).
    engine::ObjectHandle Make(const std::string& name, std::vector<std::string> luaNames,
                              engine::SceneObject* parent = nullptr) {
        // Names and forceValidate are set while the object is inactive, so whatever runs on
        // activation sees finished components. With the gate open, the Lua tables exist by the
        // time this returns.
        engine::ObjectHandle o = engine::SceneObject::Create(name);
        if (parent) o->GetTransform().SetParent(&parent->GetTransform());
        o->SetActive(false);
        o->AddComponent<GameLuaBehaviour>();
        for (auto& n : luaNames) {
            auto m = o->AddComponent<LuaMono>();
            m->luaName = n;
            m->forceValidate = true;
        }
        o->SetActive(true);
        return o;
    }
    // A failed lookup yields a nil table. Turning it into "none" lets the tests compare it as
    // plain text instead of reading a field of nil.
    static std::string Name(const Lua::LuaTable& t) {
        return t.IsNil() ? "none" : t.Get<std::string>("name");
    }
    // The order of the list is kept, so an expectation such as "Unit@mid,Unit@low" checks the
    // search order as well as the members. An empty list gives an empty string.
    static std::string Names(const std::vector<Lua::LuaTable>& list) {
        std::string out;
        for (auto& t : list) out += (out.empty() ? "" : ",") + Name(t);
        return out;
    }

    // Members are destroyed in reverse order of declaration, so engine_ goes first and components
    // holding Lua tables release them while the state still exists. Keep env above engine_.
    Lua::LuaEnv env;  // outlives the scene
    engine::testing::EngineFixture engine_;
    // Not owned: the component belongs to the "Root" object.
    Game* game = nullptr;
    std::vector<std::string> created;
    engine::LogCapture log;
};

TEST_F(LuaMonoTest, CreatesThroughTheGateBeforeAndAfterItOpens) {
    auto early = Make("early", {"A"});
    EXPECT_TRUE(created.empty());                                      // waits for the gate
    EXPECT_FALSE(early->GetComponent<GameLuaBehaviour>()->Enabled());  // validation disabled it
    // Opening the gate serves the request that was waiting, so "early" is recorded here although
    // its object was activated before.
    Game::SetInited();
    EXPECT_EQ(created, (std::vector<std::string>{"early"}));
    // After the gate: during its own creation.
    Make("late", {"B"});
    EXPECT_EQ(created.back(), "late");
    // Init asks again and logs every time.
    early->GetComponent<LuaMono>()->Init();
    // The component already has its table, so this second request only adds a record and creates
    // nothing new.
    EXPECT_EQ(created.back(), "early");
    EXPECT_TRUE(log.Contains("LuaMono : Inited : early : A "));
}

TEST_F(LuaMonoTest, WithoutACreationFunctionNothingIsCreated) {
    // A null function has to be tolerated even with the gate open: the table just stays nil.
    game->createLuaComponentDel = nullptr;
    Game::SetInited();
    auto o = Make("plain", {"A"});
    EXPECT_TRUE(o->GetComponent<LuaMono>()->luaComp.IsNil());
}

TEST_F(LuaMonoTest, LookupsFindOtherComponentsByClassName) {
    // The gate is opened first so that every Make below fills its tables at once. The tree is top
    // (Hud), then mid (Unit, Unit), with low (Hud, Unit) and hidden (Unit) under mid.
    Game::SetInited();
    auto top = Make("top", {"Hud"});
    auto mid = Make("mid", {"Unit", "Unit"}, top.Get());
    auto low = Make("low", {"Hud", "Unit"}, mid.Get());
    auto hidden = Make("hidden", {"Unit"}, mid.Get());
    // Deactivated only after its table was made, so it is left out of the results for being
    // inactive and not for lacking a Lua instance.
    hidden->SetActive(false);
    auto monos = mid->GetComponents<LuaMono>();
    LuaMono& first = *monos[0];
    // The got texts are computed while the array is built, so all the lookups see the same tree,
    // before the destroy further down.
    struct Row {
        const char* what;
        std::string got;
        const char* expected;
    };
    // Both Units on mid have the text "Unit@mid", so the list rows show self-exclusion by count.
    // Searching children from first gives one Unit@mid plus Unit@low, while the object form gives
    // two plus Unit@low. The parent search starts at the caller's own object, hence Unit@low comes
    // first from low's Hud.
    const Row rows[] = {
        // The other component of the same name, not the caller.
        {"same object", Name(first.GetLuaComp("Unit")), "Unit@mid"},
        {"same object, other class", Name(first.GetLuaComp("Hud")), "none"},
        {"children skip self and inactive", Names(first.GetLuaCompsInChildren("Unit")),
         "Unit@mid,Unit@low"},
        {"first in children", Name(first.GetLuaCompInChildren("Hud")), "Hud@low"},
        {"parents", Name(first.GetLuaCompInParent("Hud")), "Hud@top"},
        {"all parents", Names(low->GetComponents<LuaMono>()[0]->GetLuaCompsInParent("Unit")),
         "Unit@low,Unit@mid,Unit@mid"},
        // Free functions: the object form skips nothing, the component form skips the caller.
        {"object form, first", Name(LuaMonoExt::GetLuaComp(mid.Get(), "Unit")), "Unit@mid"},
        {"object form, all", Names(LuaMonoExt::GetLuaComps(mid.Get(), "Unit")),
         "Unit@mid,Unit@mid"},
        {"component form skips itself",
         Names(LuaMonoExt::GetLuaCompsInChildren(static_cast<engine::Component*>(&first), "Unit")),
         "Unit@mid,Unit@low"},
        {"object form in children", Names(LuaMonoExt::GetLuaCompsInChildren(mid.Get(), "Unit")),
         "Unit@mid,Unit@mid,Unit@low"},
        {"no LuaMono", Name(LuaMonoExt::GetLuaComp(&game->Owner())), "none"},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.expected) << row.what;
    // Destroyed this frame: left out of the list results.
    engine::Destroy(engine::ComponentHandle(monos[1].Get()));
    // No frame has run since the destroy, so the lookup has to filter a component that is merely
    // marked for destruction.
    EXPECT_EQ(Names(LuaMonoExt::GetLuaComps(mid.Get(), "Unit")), "Unit@mid");
}

TEST_F(LuaMonoTest, ValidationCopiesSettingsAndNeedsABehaviour) {
    engine::ObjectHandle o = engine::SceneObject::Create("v");
    // The object stays inactive, so the explicit OnValidate calls are what the checks observe.
    o->SetActive(false);
    auto b = o->AddComponent<GameLuaBehaviour>();
    auto m = o->AddComponent<LuaMono>();
    m->luaName = "Old";
    m->isUpdate = true;
    m->OnValidate();
    EXPECT_EQ(m->luaName, "Old");  // empty luaName2 leaves it alone
    // A non-empty luaName2 replaces luaName on the next validation, so "Old" becomes "New".
    m->luaName2 = "New";
    m->OnValidate();
    EXPECT_EQ(m->luaName, "New");
    EXPECT_TRUE(b->isUpdate);
    EXPECT_EQ(m->luaBehaviour.Get(), b.Get());

    engine::ObjectHandle bare = engine::SceneObject::Create("bare");
    bare->SetActive(false);
    auto lone = bare->AddComponent<LuaMono>();
    // Without a behaviour on the same object there is nothing to copy the settings to, and
    // validation throws.
    EXPECT_THROW(lone->OnValidate(), engine::MissingObjectError);
}

TEST_F(LuaMonoTest, SingletonCallsItsDefaultFunctionAndRunsCallbacksAtOnce) {
    engine::ObjectHandle o = engine::SceneObject::Create("s");
    o->SetActive(false);
    // Each Lua function appends its name to the global called, so both the order and the number of
    // calls can be read back.
    env.DoString(
        "called = {} Single = { Go = function(c) called[#called + 1] = 'Go' end, "
        "Other = function(c) called[#called + 1] = 'Other' end }");
    auto b = o->AddComponent<GameLuaBehaviour>();
    auto s = o->AddComponent<LuaMonoSingleton>();
    s->luaName = "Single";
    s->CallLuaFunctionStr = "Go";
    s->OnValidate();
    EXPECT_TRUE(s->isStaticType);
    int runs = 0;
    s->RegisterOnAsyncInited([&] { ++runs; });
    // The count is already 1 with no frame run in between, so the callback ran inside the
    // registration itself.
    EXPECT_EQ(runs, 1);  // needs no async init
    // An empty name calls the default function through the behaviour.
    b->isStaticType = true;
    // The behaviour has to know its Lua source before activation, because the object is activated
    // on the next line.
    b->AwakeStartLuaSrcName = "Single";
    o->SetActive(true);
    // The empty name falls back to CallLuaFunctionStr, "Go", while the second call names its
    // function. Together they give "Go,Other".
    s->CallLuaFunction("");
    s->CallLuaFunction("Other");
    EXPECT_EQ(env.DoString("return table.concat(called, ',')")[0].As<std::string>(), "Go,Other");
    // With the behaviour gone nothing is called.
    engine::Destroy(engine::ComponentHandle(b.Get()));
    // Destruction is deferred, so a frame has to pass before the behaviour is really gone.
    engine::Engine::RunFrame();
    s->CallLuaFunction("");
    EXPECT_EQ(env.DoString("return #called")[0].As<int>(), 2);
}

}  // namespace

namespace {

TEST(TamskReferCollectionBind, CopiesEveryEntryIntoTheLuaTable) {
    engine::testing::EngineFixture engine;
    Lua::LuaEnv env;
    auto registry = std::make_shared<Lua::BindingRegistry>();
    Lua::RegisterEngineTypes(*registry);
    Lua::Binder::Attach(env, registry);
    CasualGame::TamskGShared::RegisterReferTypes();
    auto holder = engine::SceneObject::Create("holder");
    auto target = engine::SceneObject::Create("target");
    auto refs = holder->AddComponent<CasualGame::lib_Vorlane::TamskG::TamskReferCollection>();
    // The "door" key appears twice and "empty" holds null, to cover duplicates and null in one
    // pass.
    refs->data = {{"door", target.Get()}, {"empty", nullptr}, {"door", holder.Get()}};
    // The records were assigned in code and not loaded, so the step that follows loading is called
    // by hand.
    refs->OnAfterDeserialize();
    // The table is both returned and kept as the global t, so later scripts see exactly what Bind
    // wrote into it.
    auto t = env.DoString("t = { door = 1, keep = 2, empty = 3 } return t")[0].As<Lua::LuaTable>();
    CasualGame::lib_Vorlane::Bind(*refs, t);
    // The first record of a key wins; a null entry sets nil; other fields stay.
    EXPECT_EQ(env.DoString("return t.door.name")[0].As<std::string>(), "target");
    EXPECT_TRUE(env.DoString("return t.empty == nil and t.keep == 2")[0].As<bool>());
    // An empty collection leaves the table alone.
    auto none = target->AddComponent<CasualGame::lib_Vorlane::TamskG::TamskReferCollection>();
    CasualGame::lib_Vorlane::Bind(*none, t);
    EXPECT_TRUE(env.DoString("return t.keep == 2 and t.door.name == 'target'")[0].As<bool>());
}

}  // namespace
