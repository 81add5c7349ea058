// Lua surface of the engine's own objects: Native.Engine.SceneObject, Native.Engine.Component
// (with its routines: StartRoutine takes a Lua function or coroutine), Native.Engine.AssetObject,
// the routine types (Engine.WaitForSeconds, Engine.TaskHandle) and the contact records
// (contact_types.h).
#pragma once

#include "luabridge/class_info.h"

namespace Lua {

// Describes the engine classes; component classes bound later name Component as their base.
void RegisterEngineTypes(BindingRegistry& registry);

}  // namespace Lua
