// NativeCallLua shapes of the bridge: each converts a Lua function to its C++ callable type and
// calls it with sample arguments. Interfaces implemented by tables (IFGame, ILuaSceneObject) are
// added by the kit.
#include <tuple>

#include "animation/animation_clip.h"
#include "engine/math.h"
#include "luabridge/array_stack.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_routine.h"
#include "luabridge/ui_event_stack.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "ui/event_system.h"

namespace Lua {
namespace {

std::string Text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
std::string Text(int v) {
    return std::to_string(v);
}
std::string Text(bool v) {
    return v ? "true" : "false";
}
std::string Text(const std::string& v) {
    return v;
}
std::string Text(const std::optional<std::string>& v) {
    return v ? *v : "nil";
}
std::string Text(const LuaTable& t) {
    return t.IsNil() ? "nil" : t.Get<std::string>("value");
}

LuaRef Value(lua_State* L, const char* text) {
    lua_pushstring(L, text);
    LuaRef r(L, -1);
    lua_pop(L, 1);
    return r;
}

LuaTable Table(lua_State* L, const char* value) {
    lua_newtable(L);
    lua_pushstring(L, value);
    lua_setfield(L, -2, "value");
    LuaTable t(L, -1);
    lua_pop(L, 1);
    return t;
}

// Sample arguments are made in the value's own state (Lua values need one).
template <class R, class... A, class Samples>
void AddWith(ExportList& list, const char* name, Samples samples) {
    list.AddShape({name, [samples](const LuaRef& value) -> std::string {
                       auto fn = value.As<std::function<R(A...)>>();
                       if (!fn) throw LuaError("not convertible to " + std::string("callable"));
                       auto args = samples(value.State());
                       if constexpr (std::is_void_v<R>) {
                           std::apply(fn, args);
                           return "";
                       } else {
                           return Text(std::apply(fn, args));
                       }
                   }});
}

template <class R, class... A>
void Add(ExportList& list, const char* name, A... sample) {
    AddWith<R, A...>(list, name, [=](lua_State*) { return std::tuple<A...>(sample...); });
}

}  // namespace

void AddCallableShapes(ExportList& list) {
    using engine::Vector2;
    using std::string;
    Add<void>(list, "Action()");
    AddWith<void, LuaRef>(list, "Action(object)",
                          [](lua_State* L) { return std::tuple<LuaRef>(Value(L, "a")); });
    AddWith<void, LuaRef, LuaRef>(list, "Action(object,object)", [](lua_State* L) {
        return std::tuple<LuaRef, LuaRef>(Value(L, "a"), Value(L, "b"));
    });
    Add<double>(list, "Func(double,double)->double", 1.5, 2.0);
    Add<string>(list, "Func(bool,int)->string", true, 7);
    Add<bool>(list, "Func()->bool");
    Add<void>(list, "Action(string[])", std::vector<string>{"a", "b"});
    Add<void>(list, "Action(string)", string("a"));
    AddWith<void, string, LuaRef>(list, "Action(string,object)", [](lua_State* L) {
        return std::tuple<string, LuaRef>("a", Value(L, "b"));
    });
    Add<void>(list, "Action(double)", 2.5);
    Add<void>(list, "Action(float)", 0.5f);
    Add<void>(list, "Action(Engine.EngineObject)", static_cast<engine::EngineObject*>(nullptr));
    AddWith<int, LuaRef>(list, "Func(object)->int",
                         [](lua_State* L) { return std::tuple<LuaRef>(Value(L, "a")); });
    // The module loader: file name in (the loader may rename it), source out.
    list.AddShape({"Lua.CustomLoader", [](const LuaRef& value) -> std::string {
                       auto fn = value.As<std::function<std::optional<string>(string)>>();
                       if (!fn) throw LuaError("not convertible to a loader");
                       Loader loader = [fn](string& name) { return fn(name); };
                       string name = "m.lua";
                       return Text(loader(name));
                   }});
    Add<void>(list, "Action(bool,int,string)", true, 3, string("a"));
    Add<void>(list, "Action(bool)", true);
    Add<char>(list, "UI.InputField.OnValidateInput", string("ab"), 2, 'c');
    Add<void>(list, "Action(string,int,char)", string("a"), 3, 'c');
    Add<void>(list, "Action(bool,int,string,string)", true, 3, string("a"), string("b"));
    Add<void>(list, "Action(bool,int,int,string)", true, 3, 4, string("a"));
    Add<void>(list, "Action(int)", 3);
    Add<void>(list, "Action(bool,string)", false, string("a"));
    AddWith<LuaTable, LuaTable>(list, "Func(LuaTable)->LuaTable",
                                [](lua_State* L) { return std::tuple<LuaTable>(Table(L, "in")); });
    AddWith<void, LuaTable>(list, "Action(LuaTable)",
                            [](lua_State* L) { return std::tuple<LuaTable>(Table(L, "in")); });
    Add<void>(list, "Engine.Application.LowMemoryCallback");
    AddWith<void, LuaRef, LuaRef>(list, "EventHandler(object,EventArgs)", [](lua_State* L) {
        return std::tuple<LuaRef, LuaRef>(Value(L, "sender"), LuaRef());
    });
    Add<void>(list, "UI.UIAction()");
    Add<void>(list, "UI.UIAction(Vector2)", Vector2(1, 2));
    Add<void>(list, "UI.UIAction(Vector2,Vector2)", Vector2(1, 2), Vector2(3, 4));
    Add<void>(list, "UI.UIAction(bool)", true);
    Add<void>(list, "UI.UIAction(int)", 3);
    Add<void>(list, "UI.UIAction(int,bool)", 3, true);
    Add<void>(list, "UI.UIAction(float)", 0.5f);
    Add<void>(list, "UI.UIAction(string)", string("a"));
    // Started as a task: it runs up to its first yield at once.
    list.AddShape(
        {"Engine.Routine", [](const LuaRef& value) -> std::string {
             engine::TaskHandle routine = engine::StartTask(ToRoutine(value));
             return routine.IsRunning() ? "running" : routine.Failed() ? "failed" : "done";
         }});
    Add<void>(list, "Action(int,int,string)", 1, 2, string("a"));
    Add<void>(list, "Action(int,int,string,string,string)", 1, 2, string("a"), string("b"),
              string("c"));
    // The base record's action, given a pointer record: scripts see the pointer's fields.
    AddWith<void, ui::BaseEventData&>(list, "UI.UIAction(UI.BaseEventData)", [](lua_State*) {
        ui::PointerEventData event;
        event.position = Vector2(7, 8);
        return std::tuple<ui::PointerEventData>(event);
    });
    Add<void>(list, "UI.UIAction(Engine.Collision)", engine::Collision{});
    Add<void>(list, "UI.UIAction(Engine.Collision2D)", engine::Collision2D{});
    Add<void>(list, "UI.UIAction(Engine.Collider)", static_cast<engine::Collider*>(nullptr));
    Add<void>(list, "UI.UIAction(Engine.Collider2D)", static_cast<engine::Collider2D*>(nullptr));
    ui::PointerEventData pointer;
    pointer.position = Vector2(5, 6);
    Add<void>(list, "UI.UIAction(UI.PointerEventData)", pointer);
    animation::AnimationEvent event;
    event.functionName = "Hit";
    event.intParameter = 2;
    Add<void>(list, "Action(Engine.AnimationEvent)", event);
    // The inner callable is a C++ function the script may call back.
    AddWith<void, string, std::function<void(engine::EngineObject*)>>(
        list, "Action(string,Action(Engine.EngineObject))", [](lua_State*) {
            return std::tuple<string, std::function<void(engine::EngineObject*)>>(
                "a", [](engine::EngineObject*) {});
        });
    AddWith<void, string, std::vector<LuaRef>>(list, "Action(string,object[])", [](lua_State* L) {
        return std::tuple<string, std::vector<LuaRef>>("a", {Value(L, "b"), Value(L, "c")});
    });
}

}  // namespace Lua
