// Event forwarders: each one unbound and bound, holder reuse, touch phases of the mouse forwarder,
// the pointer-click gesture path by mini-game type, culling masks and the image-step copy.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "hotupdate/host_reflection.h"
#include "input/testing/input_driver.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "luabridge/ref_hot_util.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics2d/physics2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "render/camera.h"
#include "render/render_image.h"
#include "tamskg/lua_mono_event.h"
#include "tamskg/lua_mono_exports.h"

namespace {

using namespace CasualGame::lib_Vorlane;
using Game = TamskG::TamskGame;

// Every function appends "<name>" or "<name>:<value>" to calls (and "!self" when the first
// argument is not the instance).
constexpr const char* kInstance = R"(
    calls = {}
    holders = {}
    local function show(v)
        if v == nil then return '' end
        if type(v) ~= 'userdata' then return ':' .. tostring(v) end
        local ok, o = pcall(function() return v.obj end)
        if ok and o ~= nil then holders[#holders + 1] = v return ':obj=' .. tostring(o) end
        return ':ud'
    end
    inst = {}
    for _, name in ipairs({ 'OnAnimatorMove', 'OnAnimatorIK', 'OnApplicationFocus',
        'OnApplicationQuit', 'OnApplicationPause', 'OnJointBreak', 'OnJointBreak2D',
        'OnMouseDown', 'OnMouseDrag', 'OnMouseEnter', 'OnMouseExit', 'OnMouseOver', 'OnMouseUp',
        'OnMouseUpAsButton', 'OnCollisionStay', 'OnCollisionStay2D', 'OnTriggerStay',
        'OnTriggerStay2D', 'OnParticleCollision', 'OnParticleTrigger', 'OnPointerDown',
        'OnPointerUp', 'OnPointerClick', 'OnBeginDrag', 'OnEndDrag', 'OnDrag', 'OnPointerEnter',
        'OnPointerExit', 'OnPostRender', 'OnPreRender', 'OnBecameInvisible', 'OnBecameVisible' }) do
        inst[name] = function(self, v)
            calls[#calls + 1] = name .. (rawequal(self, inst) and '' or '!self') .. show(v)
        end
    end
    return inst
)";

// Keeps a LuaMono on an inactive holder and a hand-made Lua instance beside it. No gate is
// involved: a test stores the instance in luaComp, calls Bind on a forwarder and fires its events
// directly or through the engine. Each Lua function adds a word to the global calls list, which
// Calls() reads back, so a whole sequence of events is checked as one string.
class LuaMonoEventTest : public ::testing::Test {
protected:
    LuaMonoEventTest() {
        Lua::AddBridgeExports(exports);
        AddLuaMonoExports(exports);
        exports.RegisterInto(*registry);
        Lua::Binder::Attach(env, registry);
        // The chunk returns inst but also leaves inst, calls and holders as globals, so later
        // chunks can remove or replace single functions of the same instance.
        instance = env.DoString(kInstance)[0].As<Lua::LuaTable>();
        holder = engine::SceneObject::Create("holder");
        holder->SetActive(false);
        holder->AddComponent<GameLuaBehaviour>();
        mono = holder->AddComponent<LuaMono>().Get();
        mono->forceValidate = true;
    }
    // Both are shared across the process. Without the reset, the host types installed by one test
    // would still be there for the next.
    ~LuaMonoEventTest() override {
        RefHot::RefHotUtil::Reset();
        hotupdate::HostReflection::Reset();
    }
    // Reads and empties the list in one step, so each check sees only the calls made since the
    // previous one.
    std::string Calls() {
        return env.DoString("local s = table.concat(calls, ' ') calls = {} return s")[0]
            .As<std::string>();
    }
    // A host whose mini-game manager reports *gameType.
    void InstallHost(std::shared_ptr<int> gameType) {
        using hotupdate::ReflectValue;
        auto& a = hotupdate::HostReflection::Instance().AddAssembly("Game");
        // The integer is a placeholder: the getters ignore the object they are given, so it only
        // has to be a non-null instance.
        auto instanceValue = ReflectValue(std::make_shared<int>(1));
        a.AddType("Logic.LMiniGameMgrBase")
            .AddProperty(
                {"I", true, true, [instanceValue](const ReflectValue&) { return instanceValue; }});
        // The getter reads through the shared pointer at every call, so a test can change the game
        // type after the host is installed.
        a.AddType("Logic.LMiniGameMgr", "Logic.LMiniGameMgrBase")
            .AddProperty({"CurGameType", false, true,
                          [gameType](const ReflectValue&) { return ReflectValue(*gameType); }});
    }

    Lua::LuaEnv env;
    engine::testing::EngineFixture engine_;
    Lua::ExportList exports;
    std::shared_ptr<Lua::BindingRegistry> registry = std::make_shared<Lua::BindingRegistry>();
    // Declared after env and so released before it, as a Lua reference must be.
    Lua::LuaTable instance;
    engine::ObjectHandle holder;
    LuaMono* mono = nullptr;
    engine::LogCapture log;
};

// Runs one table over the forwarders: each row adds a component, fires its events and names the
// calls expected in Lua. Three rounds follow for each row: not bound, bound while luaComp is
// empty, and bound to the instance. Only the last may reach Lua.
TEST_F(LuaMonoEventTest, EachForwarderCallsItsFunctionsOnlyOnceBound) {
    // Supplies the colliders and the object passed as event arguments. The row lambdas capture by
    // reference, so these locals must live as long as the table.
    engine::ObjectHandle other = engine::SceneObject::Create("other");
    auto* box2d = other->AddComponent<engine::BoxCollider2D>().Get();
    auto* box3d = other->AddComponent<engine::BoxCollider>().Get();
    ui::PointerEventData pointer;
    pointer.position = {3, 4};
    struct Row {
        const char* what;
        std::function<LuaMonoEvent*()> add;
        std::function<void(LuaMonoEvent&)> fire;
        const char* expected;
    };
    // The expected texts follow show() in the Lua chunk: no argument adds nothing, a plain value
    // adds ":value", a holder adds ":obj=" and its content, and other userdata adds ":ud".
    // OnAnimatorIK(2) thus gives "OnAnimatorIK:obj=2", which proves that the number came inside a
    // holder.
    const Row rows[] = {
        {"animator", [&] { return holder->AddComponent<LuaMonoEvent_Animator>().Get(); },
         [](LuaMonoEvent& e) {
             // Casting to a reference throws if the row added another type, so a mismatched row
             // fails loudly.
             auto& a = dynamic_cast<LuaMonoEvent_Animator&>(e);
             a.OnAnimatorMove();
             a.OnAnimatorIK(2);
         },
         "OnAnimatorMove OnAnimatorIK:obj=2"},
        {"application", [&] { return holder->AddComponent<LuaMonoEvent_Application>().Get(); },
         [](LuaMonoEvent& e) {
             auto& c = dynamic_cast<LuaMonoEvent_Application&>(e);
             c.OnApplicationFocus(false);
             // Booleans are passed plainly, unlike the numbers of the animator and joint events,
             // which come in holders.
             c.OnApplicationPause(true);
             c.OnApplicationQuit();
         },
         "OnApplicationFocus:false OnApplicationPause:true OnApplicationQuit"},
        {"joint", [&] { return holder->AddComponent<LuaMonoEvent_Joint>().Get(); },
         [](LuaMonoEvent& e) { dynamic_cast<LuaMonoEvent_Joint&>(e).OnJointBreak(1.5f); },
         "OnJointBreak:obj=1.5"},
        {"mouse", [&] { return holder->AddComponent<LuaMonoEvent_Mouse>().Get(); },
         [](LuaMonoEvent& e) {
             auto& m = dynamic_cast<LuaMonoEvent_Mouse&>(e);
             m.OnMouseEnter();
             m.OnMouseOver();
             m.OnMouseDown();
             m.OnMouseDrag();
             m.OnMouseUp();
             m.OnMouseUpAsButton();
             m.OnMouseExit();
         },
         "OnMouseEnter OnMouseOver OnMouseDown OnMouseDrag OnMouseUp OnMouseUpAsButton "
         "OnMouseExit"},
        {"collision stay", [&] { return holder->AddComponent<LuaMonoEvent_OnCollideStay>().Get(); },
         [](LuaMonoEvent& e) {
             // An empty collision is enough, since only the arrival of a userdata is checked.
             dynamic_cast<LuaMonoEvent_OnCollideStay&>(e).OnCollisionStay(engine::Collision{});
         },
         "OnCollisionStay:ud"},
        {"collision stay 2D",
         [&] { return holder->AddComponent<LuaMonoEvent_OnCollideStay2D>().Get(); },
         [](LuaMonoEvent& e) {
             dynamic_cast<LuaMonoEvent_OnCollideStay2D&>(e).OnCollisionStay2D(
                 engine::Collision2D{});
         },
         "OnCollisionStay2D:ud"},
        {"trigger stay", [&] { return holder->AddComponent<LuaMonoEvent_OnTriggerStay>().Get(); },
         [&](LuaMonoEvent& e) {
             dynamic_cast<LuaMonoEvent_OnTriggerStay&>(e).OnTriggerStay(*box3d);
         },
         "OnTriggerStay:ud"},
        {"trigger stay 2D",
         [&] { return holder->AddComponent<LuaMonoEvent_OnTriggerStay2D>().Get(); },
         [&](LuaMonoEvent& e) {
             dynamic_cast<LuaMonoEvent_OnTriggerStay2D&>(e).OnTriggerStay2D(*box2d);
         },
         "OnTriggerStay2D:ud"},
        {"particle", [&] { return holder->AddComponent<LuaMonoEvent_Particle>().Get(); },
         [&](LuaMonoEvent& e) {
             auto& p = dynamic_cast<LuaMonoEvent_Particle&>(e);
             // The object hit is passed directly and has no obj field, so it shows as ":ud".
             p.OnParticleCollision(*other);
             p.OnParticleTrigger();
         },
         "OnParticleCollision:ud OnParticleTrigger"},
        {"pointer click",
         [&] {
             auto c = holder->AddComponent<LuaMonoEvent_PointerClick>();
             c->hasOnPointerDown = c->hasOnPointerClick = true;  // up not looked up
             return c.Get();
         },
         [&](LuaMonoEvent& e) {
             auto& c = dynamic_cast<LuaMonoEvent_PointerClick&>(e);
             c.OnPointerDown(pointer);
             // Fired although its flag is off; its absence from the expected text shows that the
             // flag governs the lookup.
             c.OnPointerUp(pointer);
             c.OnPointerClick(pointer);
         },
         "OnPointerDown:ud OnPointerClick:ud"},
        {"pointer drag",
         [&] {
             auto c = holder->AddComponent<LuaMonoEvent_PointerDrag>();
             c->hasOnBeginDrag = c->hasOnDrag = c->hasOnEndDrag = true;
             return c.Get();
         },
         [&](LuaMonoEvent& e) {
             auto& c = dynamic_cast<LuaMonoEvent_PointerDrag&>(e);
             c.OnBeginDrag(pointer);
             c.OnDrag(pointer);
             c.OnEndDrag(pointer);
         },
         "OnBeginDrag:ud OnDrag:ud OnEndDrag:ud"},
        // Forwarded with the pointer record (the enter / exit handlers do not raise).
        {"pointer move",
         [&] {
             auto c = holder->AddComponent<LuaMonoEvent_PointerMove>();
             c->hasOnPointerEnter = c->hasOnPointerExit = true;
             return c.Get();
         },
         [&](LuaMonoEvent& e) {
             auto& c = dynamic_cast<LuaMonoEvent_PointerMove&>(e);
             c.OnPointerEnter(pointer);
             c.OnPointerExit(pointer);
         },
         "OnPointerEnter:ud OnPointerExit:ud"},
        {"render", [&] { return holder->AddComponent<LuaMonoEvent_Render>().Get(); },
         [](LuaMonoEvent& e) {
             auto& r = dynamic_cast<LuaMonoEvent_Render&>(e);
             r.OnPreRender();
             r.OnPostRender();
         },
         "OnPreRender OnPostRender"},
        {"visibility", [&] { return holder->AddComponent<LuaMonoEvent_Visibility>().Get(); },
         [](LuaMonoEvent& e) {
             auto& v = dynamic_cast<LuaMonoEvent_Visibility&>(e);
             v.OnBecameVisible();
             v.OnBecameInvisible();
         },
         "OnBecameVisible OnBecameInvisible"},
    };
    holder->SetActive(true);
    // The forwarders pile up on the one holder. Earlier ones stay bound, but each row fires only
    // its own component, so they add no calls.
    for (const Row& row : rows) {
        LuaMonoEvent* e = row.add();
        row.fire(*e);
        EXPECT_EQ(Calls(), "") << row.what << " (unbound)";
        e->Bind(*mono);  // luaComp not stored yet: stays without functions
        row.fire(*e);
        EXPECT_EQ(Calls(), "") << row.what << " (bound before luaComp)";
        // Storing the instance is not enough; the functions are looked up in Bind, so it has to be
        // called again.
        mono->luaComp = instance;
        e->Bind(*mono);
        row.fire(*e);
        EXPECT_EQ(Calls(), row.expected) << row.what;
        // Cleared so that the next row's second round again binds to a LuaMono without an
        // instance.
        mono->luaComp = {};
    }
}

TEST_F(LuaMonoEventTest, HoldersAreMadeOnceAndReused) {
    holder->SetActive(true);
    mono->luaComp = instance;
    auto animator = holder->AddComponent<LuaMonoEvent_Animator>();
    animator->Bind(*mono);
    animator->OnAnimatorIK(0);
    animator->Bind(*mono);  // binding again keeps the holder
    animator->OnAnimatorIK(3);
    EXPECT_EQ(Calls(), "OnAnimatorIK:obj=0 OnAnimatorIK:obj=3");
    // show() stores every holder it receives. Two events gave two entries, and rawequal finds them
    // to be the same Lua value, so the second Bind did not make a new holder.
    EXPECT_TRUE(
        env.DoString("return #holders == 2 and rawequal(holders[1], holders[2])")[0].As<bool>());
    // Without the function there is no holder.
    env.DoString("inst.OnJointBreak = nil");
    auto joint = holder->AddComponent<LuaMonoEvent_Joint>();
    joint->Bind(*mono);
    // The holder is made only when the function it serves is found, so none is made for an event
    // nobody handles.
    EXPECT_EQ(joint->forceHolder, nullptr);
    // A flag cleared before binding again keeps the function found earlier.
    auto drag = holder->AddComponent<LuaMonoEvent_PointerDrag>();
    // The first Bind finds OnDrag. Then both the flag and the Lua function are removed, so a fresh
    // lookup would find nothing. The event still arrives, because the forwarder keeps the function
    // itself and the event does not consult the flag.
    drag->hasOnDrag = true;
    drag->Bind(*mono);
    drag->hasOnDrag = false;
    env.DoString("inst.OnDrag = nil");
    drag->Bind(*mono);
    ui::PointerEventData data;
    drag->OnDrag(data);
    EXPECT_EQ(Calls(), "OnDrag:ud");
}

// Drives real touches through engine frames and checks that the forwarder decides at the start of
// a touch whether it belongs to the object. Later phases follow that decision, wherever the finger
// is by then.
TEST_F(LuaMonoEventTest, MouseTouchPathFollowsATouchThatBeganOnTheObject) {
    engine::ObjectHandle camObject = engine::SceneObject::Create("cam");
    auto cam = camObject->AddComponent<render::Camera>();
    cam->orthographic = true;
    camObject->GetTransform().SetPosition({0, 0, -10});
    engine::ObjectHandle root = engine::SceneObject::Create("Root");
    Game* game = root->AddComponent<Game>().Get();
    game->SetAsInstance();
    // The root's main camera is set before any frame runs, and it is the same camera that the test
    // uses to turn world points into screen points.
    game->mainCam(cam.Get());
    holder->AddComponent<engine::BoxCollider2D>();
    auto mouse = holder->AddComponent<LuaMonoEvent_Mouse>();
    holder->SetActive(true);
    mono->luaComp = instance;
    mouse->Bind(*mono);
    // Turns a world point into pixels with the scene's camera, so the touches do not rely on a
    // particular screen size. The depth is dropped.
    auto screen = [&](engine::Vector3 world) {
        engine::Vector3 s = cam->WorldToScreenPoint(world);
        return engine::Vector2{s.x, s.y};
    };
    input::testing::InputDriver touch;
    // Begun on the object: down, drag, up.
    touch.Press(0, screen({0, 0, 0}));
    // One frame per phase: press, move and release are each processed before the next is queued.
    engine::Engine::RunFrame();
    touch.Move(0, screen({0.2f, 0, 0}));
    engine::Engine::RunFrame();
    touch.Release(0);
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "OnMouseDown OnMouseDrag OnMouseUp");
    // These trace messages are logged at Error level, and the test holds both the level and the
    // exact text, including the two spaces.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "小游戏1  TouchPhase.Ended"));
    engine::Engine::RunFrame();
    // Begun off the object: nothing later, even over the object.
    log.Clear();
    touch.Press(0, screen({4, 4, 0}));
    engine::Engine::RunFrame();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "小游戏  TouchPhase.Began"));
    // The marker with the 1 belongs to the path of a touch that began on the object. The Began
    // message without it is logged for a miss too, so the two texts tell the branches apart.
    EXPECT_FALSE(log.Contains("小游戏1"));
    // Moves onto the collider at the origin, where a check of the current position alone would
    // start sending events.
    touch.Move(0, screen({0, 0, 0}));
    engine::Engine::RunFrame();
    touch.Release(0);
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "");
    EXPECT_FALSE(mouse->IsSelectSelf());
}

