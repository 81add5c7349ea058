// The export lists against the registrations: every listed type reachable from Lua, every listed
// shape convertible from a Lua function, no black-listed member bound; opaque handles.
#include <devserver/test_server.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "animation/animation_clip.h"
#include "animation/animation_player.h"
#include "engine/application.h"
#include "engine/async_result.h"
#include "engine/testing/engine_fixture.h"
#include "kit/kit_exports.h"
#include "luabridge/async_result_stack.h"
#include "luabridge/binder.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_gen_config.h"
#include "luabridge/opaque_handle.h"
#include "luabridge/ui_event_stack.h"
#include "luabridge/web_request_stack.h"
#include "tamskg/lua_mono_exports.h"
#include "tween/tweens.h"
#include "web/web_request.h"

namespace {

using Drell::VuvizIvuzOvuror::LuaGenConfig;

// Listed types with no counterpart on this code base yet.
const std::set<std::string> kTypesNotYetBound = {};

// Listed shapes with no counterpart here.
const std::set<std::string> kShapesNotYetConvertible = {};

// Builds a complete Lua environment with the bridge, kit and mono exports and compares it with the
// lists in LuaGenConfig. The exports fill a registry, the registry is attached to the environment,
// and the tests then run script snippets through Eval and compare the values converted back to
// C++. Some tests work on the lists as a whole, others use single bound types in scripts, and the
// rest cover callbacks, async results, web requests and opaque handles. Scripts share one set of
// globals within a test, so later snippets can read what earlier ones left.
class LuaGenConfigTest : public ::testing::Test {
protected:
    LuaGenConfigTest() {
        Lua::AddBridgeExports(exports);
        Drell::MiniGameBase::AddKitExports(exports);
        CasualGame::lib_Vorlane::AddLuaMonoExports(exports);
        // All exports have to be collected before this line, since the registry is filled from the
        // list as it stands and then attached.
        exports.RegisterInto(*registry);
        Lua::Binder::Attach(env, registry);
    }
    // Takes the first value the chunk returns, so the code has to return something. Setup chunks
    // without a return go through env.DoString directly.
    Lua::LuaRef Eval(const std::string& code) { return env.DoString(code)[0]; }

