// Opaque handles: values of types with no counterpart here (navigation mesh surface, grid graph,
// graph data, terrain layer, shader variants, 2D skeletal animation). Scripts can keep, compare and
// print them; any member access raises "opaque type <name>". One Lua value per handle, so equal
// handles are the same value.
#pragma once

#include <cstdint>
#include <string>

#include "luabridge/lua_api.h"
#include "luabridge/stack.h"

namespace Lua {

struct OpaqueHandle {
    std::string typeName;
    uint64_t id = 0;  // 0: none
    explicit operator bool() const { return id != 0; }
    friend bool operator==(const OpaqueHandle&, const OpaqueHandle&) = default;
};

// The Lua full names of the opaque types, in list order.
const char* const* OpaqueTypeNames(int* count);

// True when the value at index is an opaque handle; fills out when given.
bool IsOpaque(lua_State* L, int index, OpaqueHandle* out = nullptr);
void PushOpaque(lua_State* L, const OpaqueHandle& handle);

template <>
struct Stack<OpaqueHandle> {
    static void Push(lua_State* L, const OpaqueHandle& h) {
        if (!h)
            lua_pushnil(L);
        else
            PushOpaque(L, h);
    }
    static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || IsOpaque(L, i); }
    static OpaqueHandle Get(lua_State* L, int i) {
        OpaqueHandle h;
        IsOpaque(L, i, &h);
        return h;
    }
    static const char* Name() { return "opaque handle"; }
};

}  // namespace Lua
