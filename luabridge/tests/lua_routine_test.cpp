// Script routines started by a component: what each yield waits for on the engine's frame clock,
// the end of the coroutine, Lua errors, the coroutines that cannot become routines, and stopping
// with the component as the engine's own routines do.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/scene_object.h"
#include "engine/testing/engine_fixture.h"
#include "engine/time.h"
#include "luabridge/binder.h"
#include "luabridge/engine_types.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_routine.h"

namespace {

// Has no behaviour of its own; it only serves as the owner of the routines.
class RoutineHost : public engine::Component {};

class LuaRoutineTest : public ::testing::Test {
public:  // the stop table reaches the members
    // The members are built before this body runs, so the engine fixture and the environment
    // already exist here.
    LuaRoutineTest() {
        engine::TypeRegistry::Register<RoutineHost>("RoutineHost");
        registry = std::make_shared<Lua::BindingRegistry>();
        Lua::RegisterEngineTypes(*registry);
        object = engine::SceneObject::Create("host");
        host = object->AddComponent<RoutineHost>();
        Attach(env);
    }
    // Separate from the constructor so that a test can connect a second environment to the same
    // registry and host.
    void Attach(Lua::LuaEnv& e) {
        Lua::Binder::Attach(e, registry);
        // RoutineHost has no Lua binding of its own, so the object is passed as the Component it
        // is.
        e.Global().Set("host", static_cast<engine::Component*>(host.Get()));
        e.Global().Set("frame",
                       std::function<int64_t()>([] { return engine::Time::FrameCount(); }));
    }
    Lua::LuaRef Eval(const std::string& code) { return env.DoString(code)[0]; }
    // Puts "return " in front, so the text must be an expression and not a statement.
    int Int(const std::string& expr) { return Eval("return " + expr).As<int>(); }
    bool Bool(const std::string& expr) { return Eval("return " + expr).As<bool>(); }

