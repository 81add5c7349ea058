// Engine field values (engine::FieldValue) to and from Lua, for the registered fields of
// component classes.
#pragma once

#include "engine/type_registry.h"
#include "luabridge/lua_api.h"

namespace Lua::detail {

void PushFieldValue(lua_State* L, const engine::FieldValue& value);
// Raises a Lua argument error when the value does not fit the field's kind.
engine::FieldValue ReadFieldValue(lua_State* L, int index, const engine::FieldType& type);

}  // namespace Lua::detail
