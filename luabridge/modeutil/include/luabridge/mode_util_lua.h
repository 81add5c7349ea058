// Lua surface of the mode utilities: Native.CasualGame.ModeControlCommon.SingleMove,
// .FixCollisionMoveStuck, .LuaCallNativeUtil, Native.PointIsOverUI and
// Native.UI.ExtendMini.ScrollRectItem.
#pragma once

#include "luabridge/class_info.h"

namespace Lua {

// Registers the component types with the engine as well; needs RegisterEngineTypes' Component.
void RegisterModeUtilTypes(BindingRegistry& registry);

}  // namespace Lua
