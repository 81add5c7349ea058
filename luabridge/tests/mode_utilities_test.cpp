// Movement and UI utilities for Lua-driven modes: SingleMove's drive and dash on the engine clock,
// FixCollisionMoveStuck's still-frame count, ScrollRectItem's lookups, PointIsOverUI's queries.
#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "input/testing/input_driver.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/lua_env.h"
#include "luabridge/mode_control_common.h"
#include "luabridge/mode_util_lua.h"
#include "luabridge/point_is_over_ui.h"
#include "luabridge/scroll_rect_item.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "physics3d/physics.h"
#include "tween/tweens.h"
#include "ui/event_system.h"
#include "ui/rect_layout.h"

namespace {

using CasualGame::ModeControlCommon::FixCollisionMoveStuck;
using CasualGame::ModeControlCommon::SingleMove;
using UI::ExtendMini::ScrollRectItem;

// Runs the mode components on a simulated clock and checks them from C++ and from Lua. The fixture
// registers the engine, UI and mode types, then attaches their bindings to one Lua environment.
// Mover() builds a SingleMove object and stores it in object and body, which Z() and Dashing()
// read, so after a second call these describe the newer mover. Seconds() advances the engine by
// whole frames, and the tests compare state between such steps.
class ModeUtilities : public ::testing::Test {
protected:
    // The fixed step equals the 0.02 s that Seconds() divides by; change one and the other must
    // follow.
    ModeUtilities() : engine_(0.02, [](engine::EngineOptions& o) { o.fixed_delta_time = 0.02; }) {
        engine::RegisterPhysics3DTypes();
        ui::RegisterTypes();
        auto registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        Lua::RegisterModeUtilTypes(*registry);
        Lua::Binder::Attach(env, registry);
    }
    // The instance is shared by the whole process, so it is dropped here to keep one test's query
    // state out of the next.
    ~ModeUtilities() override { PointIsOverUI::ResetInstance(); }

    // A mover on a body without gravity; setup runs before the component is created.
    engine::Handle<SingleMove> Mover(const std::function<void(SingleMove&)>& setup) {
        object = engine::SceneObject::Create("mover");
        // Kept inactive while it is assembled: SingleMove works out _z at creation, so speed and
        // dir must be set before the object is activated.
        object->SetActive(false);
        body = object->AddComponent<engine::Rigidbody>();
        body->useGravity = false;
        auto m = object->AddComponent<SingleMove>();
        m->rigidbody = body;
        setup(*m);
        object->SetActive(true);
        return m;
    }
    static void Seconds(double s) {
        // Adding 0.5 rounds to the nearest frame, so a quotient just below a whole number loses no
        // frame: 0.3 s gives 15 frames.
        engine::Engine::RunFrames(static_cast<int64_t>(s / 0.02 + 0.5));
    }
    float Z() const { return object->GetTransform().Position().z; }
    // Asks by target object, so it is false while the dash is still waiting and true once the
    // easing runs.
    bool Dashing() const { return tween::Tweens::IsTweening(object.Get()); }