// The game type is read through host reflection when the component is enabled and again when it is
// disabled. Changing it in between leads to the mixed cases below, where a subscription outlives a
// disable.
TEST_F(LuaMonoEventTest, PointerClickTakesGestureTouchesInGameTypeEightOnly) {
    auto gameType = std::make_shared<int>(8);
    InstallHost(gameType);
    mono->luaComp = instance;
    auto click = holder->AddComponent<LuaMonoEvent_PointerClick>();
    click->hasOnPointerDown = click->hasOnPointerUp = true;
    click->Bind(*mono);
    holder->SetActive(true);  // enabled while the type is 8: subscribed
    EXPECT_TRUE(click->IsSubscribed());
    input::testing::InputDriver touch;
    // The scene has no event system or canvas, so calls recorded here can only come from the
    // finger subscription and not from UI pointer events.
    touch.Press(0, {10, 20});
    engine::Engine::RunFrame();
    touch.Move(0, {15, 20});
    engine::Engine::RunFrame();
    // A cancelled touch also ends in OnPointerUp, so Lua is not left with a press that never
    // finishes.
    touch.Cancel(0);
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "OnPointerDown:ud OnPointerUp:ud");
    // The type read at disable decides: not 8, the subscriptions stay.
    *gameType = 3;
    click->SetEnabled(false);
    EXPECT_TRUE(click->IsSubscribed());
    *gameType = 8;
    // Enabled again with the earlier subscription still in place; a single disable under type 8 is
    // then enough to end it.
    click->SetEnabled(true);
    click->SetEnabled(false);
    EXPECT_FALSE(click->IsSubscribed());
    // Enabled under another type: UI pointer events only.
    *gameType = 3;
    click->SetEnabled(true);
    EXPECT_FALSE(click->IsSubscribed());
    // With type 3 nothing is subscribed, so the tap passes without a call.
    touch.Tap(0, {1, 1});
    engine::Engine::RunFrame();
    engine::Engine::RunFrame();
    EXPECT_EQ(Calls(), "");
    // Destroyed while still subscribed: the handlers go with it.
    *gameType = 8;
    // The component is already enabled but was enabled under type 3. It has to go off and on again
    // for the enable step to run under type 8 and subscribe.
    click->SetEnabled(false);
    click->SetEnabled(true);
    // The count is compared with its own earlier value, so other listeners on the shared event do
    // not matter. Setting the type to 3 next rules out the normal unsubscribe on disable, leaving
    // destruction to remove the handler.
    size_t listeners = input::FingerEvents::OnFingerDown().ListenerCount();
    *gameType = 3;
    engine::DestroyImmediate(engine::ComponentHandle(click.Get()));
    EXPECT_EQ(input::FingerEvents::OnFingerDown().ListenerCount(), listeners - 1);
}

