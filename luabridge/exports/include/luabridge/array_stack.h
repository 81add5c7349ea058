// Lists cross as Lua arrays (1-based, no holes): a std::vector read from a table or written as a
// new table.
#pragma once

#include <vector>

#include "luabridge/lua_api.h"
#include "luabridge/stack.h"

namespace Lua {

template <class T>
struct Stack<std::vector<T>> {
    static void Push(lua_State* L, const std::vector<T>& v) {
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (size_t i = 0; i < v.size(); ++i) {
            Stack<T>::Push(L, v[i]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
    }
    static bool Is(lua_State* L, int i) { return lua_istable(L, i); }
    static std::vector<T> Get(lua_State* L, int i) {
        i = lua_absindex(L, i);
        std::vector<T> out;
        lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, i));
        out.reserve(static_cast<size_t>(n));
        for (lua_Integer k = 1; k <= n; ++k) {
            lua_rawgeti(L, i, k);
            out.push_back(Stack<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
    static const char* Name() { return "array"; }
};

}  // namespace Lua
