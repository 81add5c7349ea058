// The one way a C function called by Lua runs C++ code: std::exception becomes a Lua error raised
// after the try is left. Lua's own errors (C++ exceptions of another type) pass untouched, so
// never catch (...) here.
#pragma once

#include <exception>

#include "luabridge/lua_api.h"

namespace Lua {

template <class F>
int Guarded(lua_State* L, F&& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        lua_pushstring(L, e.what());  // copied into Lua before the exception is gone
    }
    return lua_error(L);
}

}  // namespace Lua
