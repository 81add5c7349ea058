// Lua surface of the engine's own objects: Native.Engine.SceneObject, Native.Engine.Component
// and Native.Engine.AssetObject, and the contact records (contact_types.h).
#pragma once

#include "luabridge/class_info.h"

namespace Lua {

// Describes the engine classes; component classes bound later name Component as their base.
void RegisterEngineTypes(BindingRegistry& registry);

}  // namespace Lua
