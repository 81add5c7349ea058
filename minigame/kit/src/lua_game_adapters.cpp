// IFGame over a Lua table, with the loader and messager handed to the script as functions.
#include "kit/lua_game_adapters.h"

#include "luabridge/binder.h"

namespace Drell {
namespace {

// A script's message values: a sequence of bools, numbers, texts and engine objects.
std::optional<GameValues> ValuesOf(const Lua::LuaTable& table) {
    // No table and an empty table stay distinct: nil gives nullopt, {} gives a list with no
    // values.
    if (table.IsNil()) return std::nullopt;
    lua_State* L = table.State();
    Lua::detail::StackReset reset(L);
    table.PushTo(L);
    GameValues values;
    // The raw length is used, so a __len metamethod has no say. Keys outside 1 to n are not read.
    lua_Integer n = static_cast<lua_Integer>(lua_rawlen(L, -1));
    for (lua_Integer i = 1; i <= n; ++i) {
        lua_rawgeti(L, -1, i);
        switch (lua_type(L, -1)) {
            case LUA_TBOOLEAN:
                values.emplace_back(lua_toboolean(L, -1) != 0);
                break;
            case LUA_TNUMBER:
                // Lua's integer and float subtypes are kept apart: 3 arrives as an int64_t and 3.0
                // as a double.
                if (lua_isinteger(L, -1))
                    values.emplace_back(static_cast<int64_t>(lua_tointeger(L, -1)));
                else
                    values.emplace_back(static_cast<double>(lua_tonumber(L, -1)));
                break;
            case LUA_TSTRING:
                values.emplace_back(Lua::Read<std::string>(L, -1));
                break;
            case LUA_TUSERDATA: {
                auto* box = Lua::detail::BoxAt(L, -1);
                if (box && box->kind == Lua::BoxKind::Handle)
                    values.emplace_back(static_cast<Lua::HandleBox*>(box)->handle);
                else
                    values.emplace_back(std::monostate{});
                break;
            }
            default:
                // A value with no counterpart still takes its place, so later ones keep their
                // position: {1, {}, 2} gives three values with the middle one empty.
                values.emplace_back(std::monostate{});
        }
        // Brings the table back to the top of the stack, where the next lua_rawgeti expects it at
        // index -1.
        lua_pop(L, 1);
    }
    return values;
}

}  // namespace

// Wraps the host's two callbacks in functions with types the bridge can hand to a script, then
// calls the table's Open. The wrappers hold copies of the callbacks, so a script may keep them and
// call them after Open has returned. A callback that is empty stays empty and is passed on like
// that.
void LuaIFGame::Open(int32_t levelId, GameLoader loader, GameMessager messager) {
    // The script's done receives a share of the asset, so a script that keeps it keeps it alive.
    std::function<void(std::string, GameLoadDone)> scriptLoader;
    if (loader)
        scriptLoader = [loader](std::string name, GameLoadDone done) {
            loader(name, [done](std::shared_ptr<engine::AssetObject> asset) {
                // The script may call the loader without a done function, so it is tested before
                // the call.
                if (done) done(std::move(asset));
            });
        };
    std::function<void(std::string, Lua::LuaTable)> scriptMessager;
    if (messager)
        scriptMessager = [messager](std::string name, Lua::LuaTable values) {
            // Converted at each call, so the host gets the table's content as it is at that
            // moment.
            messager(name, ValuesOf(values));
        };
    CallMethod("Open", levelId, scriptLoader, scriptMessager);
}

GAME_STATE LuaIFGame::State() {
    // The script answers with a number, which is cast to the enum as it is.
    return static_cast<GAME_STATE>(CallMethod<int32_t>("State"));
}
bool LuaIFGame::IsCarEnable() {
    return CallMethod<bool>("IsCarEnable");
}
void LuaIFGame::Reset() {
    CallMethod("Reset");
}
void LuaIFGame::Pause() {
    CallMethod("Pause");
}
void LuaIFGame::Resume() {
    CallMethod("Resume");
}
void LuaIFGame::Suspend() {
    CallMethod("Suspend");
}
void LuaIFGame::Fail() {
    CallMethod("Fail");
}
void LuaIFGame::Close() {
    CallMethod("Close");
}

}  // namespace Drell