// Records the cameras it was given a draw turn for.
class CountingDrawer : public LuaMonoEvent_ImmediateVectorDrawer {
public:
    std::vector<std::string> drawn;
    // Drawing here needs no Lua function, so there is nothing to look up.
    void Bind(LuaMono&) override {}
    void DrawShapes(render::Camera& camera) override { drawn.push_back(camera.Owner().Name()); }
};

// Checks which cameras give a drawer its turn. Preview and reflection cameras are left out
// regardless of their mask; the mask itself counts only when useCullingMasks is set.
TEST_F(LuaMonoEventTest, DrawTurnsSkipPreviewReflectionAndMaskedCameras) {
    // Done before the component is added, and names the base so that the engine can treat the test
    // class as a drawer.
    engine::TypeRegistry::Register<CountingDrawer, LuaMonoEvent_ImmediateVectorDrawer>(
        "CountingDrawer");
    auto makeCam = [](const char* name, render::CameraType type, int32_t mask) {
        engine::ObjectHandle o = engine::SceneObject::Create(name);
        auto c = o->AddComponent<render::Camera>();
        c->cameraType = type;
        // One bit per layer: -1 has all bits set, while 1 << 3 is 8 and covers layer 3 alone. The
        // holder is on layer 5, bit 32, and 8 & 32 is 0, so "other" does not see it.
        c->cullingMask = mask;
        return c;
    };
    auto all = makeCam("all", render::CameraType::Game, -1);
    auto other = makeCam("other", render::CameraType::Game, 1 << 3);
    auto preview = makeCam("preview", render::CameraType::Preview, -1);
    auto reflection = makeCam("reflection", render::CameraType::Reflection, -1);
    holder->SetLayer(5);
    auto drawer = holder->AddComponent<CountingDrawer>();
    holder->SetActive(true);
    auto renderAll = [&] {
        // The cameras render in this fixed order, which is the order of the names expected below.
        for (auto* c : {all.Get(), other.Get(), preview.Get(), reflection.Get()}) c->Render();
    };
    renderAll();
    // "other" is drawn although its mask leaves out layer 5, since masks are ignored by default.
    EXPECT_EQ(drawer->drawn, (std::vector<std::string>{"all", "other"}));
    drawer->drawn.clear();
    drawer->useCullingMasks = true;
    renderAll();
    EXPECT_EQ(drawer->drawn, (std::vector<std::string>{"all"}));
    drawer->drawn.clear();
    drawer->SetEnabled(false);
    renderAll();
    EXPECT_TRUE(drawer->drawn.empty());
}

