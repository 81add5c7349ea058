// Script routines: the resume loop over a Lua thread and the reading of what it yields.
#include "luabridge/lua_routine.h"

#include <optional>
#include <string>
#include <typeinfo>

#include "engine/wait_for_seconds.h"
#include "luabridge/binder.h"

namespace Lua {
namespace {

lua_State* ThreadOf(const LuaRef& thread) {
    lua_State* L = thread.State();
    detail::StackReset reset(L);
    thread.PushTo(L);
    return lua_tothread(L, -1);
}

// The seconds of a WaitForSeconds at index of co; none for any other value. Reads the box
// directly: nothing here may raise a Lua error (co is not running).
std::optional<double> WaitSecondsAt(const detail::EnvCore& core, lua_State* co, int index) {
    auto* bind = static_cast<const detail::BindState*>(core.binder.get());
    if (!bind || lua_type(co, index) != LUA_TUSERDATA) return std::nullopt;
    const ClassInfo* wait = bind->registry->Find(typeid(engine::WaitForSeconds));
    BoxHeader* box = detail::BoxAt(co, index);
    if (!wait || !box || box->kind == BoxKind::Handle || !detail::IsA(box->info, wait))
        return std::nullopt;
    auto* w = static_cast<engine::WaitForSeconds*>(detail::CastTo(box->info, wait, box->object));
    return w ? std::optional<double>(w->Seconds()) : std::nullopt;
}

// Suspended (yielded, or created and not yet started); not running, normal or dead.
bool Resumable(lua_State* co) {
    if (lua_status(co) == LUA_YIELD) return true;
    if (lua_status(co) != LUA_OK) return false;
    lua_Debug ar;
    if (lua_getstack(co, 0, &ar) > 0) return false;
    return lua_gettop(co) > 0;
}

std::string ErrorOf(lua_State* L, lua_State* co) {
    std::string message =
        lua_type(co, -1) == LUA_TSTRING ? lua_tostring(co, -1) : std::string("unknown Lua error");
    detail::StackReset reset(L);
    luaL_traceback(L, co, message.c_str(), 0);
    return lua_tostring(L, -1);
}

engine::Task<void> Run(LuaRef thread) {
    for (;;) {
        lua_State* co = ThreadOf(thread);  // throws LuaEnvDisposedError once the state is gone
        std::shared_ptr<detail::EnvCore> core = thread.Core();
        int results = 0;
        ++core->depth;  // the environment refuses to close while its Lua runs
        int status = lua_resume(co, core->L, 0, &results);
        --core->depth;
        if (status == LUA_OK) co_return;
        if (status != LUA_YIELD) throw LuaError("routine failed: " + ErrorOf(core->L, co));
        std::optional<double> seconds;
        if (results > 0) seconds = WaitSecondsAt(*core, co, lua_gettop(co) - results + 1);
        lua_pop(co, results);
        if (seconds) {
            engine::WaitForSeconds wait(*seconds);
            co_await wait;
        } else {
            auto next = engine::NextFrame();
            co_await next;
        }
    }
}

}  // namespace

engine::Task<void> ToRoutine(const LuaRef& value) {
    lua_State* L = value.State();
    detail::StackReset reset(L);
    value.PushTo(L);
    if (lua_isfunction(L, -1)) {
        lua_State* co = lua_newthread(L);
        lua_pushvalue(L, -2);
        lua_xmove(L, co, 1);
        return Run(LuaRef(L, -1));
    }
    if (lua_type(L, -1) == LUA_TTHREAD) {
        if (!Resumable(lua_tothread(L, -1)))
            throw LuaTypeError("a dead or running coroutine cannot become a routine");
        return Run(LuaRef(L, -1));
    }
    throw LuaTypeError(std::string("function or coroutine expected for a routine, got ") +
                       luaL_typename(L, -1));
}

}  // namespace Lua