    // Declared first, so it is built before the Lua environment and the handles below and
    // destroyed after them.
    engine::testing::EngineFixture engine_;
    Lua::LuaEnv env;
    engine::LogCapture log_;
    engine::ObjectHandle object;
    engine::Handle<engine::Rigidbody> body;
};

TEST_F(ModeUtilities, SingleMoveDrivesAlongZAndKeepsX) {
    auto m = Mover([](SingleMove&) {});
    EXPECT_FLOAT_EQ(m->_z, 3.0f);
    // Without gravity nothing else changes y, so a 5 that survives shows the component left the
    // body alone. Once driving, (2, 5, 0) becomes (2, 0, 3): x is kept, y cleared and z set to _z.
    body->SetVelocity({2, 5, 0});
    Seconds(0.1);
    EXPECT_FLOAT_EQ(body->Velocity().y, 5);  // not driving
    m->isMove = true;
    Seconds(0.1);
    EXPECT_FLOAT_EQ(body->Velocity().x, 2);
    EXPECT_FLOAT_EQ(body->Velocity().y, 0);
    EXPECT_FLOAT_EQ(body->Velocity().z, 3);
    // speed scales dir, fixed at creation.
    auto fast = Mover([](SingleMove& s) {
        s.speed = 2;
        s.dir = -1.5f;
    });
    // 2 * -1.5 = -3, so a negative dir drives backwards.
    EXPECT_FLOAT_EQ(fast->_z, -3.0f);
}

TEST_F(ModeUtilities, DashWaitsThenEasesAndTheVelocityTakesOverAfterPointEightSeconds) {
    [[maybe_unused]] auto m = Mover([](SingleMove& s) {
        s.openAccSpeed = true;
        s.isMove = true;
    });
    const float start = Z();
    // Still inside the wait: neither a tween nor the velocity has moved the object, although
    // isMove is set.
    Seconds(0.06);
    EXPECT_FALSE(Dashing());
    EXPECT_FLOAT_EQ(Z(), start);
    Seconds(0.3);
    EXPECT_TRUE(Dashing());
    EXPECT_GT(Z(), start);
    EXPECT_FLOAT_EQ(body->Velocity().z, 0);  // the dash alone moves the object
    // 0.06 + 0.3 + 0.5 = 0.86 s in total, so the dash is over and the velocity is back at _z.
    Seconds(0.5);                            // past 0.8 s of driving
    EXPECT_FALSE(Dashing());
    EXPECT_FLOAT_EQ(body->Velocity().z, 3);
}

TEST_F(ModeUtilities, StoppingDuringTheWaitStillStartsTheDashButNoReplay) {
    auto m = Mover([](SingleMove& s) {
        s.openAccSpeed = true;
        s.isMove = true;
    });
    // Stops after 0.04 s, before the dash has begun; the next frames must clear _curTime.
    Seconds(0.04);
    m->isMove = false;
    Seconds(0.02);
    EXPECT_FLOAT_EQ(m->_curTime, 0);
    // 0.16 s after the start. With the check at 0.06 s in the test above, this places the end of
    // the wait between those two times.
    Seconds(0.1);
    EXPECT_TRUE(Dashing());  // the waiting sequence was not killed
    // Long enough for the dash to finish, so a tween seen later could only be a new one.
    Seconds(1.5);
    EXPECT_FALSE(Dashing());
    m->isMove = true;  // driving again replays nothing
    Seconds(0.1);
    EXPECT_FALSE(Dashing());
    // Only enabling again does.
    m->SetEnabled(false);
    // isMove is still true here, so enabling is what arms the dash again.
    m->SetEnabled(true);
    Seconds(0.2);
    EXPECT_TRUE(Dashing());
}

TEST_F(ModeUtilities, StuckDetectionCountsStillFramesOnlyWhileTouching) {
    const struct {
        const char* name;
        bool touching;
        // The first frame after placement counts as movement, so 6 frames give five still ones and
        // 7 give the sixth, which starts the shake.
        int frames;
        bool shaking;
    } rows[] = {
        {"no contact, standing still", false, 30, false},
        {"touching: the move frame, then five still frames", true, 6, false},
        {"touching: the sixth still frame shakes", true, 7, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto m = Mover([](SingleMove& s) { s.isMove = true; });
        // Without a body SingleMove has nothing to push, so the object stays put even though
        // isMove is true.
        m->rigidbody = nullptr;  // stands still
        object->GetTransform().SetPosition({5, 0, 5});
        auto stuck = object->AddComponent<FixCollisionMoveStuck>();
        // The contact is reported by a direct call, so no colliders or physics step are needed.
        if (row.touching) stuck->OnCollisionEnter(engine::Collision{});
        engine::Engine::RunFrames(row.frames);
        EXPECT_EQ(stuck->escapeTime > 0, row.shaking) << stuck->stuckCount;
        if (row.shaking) {
            // The sign may be either, so the magnitude is checked. One frame later x is 5.02 or
            // 4.98.
            EXPECT_FLOAT_EQ(std::abs(stuck->shakeSpeed), 1.0f);
            engine::Engine::RunFrame();
            EXPECT_NEAR(object->GetTransform().Position().x, 5 + stuck->shakeSpeed * 0.02f, 1e-5);
        }
        stuck->OnCollisionExit(engine::Collision{});
        EXPECT_FALSE(stuck->IsMoveStuck());
        engine::DestroyImmediate(object);
    }
}

TEST_F(ModeUtilities, ScrollRectItemGivesPartsByNameOrNumberAndRelaysEvents) {
    auto o = engine::SceneObject::Create("item");
    o->AddComponent<ui::RectLayout>();
    auto item = o->AddComponent<ScrollRectItem>();
    auto a = engine::SceneObject::Create("a")->AddComponent<ui::Image>();
    auto b = engine::SceneObject::Create("b")->AddComponent<ui::Image>();
    // Parallel lists: the name at one index belongs to the component at the same index. Lua
    // numbers start at 1, so 1 gives a, while 0 and 3 are out of range and give nil.
    item->names = {"a", "b"};
    item->monos = {a.Get(), b.Get()};
    engine::Engine::RunFrame();
    EXPECT_TRUE(item->rectTransform);
    const struct {
        std::string script;
        engine::EngineObject* expected;
    } rows[] = {
        {"return item:Get('b')", b.Get()},  {"return item:Get(1)", a.Get()},
        {"return item:Get(0)", nullptr},    {"return item:Get(3)", nullptr},
        {"return item:Get('zz')", nullptr},
    };
    lua_State* L = env.State();
    // Push leaves the item on the Lua stack and lua_setglobal pops it, so the stack is balanced
    // again.
    Lua::Push(L, item.Get());
    lua_setglobal(L, "item");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.script);
        auto r = env.DoString(row.script);
        // A failed lookup must still return one value, nil, rather than no value.
        ASSERT_EQ(r.size(), 1u);
        engine::Component* got = r[0].IsNil() ? nullptr : r[0].As<engine::Component*>();
        EXPECT_EQ(got, row.expected);
    }
    EXPECT_EQ(env.DoString("return item.Length")[0].As<int>(), 2);
    // The callback gets the event name and the item itself; "click:item" joins that name to the
    // name of the item's object.
    env.DoString(
        "seen = '' item.InvokeFunc = function(name, it) seen = name .. ':' .. it.gameObject.name "
        "end item:Deliver('click')");
    EXPECT_EQ(env.Get<std::string>("seen"), "click:item");
    engine::DestroyImmediate(o);
    EXPECT_FALSE(log_.Contains(engine::LogLevel::Error, "not found"));  // not inside the editor
}

