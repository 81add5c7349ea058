// The system's own types of the bridge: the host bridge, the Lua behaviours, the mode utilities,
// and the UI event records (the base and the pointer record) the UI callables carry.
#include "export_groups.h"
#include "luabridge/game_lua_behaviour.h"
#include "luabridge/game_lua_behaviour_variants.h"
#include "luabridge/mode_util_lua.h"
#include "luabridge/ref_hot_lua.h"
#include "ui/event_system.h"

namespace Lua {

void RegisterOwnTypeExports(BindingRegistry& registry) {
    RefHot::RegisterLua(registry);
    ::GameLuaBehaviour::RegisterType();
    ::GameLuaBehaviour::RegisterLua(registry);
    ::GameLuaBehaviour_3::RegisterType();
    ::GameLuaBehaviour_3::RegisterLua(registry);
    ::GameLuaBehaviour_New::RegisterType();
    ::GameLuaBehaviour_New::RegisterLua(registry);
    RegisterModeUtilTypes(registry);
    using ui::PointerEventData;
    registry.Class<ui::BaseEventData>("UI.BaseEventData");
    registry.Class<PointerEventData>("UI.PointerEventData")
        .Base<ui::BaseEventData>()
        .Field("pointerId", &PointerEventData::pointerId)
        .Field("position", &PointerEventData::position)
        .Field("delta", &PointerEventData::delta)
        .Field("pressPosition", &PointerEventData::pressPosition)
        .Property("pointerEnter", [](const PointerEventData& e) { return e.pointerEnter.Get(); })
        .Property("pointerPress", [](const PointerEventData& e) { return e.pointerPress.Get(); })
        .Field("dragging", &PointerEventData::dragging)
        .Field("clickCount", &PointerEventData::clickCount);
}

}  // namespace Lua
