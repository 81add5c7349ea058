// NativeCallLua shapes of the bridge: each converts a Lua function (or a table standing in for an
// async result) to its C++ type and calls it with sample arguments, and the values those callables
// carry. Interfaces implemented by tables (IFGame, ILuaSceneObject) are added by the kit.
#include <tuple>

#include "animation/animation_clip.h"
#include "engine/math.h"
#include "export_groups.h"
#include "luabridge/array_stack.h"
#include "luabridge/async_result_stack.h"
#include "luabridge/export_list.h"
#include "luabridge/lua_env.h"
#include "luabridge/lua_routine.h"
#include "luabridge/ui_event_stack.h"
#include "luabridge/web_request_stack.h"
#include "physics2d/collider2d.h"
#include "physics2d/collision2d.h"
#include "physics3d/collider.h"
#include "physics3d/collision.h"
#include "ui/event_system.h"

namespace Lua {
namespace {

// Builds the named probes that check whether a Lua value converts to a given C++ callable, and
// registers the classes those callables carry. Each probe converts the value, throws LuaError if
// the result is empty, calls it with sample arguments and turns what comes back into text through
// the Text overloads. Add serves samples that are plain C++ values, fixed when the list is built;
// AddWith serves samples that need a Lua state and makes them anew on each run. Shapes with a
// dedicated C++ type or extra steps are written out by hand.
std::string Text(double v) {
    char buf[32];
    // Six significant digits without trailing zeros: 3.5 gives "3.5" and 3.0 gives "3".
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}
// A char result also lands here, since char promotes to int, so 'c' is reported as its code "99".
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
// Reads back the same "value" field that Table below writes, so a function that returns its
// argument unchanged reports "in".
std::string Text(const LuaTable& t) {
    return t.IsNil() ? "nil" : t.Get<std::string>("value");
}

// The reference holds its own registry slot, so the pushed string can be popped at once and the
// stack is left balanced.
LuaRef Value(lua_State* L, const char* text) {
    lua_pushstring(L, text);
    LuaRef r(L, -1);
    lua_pop(L, 1);
    return r;
}

// Makes { value = <text> } and leaves the stack balanced in the same way as Value.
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
                       // The requested signature comes wholly from R and A, so those types decide
                       // how each argument and the result cross between C++ and Lua.
                       auto fn = value.As<std::function<R(A...)>>();
                       if (!fn) throw LuaError("not convertible to " + std::string("callable"));
                       // State throws for an empty reference or a closed environment, so samples
                       // are only made in a live state.
                       auto args = samples(value.State());
                       if constexpr (std::is_void_v<R>) {
                           // args is a named tuple, so its elements are passed as lvalues. That
                           // lets a shape with a reference parameter bind to its sample, and the
                           // tuple's element types may differ from A as long as they convert.
                           std::apply(fn, args);
                           return "";
                       } else {
                           return Text(std::apply(fn, args));
                       }
                   }});
}

// R is given explicitly and A is deduced from the samples, so the type of each literal fixes the
// signature: 2.5 makes a double parameter, 0.5f a float. A bare "a" would deduce a character
// pointer, which is why texts are wrapped in string. The samples are copied into the probe and
// outlive this call.
template <class R, class... A>
void Add(ExportList& list, const char* name, A... sample) {
    AddWith<R, A...>(list, name, [=](lua_State*) { return std::tuple<A...>(sample...); });
}

// A state read from a Lua table arrives as a LuaRef and one set in C++ as a string. An empty
// state, or one of another type, reads as "nil".
std::string StateText(const std::any& state) {
    if (auto* ref = std::any_cast<LuaRef>(&state)) return ref->As<std::string>();
    if (auto* text = std::any_cast<std::string>(&state)) return *text;
    return "nil";
}

}  // namespace

