// Opaque handles as Lua tables with a per-type metatable: member access raises, identity comes
// from one cached table per handle, equality and tostring from the handle's id.
#include "luabridge/opaque_handle.h"

#include <string>

namespace Lua {
namespace {

// Registry keys (addresses only).
char kCacheKey;  // "name#id" -> handle table, weak values
char kIdsKey;    // handle table -> id, weak keys
char kMetasKey;  // metatable -> type name

const char* const kOpaqueTypes[] = {
    "Engine.TerrainLayer",   "Skeleton2D.SkeletonAnimation", "PathFinding.GridGraph",
    "PathFinding.GraphData", "Navigation.MeshSurface",       "Render.ShaderVariants",
};

void PushRegistryTable(lua_State* L, void* key, const char* mode) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, key) == LUA_TTABLE) return;
    lua_pop(L, 1);
    lua_newtable(L);
    if (mode) {
        lua_newtable(L);
        lua_pushstring(L, mode);
        lua_setfield(L, -2, "__mode");
        lua_setmetatable(L, -2);
    }
    lua_pushvalue(L, -1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
}

int RaiseOpaque(lua_State* L) {
    return luaL_error(L, "opaque type %s", lua_tostring(L, lua_upvalueindex(1)));
}

lua_Integer IdOf(lua_State* L, int index) {
    index = lua_absindex(L, index);
    PushRegistryTable(L, &kIdsKey, "k");
    lua_pushvalue(L, index);
    lua_rawget(L, -2);
    lua_Integer id = lua_tointeger(L, -1);
    lua_pop(L, 2);
    return id;
}

int ToString(lua_State* L) {
    lua_pushfstring(L, "%s: %I", lua_tostring(L, lua_upvalueindex(1)), IdOf(L, 1));
    return 1;
}

int Equal(lua_State* L) {
    bool same = lua_getmetatable(L, 1) && lua_getmetatable(L, 2) && lua_rawequal(L, -1, -2);
    lua_pushboolean(L, same && IdOf(L, 1) == IdOf(L, 2));
    return 1;
}

void PushMetatable(lua_State* L, const std::string& name) {
    PushRegistryTable(L, &kMetasKey, nullptr);  // metas
    // Metatables are found by name through a second entry in the same table.
    lua_pushstring(L, ("name:" + name).c_str());
    if (lua_rawget(L, -2) == LUA_TTABLE) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    struct Entry {
        const char* key;
        lua_CFunction fn;
    };
    for (Entry e : {Entry{"__index", RaiseOpaque}, Entry{"__newindex", RaiseOpaque},
                    Entry{"__tostring", ToString}, Entry{"__eq", Equal}}) {
        lua_pushstring(L, name.c_str());
        lua_pushcclosure(L, e.fn, 1);
        lua_setfield(L, -2, e.key);
    }
    lua_pushstring(L, name.c_str());
    lua_setfield(L, -2, "__metatable");
    lua_pushstring(L, ("name:" + name).c_str());
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);  // metas["name:"..name] = mt
    lua_pushvalue(L, -1);
    lua_pushstring(L, name.c_str());
    lua_rawset(L, -4);  // metas[mt] = name
    lua_remove(L, -2);
}

}  // namespace

const char* const* OpaqueTypeNames(int* count) {
    *count = static_cast<int>(std::size(kOpaqueTypes));
    return kOpaqueTypes;
}

bool IsOpaque(lua_State* L, int index, OpaqueHandle* out) {
    index = lua_absindex(L, index);
    if (lua_type(L, index) != LUA_TTABLE) return false;
    // The metatable is protected by __metatable; read the raw one.
    if (!lua_getmetatable(L, index)) return false;
    PushRegistryTable(L, &kMetasKey, nullptr);
    lua_pushvalue(L, -2);
    bool ours = lua_rawget(L, -2) == LUA_TSTRING;
    if (ours && out) {
        out->typeName = lua_tostring(L, -1);
        out->id = static_cast<uint64_t>(IdOf(L, index));
    }
    lua_pop(L, 3);
    return ours;
}

void PushOpaque(lua_State* L, const OpaqueHandle& handle) {
    std::string key = handle.typeName + "#" + std::to_string(handle.id);
    PushRegistryTable(L, &kCacheKey, "v");
    if (lua_getfield(L, -1, key.c_str()) == LUA_TTABLE) {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L);
    PushMetatable(L, handle.typeName);
    lua_setmetatable(L, -2);
    lua_pushvalue(L, -1);
    lua_setfield(L, -3, key.c_str());
    PushRegistryTable(L, &kIdsKey, "k");
    lua_pushvalue(L, -2);
    lua_pushinteger(L, static_cast<lua_Integer>(handle.id));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_remove(L, -2);
}

}  // namespace Lua
