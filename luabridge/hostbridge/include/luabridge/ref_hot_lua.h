// Lua surface of the host bridge: Native.RefHot.RefHotUtil and Native.RefHot.AudioMgr.
#pragma once

#include "luabridge/class_info.h"

namespace RefHot {

void RegisterLua(Lua::BindingRegistry& registry);

}  // namespace RefHot