void RegisterCallableExports(BindingRegistry& registry) {
    using engine::IAsyncResult;
    // The class behind results made in C++; a table standing in for a result goes back to Lua as
    // that table and does not use this binding.
    registry.Class<IAsyncResult>("Async.Result")
        .Property("IsCompleted", &IAsyncResult::IsCompleted)
        .Property("CompletedSynchronously", &IAsyncResult::CompletedSynchronously)
        .Property("AsyncState", &IAsyncResult::AsyncState);
    using web::WebRequest;
    registry.Enum<web::Method>("Web.Method", {{"Get", web::Method::Get},
                                              {"Head", web::Method::Head},
                                              {"Post", web::Method::Post},
                                              {"Put", web::Method::Put},
                                              {"Delete", web::Method::Delete},
                                              {"Patch", web::Method::Patch},
                                              {"Options", web::Method::Options}});
    // These are methods, so a script calls request:Url() instead of reading a field. The object it
    // holds is a share of the request itself, not a copy.
    registry.Class<WebRequest>("Web.WebRequest")
        .Method<&WebRequest::Url>("Url")
        .Method<&WebRequest::GetMethod>("GetMethod")
        .Method<&WebRequest::ResponseCode>("ResponseCode")
        .Method<&WebRequest::Text>("Text")
        .Method<&WebRequest::Error>("Error")
        .Method<&WebRequest::IsDone>("IsDone");
    using web::Certificate;
    registry.Class<Certificate>("Web.Certificate")
        .Field("host", &Certificate::host)
        .Field("subject", &Certificate::subject)
        .Field("issuer", &Certificate::issuer)
        .Field("sha256", &Certificate::sha256);
}

