// Lua surface of the Lua-host root and its managers: the root's fields scripts read and write,
// GetMgr by type object, and the managers' operations, one line per member.
#include <functional>
#include <typeindex>
#include <unordered_map>

#include "luabridge/binder.h"
#include "luabridge/class_builder.h"
#include "render/render_types.h"
#include "tamskg/lua_host_mgrs.h"
#include "tamskg/lua_mono.h"

namespace CasualGame::lib_Vorlane {
namespace {

using Game = TamskG::TamskGame;
using S = const std::string&;

// The managers GetMgr finds by type object, through the typed lookup.
const std::unordered_map<std::type_index, std::function<engine::Component*()>>& MgrLookups() {
    // The map is built on the first call and reused. Its lambdas run on each lookup, so the
    // manager is resolved afresh and no pointer is kept here. A manager left out of this list
    // comes back as nil, even if its class is bound below.
    static const std::unordered_map<std::type_index, std::function<engine::Component*()>> lookups{
        {typeid(CameraMgr), [] { return Game::GetMgr<CameraMgr>(); }},
        {typeid(ConfigMgr), [] { return Game::GetMgr<ConfigMgr>(); }},
        {typeid(TamskVfxMgr), [] { return Game::GetMgr<TamskVfxMgr>(); }},
        {typeid(UI::TamskSfxMgr), [] { return Game::GetMgr<UI::TamskSfxMgr>(); }},
        {typeid(UIMgr), [] { return Game::GetMgr<UIMgr>(); }},
        {typeid(VibrationMgr), [] { return Game::GetMgr<VibrationMgr>(); }},
        {typeid(TamskG::FpsMgr), [] { return Game::GetMgr<TamskG::FpsMgr>(); }},
        {typeid(TamskG::TamskPoolMgr), [] { return Game::GetMgr<TamskG::TamskPoolMgr>(); }},
    };
    return lookups;
}

// GetMgr(typeObject): the manager of that bound class, or nil.
engine::Component* GetMgrByType(const Lua::LuaRef& type) {
    lua_State* L = type.State();
    // A reference with no Lua state behind it gives nil rather than an error.
    if (!L) return nullptr;
    // Declared before the push so that it covers every way out of the function, the throw
    // included.
    Lua::detail::StackReset reset(L);
    type.PushTo(L);
    const Lua::ClassInfo* info = Lua::Binder::ClassOfTypeTable(L, -1);
    // A value that is not a bound type object is a script error and throws, while a bound class
    // without an entry in the map is an ordinary miss.
    if (!info) throw std::invalid_argument("GetMgr takes a manager's type object");
    auto it = MgrLookups().find(info->type);
    // For example, PlayerData's type object passes the check above, since the class is bound, but
    // it is not in the map, so the script gets nil.
    return it == MgrLookups().end() ? nullptr : it->second();
}

// Fixes the first template argument to LuaHostCopy for every manager below and returns the
// builder, so that fields can be chained onto the result.
template <class T>
engine::TypeBuilder<T> Mgr(std::string name) {
    return TamskGShared::RegisterManager<TamskGShared::LuaHostCopy, T>(std::move(name));
}

}  // namespace

// Registers the engine side of the managers, which is their names and fields. Their Lua operations
// are added separately in RegisterLuaHostMgrLua under the same names, so a rename has to be made
// in both places.
void RegisterLuaHostMgrTypes() {
    // The component types the managers' fields name, under their own names first.
    audio::AudioSource::RegisterType();
    render::RegisterTypes();
    ui::RegisterTypes();
    // CameraMgr::Awake overwrites the two cameras when the root exists, and the two positions when
    // there is also a main camera, so values stored in these fields do not survive that.
    Mgr<CameraMgr>("CasualGame.lib_Vorlane.CameraMgr")
        .Field("mainCam", &CameraMgr::mainCam)
        .Field("uiCam", &CameraMgr::uiCam)
        .Field("initPos", &CameraMgr::initPos)
        .Field("targetPos", &CameraMgr::targetPos);
    // This manager and the next have no fields to register. They are registered for their type
    // names, and their operations are bound on the Lua side.
    Mgr<ConfigMgr>("CasualGame.lib_Vorlane.ConfigMgr");
    Mgr<TamskVfxMgr>("CasualGame.lib_Vorlane.TamskVfxMgr");
    // The prefab decides how TamskSfxMgr::Start proceeds: without one isInited is set at once,
    // with one it is set after the pool has been warmed.
    Mgr<UI::TamskSfxMgr>("CasualGame.lib_Vorlane.UI.TamskSfxMgr")
        .Field("prefab", &UI::TamskSfxMgr::prefab)
        .Field("isInited", &UI::TamskSfxMgr::isInited);
    // UIMgr::Start gives the four canvases the main camera as their world camera. The two parent
    // fields are not touched there.
    Mgr<UIMgr>("CasualGame.lib_Vorlane.UIMgr")
        .Field("worldCanvas", &UIMgr::worldCanvas)
        .Field("worldCanvasOverlay", &UIMgr::worldCanvasOverlay)
        .Field("screenCanvas", &UIMgr::screenCanvas)
        .Field("overlayCanvas", &UIMgr::overlayCanvas)
        .Field("worldCanvasUI3DParent", &UIMgr::worldCanvasUI3DParent)
        .Field("screenCanvasParent", &UIMgr::screenCanvasParent);
    // All three Play methods test isOn first and do nothing when it is false.
    Mgr<VibrationMgr>("CasualGame.lib_Vorlane.VibrationMgr")
        .Field("log", &VibrationMgr::log)
        .Field("minFps", &VibrationMgr::minFps)
        .Field("isOn", &VibrationMgr::isOn);
}

// The engine types are registered before the Lua classes, which refer to the same C++ types by the
// same names.
void RegisterLuaHostMgrLua(Lua::BindingRegistry& registry) {
    RegisterLuaHostMgrTypes();
    // The root is reached through the static Instance and GetMgr. Properties given one accessor,
    // which are mainCam, uiCam and gameName, have no setter. createLuaComponentDel works one way:
    // reading it yields an empty function whatever was assigned before.
    registry.Class<Game>("CasualGame.lib_Vorlane.TamskG.TamskGame")
        .Base<engine::Component>()
        .StaticMethod("Instance", [] { return Game::Instance(); })
        .StaticMethod("GetMgr", GetMgrByType)
        .Property(
            "createLuaComponentDel", [](const Game&) { return Lua::LuaFunction(); },
            [](Game& g, const Lua::LuaFunction& f) {
                // Assigning nil clears the delegate, and LuaMono::WaitAndCreate then skips the
                // call because it tests the delegate first.
                if (f.IsNil()) {
                    g.createLuaComponentDel = nullptr;
                    return;
                }
                // The closure keeps its own copy of the Lua function. The delegate lives on the
                // root and can be called after the script side has gone, so IsAlive is tested on
                // each call and a dead function is passed over quietly.
                g.createLuaComponentDel = [f](engine::ObjectHandle go) {
                    if (f.IsAlive()) f.Call(go.Get());
                };
            })
        .Property("mainCam", [](Game& g) { return g.mainCam(); })
        .Property("uiCam", [](const Game& g) { return g.uiCam(); })
        .Property(
            "curSceneLevel", [](const Game& g) { return g.curSceneLevel.Get(); },
            [](Game& g, TamskG::TamskLevel* l) { g.curSceneLevel = l; })
        .Property(
            "curLevel", [](const Game& g) { return g.curLevel.Get(); },
            [](Game& g, TamskG::TamskLevel* l) { g.curLevel = l; })
        .Property("gameName", [](const Game& g) { return g.gameName(); });
    // Both fields are bound straight to the members, so a script's write takes effect on the level
    // without further checks here.
    registry.Class<TamskG::TamskLevel>("CasualGame.lib_Vorlane.TamskG.TamskLevel")
        .Base<engine::Component>()
        .Field("levelPrefix", &TamskG::TamskLevel::levelPrefix)
        .Field("levelIndex", &TamskG::TamskLevel::levelIndex);
    // The one class here with a constructor, so scripts can create it themselves. It has no
    // component base, unlike the managers.
    registry.Class<PlayerData>("CasualGame.lib_Vorlane.PlayerData")
        .Constructor()
        .Field("isCompletedTutorialOne", &PlayerData::isCompletedTutorialOne);
    // The names are spelled out by hand, so a new enumerator stays invisible to scripts until it
    // is added to this list.
    registry.Enum<HapticType>("CasualGame.lib_Vorlane.HapticType",
                              {{"Selection", HapticType::Selection},
                               {"Success", HapticType::Success},
                               {"Warning", HapticType::Warning},
                               {"Failure", HapticType::Failure},
                               {"LightImpact", HapticType::LightImpact},
                               {"MediumImpact", HapticType::MediumImpact},
                               {"HeavyImpact", HapticType::HeavyImpact},
                               {"RigidImpact", HapticType::RigidImpact},
                               {"SoftImpact", HapticType::SoftImpact},
                               {"None", HapticType::None}});
    // No methods are added, but the class still has to be bound: GetMgr needs its type object to
    // find the manager.
    registry.Class<CameraMgr>("CasualGame.lib_Vorlane.CameraMgr").Base<engine::Component>();
    // Both operations are static in C++ and are bound as instance methods that ignore their
    // receiver, so scripts call them on the manager they got from GetMgr.
    registry.Class<ConfigMgr>("CasualGame.lib_Vorlane.ConfigMgr")
        .Base<engine::Component>()
        .Method("ConvertCSVtoDataTable",
                [](const ConfigMgr&, S text) { return ConfigMgr::ConvertCSVtoDataTable(text); })
        .Method("SetLuaValue",
                [](const ConfigMgr&, const engine::DataTable& t, int32_t index,
                   const Lua::LuaTable& lua) { ConfigMgr::SetLuaValue(t, index, lua); });
    registry.Class<TamskVfxMgr>("CasualGame.lib_Vorlane.TamskVfxMgr")
        .Base<engine::Component>()
        .Method("PlayVfxForAWhile", &TamskVfxMgr::PlayVfxForAWhile);
    // PlaySfx and BackSfx belong together: a looping source stays out of the pool until it is
    // handed back. PlaySfxForAWhile schedules its own return.
    registry.Class<UI::TamskSfxMgr>("CasualGame.lib_Vorlane.UI.TamskSfxMgr")
        .Base<engine::Component>()
        .Method("PlaySfx", &UI::TamskSfxMgr::PlaySfx)
        .Method("PlaySfxForAWhile", &UI::TamskSfxMgr::PlaySfxForAWhile)
        .Method("BackSfx", &UI::TamskSfxMgr::BackSfx);
    // OnGameRun and OnGameLoaded are coroutines, so the wrappers start them as routines on the
    // manager. The script receives no result and cannot wait for them through this call.
    // OnGameEndRun is bound directly.
    registry.Class<UIMgr>("CasualGame.lib_Vorlane.UIMgr")
        .Base<engine::Component>()
        .Method("OnGameRun", [](UIMgr& m) { m.StartRoutine(m.OnGameRun()); })
        .Method("OnGameLoaded", [](UIMgr& m) { m.StartRoutine(m.OnGameLoaded()); })
        .Method("OnGameEndRun", &UIMgr::OnGameEndRun);
    registry.Class<VibrationMgr>("CasualGame.lib_Vorlane.VibrationMgr")
        .Base<engine::Component>()
        .Method("PlayEmphasis", &VibrationMgr::PlayEmphasis)
        .Method("PlayConstant", &VibrationMgr::PlayConstant)
        .Method("PlayPreset", &VibrationMgr::PlayPreset);
}

}  // namespace CasualGame::lib_Vorlane
