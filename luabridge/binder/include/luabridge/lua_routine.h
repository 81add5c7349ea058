// Script routines: a Lua function or coroutine run as an engine routine (engine::Task<void>), to
// be started by a component (Component::StartRoutine) or as a task. Each step resumes the
// coroutine up to its next yield: yielding nothing or nil waits one frame, an
// Engine.WaitForSeconds waits its seconds of game time (counted from the yield), any other value
// one frame. The routine ends when the coroutine returns; a Lua error (with the coroutine's
// traceback) ends it as a failed task, which the scheduler logs.
#pragma once

#include "engine/task.h"
#include "luabridge/lua_ref.h"

namespace Lua {

// Throws LuaTypeError for a value that is neither a function nor a suspended coroutine (a dead
// or running coroutine cannot become a routine).
engine::Task<void> ToRoutine(const LuaRef& value);

}  // namespace Lua
