// Kit registrations for the Lua export list, one line per member.
#include "kit/kit_exports.h"

#include "kit/game_help.h"
#include "kit/if_game.h"
#include "kit/lua_container.h"
#include "kit/lua_game_adapters.h"
#include "kit/lua_scene_object.h"
#include "luabridge/opaque_handle.h"

namespace Drell::MiniGameBase {
namespace {

// GameHelp.IsNull for scripts: nil, a destroyed engine object or an empty opaque handle.
bool IsNullValue(const Lua::LuaRef& value) {
    lua_State* L = value.State();
    // Declared before the push, so the value pushed below is dropped on each of the return paths.
    Lua::detail::StackReset reset(L);
    value.PushTo(L);
    if (lua_isnoneornil(L, -1)) return true;
    Lua::OpaqueHandle opaque;
    // An opaque handle is judged by its own content and settles the answer here, ahead of the
    // userdata test.
    if (Lua::IsOpaque(L, -1, &opaque)) return !opaque;
    // Numbers, texts, booleans, tables and functions are values, so they are not null.
    if (lua_type(L, -1) != LUA_TUSERDATA) return false;
    auto* box = static_cast<Lua::BoxHeader*>(lua_touserdata(L, -1));
    // The kind is tested before the cast because only a Handle box has a handle to look at. Boxes
    // of other kinds count as not null.
    return box->kind == Lua::BoxKind::Handle && !static_cast<Lua::HandleBox*>(box)->handle;
}

// Names the C++ members that scripts can call. Lambdas are used where a signature has to be
// adapted: an enum turned into a number, an optional argument, or a handle turned into a pointer.
void RegisterKitTypes(Lua::BindingRegistry& registry) {
    // State goes to Lua as a plain integer, the same form in which LuaIFGame reads it back from a
    // script's table.
    registry.Class<IFGame>("Drell.IFGame")
        .Method("State", [](IFGame& g) { return static_cast<int>(g.State()); })
        .Method("IsCarEnable", &IFGame::IsCarEnable)
        .Method("Reset", &IFGame::Reset)
        .Method("Pause", &IFGame::Pause)
        .Method("Resume", &IFGame::Resume)
        .Method("Suspend", &IFGame::Suspend)
        .Method("Fail", &IFGame::Fail)
        .Method("Close", &IFGame::Close);
    registry.Class<ILuaSceneObject>("Drell.MiniGameBase.ILuaSceneObject")
        .Method("OnEnable", &ILuaSceneObject::OnEnable)
        .Method("OnDisable", &ILuaSceneObject::OnDisable)
        .Method("Update", &ILuaSceneObject::Update)
        .Method("FixedUpdate", &ILuaSceneObject::FixedUpdate)
        .Method("LateUpdate", &ILuaSceneObject::LateUpdate)
        .Method("OnDestroy", &ILuaSceneObject::OnDestroy);
    registry.Class<GameHelp>("Drell.MiniGameBase.GameHelp")
        .StaticMethod("IsNull", &IsNullValue)
        .StaticMethod("LoadString", &GameHelp::LoadString);
    using Coms = SceneObjectComs;
    using H = engine::ObjectHandle;
    using S = const std::string&;
    // The optional path picks the overload. Without it the call works on the object itself; with
    // it, on the child found at that path. An empty text is still a path and takes the second
    // form.
    registry.Class<Coms>("Drell.MiniGameBase.SceneObjectComs")
        .StaticMethod("RegisterCom",
                      [](H go, S type, std::optional<std::string> path) {
                          return path ? Coms::RegisterCom(go, type, *path)
                                      : Coms::RegisterCom(go, type);
                      })
        .StaticMethod("AddCom",
                      [](H go, S type, std::optional<std::string> path) {
                          return path ? Coms::AddCom(go, type, *path) : Coms::AddCom(go, type);
                      })
        .StaticMethod("GetLuaContainer", [](H go) { return Coms::GetLuaContainer(go).Get(); })
        .StaticMethod("AddOrGetLuaContainer",
                      [](H go) { return Coms::AddOrGetLuaContainer(go).Get(); });
}

}  // namespace

void AddKitExports(Lua::ExportList& list) {
    // The registration function is only handed to the list here, under the name "kit"; this call
    // does not run it.
    list.Add("kit", RegisterKitTypes);
    // A Lua table stands in for a mini-game or a Lua-driven object.
    auto ifgame = [](const Lua::LuaRef& value) -> std::string {
        // The type is checked before the conversion, so a number or nil gives this message and not
        // an error from As.
        if (value.Type() != LUA_TTABLE) throw Lua::LuaError("an IFGame is a Lua table");
        // The table is wrapped and then used through the IFGame interface: Pause runs first, then
        // State, whose number is returned as text. A script whose State gives 2 yields "2", and a
        // table lacking either method does not get through.
        std::shared_ptr<IFGame> game = std::make_shared<LuaIFGame>(value.As<Lua::LuaTable>());
        game->Pause();
        return std::to_string(static_cast<int>(game->State()));
    };
    list.AddShape({"Drell.IFGame", ifgame});
    // The same idea for a Lua-driven object: the adapter lives only for this call, runs Update
    // once and has no result to report, so an error raised in Update is the only sign of trouble.
    list.AddShape({"Drell.MiniGameBase.ILuaSceneObject", [](const Lua::LuaRef& value) {
                       if (value.Type() != LUA_TTABLE)
                           throw Lua::LuaError("an ILuaSceneObject is a Lua table");
                       LuaSceneObjectTable object(value.As<Lua::LuaTable>());
                       object.Update();
                       return std::string();
                   }});
}

}  // namespace Drell::MiniGameBase
