// The Lua-host fixture game: scene objects become Lua components through LuaMono once the gate
// opens, their LuaData values arrive, and trigger-stay, UI pointer and application events reach
// Lua through the bound forwarders, all in a running engine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/transform.h"
#include "input/testing/input_driver.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_env_provider.h"
#include "physics3d/collider.h"
#include "physics3d/physics.h"
#include "physics3d/rigidbody.h"
#include "tamskg/lua_data.h"
#include "tamskg/lua_mono_event.h"
#include "tamskg/lua_mono_exports.h"
#include "ui/event_system.h"
#include "ui/graphic.h"
#include "ui/rect_layout.h"

namespace {

using namespace CasualGame::lib_Vorlane;
using Game = TamskG::TamskGame;

// Copies the whole file through its stream buffer. A file that cannot be opened yields an empty
// string and no error here, so a wrong path shows only once a test asks Lua for something the
// script should have defined.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LUA_HOST_FIXTURES) + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The fixture doubles as the environment provider, so code that asks for the current Lua
// environment gets this test's own. The constructor binds the native types, makes the root and
// runs the fixture script, but leaves the gate shut; the test opens it with Game::SetInited.
class LuaHostFramework : public ::testing::Test, public Lua::ILuaEnvProvider {
protected:
    LuaHostFramework()
        : engine_(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        // Set before the first scene object is made here, so components created below can already
        // find the environment.
        Lua::SetLuaEnvProvider(this);
        Lua::AddBridgeExports(exports);
        AddLuaMonoExports(exports);
        exports.RegisterInto(*registry);
        // The registry is filled before it is attached, and attached before the script runs, since
        // the script may use bound types as it loads.
        Lua::Binder::Attach(env, registry);
        engine::ObjectHandle root = engine::SceneObject::Create("Root");
        root->AddComponent<Game>()->SetAsInstance();
        env.DoString(ReadFixture("lua_host_framework.lua"), "lua_host_framework");
    }
    // Runs before the members are destroyed, so the global provider never points at a fixture
    // whose environment is already gone.
    ~LuaHostFramework() override { Lua::SetLuaEnvProvider(nullptr); }
    Lua::LuaEnv* CurrentLuaEnv() override { return &env; }
    // Returns the first result of the chunk, so the code passed in must contain a return
    // statement.
    Lua::LuaRef Eval(const std::string& code) { return env.DoString(code)[0]; }

    // An inactive object carrying a Lua component of the class, with its values.
    engine::ObjectHandle LuaObject(const char* name, const char* luaClass,
                                   std::vector<LuaData::SerializedValue> values) {
        engine::ObjectHandle o = engine::SceneObject::Create(name);
        // Switched off before the components go on, so the values and the class name are in place
        // by the time the test activates the object.
        o->SetActive(false);
        o->AddComponent<GameLuaBehaviour>();
        o->AddComponent<LuaData>()->SerializedValues = std::move(values);
        auto mono = o->AddComponent<LuaMono>();
        mono->luaName = luaClass;
        mono->forceValidate = true;
        return o;
    }
    template <class F>
    F* Forwarder(engine::ObjectHandle& o) {
        F* f = o->AddComponent<F>().Get();
        f->OnValidate();  // what the editor does when the forwarder is added
        return f;
    }