TEST_F(ModeUtilities, PointIsOverUIAsksTheEventSystem) {
    auto& p = PointIsOverUI::Instance();
    EXPECT_FALSE(p.IsPointerOverUIObject(engine::Vector2{100, 100}));  // no event system yet
    engine::SceneObject::Create("EventSystem")->AddComponent<ui::EventSystem>();
    auto canvas = engine::SceneObject::Create("canvas");
    auto c = canvas->AddComponent<ui::Canvas>();
    canvas->AddComponent<ui::GraphicRaycaster>();
    auto other = engine::SceneObject::Create("other")->AddComponent<ui::Canvas>();
    auto button = engine::SceneObject::Create("button");
    button->SetParent(canvas);
    // The 40 x 40 button is placed at the queried point, far from (300, 300), which serves as the
    // miss.
    button->GetTransform().SetPosition({100, 100, 0});
    button->AddComponent<ui::RectLayout>()->sizeDelta = {40, 40};
    button->AddComponent<ui::Image>();
    engine::Engine::RunFrame();

    EXPECT_TRUE(p.IsPointerOverUIObject(engine::Vector2{100, 100}));
    // results belongs to the shared instance, so the hit is checked before the next query.
    ASSERT_EQ(p.results.size(), 1u);
    EXPECT_EQ(p.results[0], button);
    EXPECT_FALSE(p.IsPointerOverUIObject(engine::Vector2{300, 300}));
    // Same point, different canvas: the answer depends on which canvas the button belongs to.
    EXPECT_TRUE(p.IsPointerOverUIObject(*c, {100, 100}));
    EXPECT_FALSE(p.IsPointerOverUIObject(*other, {100, 100}));

    input::testing::InputDriver driver;
    // IsOverUI takes no position, so a press is simulated and a frame is run for the input to
    // arrive.
    driver.Press(0, {100, 100});
    engine::Engine::RunFrame();
    EXPECT_TRUE(PointIsOverUI::IsOverUI());
    // The answer is logged at Error level with a platform tag, so this text matches only on Linux.
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "[linux] IsOverUI True"));
    EXPECT_FALSE(PointIsOverUI::IsOverUICanvas(*other));
    EXPECT_TRUE(log_.Contains(engine::LogLevel::Error, "[linux] IsOverUI False"));
    // A plain Lua table with x and y is accepted where C++ takes a Vector2.
    EXPECT_TRUE(
        env.DoString("return Native.PointIsOverUI.IsPointerOverUIObject({x = 100, y = 100})")[0]
            .As<bool>());
}

}  // namespace
