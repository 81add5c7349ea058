// Calls shared by the Lua behaviour components: the provided environment, a method of a bound
// table, a function of a named global table, a contact call.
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

// A contact call: static-type mode globals[global](self, other), table mode
// bound:message(other) when a table is bound. No cache, nothing logged when missing.
template <class Self, class Other>
void ForwardContact(bool isStatic, const LuaTable& globals, const LuaTable& bound,
                    const char* message, const char* global, Self* self, const Other& other) {
    if (isStatic) {
        if (!globals.IsAlive()) return;
        auto fn = globals.Get<LuaFunction>(global);
        if (!fn.IsNil()) fn.Call(self, other);
        return;
    }
    if (bound.IsNil() || !bound.IsAlive()) return;
    auto fn = bound.Get<LuaFunction>(message);
    if (!fn.IsNil()) fn.Call(bound, other);
}

}  // namespace Lua::detail
