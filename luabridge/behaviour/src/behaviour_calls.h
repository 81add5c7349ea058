// Calls shared by the Lua behaviour components: the provided environment, a method of a bound
// table, a function of a named global table.
#pragma once

#include <string>

#include "luabridge/lua_env.h"

namespace Lua::detail {

// The provider's environment; logs an error and gives null when there is none.
LuaEnv* ProvidedEnvOrLog();

// table:name(self); false when the table has no such function.
template <class Self>
bool CallTableMethod(const LuaTable& table, const std::string& name, Self* self) {
    auto fn = table.Get<LuaFunction>(name);
    if (fn.IsNil()) return false;
    fn.Call(table, self);
    return true;
}

// globals[source][name](self); false when either is missing.
template <class Self>
bool CallSourceFunction(const LuaTable& globals, const std::string& source, const std::string& name,
                        Self* self) {
    auto table = globals.Get<LuaTable>(source);
    auto fn = table.IsNil() ? LuaFunction() : table.Get<LuaFunction>(name);
    if (fn.IsNil()) return false;
    fn.Call(self);
    return true;
}

}  // namespace Lua::detail
