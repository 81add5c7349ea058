// Lua surface of the contact records the engine hands to collision calls:
// Native.Engine.Collision and Native.Engine.Collision2D (copies; colliders and bodies as
// components).
#pragma once

#include "luabridge/class_info.h"

namespace Lua {

// Needs RegisterEngineTypes' Component in the same registry.
void RegisterContactTypes(BindingRegistry& registry);

}  // namespace Lua
