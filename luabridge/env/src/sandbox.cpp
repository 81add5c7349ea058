// The restricted library set of downloaded scripts.
#include "sandbox.h"

#include <string>

#include "engine/log.h"

namespace Lua::detail {
namespace {

// load(chunk [, chunkname [, mode [, env]]]) with the mode forced to text.
int TextOnlyLoad(lua_State* L) {
    int n = lua_gettop(L);
    // Makes sure slot 3 exists for the mode. Padding stops there so that an omitted env stays
    // omitted, because load treats an explicit nil env differently from none.
    if (n < 3) lua_settop(L, 3);
    lua_pushliteral(L, "t");
    lua_replace(L, 3);
    lua_pushvalue(L, lua_upvalueindex(1));
    // The real load, kept as the closure's upvalue, goes beneath its arguments. With three
    // arguments the top is now 4, so the call passes 3.
    lua_insert(L, 1);
    lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
    return lua_gettop(L);
}

int Print(lua_State* L) {
    std::string line;
    {
        int n = lua_gettop(L);
        for (int i = 1; i <= n; ++i) {
            size_t len = 0;
            const char* s = luaL_tolstring(L, i, &len);
            if (i > 1) line += '\t';
            // The text belongs to the string luaL_tolstring pushed, so it is appended before that
            // string is popped.
            line.append(s, len);
            lua_pop(L, 1);
        }
    }
    engine::Log::Info(line);
    return 0;
}

// package.searchers entry: asks the environment's loaders in order.
int SearchLoaders(lua_State* L) {
    auto* core = static_cast<EnvCore*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::string requested = luaL_checkstring(L, 1);
    std::string error;
    bool failed = false;
    std::optional<std::string> text;
    std::string chunk;
    try {
        for (auto& loader : core->loaders) {
            // Reset for each loader, because a loader may rewrite the name it is given and a
            // loader that found nothing must not affect the next one.
            chunk = requested;
            text = loader(chunk);
            if (text) break;
        }
    } catch (const std::exception& e) {
        error = e.what();
        failed = true;
    }
    if (failed) luaL_error(L, "error loading module '%s': %s", requested.c_str(), error.c_str());
    if (!text) {
        // A searcher that returns a string instead of a function lets require go on, and the text
        // becomes part of its final "not found" message.
        lua_pushfstring(L, "no loader has module '%s'", requested.c_str());
        return 1;
    }
    // The leading "@" tells Lua the chunk name is a file name, so "m.lua" shows up in messages as
    // "m.lua:1:".
    std::string name = "@" + chunk;
    if (luaL_loadbufferx(L, text->data(), text->size(), name.c_str(), "t") != LUA_OK)
        luaL_error(L, "error loading module '%s':\n\t%s", requested.c_str(), lua_tostring(L, -1));
    // The second result is the loader data, which require hands to the chunk as its second
    // argument.
    lua_pushstring(L, chunk.c_str());
    return 2;
}

// Replaces a library table (and its package.loaded entry) with only the named members.
void KeepOnly(lua_State* L, const char* lib, std::initializer_list<const char*> keep) {
    lua_getglobal(L, lib);
    lua_newtable(L);
    for (const char* name : keep) {
        lua_getfield(L, -2, name);
        lua_setfield(L, -2, name);
    }
    lua_pushvalue(L, -1);
    lua_setglobal(L, lib);
    // The loaded table needs the same replacement, otherwise require would still return the full
    // library under this name.
    luaL_getsubtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE);
    lua_pushvalue(L, -2);
    lua_setfield(L, -2, lib);
    lua_pop(L, 3);
}

}  // namespace

void OpenSandbox(lua_State* L, EnvCore& core) {
    static const luaL_Reg libs[] = {
        {LUA_GNAME, luaopen_base},          {LUA_LOADLIBNAME, luaopen_package},
        {LUA_COLIBNAME, luaopen_coroutine}, {LUA_TABLIBNAME, luaopen_table},
        {LUA_STRLIBNAME, luaopen_string},   {LUA_UTF8LIBNAME, luaopen_utf8},
        {LUA_MATHLIBNAME, luaopen_math},    {LUA_OSLIBNAME, luaopen_os},
        {LUA_DBLIBNAME, luaopen_debug},
    };
    for (const auto& lib : libs) {
        // The last argument also sets the global. The libraries are opened whole here and cut down
        // below, so the trimming has to come after this loop.
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }

    lua_pushnil(L);
    lua_setglobal(L, "dofile");
    lua_pushnil(L);
    lua_setglobal(L, "loadfile");
    lua_getglobal(L, "load");
    lua_pushcclosure(L, TextOnlyLoad, 1);
    lua_setglobal(L, "load");
    lua_pushcfunction(L, Print);
    lua_setglobal(L, "print");

    KeepOnly(L, LUA_OSLIBNAME, {"clock", "date", "time", "difftime"});
    KeepOnly(L, LUA_DBLIBNAME, {"traceback"});

    lua_getglobal(L, LUA_LOADLIBNAME);
    lua_getfield(L, -1, "searchers");
    // A fresh table replaces the searcher list, which drops the stock Lua and C file searchers.
    // Preload stays first, so a module registered there wins over the environment's loaders.
    lua_createtable(L, 2, 0);
    lua_rawgeti(L, -2, 1);  // the preload searcher
    lua_rawseti(L, -2, 1);
    // Only the address is stored, so core must outlive every require made in this state.
    lua_pushlightuserdata(L, &core);
    lua_pushcclosure(L, SearchLoaders, 1);
    lua_rawseti(L, -2, 2);
    lua_setfield(L, -3, "searchers");
    lua_pop(L, 1);
    for (const char* name : {"loadlib", "searchpath"}) {
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    for (const char* name : {"path", "cpath"}) {
        lua_pushliteral(L, "");
        lua_setfield(L, -2, name);
    }
    lua_pop(L, 1);
}

}  // namespace Lua::detail