    engine::testing::EngineFixture engine_;
    std::shared_ptr<Lua::BindingRegistry> registry;
    engine::ObjectHandle object;
    engine::Handle<RoutineHost> host;
    Lua::LuaEnv env;
};

TEST_F(LuaRoutineTest, YieldsWaitAFrameOrGameSecondsAndTheRoutineEndsWithItsFunction) {
    engine::Engine::RunFrame();
    // Each stage writes the frame in which it was reached, so a nil entry in at means that the
    // routine has not got that far.
    env.DoString(R"(
        at = {}
        handle = host:StartRoutine(function()
          at.start = frame()
          coroutine.yield()
          at.yield = frame()
          coroutine.yield(nil)
          at.yield_nil = frame()
          coroutine.yield(Native.Engine.WaitForSeconds(0.5))
          at.waited = frame()
        end))");
    const int started = Int("at.start");
    // No frame has run since DoString, so equal numbers show that the first part ran inside
    // StartRoutine.
    EXPECT_EQ(started, engine::Time::FrameCount()) << "runs at once up to its first yield";
    EXPECT_TRUE(Bool("at.yield == nil and handle:IsRunning()"));
    // One frame for the plain yield and one for yield(nil), which counts as the same wait.
    engine::Engine::RunFrames(2);
    EXPECT_EQ(Int("at.yield"), started + 1);
    EXPECT_EQ(Int("at.yield_nil"), started + 2);
    // At scale 0 the 60 frames pass without adding game time, so the half-second wait makes no
    // progress.
    engine::Time::SetTimeScale(0);
    engine::Engine::RunFrames(60);
    EXPECT_TRUE(Bool("at.waited == nil")) << "game time stood still";
    engine::Time::SetTimeScale(1);
    engine::Engine::RunFrames(32);
    ASSERT_TRUE(Bool("at.waited ~= nil"));
    // Leaves out the 60 frozen frames. The bounds allow 30 or 31 frames for the half second, which
    // is about 1/60 second a frame.
    const int waited = Int("at.waited") - Int("at.yield_nil") - 60;
    EXPECT_GE(waited, 30);
    EXPECT_LE(waited, 31);
    EXPECT_TRUE(Bool("handle:IsDone() and not handle:Failed()"));
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(LuaRoutineTest, ASuspendedCoroutineGoesOnFromWhereItStands) {
    env.DoString(R"(
        steps = {}
        co = coroutine.create(function()
          steps[#steps + 1] = 'one'
          coroutine.yield()
          steps[#steps + 1] = 'two'
          coroutine.yield(42)  -- any other value waits a frame too
          steps[#steps + 1] = 'three'
        end)
        coroutine.resume(co)
        handle = host:StartRoutine(co))");
    // 'one' came from the script's own resume. StartRoutine went on from that yield and ran at
    // once to yield(42), so 'two' is there before any frame has passed.
    EXPECT_EQ(Eval("return table.concat(steps, ',')").As<std::string>(), "one,two");
    engine::Engine::RunFrame();
    EXPECT_EQ(Eval("return table.concat(steps, ',')").As<std::string>(), "one,two,three");
    // The routine and the script share one coroutine, so both see it end.
    EXPECT_TRUE(Bool("handle:IsDone() and coroutine.status(co) == 'dead'"));
}

TEST_F(LuaRoutineTest, ValuesThatCannotBecomeARoutineRaiseInTheCaller) {
    struct Row {
        const char* what;
        const char* code;  // leaves the value in v
        const char* error;
    };
    // A coroutine can be seen as running only from inside itself, so that row leaves just a marker
    // string, and the script below builds the real case.
    const Row rows[] = {
        {"dead coroutine", "v = coroutine.create(function() end) coroutine.resume(v)",
         "dead or running"},
        {"failed coroutine", "v = coroutine.create(function() error('x') end) coroutine.resume(v)",
         "dead or running"},
        {"running coroutine", "v = 'running'", "dead or running"},
        {"number", "v = 5", "function or coroutine expected"},
        {"nil", "v = nil", "function or coroutine expected"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        env.DoString(row.code);
        // StartRoutine is called with a dot, so host is passed as the receiver. In the running
        // case the first result of coroutine.resume belongs to the resume itself and is dropped;
        // ok and message come from the inner pcall.
        env.DoString(R"(
            local function start(value) return pcall(host.StartRoutine, host, value) end
            if v == 'running' then
              local co = coroutine.create(function() return start(coroutine.running()) end)
              _, ok, message = coroutine.resume(co)
            else
              ok, message = start(v)
            end)");
        EXPECT_FALSE(Bool("ok"));
        EXPECT_NE(Eval("return tostring(message)").As<std::string>().find(row.error),
                  std::string::npos)
            << Eval("return tostring(message)").As<std::string>();
    }
    // A refused value must not leave a half-started routine on the component.
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
}

TEST_F(LuaRoutineTest, ALuaErrorEndsOnlyThatRoutineWithAnErrorLog) {
    struct Row {
        const char* what;
        const char* failing;  // the body after one yield
        const char* logged;
    };
    // In the last row the unknown member reads as nil, so it is the access to y on it that raises.
    const Row rows[] = {
        {"error raised", "error('boom in routine')", "boom in routine"},
        {"wait of NaN seconds", "coroutine.yield(Native.Engine.WaitForSeconds(0 / 0))",
         "not a number"},
        {"bad member", "local x = host.noSuchMember.y", "noSuchMember"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // A new capture for each row, so that a message from an earlier row cannot satisfy this
        // one.
        engine::LogCapture log;
        env.DoString(std::string("ticks = 0 "
                                 "other = host:StartRoutine(function() "
                                 "  while true do ticks = ticks + 1 coroutine.yield() end end) "
                                 "failing = host:StartRoutine(function() coroutine.yield() ") +
                     row.failing + " end)");
        // The failing routine gets past its yield and ends in the first frame; the other two
        // frames show that its neighbour goes on.
        engine::Engine::RunFrames(3);
        EXPECT_TRUE(Bool("failing:Failed() and not failing:IsRunning()"));
        EXPECT_TRUE(log.Contains(row.logged)) << "the error is logged";
        EXPECT_TRUE(log.Contains("stack traceback")) << "with the coroutine's traceback";
        EXPECT_TRUE(Bool("other:IsRunning()"));
        // One tick at the start and one in each of the three frames.
        EXPECT_EQ(Int("ticks"), 4);
        // Otherwise this row's endless routine would go on adding to ticks in the next row and
        // spoil its count.
        host->StopAllRoutines();
    }
}

TEST_F(LuaRoutineTest, StopsWithItsComponentAsTheEnginesRoutinesDo) {
    struct Row {
        const char* what;
        std::function<void(LuaRoutineTest&)> act;
        bool keeps_running;
    };
    // Disabling the component is the only case that lets the routine go on; deactivating the whole
    // object stops it.
    const Row rows[] = {
        {"object deactivated", [](LuaRoutineTest& t) { t.object->SetActive(false); }, false},
        {"component destroyed", [](LuaRoutineTest& t) { engine::Destroy(t.host); }, false},
        {"StopRoutine from Lua", [](LuaRoutineTest& t) { t.env.DoString("host:StopRoutine(h)"); },
         false},
        {"StopAllRoutines from Lua",
         [](LuaRoutineTest& t) { t.env.DoString("host:StopAllRoutines()"); }, false},
        {"component disabled", [](LuaRoutineTest& t) { t.host->SetEnabled(false); }, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Earlier rows leave their object deactivated or their component destroyed, so each row
        // needs new ones, and the Lua global has to be pointed at the new host.
        object = engine::SceneObject::Create("host");
        host = object->AddComponent<RoutineHost>();
        env.Global().Set("host", static_cast<engine::Component*>(host.Get()));
        env.DoString(R"(
            ticks = 0
            h = host:StartRoutine(function()
              while true do ticks = ticks + 1 coroutine.yield() end
            end))");
        engine::Engine::RunFrames(2);
        ASSERT_EQ(Int("ticks"), 3);
        row.act(*this);
        // The act gets one frame to take effect before the count is read, so the test does not
        // depend on whether a stop works at once or during the next frame.
        engine::Engine::RunFrame();
        const int after = Int("ticks");
        engine::Engine::RunFrames(3);
        if (row.keeps_running) {
            EXPECT_EQ(Int("ticks"), after + 3);
            EXPECT_TRUE(Bool("h:IsRunning()"));
        } else {
            EXPECT_EQ(Int("ticks"), after) << "no step after the stop";
            // A stopped routine is neither running nor done: IsDone is kept for one that reached
            // its end.
            EXPECT_TRUE(Bool("not h:IsRunning() and not h:IsDone()"));
        }
    }
}

TEST_F(LuaRoutineTest, ARoutineOutlivingItsEnvironmentEndsWithoutTouchingIt) {
    // Must exist before the frames below, since the message is logged when the routine is next
    // due.
    engine::LogCapture log;
    {
        // Destroyed at the end of this block while host still holds the routine that was started
        // in it.
        Lua::LuaEnv gone;
        Attach(gone);
        gone.DoString("host:StartRoutine(function() while true do coroutine.yield() end end)");
        ASSERT_EQ(host->RunningRoutineCount(), 1u);
    }
    engine::Engine::RunFrames(2);
    // The routine has to notice that its environment is gone, log that and leave the component
    // without resuming the coroutine.
    EXPECT_EQ(host->RunningRoutineCount(), 0u);
    EXPECT_TRUE(log.Contains("disposed"));
}

}  // namespace