    // Declared ahead of engine_ and therefore destroyed after it: Lua references held by
    // components can still be released into a live environment.
    Lua::LuaEnv env;
    engine::testing::EngineFixture engine_;
    Lua::ExportList exports;
    std::shared_ptr<Lua::BindingRegistry> registry = std::make_shared<Lua::BindingRegistry>();
};

TEST_F(LuaHostFramework, ObjectsBecomeLuaComponentsAndEventsReachLua) {
    // A trigger zone with designer values and a body resting inside it.
    engine::ObjectHandle target = engine::SceneObject::Create("target");
    // Every value is written as text and the Lua class decides its type: "2.5" is read back as the
    // number 2.5, and the second figure of the RGBA text as tint.g = 0.5.
    engine::ObjectHandle zone = LuaObject("zone", "Zone",
                                          {{"speed", "2.5"},
                                           {"tint", "RGBA(1.000, 0.500, 0.000, 1.000)"},
                                           {"label", "gate"},
                                           {"spot", "(1.00, 2.00, 3.00)"},
                                           {"undeclared", "1"}});
    // Object references travel in their own list, as a name and a pointer, because they have no
    // text form.
    zone->GetComponent<LuaData>()->SerializedObjValues = {{"target", target.Get()}};
    auto box = zone->AddComponent<engine::BoxCollider>();
    box->size = {4, 4, 4};
    box->isTrigger = true;
    Forwarder<LuaMonoEvent_OnTriggerStay>(zone);
    Forwarder<LuaMonoEvent_Application>(zone);
    engine::ObjectHandle ball = engine::SceneObject::Create("ball");
    // Without gravity the ball stays put, so the overlap does not depend on how many steps are
    // run.
    ball->AddComponent<engine::Rigidbody>()->useGravity = false;
    ball->AddComponent<engine::SphereCollider>()->radius = 0.5f;

    // A UI button.
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    engine::ObjectHandle canvas = engine::SceneObject::Create("canvas");
    canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::GraphicRaycaster>();
    engine::ObjectHandle button = LuaObject("button", "Button", {{"clicks", "0"}});
    button->SetParent(canvas);
    button->GetTransform().SetPosition({100, 100, 0});
    button->AddComponent<ui::RectLayout>()->sizeDelta = {80, 40};
    button->AddComponent<ui::Image>();
    // The flag is set before the gate opens because binding looks up only the pointer functions
    // that are flagged.
    Forwarder<LuaMonoEvent_PointerClick>(button)->hasOnPointerClick = true;

    zone->SetActive(true);
    button->SetActive(true);
    EXPECT_EQ(Eval("return #seen.created").As<int>(), 0);  // waiting for the gate
    // Opening the gate creates the components within this call; no frame is run before the check.
    // They appear in the order in which the objects were activated.
    Game::SetInited();
    EXPECT_EQ(Eval("return table.concat(seen.created, ',')").As<std::string>(), "zone,button");
    // The values arrived, typed by the declaration.
    auto zoneInst = zone->GetComponent<LuaMono>()->luaComp;
    // An assertion that stops the test, since the reads below all go through this instance.
    ASSERT_FALSE(zoneInst.IsNil());
    EXPECT_FLOAT_EQ(zoneInst.Get<float>("speed"), 2.5f);
    EXPECT_EQ(zoneInst.Get<std::string>("label"), "gate");
    // A dotted key walks into the nested value, here field g of tint.
    EXPECT_FLOAT_EQ(zoneInst.Get<float>("tint.g"), 0.5f);
    EXPECT_FLOAT_EQ(zoneInst.Get<float>("spot.z"), 3.0f);
    EXPECT_EQ(zoneInst.Get<std::string>("target.name"), "target");
    EXPECT_TRUE(zoneInst.Get<Lua::LuaRef>("undeclared").IsNil());

    // Physics steps: the body stays in the trigger.
    engine::Engine::RunFrames(10);
    // Only a lower bound is checked, so the test does not fix how many physics steps ten frames
    // make.
    EXPECT_GT(zoneInst.Get<int>("stays"), 0);
    EXPECT_EQ(zoneInst.Get<std::string>("lastOther"), "ball");

    // A tap on the button.
    input::testing::InputDriver driver;
    driver.Tap(0, {100, 100});
    engine::Engine::RunFrames(2);
    EXPECT_EQ(button->GetComponent<LuaMono>()->luaComp.Get<int>("clicks"), 1);

    // Application events.
    engine::Engine::SetPaused(true);
    engine::Engine::SetFocus(false);
    // Only the zone carries the application forwarder, so pause and focus are recorded once each,
    // after the button's earlier click. Both arrive without a frame being run.
    EXPECT_EQ(Eval("return table.concat(seen.events, ' ')").As<std::string>(),
              "click:button:100 pause:true focus:false");
}

}  // namespace