// No Lua state is at hand while the list is being filled. Every sample containing a LuaRef or
// LuaTable must therefore go through AddWith, whose lambda runs later with the state of the value
// being probed.
void AddCallableShapes(ExportList& list) {
    using engine::Vector2;
    using std::string;
    Add<void>(list, "Action()");
    AddWith<void, LuaRef>(list, "Action(object)",
                          [](lua_State* L) { return std::tuple<LuaRef>(Value(L, "a")); });
    AddWith<void, LuaRef, LuaRef>(list, "Action(object,object)", [](lua_State* L) {
        return std::tuple<LuaRef, LuaRef>(Value(L, "a"), Value(L, "b"));
    });
    // A script function that adds its arguments gets 1.5 and 2 and is reported as "3.5".
    Add<double>(list, "Func(double,double)->double", 1.5, 2.0);
    Add<string>(list, "Func(bool,int)->string", true, 7);
    Add<bool>(list, "Func()->bool");
    // The vector crosses as a Lua array, so the script finds "a" at index 1 and "b" at index 2.
    Add<void>(list, "Action(string[])", std::vector<string>{"a", "b"});
    Add<void>(list, "Action(string)", string("a"));
    AddWith<void, string, LuaRef>(list, "Action(string,object)", [](lua_State* L) {
        return std::tuple<string, LuaRef>("a", Value(L, "b"));
    });
    Add<void>(list, "Action(double)", 2.5);
    Add<void>(list, "Action(float)", 0.5f);
    // The cast gives the null pointer its object type; a bare nullptr would deduce std::nullptr_t
    // and ask for a different signature.
    Add<void>(list, "Action(Engine.EngineObject)", static_cast<engine::EngineObject*>(nullptr));
    AddWith<int, LuaRef>(list, "Func(object)->int",
                         [](lua_State* L) { return std::tuple<LuaRef>(Value(L, "a")); });
    // The module loader: file name in (the loader may rename it), source out.
    list.AddShape({"Lua.CustomLoader", [](const LuaRef& value) -> std::string {
                       auto fn = value.As<std::function<std::optional<string>(string)>>();
                       if (!fn) throw LuaError("not convertible to a loader");
                       // Adapts the script function to the Loader type, which passes the name by
                       // reference. The function receives a copy, so name keeps its value here and
                       // only the returned source matters; no source is reported as "nil".
                       Loader loader = [fn](string& name) { return fn(name); };
                       string name = "m.lua";
                       return Text(loader(name));
                   }});
    Add<void>(list, "Action(bool,int,string)", true, 3, string("a"));
    Add<void>(list, "Action(bool)", true);
    // The function receives the text, a position and a character. Its char result is printed as a
    // number, so returning 'c' gives "99".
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
    // Run by the operation when it completes, with its result.
    list.AddShape({"Async.Callback", [](const LuaRef& value) -> std::string {
                       auto callback = value.As<engine::AsyncCallback>();
                       if (!callback) throw LuaError("not convertible to an async callback");
                       // This result is made in C++, so the callback sees a bound "Async.Result"
                       // and not a table. The text "job" is the state it carries.
                       auto result = engine::AsyncResult::Create(callback, string("job"));
                       result->Complete(true);
                       return "";
                   }});
    list.AddShape({"Web.CertificateCheck", [](const LuaRef& value) -> std::string {
                       auto check = value.As<web::CertificateCheck>();
                       if (!check) throw LuaError("not convertible to a certificate check");
                       // The last text is 64 characters long, the length of a SHA-256 digest
                       // written in hex. The verdict comes back as text.
                       return Text(check(
                           {"localhost", "CN=localhost", "CN=Test Authority", string(64, 'a')}));
                   }});
    // A table standing in for the result, read through the interface.
    list.AddShape({"Async.Result", [](const LuaRef& value) -> std::string {
                       auto result = value.As<std::shared_ptr<engine::IAsyncResult>>();
                       if (!result) throw LuaError("an async result is a Lua table");
                       // The table's fields are read now, one call at a time. A table with
                       // IsCompleted = true, AsyncState = "s" and no other flag gives
                       // "true,false,s", because a missing flag counts as false.
                       return Text(result->IsCompleted()) + "," +
                              Text(result->CompletedSynchronously()) + "," +
                              StateText(result->AsyncState());
                   }});
    list.AddShape({"Action(Web.WebRequest)", [](const LuaRef& value) -> std::string {
                       auto action = value.As<web::WebRequest::CompletionHandler>();
                       if (!action) throw LuaError("not convertible to callable");
                       // The temporary shared pointer lives until the whole statement ends.
                       // Pushing the request calls shared_from_this, which needs that owner, and a
                       // script that keeps the request then holds a share of its own.
                       action(
                           *web::WebRequest::Create("https://127.0.0.1/status", web::Method::Post));
                       return "";
                   }});
    AddWith<void, LuaRef, LuaRef>(list, "EventHandler(object,EventArgs)", [](lua_State* L) {
        // The second argument is an empty reference, which reaches the script as nil.
        return std::tuple<LuaRef, LuaRef>(Value(L, "sender"), LuaRef());
    });
    // Several UI.UIAction shapes repeat a signature listed above. They are still added because a
    // shape is looked up by its name.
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
             // A function that yields reports "running", one that returns without yielding "done",
             // and one that raises before its first yield "failed".
             return routine.IsRunning() ? "running" : routine.Failed() ? "failed" : "done";
         }});
    Add<void>(list, "Action(int,int,string)", 1, 2, string("a"));
    Add<void>(list, "Action(int,int,string,string,string)", 1, 2, string("a"), string("b"),
              string("c"));
    // The base record's action, given a pointer record: scripts see the pointer's fields.
    AddWith<void, ui::BaseEventData&>(list, "UI.UIAction(UI.BaseEventData)", [](lua_State*) {
        ui::PointerEventData event;
        event.position = Vector2(7, 8);
        // The tuple holds the derived record by value while the callable takes a base reference.
        // Storing it as BaseEventData would slice off the position (7, 8) and leave nothing for
        // the push to recognise as a pointer record.
        return std::tuple<ui::PointerEventData>(event);
    });
    Add<void>(list, "UI.UIAction(Engine.Collision)", engine::Collision{});
    Add<void>(list, "UI.UIAction(Engine.Collision2D)", engine::Collision2D{});
    Add<void>(list, "UI.UIAction(Engine.Collider)", static_cast<engine::Collider*>(nullptr));
    Add<void>(list, "UI.UIAction(Engine.Collider2D)", static_cast<engine::Collider2D*>(nullptr));
    // This local and the animation event below are copied into their probes, so they may go out of
    // scope when the function returns.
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
            // The tuple type is written out so that the lambda becomes a std::function, the type
            // the shape's second parameter converts from. The inner function ignores its argument
            // and does nothing.
            return std::tuple<string, std::function<void(engine::EngineObject*)>>(
                "a", [](engine::EngineObject*) {});
        });
    AddWith<void, string, std::vector<LuaRef>>(list, "Action(string,object[])", [](lua_State* L) {
        // Both references belong to the probed value's state, and the vector reaches the script as
        // an array holding "b" and "c".
        return std::tuple<string, std::vector<LuaRef>>("a", {Value(L, "b"), Value(L, "c")});
    });
}

}  // namespace Lua
