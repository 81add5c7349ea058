// The one way a C function called by Lua runs C++ code: std::exception becomes a Lua error raised
// after the try is left. Lua's own errors (C++ exceptions of another type) pass untouched, so
// never catch (...) here.
#pragma once

#include <exception>
#include <string>

#include "luabridge/lua_api.h"

namespace Lua {

template <class F>
int Guarded(lua_State* L, F&& body) {
    std::string message;
    try {
        return body();
    } catch (const std::exception& e) {
        message = e.what();
    }
    lua_pushlstring(L, message.data(), message.size());
    return lua_error(L);  // unwinds this frame too; message is destroyed on the way
}

}  // namespace Lua