    // Declared first, so it is built before the Lua members and destroyed after them. For the same
    // reason env, declared last, goes before the registry and the exports.
    engine::testing::EngineFixture engine_;
    Lua::ExportList exports;
    std::shared_ptr<Lua::BindingRegistry> registry = std::make_shared<Lua::BindingRegistry>();
    Lua::LuaEnv env;
};

TEST_F(LuaGenConfigTest, ListsHoldTheirEntriesInListOrder) {
    // Fatal checks, because the fixed indexes below would read past the end of a shorter list.
    ASSERT_EQ(LuaGenConfig::LuaCallNative.size(), 77u);
    ASSERT_EQ(LuaGenConfig::NativeCallLua.size(), 53u);
    ASSERT_EQ(LuaGenConfig::BlackList.size(), 7u);
    const auto& call = LuaGenConfig::LuaCallNative;
    struct At {
        size_t index;  // 1-based, as the list counts
        const char* name;
    };
    for (At at : {At{1, "Drell.IFGame"}, At{27, "Engine.Collision"}, At{32, "GameLuaBehaviour"},
                  At{35, "Engine.DataTable"}, At{61, "PointIsOverUI"}, At{74, "Engine.SceneObject"},
                  At{77, "Render.ParticleShapeModule"}})
        EXPECT_EQ(call[at.index - 1], at.name) << at.index;
    const auto& shapes = LuaGenConfig::NativeCallLua;
    // From here the indexes are 0-based, so the last of the 53 shapes is shapes[52].
    EXPECT_EQ(shapes[0], "Drell.IFGame");
    EXPECT_EQ(shapes[2], "Drell.IFGame");  // listed twice
    EXPECT_EQ(shapes[5], "Action(object,object)");
    EXPECT_EQ(shapes[52], "Action(string,object[])");
    // An entry holds at least a type name and a member name; the black-list test reads both
    // without checking the size.
    for (auto& entry : LuaGenConfig::BlackList) EXPECT_GE(entry.size(), 2u);
    EXPECT_EQ(LuaGenConfig::BlackList[6].size(), 4u);  // one overload, named with its parameters
}

TEST_F(LuaGenConfigTest, EveryListedTypeIsReachableFromLuaOrRecordedAsMissing) {
    std::set<std::string> missing;
    for (auto& name : LuaGenConfig::LuaCallNative) {
        // Walks down from Native one name part at a time: "Engine.Collision" reads Native.Engine,
        // then its Collision. A nil on the way ends the walk with false, so a missing parent does
        // not raise an error.
        bool reachable = Eval("local v = Native for part in string.gmatch('" + name +
                              "', '[^.]+') do v = v[part] if v == nil then return false end end "
                              "return true")
                             .As<bool>();
        bool described = registry->FindClass(name) || registry->FindEnum(name);
        // Checked both ways: a type in the registry that scripts cannot reach fails just like a
        // reachable one without a description.
        EXPECT_EQ(reachable, described) << name;
        if (!reachable) missing.insert(name);
    }
    // Collected as text and compared with an empty string, so a failure prints the names
    // themselves. The first string catches lost bindings, the second entries in the missing list
    // that are out of date.
    std::string newly_missing, now_bound;
    for (auto& m : missing)
        if (!kTypesNotYetBound.count(m)) newly_missing += m + " ";
    for (auto& m : kTypesNotYetBound)
        if (!missing.count(m)) now_bound += m + " ";
    EXPECT_EQ(newly_missing, "") << "listed types scripts cannot reach";
    EXPECT_EQ(now_bound, "") << "bound now: take them off the missing list";
}

TEST_F(LuaGenConfigTest, ListedTypesWorkFromScripts) {
    // One use per group, through the bound surface.
    EXPECT_EQ(Eval("local v = Native.Engine.Vector3(1, 2, 2) return v.magnitude").As<double>(), 3);
    EXPECT_EQ(Eval("return Native.Engine.Mathf.Clamp(5, 0, 3)").As<double>(), 3);
    // xMax is x plus width: 1 + 3 = 4.
    EXPECT_EQ(Eval("local r = Native.Engine.Rect(1, 2, 3, 4) return r.xMax").As<double>(), 4);
    EXPECT_EQ(Eval("return Native.Tween.Ease.OutQuad").As<int>(), 5);
    // The row index is 0-based, so row 0 is the only row; "ogre" is followed by the row count 1.
    EXPECT_EQ(Eval("local t = Native.Engine.DataTable('t') t:AddColumn('id') t:AddColumn('name') "
                   "t:AddRow({'3', 'ogre'}) return t:CellByName(0, 'name') .. t.RowCount")
                  .As<std::string>(),
              "ogre1");
    EXPECT_EQ(Eval("local o = Native.Engine.SceneObject.Create('p') "
                   "Native.Engine.Transform.SetPosition(o, Native.Engine.Vector3(1, 2, 3)) "
                   "return Native.Engine.Transform.GetPosition(o).y")
                  .As<double>(),
              2);
    // The loop setting is changed on a local, assigned back and read through ps again, so the
    // check covers both directions of the property.
    EXPECT_EQ(
        Eval("local o = Native.Engine.SceneObject.Create('ps') "
             "local ps = o:AddComponent('ParticleSystem') ps:Play() local m = ps.main "
             "m.loop = false ps.main = m return tostring(ps.isPlaying) .. tostring(ps.main.loop)")
            .As<std::string>(),
        "truefalse");
    // Complete jumps to the end value, so the setter sees 1 without any update of the tweens.
    EXPECT_NEAR(
        Eval("local v = 0 local t = Native.Tween.Tweens.Float(0, 1, 1, function(x) v = x end) "
             "t:SetEase(Native.Tween.Ease.Linear) t:Complete() return v")
            .As<double>(),
        1, 1e-6);
}

TEST_F(LuaGenConfigTest, TweenHelpersFromScripts) {
    // Params set once apply to a virtual tween; a callback object fires.
    EXPECT_EQ(Eval("local T = Native.Tween local out = {} "
                   "local p = T.TweenParams() p:SetEase(T.Ease.Linear) p:SetId(9) "
                   "p:OnComplete(function() out[#out + 1] = 'done' end) "
                   "local t = T.VirtualTweens.Float(0, 4, 1, function(x) out[#out + 1] = x end) "
                   "t:SetAs(p) t:Complete() "
                   "local cb = T.TweenCallback(function() out[#out + 1] = 'cb' end) cb:Invoke() "
                   "return table.concat(out, ',') .. ':' .. t.Id")
                  .As<std::string>(),
              "4.0,done,cb:9");
    // hit and v are globals on purpose, since the Eval calls after each update have to read them.
    Eval(
        "local T = Native.Tween hit = 0 v = 0 "
        "T.VirtualTweens.DelayedCall(0.5, function() hit = hit + 1 end, true) "
        "local t = T.VirtualTweens.Float(0, 10, 1, function(x) v = x end) "
        "t:SetEaseCurve(T.EaseFactory.Create(function(p) return p * p end)) "
        "return true");
    // The first quarter second stays short of the 0.5 delay, so the delayed call must not have run
    // yet.
    tween::Tweens::Update(0.25, 0.25);
    EXPECT_EQ(Eval("return hit").As<int>(), 0);
    // Now half a second has passed: the delayed call is due, and the one-second tween is halfway,
    // giving 10 * 0.5 * 0.5 = 2.5.
    tween::Tweens::Update(0.25, 0.25);
    EXPECT_EQ(Eval("return hit").As<int>(), 1);
    EXPECT_NEAR(Eval("return v").As<double>(), 2.5, 1e-3);  // custom ease p * p at one half
    // The two-second tween ends at position 2.0, and the callback appended after it is the second
    // of two timeline items.
    EXPECT_EQ(Eval("local T = Native.Tween local s = T.Tweens.Sequence() "
                   "s:Append(T.VirtualTweens.Float(0, 1, 2, function() end)) "
                   "s:AppendCallback(function() end) local items = s:Timeline() "
                   "return #items .. ' ' .. items[1].endPosition .. ' ' .. "
                   "tostring(items[2].type == T.TweenType.Callback) .. ' ' .. "
                   "tostring(s.tweenType == T.TweenType.Sequence)")
                  .As<std::string>(),
              "2 2.0 true true");
    EXPECT_EQ(
        Eval("return Native.Tween.AxisConstraint.Y + Native.Tween.UpdateType.Manual").As<int>(), 7);
}

TEST_F(LuaGenConfigTest, ParticleShapeAndColourSettingsFromScripts) {
    // The changed shape is assigned back and then read from the particle system again, not from
    // the local.
    EXPECT_EQ(Eval("local o = Native.Engine.SceneObject.Create('ps') "
                   "local ps = o:AddComponent('ParticleSystem') local s = ps.shape "
                   "s.shapeType = Native.Render.ParticleSystemShapeType.Box s.radius = 2.5 "
                   "ps.shape = s return tostring(ps.shape.shapeType == "
                   "Native.Render.ParticleSystemShapeType.Box) .. ps.shape.radius")
                  .As<std::string>(),
              "true2.5");
    // Blue runs from 0 in the first colour to 1 in the second, so a blend of 0.25 gives 0.25.
    EXPECT_NEAR(Eval("local R = Native.Render local E = Native.Engine "
                     "local g = R.ParticleMinMaxGradient.TwoColors(E.Color(1, 0, 0, 1), "
                     "E.Color(0, 0, 1, 1)) return g:Evaluate(0, 0.25).b")
                    .As<double>(),
                0.25, 1e-6);
    // Building from a single colour also selects the Color mode, without the script setting it.
    EXPECT_EQ(
        Eval("local g = Native.Render.ParticleMinMaxGradient(Native.Engine.Color(0, 1, 0, 1)) "
             "return tostring(g.mode == Native.Render.ParticleGradientMode.Color) .. g.color.g")
            .As<std::string>(),
        "true1.0");
}

TEST_F(LuaGenConfigTest, DataColumnsAndRowsFromScripts) {
    // The result reads in pieces: 2 columns, the name "name", its 0-based ordinal 1, true for
    // "id", -1 for a missing column, 1 row in the older collection, "ogre", and 2 rows in a fresh
    // one. Item counts from 0, but the cells of a row count from 1 as in Lua.
    EXPECT_EQ(Eval("local t = Native.Engine.DataTable('t') t:AddColumn('id') t:AddColumn('name') "
                   "t:AddRow({'3', 'ogre'}) local c = t.Columns local r = t.Rows "
                   "t:AddRow({'4', 'imp'}) "  // collections read before keep what they saw
                   "local col = c:ItemByName('name') "
                   "return c.Count .. col.ColumnName .. col.Ordinal .. tostring(c:Contains('id')) "
                   ".. c:IndexOf('x') .. r.Count .. r:Item(0)[2] .. t.Rows.Count")
                  .As<std::string>(),
              "2name1true-11ogre2");
    // Looking up an unknown column by name raises an error, unlike IndexOf, which returns -1;
    // pcall turns the error into false.
    EXPECT_FALSE(Eval("local t = Native.Engine.DataTable('t') "
                      "return pcall(function() return t.Columns:ItemByName('none') end)")
                     .As<bool>());
}

TEST_F(LuaGenConfigTest, AnimationTypesAndTheScreenFromScripts) {
    // The screen's size is read from the type table.
    engine::Application::SetScreenSize(720, 1280);
    EXPECT_EQ(Eval("return Native.Engine.Screen.width .. 'x' .. Native.Engine.Screen.height")
                  .As<std::string>(),
              "720x1280");
    EXPECT_TRUE(Eval("return Native.Engine.Screen.dpi == nil").As<bool>());
    // A clip through a transition: the player hands back its state.
    env.Global().Set("clip", std::make_shared<animation::AnimationClip>("walk", 2.0f));
    // The clip lasts 2 seconds and plays at speed 2, so the state reports a duration of 1.0.
    EXPECT_EQ(Eval("local o = Native.Engine.SceneObject.Create('a') "
                   "local p = o:AddComponent('AnimationPlayer') "
                   "local t = Native.AnimationPlayer.ClipTransition() t.clip = clip t.speed = 2 "
                   "local s = p:Play(t) "
                   "return tostring(s.isPlaying) .. ' ' .. s.speed .. ' ' .. s.duration")
                  .As<std::string>(),
              "true 2.0 1.0");
    // The legacy component plays named clips.
    EXPECT_EQ(Eval("local o = Native.Engine.SceneObject.Create('l') "
                   "local a = o:AddComponent('Animation') a:AddClip(clip, 'walk') "
                   "local before = a:IsPlaying('walk') a:Play('walk') "
                   "return tostring(before) .. tostring(a:IsPlaying('walk')) .. a:GetClipCount()")
                  .As<std::string>(),
              "falsetrue1");
}

TEST_F(LuaGenConfigTest, PlayerStateEventsFromScriptsAndALockedSequenceRaises) {
    env.Global().Set("clip", std::make_shared<animation::AnimationClip>("walk", 1.0f));
    // The later event is added first, so the order in fired shows that events run by time and not
    // by order of adding. fired and state are globals because later snippets use them.
    env.DoString(
        "fired = {} local o = Native.Engine.SceneObject.Create('a') "
        "local p = o:AddComponent('AnimationPlayer') "
        "local t = Native.AnimationPlayer.ClipTransition() t.clip = clip state = p:Play(t) "
        "state.events:Add(0.5, function() fired[#fired + 1] = 'half' end) "
        "state.events:AddEvent(Native.AnimationPlayer.Event(0.25, function() "
        "  fired[#fired + 1] = 'quarter' end))");
    // Twenty frames have to pass 0.25 but not 0.5 of the one-second clip, and the next twenty have
    // to pass 0.5. A different frame length or clip length would upset these counts.
    engine::Engine::RunFrames(20);
    EXPECT_EQ(Eval("return table.concat(fired, ' ')").As<std::string>(), "quarter");
    engine::Engine::RunFrames(20);
    EXPECT_EQ(Eval("return table.concat(fired, ' ')").As<std::string>(), "quarter half");

    // Fetches the very state the script holds, so that it can be locked from C++ while the script
    // goes on using it.
    auto state = Eval("return state").As<std::shared_ptr<animation::PlayerState>>();
    ASSERT_TRUE(state && state->events);
    state->events->Lock("shared with another state");
    // A position of 0 means the text starts with "false: ", so the call raised an error and did
    // not just return.
    EXPECT_EQ(Eval("local ok, e = pcall(function() state.events:Add(0.1, print) end) "
                   "return tostring(ok) .. ': ' .. tostring(e)")
                  .As<std::string>()
                  .find("false: "),
              0u);
    // The error handed to the script has to carry the reason given to Lock.
    EXPECT_NE(Eval("local ok, e = pcall(function() state.events:Clear() end) return e")
                  .As<std::string>()
                  .find("shared with another state"),
              std::string::npos);
    // The count is still 2, so the refused Add and Clear changed nothing. The lock reason reads as
    // nil, since scripts get it only through the error text.
    EXPECT_TRUE(Eval("return state.events.isLocked and state.events.count == 2 and "
                     "state.events.LockReason == nil")
                    .As<bool>());
}

// Reads the whole file as one string. A file that cannot be opened gives an empty string and no
// error here, so the failure shows up later in the script that uses it.
std::string ReadFixture(const std::string& name) {
    std::ifstream in(std::string(LUA_FIXTURES) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Wraps the fixture in a function, so the table it returns becomes the global shapes while the
// globals it sets, such as seen, remain available. Each row then picks its function by the shape's
// exact name.
TEST_F(LuaGenConfigTest, EveryListedShapeConvertsFromAFixtureFunction) {
    // Shape names hold dots: index the tables directly, not by path.
    env.DoString("shapes = (function() " + ReadFixture("lua_gen_config_shapes.lua") + " end)()");
    struct Row {
        const char* shape;
        const char* args;    // what the Lua function saw (null: a table, nothing is called)
        const char* result;  // the converted callable's result as text
    };
    // Each row pairs the arguments the script recorded with the answer that came back: for
    // "Func(bool,int)->string" the function sees true and 7 and the C++ side gets "r7". Shapes
    // without a return value have an empty result.
    const Row rows[] = {
        {"Drell.IFGame", "Pause", "3"},
        {"Drell.MiniGameBase.ILuaSceneObject", "Update", ""},
        {"Action()", "", ""},
        {"Action(object)", "a", ""},
        {"Action(object,object)", "a,b", ""},
        {"Func(double,double)->double", "1.5,2", "3"},
        {"Func(bool,int)->string", "true,7", "r7"},
        {"Func()->bool", "", "true"},
        {"Action(string[])", "list:a/b", ""},
        {"Action(string)", "a", ""},
        {"Action(string,object)", "a,b", ""},
        {"Action(double)", "2.5", ""},
        {"Action(float)", "0.5", ""},
        {"Action(Engine.EngineObject)", "nil", ""},
        {"Func(object)->int", "a", "42"},
        {"Lua.CustomLoader", "m.lua", "return 1"},
        {"Action(bool,int,string)", "true,3,a", ""},
        {"Action(bool)", "true", ""},
        {"UI.InputField.OnValidateInput", "ab,2,99", "100"},
        {"Action(string,int,char)", "a,3,99", ""},
        {"Action(bool,int,string,string)", "true,3,a,b", ""},
        {"Action(bool,int,int,string)", "true,3,4,a", ""},
        {"Action(int)", "3", ""},
        {"Action(bool,string)", "false,a", ""},
        {"Func(LuaTable)->LuaTable", "t:in", "out:in"},
        {"Action(LuaTable)", "t:in", ""},
        {"Engine.Application.LowMemoryCallback", "", ""},
        {"Async.Callback", "true,true,job", ""},
        {"Web.CertificateCheck", "localhost,CN=localhost", "true"},
        {"Async.Result", nullptr, "true,false,job"},
        {"Action(Web.WebRequest)", "https://127.0.0.1/status,true,false,0,true", ""},
        {"EventHandler(object,EventArgs)", "sender,nil", ""},
        {"UI.UIAction()", "", ""},
        {"UI.UIAction(Vector2)", "v(1,2)", ""},
        {"UI.UIAction(Vector2,Vector2)", "v(1,2),v(3,4)", ""},
        {"UI.UIAction(bool)", "true", ""},
        {"UI.UIAction(int)", "3", ""},
        {"UI.UIAction(int,bool)", "3,true", ""},
        {"UI.UIAction(float)", "0.5", ""},
        {"UI.UIAction(string)", "a", ""},
        {"Engine.Routine", "first", "running"},
        {"Action(int,int,string)", "1,2,a", ""},
        {"Action(int,int,string,string,string)", "1,2,a,b,c", ""},
        {"UI.UIAction(UI.BaseEventData)", "pointer(7,8)", ""},
        {"UI.UIAction(Engine.Collision)", "object", ""},
        {"UI.UIAction(Engine.Collision2D)", "object", ""},
        {"UI.UIAction(Engine.Collider)", "nil", ""},
        {"UI.UIAction(Engine.Collider2D)", "nil", ""},
        {"UI.UIAction(UI.PointerEventData)", "pointer(5,6)", ""},
        {"Action(Engine.AnimationEvent)", "Hit:2", ""},
        {"Action(string,Action(Engine.EngineObject))", "a,fn", ""},
        {"Action(string,object[])", "a,list:b/c", ""},
    };
    std::set<std::string> checked;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shape);
        const Lua::CallableShape* shape = exports.FindShape(row.shape);
        // Fatal, because the probe below is called through this pointer.
        ASSERT_NE(shape, nullptr);
        auto fn = Eval(std::string("return shapes['") + row.shape + "']");
        ASSERT_FALSE(fn.IsNil()) << "fixture has no function";
        // The probe converts the Lua function to its C++ callable and calls it with sample
        // arguments. It has to run before seen is read, as the call is what fills that entry.
        EXPECT_EQ(shape->probe(fn), row.result);
        auto seen = Eval(std::string("return seen['") + row.shape + "']");
        // The row without arguments converts a table instead of a function, so nothing may have
        // been recorded for it.
        if (row.args)
            EXPECT_EQ(seen.As<std::string>(), row.args);
        else
            EXPECT_TRUE(seen.IsNil());
        checked.insert(row.shape);
    }
    // Every listed shape is checked above or recorded as having no counterpart.
    for (auto& name : LuaGenConfig::NativeCallLua) {
        // Has to hold both ways: an unlisted gap fails, and so does a shape that converts while
        // still recorded as missing.
        bool has = exports.FindShape(name) != nullptr;
        EXPECT_EQ(has, !kShapesNotYetConvertible.count(name)) << name;
        if (has) {
            // A shape added to the list and registered but not given a row above fails here, so a
            // new shape needs a row and a fixture function too.
            EXPECT_TRUE(checked.count(name)) << "unchecked shape " << name;
        }
    }
}

TEST_F(LuaGenConfigTest, AnActionOverTheBaseEventRecordSeesEachRecordAsWhatItIs) {
    // The script tells the records apart by position: a record that has one is written with its
    // coordinates, and one without it falls back to tostring.
    env.DoString(
        "kinds = {} function onEvent(e) kinds[#kinds + 1] = e.position and "
        "string.format('pointer(%g,%g)', e.position.x, e.position.y) or tostring(e) end");
    auto action = env.Get<ui::UIAction<ui::BaseEventData&>>("onEvent");
    ASSERT_TRUE(action);
    ui::BaseEventData base;
    ui::PointerEventData pointer;
    pointer.position = engine::Vector2(3, 4);
    // Both calls go through a parameter of the base type. The second must still show the position,
    // so the record is handed to Lua by its actual type and not by the declared one.
    action(base);
    action(pointer);
    EXPECT_EQ(Eval("return kinds[2]").As<std::string>(), "pointer(3,4)");
    EXPECT_NE(Eval("return kinds[1]").As<std::string>().find("UI.BaseEventData"), std::string::npos)
        << Eval("return kinds[1]").As<std::string>();
}

TEST_F(LuaGenConfigTest, AFunctionKeptInATableIsACallableOfTwoObjects) {
    // Run as a plain chunk this time: the test needs only the globals holder and seen, not the
    // returned table.
    env.DoString(ReadFixture("lua_gen_config_shapes.lua"));
    const Lua::CallableShape* shape = exports.FindShape("Action(object,object)");
    ASSERT_NE(shape, nullptr);
    // The returned text does not matter here; "a+b" in seen.holder shows that both objects
    // arrived, and in order.
    shape->probe(env.DoString("return holder.fn")[0]);
    EXPECT_EQ(Eval("return seen.holder").As<std::string>(), "a+b");
    // A value that is no function does not convert.
    EXPECT_THROW(shape->probe(Eval("return 5")), Lua::LuaError);
}

TEST_F(LuaGenConfigTest, AsyncResultsFromTablesAndFromCppAreReadThroughTheInterface) {
    // job is an empty table that serves only for its identity. onDone keeps the result and what it
    // read from it in globals, and calls counts how often it ran.
    env.DoString(
        "job = {} standIn = { IsCompleted = false, AsyncState = job } calls = {} "
        "function onDone(r) calls[#calls + 1] = r "
        "  kept = r ; state = r.AsyncState ; done = r.IsCompleted end");
    // A table read live through the interface; a missing flag is false.
    auto standIn = Eval("return standIn").As<std::shared_ptr<engine::IAsyncResult>>();
    ASSERT_TRUE(standIn);
    EXPECT_FALSE(standIn->IsCompleted());
    // The table has no such field, and the interface reads that as false.
    EXPECT_FALSE(standIn->CompletedSynchronously());
    // The table is changed after the conversion, so the next check fails if the C++ side holds a
    // copy of the flag.
    env.DoString("standIn.IsCompleted = true");
    EXPECT_TRUE(standIn->IsCompleted());
    EXPECT_EQ(std::any_cast<Lua::LuaRef>(standIn->AsyncState()), Eval("return job"));
    // Only a missing flag counts as false: a string in its place raises an error when it is read
    // and is not taken as true.
    env.DoString("standIn.CompletedSynchronously = 'yes'");
    EXPECT_THROW(standIn->CompletedSynchronously(), Lua::LuaError);

    // Handed back to a script, the stand-in is its own table.
    auto onDone = env.Get<engine::AsyncCallback>("onDone");
    ASSERT_TRUE(onDone);
    onDone(standIn);
    // rawequal ignores metamethods, so this proves the same table came back and not a wrapper that
    // compares equal.
    EXPECT_TRUE(Eval("return rawequal(kept, standIn) and rawequal(state, job)").As<bool>());

    // A result made in C++: the callback runs once, after completion, and the script's value is
    // the same object back in C++.
    auto result = engine::AsyncResult::Create(onDone, std::string("download"));
    EXPECT_EQ(Eval("return #calls").As<int>(), 1);
    result->Complete();
    result->Complete(true);
    EXPECT_EQ(Eval("return #calls .. ' ' .. state .. ' ' .. tostring(done) .. ' ' .. "
                   "tostring(kept.CompletedSynchronously)")
                  .As<std::string>(),
              "2 download true false");
    EXPECT_EQ(Eval("return kept").As<std::shared_ptr<engine::IAsyncResult>>().get(), result.get());
    EXPECT_FALSE(result->CompletedSynchronously());
}

TEST_F(LuaGenConfigTest, ScriptsCheckCertificatesAndReadFinishedRequestsOverLoopback) {
    devserver::TestServer server;
    // Copies what it needs into a plain table while the request is at hand, so the later checks
    // read settled values.
    env.DoString(
        "function onDone(r) finished = { code = r:ResponseCode(), done = r:IsDone(), "
        "  text = r:Text(), error = r:Error(), get = r:GetMethod() == Native.Web.Method.Get } end");
    struct Case {
        const char* label;
        // Inserted as Lua source after "return", which is how the raising case can call error
        // inside the check itself.
        const char* answer;  // what the script's check returns
        bool trusted;
        int code;
        // How often the script's check is consulted. It is 0 for the untrusted server: the check
        // can refuse a trusted certificate but is not asked about an untrusted one, so its "true"
        // changes nothing there.
        int asked;
    };
    const Case cases[] = {
        {"accepted", "true", true, 200, 1},
        {"refused", "false", true, 0, 1},
        {"no answer", "nil", true, 0, 1},
        {"raising", "error('pinned key differs')", true, 0, 1},
        {"untrusted, check accepts", "true", false, 0, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // An empty path takes the extra authority away again, so the server's certificate is no
        // longer trusted in that case.
        web::Settings::SetExtraCaFile(c.trusted ? server.CaFile() : std::filesystem::path());
        // Clears what the previous case recorded and defines check anew, which has to happen
        // before env.Get fetches the function for the request.
        env.DoString(std::string("asked = {} finished = nil "
                                 "function check(c) asked[#asked + 1] = c.host return ") +
                     c.answer + " end");
        // Each case has its own path, so the server's request list can be read for this case
        // alone.
        const std::string path = "/echo/lua" + std::to_string(n++);
        auto request = web::WebRequest::Get(server.HttpsUrl(path));
        request->SetCertificateCheck(env.Get<web::CertificateCheck>("check"));
        request->OnComplete(env.Get<web::WebRequest::CompletionHandler>("onDone"));
        request->Send();
        // The request moves on only while frames run, so they are run by hand; the deadline turns
        // a request that never finishes into a failed assertion and not a hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!request->IsDone() && std::chrono::steady_clock::now() < deadline) {
            engine::Engine::RunFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(Eval("return #asked").As<int>(), c.asked);
        EXPECT_EQ(Eval("return finished.code").As<int>(), c.code) << request->Error();
        EXPECT_TRUE(Eval("return finished.done and finished.get").As<bool>());
        if (c.code == 200) {
            // The server echoes the request, so finding the path in the body shows that the answer
            // belongs to this case.
            EXPECT_NE(Eval("return finished.text").As<std::string>().find(path), std::string::npos);
            EXPECT_EQ(Eval("return asked[1]").As<std::string>(), "127.0.0.1");
        } else {
            EXPECT_NE(Eval("return finished.error").As<std::string>(), "");
            // A refusal ends the connection before the HTTP request is sent, so the server has
            // nothing recorded for this path.
            EXPECT_TRUE(server.RequestsTo(path).empty());
        }
    }
    // The setting is global to the process, so it is cleared to keep later tests from trusting the
    // server's authority.
    web::Settings::SetExtraCaFile({});
}

TEST_F(LuaGenConfigTest, BlackListedMembersAreRefusedAndNeverBound) {
    for (auto& entry : LuaGenConfig::BlackList) {
        const Lua::ClassInfo* info = registry->FindClass(entry[0]);
        // A type that is not bound has no members to check.
        if (!info) continue;
        // Compared by name only, so for the entry that also lists parameters no overload of that
        // name may be bound at all.
        for (auto& m : info->methods) EXPECT_NE(m.name, entry[1]) << entry[0];
        for (auto& m : info->statics) EXPECT_NE(m.name, entry[1]) << entry[0];
        for (auto& p : info->properties) EXPECT_NE(p.name, entry[1]) << entry[0];
    }
    // A registration naming one is refused.
    struct Lamp {
        float shadowRadius = 1;
    };
    struct OtherLamp {
        float shadowRadius = 1;
    };
    // A separate registry, so the trial registrations leave the fixture's registry alone.
    Lua::BindingRegistry fresh;
    Lua::RefuseBlackList(fresh);
    // The C++ type is a local one, so what triggers the refusal is the registered type name
    // together with the member name.
    EXPECT_THROW(fresh.Class<Lamp>("Render.Light").Field("shadowRadius", &Lamp::shadowRadius),
                 Lua::RefusedMemberError);
    // The same member name under another type name is accepted, so the member name alone does not
    // cause a refusal.
    EXPECT_NO_THROW(
        fresh.Class<OtherLamp>("Other.Lamp").Field("shadowRadius", &OtherLamp::shadowRadius));
    // The engine's light is bound, its shadow radius is not reachable.
    EXPECT_EQ(
        Eval("local o = Native.Engine.SceneObject.Create('l') local l = o:AddComponent('Light') "
             "return l.intensity == 1 and l.shadowRadius == nil")
            .As<bool>(),
        true);
}

TEST_F(LuaGenConfigTest, OpaqueHandlesKeepIdentityAndRefuseMembers) {
    // Works on the raw Lua stack: PushOpaque leaves the value on top, and lua_setglobal pops it
    // into a global, so the stack stays balanced.
    lua_State* L = env.Global().State();
    Lua::OpaqueHandle surface{"Navigation.MeshSurface", 7};
    Lua::PushOpaque(L, surface);
    lua_setglobal(L, "a");
    // Pushes an equal handle a second time. Scripts must get the same Lua value for it, or
    // rawequal and table lookups by handle would tell the two apart.
    Lua::PushOpaque(L, surface);
    lua_setglobal(L, "b");
    // Same type name with another number, so equality has to take the number into account.
    Lua::PushOpaque(L, {"Navigation.MeshSurface", 8});
    lua_setglobal(L, "c");
    EXPECT_TRUE(Eval("return rawequal(a, b)").As<bool>());
    EXPECT_TRUE(Eval("return a == b").As<bool>());
    EXPECT_FALSE(Eval("return a == c").As<bool>());
    EXPECT_EQ(Eval("return tostring(a)").As<std::string>(), "Navigation.MeshSurface: 7");
    // Written out as try and catch because the message is checked as well: it has to name the
    // opaque type.
    try {
        env.DoString("return a.area");
        FAIL() << "member access went through";
    } catch (const Lua::LuaError& e) {
        EXPECT_NE(std::string(e.what()).find("opaque type Navigation.MeshSurface"),
                  std::string::npos)
            << e.what();
    }
    // Writing a member is refused just like reading one.
    EXPECT_THROW(env.DoString("a.area = 1"), Lua::LuaError);
    // Back in C++ the handle is the same.
    EXPECT_EQ(Eval("return a").As<Lua::OpaqueHandle>(), surface);
    // nil converts to an empty handle that tests as false, without raising an error.
    EXPECT_FALSE(Eval("return nil").As<Lua::OpaqueHandle>());
    // A handle counts as present although it has no readable members; only nil is null here.
    EXPECT_FALSE(Eval("return Native.Drell.MiniGameBase.GameHelp.IsNull(a)").As<bool>());
    EXPECT_TRUE(Eval("return Native.Drell.MiniGameBase.GameHelp.IsNull(nil)").As<bool>());
    // The opaque types' tables are reachable.
    EXPECT_TRUE(Eval("return Native.PathFinding.GridGraph ~= nil").As<bool>());
}

}  // namespace
