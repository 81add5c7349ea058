// LuaMono, LuaMonoExt and the clip holder for scripts, one line per member; lists of instances
// are Lua arrays.
#include "tamskg/lua_mono_exports.h"

#include "luabridge/array_stack.h"
#include "tamskg/anim_sync.h"
#include "tamskg/lua_data.h"
#include "tamskg/lua_host_mgrs.h"
#include "tamskg/lua_mono.h"
#include "tamskg/lua_mono_event.h"
#include "tamskg/refer_bind.h"

namespace CasualGame::lib_Vorlane {
namespace {

using Lua::LuaTable;
using S = const std::string&;
using O = engine::SceneObject*;

// Registers each component type with the engine and binds its class for scripts, then hands over
// to the registrations of the data, event and manager parts. A new type that scripts should see
// needs both steps.
void RegisterLuaMono(Lua::BindingRegistry& registry) {
    ::GameLuaBehaviour::RegisterType();
    LuaMono::RegisterType();
    LuaMonoSingleton::RegisterType();
    LuaShowData::RegisterType();
    using Refer = TamskG::TamskReferCollection;
    // Bind here calls the free function from refer_bind, which copies the collection's entries
    // into the given table.
    registry.Class<Refer>("CasualGame.lib_Vorlane.TamskG.TamskReferCollection")
        .Base<engine::Component>()
        .Method("Get", [](const Refer& r, S key) { return r.Get(key); })
        .Method("Bind", [](const Refer& r, const LuaTable& t) { Bind(r, t); });
    // The three linked components are getters that read the handle at each access, so a script
    // gets the current object; luaComp is a field, which is bound directly.
    registry.Class<LuaMono>("CasualGame.lib_Vorlane.LuaMono")
        .Base<engine::Component>()
        .Field("luaComp", &LuaMono::luaComp)
        .Property("luaData", [](const LuaMono& m) { return m.luaData.Get(); })
        .Property("referCol", [](const LuaMono& m) { return m.referCol.Get(); })
        .Property("luaBehaviour", [](const LuaMono& m) { return m.luaBehaviour.Get(); })
        .Method("Init", &LuaMono::Init)
        .Method("GetLuaComp", &LuaMono::GetLuaComp)
        .Method("GetLuaCompInChildren", &LuaMono::GetLuaCompInChildren)
        .Method("GetLuaCompInParent", &LuaMono::GetLuaCompInParent)
        .Method("GetLuaComps", &LuaMono::GetLuaComps)
        .Method("GetLuaCompsInChildren", &LuaMono::GetLuaCompsInChildren)
        .Method("GetLuaCompsInParent", &LuaMono::GetLuaCompsInParent);
    // Names LuaMono as its base, which is bound just above, so scripts reach the lookups through a
    // singleton as well.
    registry.Class<LuaMonoSingleton>("CasualGame.lib_Vorlane.LuaMonoSingleton")
        .Base<LuaMono>()
        .Method("CallLuaFunction", &LuaMonoSingleton::CallLuaFunction);
    using E = LuaMonoExt;
    // Scripts pass scene objects; the component forms are reached from C++.
    registry.Class<E>("CasualGame.lib_Vorlane.LuaMonoExt")
        .StaticMethod("GetLuaMono", [](O o) { return E::GetLuaMono(o).Get(); })
        .StaticMethod("GetLuaData", [](O o) { return E::GetLuaData(o).Get(); })
        .StaticMethod("GetTamskReferCollection",
                      [](O o) { return E::GetTamskReferCollection(o).Get(); })
        .StaticMethod("GetLuaComp",
                      [](O o, std::optional<std::string> name) {
                          // The name may be left out, which picks the overload that takes the
                          // scene object alone; the plural and the child and parent forms below
                          // always need one.
                          return name ? E::GetLuaComp(o, *name) : E::GetLuaComp(o);
                      })
        .StaticMethod("GetLuaComps", [](O o, S name) { return E::GetLuaComps(o, name); })
        .StaticMethod("GetLuaCompInChildren",
                      [](O o, S name) { return E::GetLuaCompInChildren(o, name); })
        .StaticMethod("GetLuaCompInParent",
                      [](O o, S name) { return E::GetLuaCompInParent(o, name); })
        .StaticMethod("GetLuaCompsInChildren",
                      [](O o, S name) { return E::GetLuaCompsInChildren(o, name); })
        .StaticMethod("GetLuaCompsInParent",
                      [](O o, S name) { return E::GetLuaCompsInParent(o, name); });
    LuaData::RegisterLua(registry);
    // This also registers the event component types with the engine, so they need no line of their
    // own here.
    LuaMonoEvent::RegisterLua(registry);
    RegisterLuaHostMgrLua(registry);
    using namespace Helper;
    TamskClipTransition::RegisterType();
    registry.Class<ClipWithRootMotion>("CasualGame.lib_Vorlane.Helper.ClipWithRootMotion")
        .Field("localPosition", &ClipWithRootMotion::localPosition)
        .Field("localEulerAngles", &ClipWithRootMotion::localEulerAngles);
    // GetByName gives the script a copy of the record, or nothing for an unknown name. Changing
    // localPosition on the result therefore leaves the stored clip as it was.
    registry.Class<TamskClipTransition>("CasualGame.lib_Vorlane.Helper.TamskClipTransition")
        .Base<engine::Component>()
        .Method("GetByName", [](const TamskClipTransition& t, S name) {
            const ClipWithRootMotion* found = t.GetByName(name);
            return found ? std::optional<ClipWithRootMotion>(*found) : std::nullopt;
        });
}

}  // namespace

// Only puts the function on the list under its name; the classes are bound when the list is
// registered into a registry.
void AddLuaMonoExports(Lua::ExportList& list) {
    list.Add("framework_lua", RegisterLuaMono);
}

}  // namespace CasualGame::lib_Vorlane