// The source is filled red and each destination blue, so one pixel tells what happened: red means
// the source was copied, blue means the destination was left alone.
TEST_F(LuaMonoEventTest, ImageStepKeepsTheCameraImageWhenLuaDoesNotWriteIt) {
    holder->SetActive(true);
    auto src = std::make_shared<render::RenderImage>(4, 4);
    src->Fill({1, 0, 0, 1});
    // A new blue image for each case, so a copy made earlier cannot be taken for a later one.
    auto fresh = [] {
        auto d = std::make_shared<render::RenderImage>(4, 4);
        d->Fill({0, 0, 1, 1});
        return d;
    };
    // Unbound (or bound to an instance without the function): the source is copied.
    auto step = holder->AddComponent<LuaMonoEvent_Render>();
    auto dest = fresh();
    step->OnRenderImage(src, dest);
    EXPECT_EQ(dest->GetPixel(1, 1).r, 1.0f);
    // Bound: the function receives the holder and owns the destination.
    env.DoString(
        "inst.OnRenderImage = function(self, rt) seen = rt calls[#calls + 1] = "
        "tostring(rt.src ~= nil and rt.dest ~= nil) end");
    mono->luaComp = instance;
    step->Bind(*mono);
    dest = fresh();
    step->OnRenderImage(src, dest);
    // "true" is written only if the holder carried both images into the function.
    EXPECT_EQ(Calls(), "true");
    EXPECT_EQ(dest->GetPixel(1, 1).b, 1.0f);  // left to the function
    // Raising: logged, and the source copied.
    env.DoString("inst.OnRenderImage = function() error('broken effect') end");
    // Added and bound after the function was replaced, so this forwarder holds the raising one. It
    // also shows that the opaque variant takes the same fallback path.
    auto opaque = holder->AddComponent<LuaMonoEvent_RenderImageOpaque>();
    opaque->Bind(*mono);
    EXPECT_TRUE(opaque->ImageEffectOpaque());
    dest = fresh();
    // The Lua error does not leave this call; it ends up in the log, and the camera still gets its
    // picture.
    opaque->OnRenderImage(src, dest);
    EXPECT_EQ(dest->GetPixel(1, 1).r, 1.0f);
    EXPECT_TRUE(log.Contains("broken effect"));
}

// Adding a forwarder to the inactive holder does not set the mark; OnValidate does, on the LuaMono
// that sits on the same object.
TEST_F(LuaMonoEventTest, ValidationMarksTheLuaMono) {
    auto e = holder->AddComponent<LuaMonoEvent_Visibility>();
    EXPECT_FALSE(mono->hasLuaMonoEvent);
    e->OnValidate();
    EXPECT_TRUE(mono->hasLuaMonoEvent);
}

}  // namespace
